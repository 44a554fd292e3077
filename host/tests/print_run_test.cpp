// The print run's pages: which sheet each page shows, and where a printer's correction puts the
// marks, measured on pages painted at 10 pixels per millimetre.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "output/print_run.h"

using nlohmann::json;
using velumo::output::correctionText;
using velumo::output::OutputError;
using velumo::output::parsePrinterCorrections;
using velumo::output::PrinterCorrection;
using velumo::output::PrintRun;

namespace {

constexpr double kPxPerMm = 96 / 25.4;
constexpr double kDotsPerMm = 10;  // of the pages painted here

json job(int sheets, const std::string& format = "vector-pdf") {
  return json{{"format", format},   {"pageWidthPx", 794},  {"pageHeightPx", 1123},
              {"pageWidthMm", 210}, {"pageHeightMm", 297}, {"sheetCount", sheets}};
}

// A sheet with a 10 × 10 mm black square whose corner is at (xMm, yMm) on the page.
json squareSheet(int index, double xMm, double yMm) {
  // A rect is x, y, width, height in layout pixels. A corner at (20, 20) mm becomes about 75.6,
  // 75.6, 37.8, 37.8.
  return {
      {"sheet", index},
      {"items",
       json::array({{{"kind", "rects"},
                     {"color", "#000000"},
                     {"rects", {xMm * kPxPerMm, yMm * kPxPerMm, 10 * kPxPerMm, 10 * kPxPerMm}}}})}};
}

// Right and bottom are the far edges of the last dark pixels, so right - left is the full width of
// the mark.
struct Box {
  double left, top, right, bottom;  // mm on the paper
};

// Paints `page` on a white A4 image, user space in points as a printer's page is, and returns the
// box of its dark pixels in millimetres.
Box paintedBox(PrintRun& run, std::int64_t page, const PrinterCorrection& correction) {
  // 2100 × 2970 pixels, each 0.1 mm wide. The 0.15 mm tolerance in the tests is therefore one and
  // a half pixels.
  const int width = static_cast<int>(210 * kDotsPerMm), height = static_cast<int>(297 * kDotsPerMm);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(surface);
  // A new cairo image starts out all zero, which is black in this format. Without the white ground
  // each pixel would count as dark.
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  // A point is 1/72 inch, about 0.353 mm, so one unit of user space covers about 3.53 pixels.
  cairo_scale(cr, kDotsPerMm * 25.4 / 72, kDotsPerMm * 25.4 / 72);
  run.paintPage(cr, page, correction);
  cairo_destroy(cr);
  // Cairo may hold back drawing, so the surface must be flushed before its bytes are read
  // directly.
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  // Rows can be padded, so the next row is found by the stride and not by width × 4.
  const int stride = cairo_image_surface_get_stride(surface);
  // Starts inside out so that the first dark pixel sets all four sides. A blank page keeps these
  // values and fails any comparison with a real position.
  Box box{1e9, 1e9, -1, -1};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const unsigned char* pixel = data + y * stride + x * 4;
      // The sum of the three colour bytes is compared with 384, so a softened edge pixel counts
      // when it is darker than mid grey. Summing also makes the order of the channels irrelevant.
      if (pixel[0] + pixel[1] + pixel[2] < 3 * 128) {
        box.left = std::min(box.left, x / kDotsPerMm);
        box.top = std::min(box.top, y / kDotsPerMm);
        // The + 1 takes the pixel's far edge: a mark from 20 to 30 mm covers columns 200 to 299
        // and must give 30, not 29.9.
        box.right = std::max(box.right, (x + 1) / kDotsPerMm);
        box.bottom = std::max(box.bottom, (y + 1) / kDotsPerMm);
      }
    }
  }
  cairo_surface_destroy(surface);
  return box;
}

TEST(PrintRun, CopiesOfASheetFollowEachOtherAndPagesWaitForTheirSheets) {
  PrintRun run(job(2), 3);
  EXPECT_EQ(run.pageCount(), 6);
  EXPECT_FALSE(run.hasPage(0));
  EXPECT_EQ(run.addSheets(json::array({squareSheet(0, 20, 20)})), 1);
  for (int page : {0, 1, 2}) EXPECT_TRUE(run.hasPage(page)) << page;
  // Pages 3 to 5 belong to the second sheet, which hasn't arrived. Pages 6 and -1 lie outside the
  // run and are answered with false, whereas painting page 6 throws.
  for (int page : {3, 4, 5, 6, -1}) EXPECT_FALSE(run.hasPage(page)) << page;
  run.addSheets(json::array({squareSheet(1, 100, 150)}));
  // Pages 1–3 show the first sheet, pages 4–6 the second.
  for (int page = 0; page < 6; ++page) {
    const Box box = paintedBox(run, page, {});
    const double want = page < 3 ? 20 : 100;
    EXPECT_NEAR(box.left, want, 0.15) << "page " << page + 1;
  }
  // Both sheets announced are already in, so a third is refused.
  EXPECT_THROW(run.addSheets(json::array({squareSheet(2, 0, 0)})), OutputError);
  EXPECT_THROW(paintedBox(run, 6, {}), OutputError);
}

TEST(PrintRun, TheCorrectionScalesAboutThePaperCornerThenMovesEveryMark) {
  PrintRun run(job(1), 1);
  // Placed far from the corner so that scaling shows as movement: 2 % of 100 mm is 2 mm.
  run.addSheets(json::array({squareSheet(0, 100, 200)}));
  struct Case {
    PrinterCorrection correction;
    Box want;
  };
  // A correction is X and Y offset in mm, then X and Y scale in percent. In the last row the left
  // side is 100 × 0.95 - 1.5 = 93.5 and the bottom 210 × 1.05 + 2.5 = 223.
  const std::vector<Case> cases = {
      {{}, {100, 200, 110, 210}},
      {{1.2, -0.8, 100, 100}, {101.2, 199.2, 111.2, 209.2}},
      {{-20, 20, 100, 100}, {80, 220, 90, 230}},
      {{0, 0, 102, 98}, {102, 196, 112.2, 205.8}},
      {{-1.5, 2.5, 95, 105}, {93.5, 212.5, 103, 223}},
  };
  for (const auto& c : cases) {
    const Box box = paintedBox(run, 0, c.correction);
    const std::string name = correctionText(c.correction);
    EXPECT_NEAR(box.left, c.want.left, 0.15) << name;
    EXPECT_NEAR(box.top, c.want.top, 0.15) << name;
    EXPECT_NEAR(box.right, c.want.right, 0.15) << name;
    EXPECT_NEAR(box.bottom, c.want.bottom, 0.15) << name;
  }
}

TEST(PrintRun, RefusesWhatItCannotPrint) {
  EXPECT_THROW(PrintRun(job(1, "pdf"), 1), OutputError);
  EXPECT_THROW(PrintRun(job(1), 0), OutputError);
  EXPECT_THROW(PrintRun("{", 1), OutputError);
  PrintRun run(job(1), 1);
  // The unknown kind is accepted when the sheet is added. It comes to light when the page is
  // painted.
  run.addSheets(json::array({{{"sheet", 0}, {"items", json::array({{{"kind", "nope"}}})}}}));
  try {
    paintedBox(run, 0, {});
    FAIL() << "a malformed layout was painted";
  } catch (const OutputError& error) {
    // The message counts sheets from 1, so the sheet with index 0 is "La hoja 1".
    EXPECT_STREQ(error.what(),
                 "La hoja 1 no se puede dibujar: tipo de elemento desconocido \"nope\"");
  }
}

TEST(PrinterCorrections, AreReadByPrinterWithDefaultsAndLimits) {
  const auto table = parsePrinterCorrections(
      R"({"Oficina": {"offsetXMm": 1.2, "offsetYMm": -0.8},
          "Depósito": {"offsetXMm": -20, "offsetYMm": 20, "scaleXPercent": 95, "scaleYPercent": 105}})");
  ASSERT_EQ(table.size(), 2u);
  // Scales left out of the JSON become 100, which is no scaling.
  EXPECT_EQ(table.at("Oficina"), (PrinterCorrection{1.2, -0.8, 100, 100}));
  // The limits themselves are allowed: -20 and 20 mm, 95 and 105 %. The refused values below lie
  // just past them, such as 20.5 and 94.9.
  EXPECT_EQ(table.at("Depósito"), (PrinterCorrection{-20, 20, 95, 105}));
  EXPECT_TRUE(parsePrinterCorrections("{}").empty());
  // A JSON null means no corrections, the same as an empty object.
  EXPECT_TRUE(parsePrinterCorrections("null").empty());

  const std::vector<std::pair<std::string, std::string>> refused = {
      {R"({"P": {"offsetXMm": 20.5}})",
       "La corrección de la impresora 'P' no es válida: \"offsetXMm\" debe estar entre -20 y 20"},
      {R"({"P": {"scaleYPercent": 94.9}})",
       "La corrección de la impresora 'P' no es válida: \"scaleYPercent\" debe estar entre 95 y "
       "105"},
      {R"({"P": {"offsetYMm": "1"}})",
       "La corrección de la impresora 'P' no es válida: \"offsetYMm\" debe ser un número"},
      {R"({"P": 3})", "La corrección de la impresora 'P' no es válida: debe ser un objeto"},
      {"[]", "Las correcciones de impresora deben ser un objeto"},
      {"no", "Las correcciones de impresora no son JSON válido"},
  };
  for (const auto& [text, message] : refused) {
    try {
      parsePrinterCorrections(text);
      // ADD_FAILURE records the miss and lets the loop go on to the remaining texts, where FAIL
      // would leave the test.
      ADD_FAILURE() << text << " was taken";
    } catch (const OutputError& error) {
      EXPECT_EQ(error.what(), message);
    }
  }
}

TEST(PrinterCorrections, ReadAsTheDialogShowsThem) {
  // Values are rounded to a tenth and written with a decimal comma and a true minus sign (U+2212).
  // 0.04 rounds to zero and so loses its plus sign. The scale part is left out when both scales
  // are 100.
  const std::vector<std::pair<PrinterCorrection, std::string>> cases = {
      {{}, "Sin corrección"},
      {{1.2, -0.8, 100, 100}, "Corrección: X +1,2 mm, Y \u22120,8 mm"},
      {{0, 0.04, 100, 100}, "Corrección: X 0,0 mm, Y 0,0 mm"},
      {{-20, 20, 100, 100}, "Corrección: X \u221220,0 mm, Y +20,0 mm"},
      {{0, 0, 100.4, 99.6}, "Corrección: X 0,0 mm, Y 0,0 mm; escala X 100,4 %, Y 99,6 %"},
  };
  for (const auto& [correction, text] : cases) EXPECT_EQ(correctionText(correction), text);
}

}  // namespace
