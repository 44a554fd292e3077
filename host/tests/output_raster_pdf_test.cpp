// Raster PDF pages read back with poppler's tools: the background stored once for the whole file
// (a JPEG as that very file, a PNG pixel for pixel) beneath each page's labels, and every page
// looking as the same sheet painted whole at the run's resolution.
#include <cairo-pdf.h>
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "output/encoders.h"
#include "output_files_support.h"

namespace fs = std::filesystem;
using nlohmann::json;
using velumo::testing::dataUrl;
using velumo::testing::decodedPng;
using velumo::testing::quoted;
using velumo::testing::run;
using velumo::testing::Surface;

namespace {

std::string fileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// A photograph-like picture: soft patches of colour under fine grain.
Surface photo(int width, int height) {
  Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
  cairo_t* cr = cairo_create(surface.get());
  std::mt19937 random(11);
  auto unit = [&] { return std::uniform_real_distribution<double>(0, 1)(random); };
  cairo_set_source_rgb(cr, 0.48, 0.55, 0.35);
  cairo_paint(cr);
  for (int i = 0; i < 30; ++i) {
    const double x = unit() * width, y = unit() * height, r = (0.1 + unit() * 0.4) * width;
    cairo_pattern_t* blob = cairo_pattern_create_radial(x, y, 0, x, y, r);
    cairo_pattern_add_color_stop_rgba(blob, 0, unit(), unit(), unit(), 0.8);
    cairo_pattern_add_color_stop_rgba(blob, 1, 0, 0, 0, 0);
    cairo_set_source(cr, blob);
    cairo_paint(cr);
    cairo_pattern_destroy(blob);
  }
  cairo_destroy(cr);
  cairo_surface_flush(surface.get());
  auto* pixels = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(surface.get()));
  const int stride = cairo_image_surface_get_stride(surface.get()) / 4;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint32_t& p = pixels[y * stride + x];
      const int grain = static_cast<int>(random() % 61) - 30;
      std::uint32_t out = 0;
      for (int shift = 0; shift < 24; shift += 8) {
        const int v = static_cast<int>((p >> shift) & 0xff) + grain;
        out |= static_cast<std::uint32_t>(std::clamp(v, 0, 255)) << shift;
      }
      p = out;
    }
  }
  cairo_surface_mark_dirty(surface.get());
  return surface;
}

std::string jpegOf(cairo_surface_t* picture, int quality) {
  return velumo::output::encodeJpeg(picture, quality, 300);
}

std::string pngOf(cairo_surface_t* picture) {
  std::string bytes;
  cairo_surface_write_to_png_stream(picture, appendBytes, &bytes);
  return bytes;
}

// A one-page PDF of shapes and text, `widthPt` × `heightPt`.
std::string pdfDocument(double widthPt, double heightPt) {
  std::string bytes;
  cairo_surface_t* pdf =
      cairo_pdf_surface_create_for_stream(appendBytes, &bytes, widthPt, heightPt);
  cairo_t* cr = cairo_create(pdf);
  cairo_set_source_rgb(cr, 0.95, 0.9, 0.7);
  cairo_rectangle(cr, 0, 0, widthPt, heightPt / 3);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0.1, 0.3, 0.6);
  cairo_set_line_width(cr, 3);
  cairo_rectangle(cr, 10, 10, widthPt - 20, heightPt - 20);
  cairo_stroke(cr);
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 14);
  cairo_move_to(cr, 20, heightPt - 30);
  cairo_show_text(cr, "Factura B 0001 · Albarán");
  cairo_destroy(cr);
  cairo_surface_destroy(pdf);
  return bytes;
}

// What a sheet holds besides its background: text in black and in colour, a symbol's white ground
// with snapped bars, a translucent box and a picture label.
json labelItems(int sheet) {
  json bars = json::array();
  for (int i = 0; i < 24; ++i) {
    for (double v : {20.3 + i * 5.1 + (sheet % 3), 112.0, 1.0 + (i + sheet) % 3, 40.0})
      bars.push_back(v);
  }
  return json::array({
      {{"kind", "text"},
       {"x", 12},
       {"y", 40},
       {"text", "Nº " + std::to_string(1000 + sheet)},
       {"family", "DejaVu Sans"},
       {"sizePx", 28},
       {"bold", true},
       {"color", "#000000"}},
      {{"kind", "text"},
       {"x", 12},
       {"y", 80},
       {"text", "Rifa ñandú"},
       {"family", "DejaVu Serif"},
       {"sizePx", 22},
       {"italic", true},
       {"color", "#c01030"}},
      {{"kind", "rects"}, {"color", "#ffffff"}, {"rects", {10, 104, 150, 56}}},
      {{"kind", "rects"}, {"color", "#000000"}, {"rects", bars}, {"snap", true}},
      {{"kind", "rects"}, {"color", "#1040ff80"}, {"rects", {170, 16, 90, 70}}},
      {{"kind", "picture"}, {"id", "logo"}, {"x", 200}, {"y", 100}, {"w", 70}, {"h", 70}},
  });
}

// A 3 × 2 inch page: 900 × 600 pixels at 300 DPI.
constexpr int kPageWidthPx = 288, kPageHeightPx = 192, kDpi = 300;

json smallJob(const std::string& format) {
  return {{"format", format},
          {"container", "file"},
          {"pageWidthPx", kPageWidthPx},
          {"pageHeightPx", kPageHeightPx},
          {"pageWidthMm", 76.2},
          {"pageHeightMm", 50.8},
          {"dpi", kDpi},
          {"scale", kDpi / 96.0},
          {"jpegQuality", 95},
          {"pictures", {{"logo", dataUrl("image/jpeg", jpegOf(photo(60, 40).get(), 90))}}},
          {"background", nullptr},
          {"sheetCount", 1}};
}

// One row of `pdfimages -list`: a drawing of an image on a page.
struct Drawing {
  int page, number, width, height;
  std::string type, encoding, object;
};

std::vector<Drawing> drawings(const fs::path& pdf) {
  std::vector<Drawing> list;
  std::istringstream lines(run("pdfimages -list " + quoted(pdf)));
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::vector<std::string> f{std::istream_iterator<std::string>(fields), {}};
    if (f.size() < 12 || f[0] == "page" || f[0].starts_with("-")) continue;
    list.push_back(
        {std::stoi(f[0]), std::stoi(f[1]), std::stoi(f[3]), std::stoi(f[4]), f[2], f[8], f[10]});
  }
  return list;
}

// The drawings of a `width` × `height` image: the background's, by its size.
std::vector<Drawing> drawingsSized(const std::vector<Drawing>& all, int width, int height) {
  std::vector<Drawing> found;
  for (const Drawing& d : all) {
    if (d.width == width && d.height == height) found.push_back(d);
  }
  return found;
}

using RasterPdfTest = velumo::testing::OutputFilesTest;

TEST_F(RasterPdfTest, AJpegBackgroundIsStoredOnceAsThatFileBeneathFiftyPages) {
  // An A4 photograph of about 3 MB, as a 300-DPI scan of a page.
  const Surface picture = photo(2480, 3508);
  const std::string jpeg = jpegOf(picture.get(), 92);
  ASSERT_GT(jpeg.size(), 2'500'000u);
  json description = smallJob("pdf");
  description.update({{"pageWidthPx", 794},
                      {"pageHeightPx", 1123},
                      {"pageWidthMm", 210},
                      {"pageHeightMm", 297},
                      {"sheetCount", 50}});
  description["pictures"]["foto"] = dataUrl("image/jpeg", jpeg);
  description["background"] = {{"kind", "picture"}, {"id", "foto"}};
  json sheets = json::array();
  for (int sheet = 0; sheet < 50; ++sheet) {
    json items = labelItems(sheet);
    items.insert(items.begin(), json{{"kind", "background"}});
    sheets.push_back({{"sheet", sheet}, {"items", items}});
  }
  const fs::path pdf = write(description, sheets, "foto.pdf");

  const std::vector<Drawing> background = drawingsSized(drawings(pdf), 2480, 3508);
  ASSERT_EQ(background.size(), 50u) << "drawn on every page";
  std::set<std::string> objects;
  for (const Drawing& d : background) {
    objects.insert(d.object);
    EXPECT_EQ(d.encoding, "jpeg");
  }
  EXPECT_EQ(objects.size(), 1u) << "one image in the file";
  run("pdfimages -all -f 1 -l 1 " + quoted(pdf) + " " + quoted(dir / "fondo"));
  char name[32];
  std::snprintf(name, sizeof name, "fondo-%03d.jpg", background[0].number);
  EXPECT_TRUE(fileBytes(dir / name) == jpeg) << "the background's own bytes";
  // Fifty pages of labels add little to the photograph (each page whole was over 5 MB).
  EXPECT_LT(fs::file_size(pdf), jpeg.size() + 50 * 100 * 1024) << fs::file_size(pdf);
  const std::string check = run("qpdf --check " + quoted(pdf) + " 2>&1");
  EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
  EXPECT_EQ(check.find("WARNING"), std::string::npos) << check;
}

TEST_F(RasterPdfTest, APngBackgroundIsStoredOnceAndKeepsEveryPixel) {
  const Surface picture = photo(397, 561);
  const std::string png = pngOf(picture.get());
  json description = smallJob("pdf");
  description["sheetCount"] = 3;
  description["pictures"]["plano"] = dataUrl("image/png", png);
  description["background"] = {{"kind", "picture"}, {"id", "plano"}};
  json sheets = json::array();
  for (int sheet = 0; sheet < 3; ++sheet) {
    json items = labelItems(sheet);
    items.insert(items.begin(), json{{"kind", "background"}});
    sheets.push_back({{"sheet", sheet}, {"items", items}});
  }
  const fs::path pdf = write(description, sheets, "plano.pdf");

  const std::vector<Drawing> background = drawingsSized(drawings(pdf), 397, 561);
  ASSERT_EQ(background.size(), 3u);
  EXPECT_EQ(
      std::set<std::string>({background[0].object, background[1].object, background[2].object})
          .size(),
      1u);
  EXPECT_NE(background[0].encoding, "jpeg");
  run("pdfimages -png -f 1 -l 1 " + quoted(pdf) + " " + quoted(dir / "plano"));
  char name[32];
  std::snprintf(name, sizeof name, "plano-%03d.png", background[0].number);
  int width = 0, height = 0, originalWidth = 0, originalHeight = 0;
  const auto back = decodedPng(fileBytes(dir / name), width, height);
  const auto original = decodedPng(png, originalWidth, originalHeight);
  EXPECT_EQ(std::make_pair(width, height), std::make_pair(originalWidth, originalHeight));
  EXPECT_TRUE(back == original) << "every pixel as the PNG has it";
}

// ---- The page as the sheet painted whole -------------------------------------------------------

struct LookCase {
  const char* name;
  const char* background;  // "none", "jpeg", "png" or "pdf"
  bool backgroundInGroup;  // drawn inside a group rather than as the sheet's first item
};

void PrintTo(const LookCase& c, std::ostream* out) { *out << c.name; }

class RasterPdfLookTest : public velumo::testing::OutputFilesTest,
                          public ::testing::WithParamInterface<LookCase> {};

// The sheet baked whole into one JPEG per page, as raster PDF pages used to be made: the
// sheet as the engine encodes a JPEG file, stretched over a PDF page of `widthPt` × `heightPt`.
void bakedPdf(const fs::path& jpegFile, const fs::path& target, double widthPt, double heightPt) {
  auto* jpeg = new std::string(fileBytes(jpegFile));
  unsigned char pixel[4] = {255, 255, 255, 255};
  cairo_surface_t* carrier = cairo_image_surface_create_for_data(
      pixel, CAIRO_FORMAT_RGB24, 1, 1, cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, 1));
  cairo_surface_set_mime_data(
      carrier, CAIRO_MIME_TYPE_JPEG, reinterpret_cast<const unsigned char*>(jpeg->data()),
      jpeg->size(), [](void* data) { delete static_cast<std::string*>(data); }, jpeg);
  cairo_surface_t* pdf = cairo_pdf_surface_create(target.c_str(), widthPt, heightPt);
  cairo_t* cr = cairo_create(pdf);
  cairo_scale(cr, widthPt, heightPt);
  cairo_set_source_surface(cr, carrier, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(pdf);
  cairo_surface_destroy(carrier);
}

// The raster PDF's page against the same sheet baked whole into the page's one JPEG, both
// rendered by poppler at the run's resolution (900 × 600 pixels, one pixel of the page each), so
// both pass through the same image scaling of the reader.
TEST_P(RasterPdfLookTest, ThePageLooksAsTheSheetPaintedWhole) {
  const LookCase& c = GetParam();
  json description = smallJob("pdf");
  const std::string kind = c.background;
  if (kind != "none") {
    const Surface picture = photo(900, 600);
    const std::string url = kind == "jpeg"  ? dataUrl("image/jpeg", jpegOf(picture.get(), 92))
                            : kind == "png" ? dataUrl("image/png", pngOf(picture.get()))
                                            : dataUrl("application/pdf", pdfDocument(216, 144));
    description["pictures"]["fondo"] = url;
    description["background"] = {{"kind", kind == "pdf" ? "pdf" : "picture"}, {"id", "fondo"}};
    if (kind == "pdf") description["background"]["page"] = 1;
  }
  json items = labelItems(7);
  if (kind != "none") {
    const json background = {{"kind", "background"}};
    items.insert(items.begin(), c.backgroundInGroup ? json{{"kind", "group"},
                                                           {"transform", {1, 0, 0, 1, 0, 0}},
                                                           {"items", json::array({background})}}
                                                    : background);
  }
  const json sheet = json::array({{{"sheet", 0}, {"items", items}}});
  const fs::path pdf = write(description, sheet, "hoja.pdf");
  const std::string check = run("qpdf --check " + quoted(pdf) + " 2>&1");
  EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
  EXPECT_EQ(check.find("WARNING"), std::string::npos) << check;
  if (kind == "none") {
    // Without a background the page stays the sheet's one JPEG over the whole page.
    const std::vector<Drawing> images = drawings(pdf);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].type, "image");
    EXPECT_EQ(images[0].encoding, "jpeg");
    EXPECT_EQ(std::make_pair(images[0].width, images[0].height), std::make_pair(900, 600));
  }
  description["format"] = "jpg";
  bakedPdf(write(description, sheet, "hoja.jpg"), dir / "entera.pdf", 216, 144);
  for (const char* name : {"hoja", "entera"}) {
    run("pdftoppm -r " + std::to_string(kDpi) + " -png -singlefile " +
        quoted(dir / (std::string(name) + ".pdf")) + " " + quoted(dir / name));
  }

  int width = 0, height = 0, expectedWidth = 0, expectedHeight = 0;
  const auto page = decodedPng(fileBytes(dir / "hoja.png"), width, height);
  const auto expected = decodedPng(fileBytes(dir / "entera.png"), expectedWidth, expectedHeight);
  ASSERT_EQ(std::make_pair(expectedWidth, expectedHeight), std::make_pair(900, 600));
  ASSERT_EQ(std::make_pair(width, height), std::make_pair(900, 600));
  double total = 0;
  std::size_t far = 0;
  for (std::size_t i = 0; i < page.size(); ++i) {
    int worst = 0;
    for (int shift = 0; shift < 24; shift += 8) {
      const int d = std::abs(static_cast<int>((page[i] >> shift) & 0xff) -
                             static_cast<int>((expected[i] >> shift) & 0xff));
      worst = std::max(worst, d);
      total += d;
    }
    far += worst > 40;
  }
  const double mean = total / (3.0 * page.size());
  // JPEG's noise at quality 95 over the labels, and a JPEG background decoded by another
  // program: a level or two on average, a few pixels at sharp edges further off.
  EXPECT_LT(mean, 2.0) << c.name;
  EXPECT_LT(far, page.size() / 500) << c.name << ": pixels more than 40 levels off";
}

INSTANTIATE_TEST_SUITE_P(Backgrounds, RasterPdfLookTest,
                         ::testing::Values(LookCase{"white page", "none", false},
                                           LookCase{"JPEG photograph", "jpeg", false},
                                           LookCase{"PNG photograph", "png", false},
                                           LookCase{"PDF page", "pdf", false},
                                           LookCase{"photograph drawn in a group", "jpeg", true}),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           for (char& ch : name)
                             ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return name;
                         });

}  // namespace
