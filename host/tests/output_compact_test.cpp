// Files as small as their content: PNG sheets in the fewest colours that keep every pixel, a JPEG
// picture embedded as it came and turned as the web view shows it, and PDF pages whose resources
// name each picture once however often it is drawn (qpdf --check stays silent).
#include <cairo.h>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <ostream>
#include <random>
#include <string>

#include "output/encoders.h"
#include "output/output_engine.h"
#include "output_files_support.h"

namespace fs = std::filesystem;
using nlohmann::json;
using velumo::output::encodePng;
using velumo::testing::dataUrl;
using velumo::testing::quoted;
using velumo::testing::run;
using velumo::testing::Surface;

namespace {

// A 300-DPI A4 sheet drawn by `paint` on white, as the engine's painting threads leave it.
Surface sheetOf(const std::function<void(cairo_t*)>& paint) {
  Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 2481, 3509));
  cairo_t* cr = cairo_create(surface.get());
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface.get());
  return surface;
}

// Text, bars and a QR-like grid in black: anti-aliased text brings many greys.
void labels(cairo_t* cr) {
  cairo_set_source_rgb(cr, 0, 0, 0);
  for (int x = 0; x < 60; ++x) cairo_rectangle(cr, 100 + x * 13, 300, x % 3 + 4, 190);
  for (int k = 0; k < 400; ++k)
    cairo_rectangle(cr, 1400 + (k % 20) * 15, 300 + (k / 20) * 15, 15, 15 * (k % 3 == 0));
  cairo_fill(cr);
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_font_size(cr, 75);
  cairo_move_to(cr, 100, 200);
  cairo_show_text(cr, "Nº 0042 — Rifa ñandú");
}

// A few flat colours, with no text: a palette of at most 16.
void colours(cairo_t* cr) {
  const double rgb[][3] = {{1, 0, 0}, {0, 0.5, 0}, {0.1, 0.2, 0.9}, {1, 0.8, 0}, {0.5, 0.5, 0.5}};
  for (int i = 0; i < 5; ++i) {
    cairo_set_source_rgb(cr, rgb[i][0], rgb[i][1], rgb[i][2]);
    cairo_rectangle(cr, 100 + i * 400, 100 + i * 500, 350, 450);
    cairo_fill(cr);
  }
}

// Red text on white: anti-aliasing mixes more colours than a palette holds.
void colouredText(cairo_t* cr) {
  cairo_set_source_rgb(cr, 0.8, 0.1, 0.2);
  cairo_select_font_face(cr, "DejaVu Serif", CAIRO_FONT_SLANT_ITALIC, CAIRO_FONT_WEIGHT_NORMAL);
  for (int line = 0; line < 20; ++line) {
    cairo_set_font_size(cr, 20 + line * 4);
    cairo_move_to(cr, 80, 150 + line * 160);
    cairo_show_text(cr, "Factura B 0001-00012345 · Albarán");
  }
  colours(cr);
}

// Grain over the whole page: a photograph, in colour or in grey.
void grain(cairo_t* cr, bool grey) {
  cairo_surface_t* target = cairo_get_target(cr);
  cairo_surface_flush(target);
  auto* pixels = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(target));
  const int stride = cairo_image_surface_get_stride(target) / 4;
  std::mt19937 random(3);
  for (int y = 0; y < 3509; ++y) {
    for (int x = 0; x < 2481; ++x) {
      const std::uint32_t v = random();
      pixels[y * stride + x] = grey ? (v & 0xff) * 0x010101u : v & 0xffffffu;
    }
  }
  cairo_surface_mark_dirty(target);
}

// The PNG the engine wrote before: RGB, libpng's own choice of filters, zlib level 3.
std::string plainRgbPng(cairo_surface_t* surface) {
  std::string bytes;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(
      png, &bytes,
      [](png_structp p, png_bytep data, png_size_t n) {
        static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<char*>(data), n);
      },
      [](png_structp) {});
  png_set_compression_level(png, 3);
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_set_bgr(png);
  png_set_filler(png, 0, PNG_FILLER_AFTER);
  for (int y = 0; y < height; ++y) {
    png_write_row(png, cairo_image_surface_get_data(surface) +
                           static_cast<std::size_t>(y) * cairo_image_surface_get_stride(surface));
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return bytes;
}

int colourTypeOf(const std::string& png) { return static_cast<unsigned char>(png[25]); }
int bitDepthOf(const std::string& png) { return static_cast<unsigned char>(png[24]); }

struct PngCase {
  const char* name;
  std::function<void(cairo_t*)> paint;
  int colourType;
  int bitDepth;
};

// Named in test listings by its case.
void PrintTo(const PngCase& c, std::ostream* out) { *out << c.name; }

class PngSheetTest : public ::testing::TestWithParam<PngCase> {};

TEST_P(PngSheetTest, KeepsEveryPixelInFewerBytesThanAPlainRgbPng) {
  const PngCase& c = GetParam();
  const Surface sheet = sheetOf(c.paint);
  const std::string png = encodePng(sheet.get(), 300);
  EXPECT_EQ(colourTypeOf(png), c.colourType) << c.name;
  EXPECT_EQ(bitDepthOf(png), c.bitDepth) << c.name;

  int width = 0, height = 0;
  const std::vector<std::uint32_t> pixels = velumo::testing::decodedPng(png, width, height);
  ASSERT_EQ(width, 2481);
  ASSERT_EQ(height, 3509);
  const unsigned char* data = cairo_image_surface_get_data(sheet.get());
  const int stride = cairo_image_surface_get_stride(sheet.get());
  std::size_t different = 0;
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + std::size_t(y) * stride);
    for (int x = 0; x < width; ++x) different += (row[x] & 0xffffffu) != pixels[y * width + x];
  }
  EXPECT_EQ(different, 0u) << c.name << ": pixels that changed";
  EXPECT_LT(png.size(), plainRgbPng(sheet.get()).size()) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Sheets, PngSheetTest,
    ::testing::Values(
        PngCase{"white", [](cairo_t*) {}, PNG_COLOR_TYPE_PALETTE, 1},
        PngCase{"labels", labels, PNG_COLOR_TYPE_GRAY, 8},
        PngCase{"flat colours", colours, PNG_COLOR_TYPE_PALETTE, 4},
        PngCase{"coloured text", colouredText, PNG_COLOR_TYPE_RGB, 8},
        PngCase{"grey photograph", [](cairo_t* cr) { grain(cr, true); }, PNG_COLOR_TYPE_GRAY, 8},
        PngCase{"photograph", [](cairo_t* cr) { grain(cr, false); }, PNG_COLOR_TYPE_RGB, 8}),
    [](const auto& info) {
      std::string name = info.param.name;
      for (char& ch : name) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return name;
    });

TEST(PngSheet, AWhitePageIsUnderFortyKilobytes) {
  const Surface white = sheetOf([](cairo_t*) {});
  EXPECT_LT(encodePng(white.get(), 300).size(), 40u * 1024);
}

// ---- Pictures in files -------------------------------------------------------------------------

// A JPEG of `width` × `height`: its left half red, its top-right quarter blue, the rest white,
// with an EXIF block giving `orientation` (none when 0).
std::string jpegWithOrientation(int width, int height, int orientation) {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = width;
  info.image_height = height;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 95, TRUE);
  jpeg_start_compress(&info, TRUE);
  if (orientation != 0) {
    // "Exif\0\0", a little-endian TIFF header, one IFD of one entry: orientation (0x0112), SHORT.
    const unsigned char exif[] = {'E', 'x',  'i',  'f', 0,
                                  0,   'I',  'I',  42,  0,
                                  8,   0,    0,    0,   1,
                                  0,   0x12, 0x01, 3,   0,
                                  1,   0,    0,    0,   static_cast<unsigned char>(orientation),
                                  0,   0,    0,    0,   0,
                                  0,   0};
    jpeg_write_marker(&info, JPEG_APP0 + 1, exif, sizeof exif);
  }
  std::vector<unsigned char> row(static_cast<std::size_t>(width) * 3);
  while (info.next_scanline < info.image_height) {
    const int y = static_cast<int>(info.next_scanline);
    for (int x = 0; x < width; ++x) {
      const bool red = x < width / 2, blue = !red && y < height / 2;
      row[x * 3] = red ? 255 : blue ? 0 : 255;
      row[x * 3 + 1] = red || blue ? 0 : 255;
      row[x * 3 + 2] = red ? 0 : 255;
    }
    JSAMPROW line = row.data();
    jpeg_write_scanlines(&info, &line, 1);
  }
  jpeg_finish_compress(&info);
  std::string bytes(reinterpret_cast<char*>(buffer), size);
  jpeg_destroy_compress(&info);
  std::free(buffer);
  return bytes;
}

json pictureJob(const std::string& format, const std::string& url, int sheets = 1) {
  return {{"format", format},
          {"container", "file"},
          {"pageWidthPx", 200},
          {"pageHeightPx", 200},
          {"pageWidthMm", 53},
          {"pageHeightMm", 53},
          {"dpi", 96},
          {"scale", 1},
          {"pictures", {{"p1", url}}},
          {"background", nullptr},
          {"sheetCount", sheets}};
}

using PictureFileTest = velumo::testing::OutputFilesTest;

json pictureAt(double x, double y, double w, double h) {
  return {{"kind", "picture"}, {"id", "p1"}, {"x", x}, {"y", y}, {"w", w}, {"h", h}};
}

TEST_F(PictureFileTest, APictureDrawnTwiceOnAPageIsNamedOnceInItsResourcesAndStoredOnce) {
  const std::string jpeg = jpegWithOrientation(40, 30, 0);
  json pages = json::array();
  for (int sheet = 0; sheet < 2; ++sheet) {
    pages.push_back({{"sheet", sheet},
                     {"items",
                      {pictureAt(10, 10, 80, 60),
                       pictureAt(100, 10, 80, 60),
                       {{"kind", "group"},
                        {"transform", {0, 1, -1, 0, 150, 100}},
                        {"items", {pictureAt(0, 0, 40, 30)}}}}}});
  }
  const fs::path pdf =
      write(pictureJob("vector-pdf", dataUrl("image/jpeg", jpeg), 2), pages, "dos.pdf");
  const std::string check = run("qpdf --check " + quoted(pdf) + " 2>&1");
  EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
  EXPECT_EQ(check.find("WARNING"), std::string::npos) << check;
  // Six drawings of one JPEG object, embedded as it came.
  const std::string list = run("pdfimages -list " + quoted(pdf));
  EXPECT_EQ(static_cast<int>(std::count(list.begin(), list.end(), '\n')), 2 + 6) << list;
  EXPECT_NE(list.find(" jpeg "), std::string::npos) << list;
  run("pdfimages -all -f 1 -l 1 " + quoted(pdf) + " " + quoted(dir / "img"));
  std::ifstream in(dir / "img-000.jpg", std::ios::binary);
  const std::string embedded{std::istreambuf_iterator<char>(in), {}};
  EXPECT_EQ(embedded, jpeg) << "the picture's own bytes";
}

// Where the red half of the test picture shows after each EXIF orientation, as the web view turns
// it: the picture fills a 200 × 200 page, and one point inside each quarter is looked at.
TEST_F(PictureFileTest, AJpegIsTurnedByItsOrientationInEveryFormat) {
  // Quarters: top left, top right, bottom left, bottom right. R red, B blue, W white.
  const std::map<int, std::string> shown = {
      {0, "RBRW"}, {1, "RBRW"}, {2, "BRWR"}, {3, "WRBR"}, {4, "RWRB"},
      {5, "RRBW"}, {6, "RRWB"}, {7, "WBRR"}, {8, "BWRR"},
  };
  for (const auto& [orientation, expected] : shown) {
    // Stored 120 × 80: turned a quarter, it shows 80 × 120, stretched over the square page.
    const std::string url = dataUrl("image/jpeg", jpegWithOrientation(120, 80, orientation));
    const json page = json::array({{{"sheet", 0}, {"items", {pictureAt(0, 0, 200, 200)}}}});
    for (const std::string format : {"png", "vector-pdf"}) {
      const fs::path file = write(pictureJob(format, url), page, "turned." + format);
      fs::path png = file;
      if (format == "vector-pdf") {
        run("pdftoppm -r 96 -png -singlefile " + quoted(file) + " " + quoted(dir / "turned-pdf"));
        png = dir / "turned-pdf.png";
      }
      Surface image(cairo_image_surface_create_from_png(png.c_str()));
      ASSERT_EQ(cairo_surface_status(image.get()), CAIRO_STATUS_SUCCESS) << png;
      const int w = cairo_image_surface_get_width(image.get());
      const int h = cairo_image_surface_get_height(image.get());
      std::string seen;
      for (const auto& [fx, fy] :
           {std::pair{0.25, 0.25}, {0.75, 0.25}, {0.25, 0.75}, {0.75, 0.75}}) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(
            cairo_image_surface_get_data(image.get()) +
            static_cast<std::size_t>(fy * h) * cairo_image_surface_get_stride(image.get()));
        const std::uint32_t p = row[static_cast<int>(fx * w)];
        const int r = (p >> 16) & 0xff, b = p & 0xff;
        seen += r > 200 && b < 60 ? 'R' : r < 60 && b > 200 ? 'B' : r > 200 && b > 200 ? 'W' : '?';
      }
      EXPECT_EQ(seen, expected) << "orientation " << orientation << ", " << format;
    }
  }
}

}  // namespace
