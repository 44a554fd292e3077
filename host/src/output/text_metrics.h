// Text measured with the faces and settings the painter draws with, so that a layout made from
// these widths lands where the painter puts its text: every output measures here.
#pragma once

#include <pango/pangocairo.h>

#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace velumo::output {

// The face of a text run, as sheet layouts name it.
struct TextFont {
  std::string family;  // a fontconfig family ("Arial" when empty)
  double sizePx = 20;  // em size in page px
  bool bold = false;
  bool italic = false;
};

// A Pango context as every text of an output is laid out in: unhinted metrics at fractional
// positions, so advance widths do not depend on the output's resolution.
PangoContext* newTextContext();

// The Pango description of a face (caller frees it).
PangoFontDescription* textFontDescription(const TextFont& font);

// A face's ascent and descent in page px.
struct LineMetrics {
  double ascent = 0, descent = 0;
};

// Measures texts; safe from any thread (one Pango context, used under a lock).
class TextMeasurer {
 public:
  TextMeasurer();
  ~TextMeasurer();
  TextMeasurer(const TextMeasurer&) = delete;
  TextMeasurer& operator=(const TextMeasurer&) = delete;

  // Advance width of one line of `text` in page px.
  double width(const TextFont& font, std::string_view text);
  LineMetrics metrics(const TextFont& font);

  // The answer to a batch as the designer asks for it:
  // {"fonts": [{family, sizePx, bold, italic}, …], "texts": [[fontIndex, text], …]} gives
  // {"widths": [px, …] (one per text), "metrics": [[ascent, descent], …] (one per font)}.
  // Throws std::invalid_argument naming what is not well formed.
  nlohmann::json measureBatch(const nlohmann::json& request);

 private:
  std::mutex mutex_;
  PangoContext* context_ = nullptr;
  PangoLayout* layout_ = nullptr;
};

// A face from its JSON form; throws std::invalid_argument for a wrong type.
TextFont textFontFromJson(const nlohmann::json& font);

}  // namespace velumo::output
