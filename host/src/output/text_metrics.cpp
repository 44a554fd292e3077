// Text measured with the faces and settings the painter draws with.
#include "output/text_metrics.h"

#include <cmath>
#include <stdexcept>

namespace velumo::output {

using nlohmann::json;

// Turns font descriptions and strings into widths, ascents and descents in page pixels, through
// Pango with hinting and position rounding switched off. The measurer owns one context and one
// layout made from it, and each measurement sets its own font and text under the mutex, so nothing
// carries over between calls. A batch request is checked, its fonts are parsed and measured first,
// and its texts then refer to those fonts by index. The caller owns the context returned here,
// which holds its own reference to the font map.
PangoContext* newTextContext() {
  PangoFontMap* fonts = pango_cairo_font_map_new();
  PangoContext* context = pango_font_map_create_context(fonts);
  g_object_unref(fonts);
  // Unhinted metrics at fractional positions: the same advance widths the web view lays out
  // with, so a line ends where it ends on screen at every resolution.
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  pango_cairo_context_set_font_options(context, options);
  cairo_font_options_destroy(options);
  pango_context_set_round_glyph_positions(context, FALSE);
  return context;
}

PangoFontDescription* textFontDescription(const TextFont& font) {
  PangoFontDescription* description = pango_font_description_new();
  pango_font_description_set_family(description,
                                    font.family.empty() ? "Arial" : font.family.c_str());
  // An absolute size is in device units times PANGO_SCALE (1024), so 20 px is passed as 20480 and
  // no resolution enters into it, as it would with a size in points.
  pango_font_description_set_absolute_size(description, font.sizePx * PANGO_SCALE);
  pango_font_description_set_weight(description,
                                    font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(description,
                                   font.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  return description;
}

// The layout is built from `context_`, which must therefore stay declared before `layout_`. Single
// paragraph mode keeps a newline in the text from starting a second line.
TextMeasurer::TextMeasurer() : context_(newTextContext()), layout_(pango_layout_new(context_)) {
  pango_layout_set_single_paragraph_mode(layout_, TRUE);
}

TextMeasurer::~TextMeasurer() {
  g_object_unref(layout_);
  g_object_unref(context_);
}

double TextMeasurer::width(const TextFont& font, std::string_view text) {
  // Written as a negated comparison so that a NaN size also returns 0, as zero and negative sizes
  // do.
  if (text.empty() || !(font.sizePx > 0)) return 0;
  std::lock_guard lock(mutex_);
  PangoFontDescription* description = textFontDescription(font);
  pango_layout_set_font_description(layout_, description);
  // The layout keeps its own copy of the description, so this one can be freed at once.
  pango_font_description_free(description);
  pango_layout_set_text(layout_, text.data(), static_cast<int>(text.size()));
  PangoRectangle logical{};
  pango_layout_get_extents(layout_, nullptr, &logical);
  // Extents come in Pango units: 10240 is 10 px. The logical rectangle is used rather than the ink
  // one, so trailing spaces count towards the width.
  return logical.width / static_cast<double>(PANGO_SCALE);
}

LineMetrics TextMeasurer::metrics(const TextFont& font) {
  if (!(font.sizePx > 0)) return {};
  // The mutex is not recursive. `width` and this method each take it themselves, so `measureBatch`
  // must call them without holding it.
  std::lock_guard lock(mutex_);
  PangoFontDescription* description = textFontDescription(font);
  PangoFontMetrics* metrics = pango_context_get_metrics(context_, description, nullptr);
  pango_font_description_free(description);
  const LineMetrics result{pango_font_metrics_get_ascent(metrics) / double(PANGO_SCALE),
                           pango_font_metrics_get_descent(metrics) / double(PANGO_SCALE)};
  pango_font_metrics_unref(metrics);
  return result;
}

// Absent keys keep the struct's defaults, but a null value is a wrong type and throws. A zero or
// negative size is accepted here and measures as 0 later.
TextFont textFontFromJson(const json& font) {
  if (!font.is_object()) throw std::invalid_argument("una fuente no es un objeto");
  TextFont result;
  if (auto family = font.find("family"); family != font.end()) {
    if (!family->is_string()) throw std::invalid_argument("\"family\" debe ser un texto");
    result.family = family->get<std::string>();
  }
  if (auto size = font.find("sizePx"); size != font.end()) {
    if (!size->is_number() || !std::isfinite(size->get<double>())) {
      throw std::invalid_argument("\"sizePx\" debe ser un número");
    }
    result.sizePx = size->get<double>();
  }
  // Types are checked first because `value` below would throw the JSON library's own exception
  // instead of std::invalid_argument.
  for (const char* key : {"bold", "italic"}) {
    if (auto flag = font.find(key); flag != font.end() && !flag->is_boolean()) {
      throw std::invalid_argument("\"" + std::string(key) + "\" debe ser verdadero o falso");
    }
  }
  result.bold = font.value("bold", false);
  result.italic = font.value("italic", false);
  return result;
}

json TextMeasurer::measureBatch(const json& request) {
  // Presence is tested before indexing, since operator[] on a const object must not be given a
  // missing key.
  if (!request.is_object() || !request.contains("fonts") || !request.contains("texts") ||
      !request["fonts"].is_array() || !request["texts"].is_array()) {
    throw std::invalid_argument("\"fonts\" y \"texts\" deben ser listas");
  }
  const json& fontList = request["fonts"];
  const json& textList = request["texts"];
  std::vector<TextFont> fonts;
  fonts.reserve(fontList.size());
  json metrics = json::array();
  for (const json& font : fontList) {
    fonts.push_back(textFontFromJson(font));
    const LineMetrics m = this->metrics(fonts.back());
    metrics.push_back({m.ascent, m.descent});
  }
  json widths = json::array();
  for (const json& entry : textList) {
    // The order matters: the index is read only once the entry is known to be a pair starting with
    // an integer. With two fonts, 0 and 1 pass while −1 and 2 throw, and one bad entry fails the
    // whole batch.
    if (!entry.is_array() || entry.size() != 2 || !entry[0].is_number_integer() ||
        entry[0].get<long long>() < 0 || entry[0].get<unsigned long long>() >= fonts.size() ||
        !entry[1].is_string()) {
      throw std::invalid_argument("cada texto debe ser [fuente, texto]");
    }
    widths.push_back(
        width(fonts[entry[0].get<std::size_t>()], entry[1].get_ref<const std::string&>()));
  }
  return {{"widths", std::move(widths)}, {"metrics", std::move(metrics)}};
}

}  // namespace velumo::output
