// The host's text measuring against its own painter, and the text decoding the export program's
// script engine is given.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "export_script.h"
#include "output/painter.h"
#include "output/text_metrics.h"

namespace velumo {
namespace {

using nlohmann::json;

// The left and right edge of everything darker than mid-grey, in device pixels.
std::pair<int, int> inkColumns(cairo_surface_t* surface) {
  cairo_surface_flush(surface);
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  int left = width, right = -1;
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
    for (int x = 0; x < width; ++x) {
      if (((row[x] >> 8) & 0xff) < 128) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
    }
  }
  return {left, right};
}

// A line placed by its measured width lands where the painter draws it: centred text is centred on
// paper at print resolution, for faces of every kind the designer offers.
TEST(TextMeasure, TextCentredByItsMeasuredWidthIsCentredWhenPainted) {
  output::TextMeasurer measurer;
  constexpr double kPageWidth = 400, kScale = 300.0 / 96;
  for (const output::TextFont& font : {output::TextFont{"DejaVu Sans", 31, true, false},
                                       output::TextFont{"Liberation Serif", 27, false, true},
                                       output::TextFont{"Arial", 18.5, false, false}}) {
    const std::string text = "HHIIHHIIHHIIHH";
    const double width = measurer.width(font, text);
    ASSERT_GT(width, font.sizePx * 4) << font.family;
    cairo_surface_t* surface = cairo_image_surface_create(
        CAIRO_FORMAT_RGB24, static_cast<int>(kPageWidth * kScale), static_cast<int>(80 * kScale));
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_scale(cr, kScale, kScale);
    output::PaintSetup setup;
    setup.pageWidthPx = kPageWidth;
    setup.pageHeightPx = 80;
    setup.raster = true;
    output::SheetPainter painter(setup);
    painter.paint(cr, {{"sheet", 0},
                       {"items",
                        {{{"kind", "text"},
                          {"x", (kPageWidth - width) / 2},
                          {"y", 60},
                          {"text", text},
                          {"family", font.family},
                          {"sizePx", font.sizePx},
                          {"bold", font.bold},
                          {"italic", font.italic},
                          {"color", "#000000"}}}}});
    cairo_destroy(cr);
    const auto [left, right] = inkColumns(surface);
    cairo_surface_destroy(surface);
    ASSERT_GE(right, left) << font.family;
    // H and I stand evenly in their advance: the ink's middle is the advance's, within a pixel of
    // the page (a tenth of a millimetre at 96 per inch, 3 device pixels here).
    const double middle = (left + right + 1) / 2.0 / kScale;
    EXPECT_NEAR(middle, kPageWidth / 2, 1.0) << font.family;
    const output::LineMetrics metrics = measurer.metrics(font);
    EXPECT_GT(metrics.ascent, font.sizePx * 0.6) << font.family;
    EXPECT_GT(metrics.descent, 0) << font.family;
  }
}

TEST(TextMeasure, ABatchIsAnsweredWidthByWidthAndRefusedWhenMalformed) {
  output::TextMeasurer measurer;
  const json font = {{"family", "DejaVu Sans"}, {"sizePx", 20}, {"bold", false}, {"italic", false}};
  const json answer = measurer.measureBatch(
      {{"fonts", {font}}, {"texts", {{0, "Rifa"}, {0, ""}, {0, "Rifa Rifa"}}}});
  ASSERT_EQ(answer["widths"].size(), 3u);
  const double one = answer["widths"][0], none = answer["widths"][1], two = answer["widths"][2];
  EXPECT_EQ(none, 0);
  EXPECT_GT(two, 2 * one);  // a space between them
  EXPECT_EQ(answer["metrics"].size(), 1u);
  for (const json& bad : {json{{"fonts", {font}}}, json{{"fonts", {font}}, {"texts", {{1, "x"}}}},
                          json{{"fonts", {font}}, {"texts", {{0, 7}}}},
                          json{{"fonts", {{{"family", 3}}}}, {"texts", json::array()}},
                          json{{"fonts", {{{"sizePx", "20"}}}}, {"texts", json::array()}}}) {
    EXPECT_THROW(measurer.measureBatch(bad), std::invalid_argument) << bad.dump();
  }
}

TEST(ScriptTextDecoding, EachEncodingTheImportReads) {
  struct Case {
    std::string bytes, encoding;
    bool fatal;
    std::optional<std::string> text;
  };
  const std::vector<Case> cases = {
      {"Impresi\xC3\xB3n", "utf-8", true, "Impresión"},
      {"\xEF\xBB\xBF"
       "C\xC3\xB3"
       "digo",
       "utf-8", false, "Código"},                                       // the mark is dropped
      {std::string("a\0b", 3), "utf-8", true, std::string("a\0b", 3)},  // a NUL is text to decode
      {"Impresi\xF3n", "utf-8", true, std::nullopt},
      {"a\xF3z", "utf-8", false, "a\xEF\xBF\xBDz"},
      {std::string("\xFF\xFE"
                   "A\0\xF1\0o\0",
                   8),
       "utf-16le", false, "Año"},
      {std::string("\xFE\xFF\0A\0\xF1\0o", 8), "utf-16be", false, "Año"},
      {std::string("\x3D\xD8\x00\xDE", 4), "utf-16le", false, "\xF0\x9F\x98\x80"},  // a pair
      {std::string("\x00\xD8x\0", 4), "utf-16le", false, "\xEF\xBF\xBDx"},          // a lone half
      {std::string("\x00\xD8x\0", 4), "utf-16le", true, std::nullopt},
      {std::string("A\0B", 3), "utf-16le", false, "A\xEF\xBF\xBD"},  // an odd byte at the end
      {"Ca\xF1\xF3n \x80 \x81 \x9F", "windows-1252", true, "Cañón € \xC2\x81 Ÿ"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decodeToUtf8(c.bytes, c.encoding, c.fatal), c.text) << c.encoding << " " << c.bytes;
  }
  EXPECT_EQ(decodeToUtf8("x", "koi8-r", false), std::nullopt);
}

}  // namespace
}  // namespace velumo
