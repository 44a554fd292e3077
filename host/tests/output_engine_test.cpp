// The output engine's files read back with programs nobody here wrote: qpdf, poppler's tools,
// zbarimg and libzip.
#include <cairo.h>
#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <tuple>

#include "output/output_engine.h"
#include "output_files_support.h"

namespace fs = std::filesystem;
using nlohmann::json;
using velumo::output::OutputEngine;
using velumo::output::OutputError;
using velumo::testing::quoted;
using velumo::testing::run;

namespace {

// Code 128 module patterns of each sheet's value, as jsbarcode (the designer's encoder) makes
// them; 1 is a bar.
const std::map<std::string, std::string> kCode128 = {
    {"00000001", "1101001110011011001100110110011001101100110011001101100100110010001100011101011"},
    {"00000002", "1101001110011011001100110110011001101100110011001100110110010001001100011101011"},
    {"00000003", "1101001110011011001100110110011001101100110010010011000100110011101100011101011"},
};

// A white ground with a 10-module quiet zone and the bars merged into solid rectangles, two page
// pixels a module: what the designer sends for a Code 128.
json barcodeItems(const std::string& value, double x, double y) {
  // `at` throws for a value outside the table, so a caller must first check that the value has a
  // pattern, as `sheet` does with `contains`.
  const std::string& modules = kCode128.at(value);
  const double module = 2, height = 60;
  json bars = json::array();
  // The loop header has no step because both branches move `i` themselves. For a pattern beginning
  // 1101, the first bar starts at x and is 4 pixels wide, module 2 is skipped, and the next bar
  // starts at x + 6.
  for (std::size_t i = 0; i < modules.size();) {
    if (modules[i] != '1') {
      ++i;
      continue;
    }
    // `end` stops one past the run of ones. The bound is tested before the character because every
    // pattern in the table ends in a bar, so the last run reaches the end of the string.
    std::size_t end = i;
    while (end < modules.size() && modules[end] == '1') ++end;
    // "rects" is one flat list with four numbers to a rectangle, in the order x, y, width, height.
    // A number more or fewer here would shift every rectangle after it.
    for (double v : {x + i * module, y, (end - i) * module, height}) bars.push_back(v);
    i = end;
  }
  const double quiet = 10 * module;
  // The white ground comes first so that the bars land on top of it. A pattern of 79 modules is
  // 158 pixels wide, and with 20 pixels of quiet zone on either side the ground is 198 wide.
  return json::array({
      {{"kind", "rects"},
       {"color", "#ffffff"},
       {"rects", {x - quiet, y - quiet, modules.size() * module + 2 * quiet, height + 2 * quiet}}},
      {{"kind", "rects"}, {"color", "#000000"}, {"rects", bars}, {"snap", true}},
  });
}

// Builds one sheet from its zero-based index, while the text, barcode value and entry name count
// from one. Index 1 gives "Rifa Nº 2", "00000002" and "Rifa_0002.png", which is what the tests
// look for.
json sheet(int index, bool background = false) {
  const std::string value = "0000000" + std::to_string(index + 1);
  json items = json::array();
  // The background goes in ahead of the labels, since items later in the list are painted over
  // earlier ones.
  if (background) items.push_back({{"kind", "background"}});
  items.push_back({{"kind", "text"},
                   {"x", 100},
                   {"y", 120},
                   {"text", "Rifa Nº " + std::to_string(index + 1)},
                   {"family", "Arial"},
                   {"sizePx", 28},
                   {"bold", true},
                   {"color", "#202020"}});
  // Sheets from the fourth on have no pattern in the table and so carry just their text. The
  // longer runs rely on this to ask for any number of sheets.
  if (kCode128.contains(value)) {
    // The identity transform and a clip as large as the page leave the barcode where it would be
    // anyway, but send it through the group code.
    items.push_back({{"kind", "group"},
                     {"transform", {1, 0, 0, 1, 0, 0}},
                     {"clip", {0, 0, 794, 1123}},
                     {"items", barcodeItems(value, 150, 300)}});
  }
  char entry[32];
  // The name ends in .png whatever the run's format. The zip test sends these names with a JPEG
  // run and expects them back unchanged.
  std::snprintf(entry, sizeof entry, "Rifa_%04d.png", index + 1);
  return {{"sheet", index}, {"entryName", entry}, {"items", items}};
}

json sheets(int count, bool background = false) {
  // An explicit array keeps a count of 0 an empty list; a default json value would be null.
  json list = json::array();
  for (int i = 0; i < count; ++i) list.push_back(sheet(i, background));
  return list;
}

// A colourful picture of small random patches: a busy ground for a barcode to stand on.
std::string photoDataUrl() {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 397, 561);
  // The seed is fixed and the standard defines this generator's sequence, so each run of the tests
  // gets the same picture.
  std::mt19937 random(7);
  auto* pixels = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(surface));
  // Cairo gives the stride in bytes and may pad a row, so rows are stepped by the stride in 32-bit
  // pixels and not by the width.
  const int stride = cairo_image_surface_get_stride(surface) / 4;
  for (int y = 0; y < 561; ++y) {
    for (int x = 0; x < 397; ++x) {
      // Each 4 × 4 patch takes its colour from its top-left pixel. Pixel (6, 5) copies pixel (4,
      // 4), which is already set because the loops go row by row, left to right.
      if (x % 4 == 0 && y % 4 == 0) {
        pixels[y * stride + x] = random() & 0xffffff;
      } else {
        pixels[y * stride + x] = pixels[(y - y % 4) * stride + (x - x % 4)];
      }
    }
  }
  // Cairo has to be told that the pixels were changed behind its back before it uses the surface
  // again.
  cairo_surface_mark_dirty(surface);
  std::string png;
  // Cairo hands over the PNG in pieces, so the callback appends each one to the string passed as
  // the closure.
  cairo_surface_write_to_png_stream(
      surface,
      [](void* closure, const unsigned char* data, unsigned int length) {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
      },
      &png);
  cairo_surface_destroy(surface);
  // GLib allocates this text; it is copied into `url` before `g_free` releases it.
  gchar* base64 = g_base64_encode(reinterpret_cast<const guchar*>(png.data()), png.size());
  std::string url = std::string("data:image/png;base64,") + base64;
  g_free(base64);
  return url;
}

// A valid description for an A4 page, which the tests then alter key by key. Page pixels are 96 to
// the inch, so "scale" is device pixels per page pixel: 300 / 96 = 3.125.
json job(const std::string& format, int count, int dpi = 300) {
  return {{"format", format},           {"container", "file"},
          {"zipFolder", "Rifa"},        {"pageWidthPx", 794},
          {"pageHeightPx", 1123},       {"pageWidthMm", 210},
          {"pageHeightMm", 297},        {"dpi", dpi},
          {"scale", dpi / 96.0},        {"jpegQuality", 95},
          {"pictures", json::object()}, {"background", nullptr},
          {"sheetCount", count}};
}

// Takes its argument by value, so the caller's description stays as it was. The background refers
// to the picture by its key in "pictures", so both must say "foto". The sheets also need a
// "background" item for it to be drawn.
json withPhoto(json description) {
  description["pictures"]["foto"] = photoDataUrl();
  description["background"] = {{"kind", "picture"}, {"id", "foto"}};
  return description;
}

// Gives each test a new folder and a new engine, so `filesInDir` sees just what that test and its
// runs left there.
class OutputEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // `mkdtemp` replaces the six X's in place, so the name must sit in a writable string, which
    // then holds the real path.
    std::string pattern = (fs::temp_directory_path() / "velumo-output-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    // One test takes away the folder's write permission, and without it the files inside could not
    // be removed.
    fs::permissions(dir, fs::perms::owner_all);
    fs::remove_all(dir);
  }

  // Writes a whole run in batches of two and returns the finished file.
  fs::path write(const json& description, const json& layouts, const std::string& name) {
    const fs::path target = dir / name;
    const std::string id = engine.start(target.string(), description);
    // Three sheets go as a batch of two and a batch of one, so a run of three or more also checks
    // that the engine carries its state from one call to the next.
    for (std::size_t from = 0; from < layouts.size(); from += 2) {
      json batch = json::array();
      for (std::size_t i = from; i < std::min(layouts.size(), from + 2); ++i)
        batch.push_back(layouts[i]);
      engine.addSheets(id, batch);
    }
    // By the time `finish` returns, the file must stand complete under its final name: its size is
    // read from disk at once and compared with the one reported.
    const auto done = engine.finish(id);
    EXPECT_EQ(done.path, target.string());
    EXPECT_EQ(done.bytes, fs::file_size(target));
    return target;
  }

  // The listing includes names that begin with a dot, so a hidden partial file shows up in the
  // comparisons too.
  std::set<std::string> filesInDir() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
    return names;
  }

  // The Code 128 values zbarimg reads on every page of a PDF as poppler shows it at `dpi`. A
  // raster PDF's page is its background beneath a layer of the labels, read at the run's
  // resolution, where each pixel of the page is one of the file's.
  std::vector<std::string> pdfBarcodes(const fs::path& pdf, int pages, int dpi) {
    // pdftoppm pads page numbers to the width of the last one, so the names "page-1.png" and so on
    // hold for documents of up to nine pages.
    run("pdftoppm -r " + std::to_string(dpi) + " -gray -png " + quoted(pdf) + " " +
        quoted(dir / "page"));
    std::vector<std::string> values;
    for (int page = 1; page <= pages; ++page) {
      const fs::path image = dir / ("page-" + std::to_string(page) + ".png");
      // All symbologies are switched off and Code 128 alone switched on again, so nothing else on
      // a busy page can be reported. With --raw each value comes without its type, followed by a
      // newline.
      values.push_back(
          run("zbarimg -q --raw -Sdisable -Scode128.enable " + quoted(image) + " 2>/dev/null"));
      // The page images sit in the same folder as the run's output, so they are removed once read.
      fs::remove(image);
    }
    return values;
  }

  fs::path dir;
  OutputEngine engine{2};
};

TEST_F(OutputEngineTest, VectorPdfKeepsTextAsTextWithItsFontsEmbeddedAtThePageSize) {
  const fs::path pdf = write(job("vector-pdf", 3), sheets(3), "Rifa.pdf");
  EXPECT_NE(run("qpdf --check " + quoted(pdf)).find("No syntax or stream encoding errors"),
            std::string::npos);
  // pdfinfo pads its columns with spaces; squeezing them lets the searches below use a single
  // space.
  const std::string info = run("pdfinfo " + quoted(pdf) + " | tr -s ' '");
  EXPECT_NE(info.find("Pages: 3\n"), std::string::npos) << info;
  // 210 mm / 25.4 × 72 = 595.276 points and 297 mm / 25.4 × 72 = 841.89 points.
  EXPECT_NE(info.find("Page size: 595.276 x 841.89 pts (A4)"), std::string::npos) << info;
  // Every font listed, every one embedded as a subset (a "+" prefix on its name).
  const std::string fonts = run("pdffonts " + quoted(pdf));
  int listed = 0;
  std::istringstream lines(fonts);
  std::string line;
  // The first two lines are the column titles and a row of dashes.
  for (int skip = 0; skip < 2 && std::getline(lines, line); ++skip) {
  }
  while (std::getline(lines, line)) {
    if (line.empty()) continue;
    ++listed;
    EXPECT_NE(line.find("+"), std::string::npos) << line;
    EXPECT_NE(line.find(" yes yes "), std::string::npos) << line;
  }
  // With no fonts listed the loop above would check nothing and pass, so at least one is required.
  EXPECT_GE(listed, 1) << fonts;
  EXPECT_NE(run("pdftotext -f 2 -l 2 " + quoted(pdf) + " -").find("Rifa Nº 2"), std::string::npos);
}

// `photo` decides two things that must go together: whether the description carries the picture
// and whether each sheet draws it as its background.
struct ScanCase {
  const char* format;
  int dpi;
  bool photo;
};

class BarcodeScanTest : public OutputEngineTest, public ::testing::WithParamInterface<ScanCase> {};

TEST_P(BarcodeScanTest, EverySheetsCode128ReadsBack) {
  const ScanCase c = GetParam();
  json description = job(c.format, 3, c.dpi);
  if (c.photo) description = withPhoto(description);
  // Held as a string so that the comparisons below look at the characters and not at pointers.
  const std::string format = c.format;
  std::vector<std::string> values;
  if (format == "png") {
    description["container"] = "zip";
    const fs::path zipPath = write(description, sheets(3, c.photo), "Rifa_1-3.zip");
    // unzip is quiet when it succeeds and its error messages are sent to the same output, so an
    // empty result means that it had nothing to report. The images land in "Rifa", the folder
    // named by "zipFolder".
    ASSERT_EQ(run("cd " + quoted(dir) + " && unzip -q " + quoted(zipPath) + " 2>&1"), "");
    for (int i = 1; i <= 3; ++i) {
      values.push_back(run("zbarimg -q --raw -Sdisable -Scode128.enable " +
                           quoted(dir / "Rifa" / ("Rifa_000" + std::to_string(i) + ".png")) +
                           " 2>/dev/null"));
    }
  } else {
    const fs::path pdf = write(description, sheets(3, c.photo), "Rifa.pdf");
    EXPECT_NE(run("qpdf --check " + quoted(pdf)).find("No syntax or stream encoding errors"),
              std::string::npos);
    // A vector page has no pixels of its own, so it is rendered at 300 DPI, while a raster page is
    // read at the resolution it was made with.
    values = pdfBarcodes(pdf, 3, format == "pdf" ? c.dpi : 300);
  }
  // The lists must match exactly: a page that cannot be read gives an empty string, and a second
  // symbol found on a page would add a line.
  EXPECT_EQ(values, (std::vector<std::string>{"00000001\n", "00000002\n", "00000003\n"}));
}

INSTANTIATE_TEST_SUITE_P(Formats, BarcodeScanTest,
                         ::testing::Values(ScanCase{"vector-pdf", 300, false},
                                           ScanCase{"vector-pdf", 300, true},
                                           ScanCase{"pdf", 300, false}, ScanCase{"pdf", 400, true},
                                           ScanCase{"pdf", 600, false}, ScanCase{"pdf", 600, true},
                                           ScanCase{"png", 300, true}),
                         [](const auto& info) {
                           // GoogleTest accepts just letters, digits and underscores in these
                           // names, so "vector-pdf" loses its hyphen. The results must also differ
                           // from one another, as "pdf600_white" and "pdf600_photo" do.
                           return std::string(info.param.format == std::string("vector-pdf")
                                                  ? "vector"
                                                  : info.param.format) +
                                  std::to_string(info.param.dpi) +
                                  (info.param.photo ? "_photo" : "_white");
                         });

TEST_F(OutputEngineTest, ImagesRecordTheirDensitySoTheyOpenAtTrueSize) {
  json png = job("png", 1);
  const fs::path pngPath = write(png, sheets(1), "Rifa.png");
  json jpg = job("jpg", 1, 600);
  const fs::path jpgPath = write(jpg, sheets(1), "Rifa.jpg");
  EXPECT_NE(run("file " + quoted(jpgPath)).find("density 600x600"), std::string::npos)
      << run("file " + quoted(jpgPath));
  // 794 × 3.125 = 2481.25 and 1123 × 3.125 = 3509.375, which come out as 2481 × 3509 pixels.
  EXPECT_NE(run("file " + quoted(pngPath)).find("2481 x 3509"), std::string::npos);
  // pHYs: 300 DPI is 11811 pixels a metre on both axes, unit 1 (metre).
  std::ifstream in(pngPath, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // In a PNG the chunk's data follows its four-letter type directly, so the nine bytes begin at
  // `at + 4`.
  const auto at = bytes.find("pHYs");
  ASSERT_NE(at, std::string::npos);
  // Two big-endian 32-bit numbers and the unit byte; 0x2e23 is 11811. The string compared is built
  // with an explicit length because the data begins with a zero byte.
  const unsigned char expected[] = {0, 0, 0x2e, 0x23, 0, 0, 0x2e, 0x23, 1};
  EXPECT_EQ(bytes.substr(at + 4, 9), std::string(reinterpret_cast<const char*>(expected), 9));
}

// Bars 2.3 page px wide (7.19 device px at 300 DPI): snapped, every pixel of them is black or
// white, upright and turned a quarter as the designer turns it (cosine about 6e-17, not 0).
TEST_F(OutputEngineTest, SnappedBarsHaveNoGreyEdgesUprightOrTurnedAQuarter) {
  const double cosine = std::cos(std::acos(-1.0) / 2);
  // Guards the purpose of the test: if the cosine came out as exactly 0, the nearly square turn
  // would not be tried.
  ASSERT_NE(cosine, 0.0);
  const std::vector<std::pair<std::string, json>> turns = {
      {"upright", {1, 0, 0, 1, 0, 0}},
      {"a quarter", {cosine, 1, -1, cosine, 700, 100}},
  };
  for (const auto& [name, transform] : turns) {
    json bars = json::array();
    for (int i = 0; i < 20; ++i) {
      // The bars are 4.6 pixels apart, or 14.375 on the device, so their left edges fall at
      // different fractions of a pixel: 313.66 for the first, 328.03 for the second. Without
      // snapping, such edges would be blended.
      for (double v : {100.37 + i * 4.6, 150.21, 2.3, 60.0}) bars.push_back(v);
    }
    const json layout = {
        {{"sheet", 0},
         {"items",
          {{{"kind", "group"},
            {"transform", transform},
            {"items",
             {{{"kind", "rects"}, {"color", "#000000"}, {"rects", bars}, {"snap", true}}}}}}}}};
    const fs::path png = write(job("png", 1), layout, "barras.png");
    // Cairo returns a surface even when the file cannot be read, so success is judged by its
    // status and not by a null pointer.
    cairo_surface_t* image = cairo_image_surface_create_from_png(png.c_str());
    ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
    const unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    int black = 0, grey = 0;
    for (int y = 0; y < cairo_image_surface_get_height(image); ++y) {
      for (int x = 0; x < cairo_image_surface_get_width(image); ++x) {
        // One channel is enough, because in black, white and the greys between them all three are
        // equal.
        const unsigned char green = data[y * stride + x * 4 + 1];
        if (green < 16)
          ++black;
        else if (green < 240)
          ++grey;
      }
    }
    cairo_surface_destroy(image);
    // Each bar covers at least 7 × 187 pixels (2.3 × 3.125 = 7.19 by 60 × 3.125 = 187.5). This
    // keeps a blank page, which has no grey either, from passing.
    EXPECT_GT(black, 20 * 7 * 187) << name;
    EXPECT_EQ(grey, 0) << name;
  }
}

// A PDF writes a lone rectangle as "re" but many in one path as a polygon each: opaque rectangles
// go in one by one, translucent ones (which must not blend twice where they overlap) as one path.
TEST_F(OutputEngineTest, VectorPdfWritesOpaqueRectanglesAsRectangles) {
  json rects = json::array();
  for (int i = 0; i < 40; ++i) {
    for (double v : {100.0 + i * 5, 200.0, 2.5, 60.0}) rects.push_back(v);
  }
  // Each case holds the colour, the number of "re" operators expected and the number of closed
  // polygons. The last two digits of "#00000080" are the alpha, about one half.
  const std::vector<std::tuple<std::string, std::size_t, std::size_t>> cases = {
      {"#000000", 40, 0},
      {"#00000080", 0, 40},
  };
  for (const auto& [color, rectangles, polygons] : cases) {
    const json layout = {
        {{"sheet", 0}, {"items", {{{"kind", "rects"}, {"color", color}, {"rects", rects}}}}}};
    const fs::path pdf = write(job("vector-pdf", 1), layout, "rects.pdf");
    // Page contents are normally compressed; the QDF form writes them out plainly, so the drawing
    // operators can be found as text.
    run("qpdf --qdf --object-streams=disable " + quoted(pdf) + " " + quoted(dir / "plain.pdf"));
    std::ifstream in(dir / "plain.pdf", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Counts matches over the whole file and not just the page's contents, so any other text with
    // " re" or " h" that the engine came to write would upset the exact numbers below.
    const auto count = [&](const std::string& what) {
      std::size_t n = 0;
      for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
      return n;
    };
    EXPECT_EQ(count(" re"), rectangles) << color;
    EXPECT_EQ(count(" h"), polygons) << color;
  }
}

TEST_F(OutputEngineTest, ZipEntriesCarryTheNamesSentInTheProjectFolder) {
  json description = job("jpg", 3);
  description["container"] = "zip";
  const fs::path zipPath = write(description, sheets(3), "Rifa_1-3.zip");
  int error = 0;
  // ZIP_CHECKCONS makes libzip apply stricter consistency checks, and an archive that fails them
  // is not opened.
  zip_t* archive = zip_open(zipPath.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
  ASSERT_NE(archive, nullptr) << error;
  std::vector<std::string> names;
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    // The name belongs to the archive, so it is copied into a string before `zip_close`.
    names.push_back(zip_get_name(archive, static_cast<zip_uint64_t>(i), 0));
  }
  zip_close(archive);
  EXPECT_EQ(names, (std::vector<std::string>{"Rifa/", "Rifa/Rifa_0001.png", "Rifa/Rifa_0002.png",
                                             "Rifa/Rifa_0003.png"}));
}

TEST_F(OutputEngineTest, ABackgroundIsStoredOnceHoweverManyPages) {
  const json description = withPhoto(job("vector-pdf", 40));
  const fs::path pdf = write(description, sheets(40, true), "Rifa.pdf");
  const std::string images = run("pdfimages -list " + quoted(pdf));
  // One line per page draws it, every one naming the same object.
  std::set<std::string> objects;
  std::istringstream lines(images);
  std::string line;
  int drawn = 0;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::vector<std::string> f{std::istream_iterator<std::string>(fields), {}};
    // The size is tested first, so `f[0]` exists when it is read. The title and the row of dashes
    // are skipped; in the remaining rows field 10 is the image's object number.
    if (f.size() < 12 || f[0] == "page" || f[0].starts_with("-")) continue;
    ++drawn;
    objects.insert(f[10]);
  }
  // Barcodes are drawn as rectangles and text as text, so the background is the one image on each
  // page and 40 pages give 40 rows.
  EXPECT_EQ(drawn, 40);
  EXPECT_EQ(objects.size(), 1u) << images;
}

TEST_F(OutputEngineTest, CancelLeavesNoFileAndTheOlderOneIntact) {
  const fs::path target = dir / "Rifa.pdf";
  { std::ofstream(target) << "versión anterior"; }
  for (const char* format : {"vector-pdf", "pdf"}) {
    const std::string id = engine.start(target.string(), job(format, 3));
    // Two of the three announced sheets are sent, so the run is cancelled with work already done
    // and some still to come.
    engine.addSheets(id, sheets(2));
    engine.cancel(id);
    EXPECT_EQ(filesInDir(), (std::set<std::string>{"Rifa.pdf"})) << format;
    std::ifstream in(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "versión anterior");
  }
}

// A run killed while its file had a name (where the file system has no unnamed files, or between
// naming and renaming at the end) left it hidden beside the target: the next run to that target
// removes it, and nothing else — another target's, a live run's, the user's own files.
TEST_F(OutputEngineTest, HiddenFilesOfAKilledRunGoWithTheNextRunToThatTarget) {
  // The engine's own hidden names are a dot, the target's name, 16 lower-case hexadecimal digits
  // and ".part". Each name here departs from that pattern for "Rifa.pdf" in one way.
  const std::set<std::string> kept = {
      ".Otra.pdf.0123456789abcdef.part",  // another target's
      ".Rifa.pdf.notas.part",             // not a name the engine gives
      ".Rifa.pdf.0123456789ABCDEF.part",  // nor this
      ".Rifa.pdf.0123456789abcdef.part.bak",
      "Rifa.pdf.0123456789abcdef.part",  // not hidden
  };
  for (const auto& name : kept) std::ofstream(dir / name) << "del usuario";
  std::ofstream(dir / ".Rifa.pdf.0123456789abcdef.part") << "%PDF-1.7 a medias";
  std::ofstream(dir / ".Rifa.pdf.aaaaaaaaaaaaaaaa.part") << "%PDF-1.7 a medias";
  // A run of another process still writing: it holds its file locked.
  const std::string live = ".Rifa.pdf.fedcba9876543210.part";
  const int held = ::open((dir / live).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(held, 0);
  // A flock lock belongs to the open file, not to the process, so the engine's own attempt is
  // refused even though the test runs in the same process. The descriptor stays open until the
  // folder has been compared.
  ASSERT_EQ(::flock(held, LOCK_EX), 0);

  write(job("vector-pdf", 1), sheets(1), "Rifa.pdf");

  std::set<std::string> expected = kept;
  expected.insert({"Rifa.pdf", live});
  EXPECT_EQ(filesInDir(), expected);
  ::close(held);
}

TEST_F(OutputEngineTest, AFailedBatchEndsTheRunWithoutAFile) {
  const fs::path target = dir / "Rifa.zip";
  json description = job("png", 3);
  description["container"] = "zip";
  const std::string id = engine.start(target.string(), description);
  engine.addSheets(id, sheets(1));
  json broken = sheets(1);
  // Item 0 is the sheet's text, and a colour given by name is refused.
  broken[0]["items"][0]["color"] = "verde";
  EXPECT_THROW(engine.addSheets(id, broken), OutputError);
  EXPECT_TRUE(filesInDir().empty());
  try {
    engine.finish(id);
    ADD_FAILURE() << "a failed run finished";
  } catch (const OutputError& error) {
    // A failed batch ends the run, so its id is answered just like one that never existed.
    EXPECT_EQ(std::string(error.what()), "La salida '" + id + "' no existe o ya terminó");
  }
}

TEST_F(OutputEngineTest, AFolderThatRefusesTheFileIsNamedInSpanish) {
  const std::string missing = (dir / "no-existe" / "Rifa.pdf").string();
  try {
    // The folder is checked when the run starts, before any sheet is sent.
    engine.start(missing, job("vector-pdf", 1));
    ADD_FAILURE();
  } catch (const OutputError& error) {
    EXPECT_EQ(std::string(error.what()),
              "No se pudo escribir '" + missing + "': la carpeta no existe");
  }
  // Permission bits do not stop root, so the second half is skipped there; the missing folder has
  // already been checked.
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into any folder";
  // The folder can still be listed and entered, but nothing can be created in it. `TearDown` gives
  // the permissions back.
  fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
  const std::string locked = (dir / "Rifa.pdf").string();
  try {
    engine.start(locked, job("vector-pdf", 1));
    ADD_FAILURE();
  } catch (const OutputError& error) {
    EXPECT_EQ(std::string(error.what()),
              "No se pudo escribir '" + locked + "': no hay permiso para escribir en esa carpeta");
  }
}

TEST_F(OutputEngineTest, AFullDiskIsNamedAndLeavesNoFile) {
  // A file system of 256 KB: a sheet at 600 DPI over a busy picture does not fit.
  const fs::path small = dir / "pequeno";
  fs::create_directory(small);
  if (std::system(
          ("mount -t tmpfs -o size=256k tmpfs " + quoted(small) + " 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "no permission to mount a small file system here";
  }
  const fs::path target = small / "Rifa.jpg";
  { std::ofstream(target) << "versión anterior"; }
  std::string error;
  // The disk may fill in any of the three calls, so they share one handler. The message is kept
  // and compared after the unmount, and if nothing is thrown it stays empty and fails that
  // comparison.
  try {
    const std::string id = engine.start(target.string(), withPhoto(job("jpg", 1, 600)));
    engine.addSheets(id, sheets(1, true));
    engine.finish(id);
  } catch (const OutputError& e) {
    error = e.what();
  }
  // What is left must be read now, because the contents of a tmpfs disappear when it is unmounted.
  std::set<std::string> left;
  for (const auto& entry : fs::directory_iterator(small)) left.insert(entry.path().filename());
  std::string kept;
  {
    // The inner block closes the file before `umount`, which refuses while a file there is open.
    std::ifstream in(target);
    kept.assign(std::istreambuf_iterator<char>(in), {});
  }
  EXPECT_EQ(std::system(("umount " + quoted(small)).c_str()), 0);
  EXPECT_EQ(error, "No se pudo escribir '" + target.string() + "': no queda espacio en el disco");
  EXPECT_EQ(left, (std::set<std::string>{"Rifa.jpg"}));
  EXPECT_EQ(kept, "versión anterior");
}

// A batch of large sheets takes many seconds: the page asks meanwhile how far it has come.
TEST_F(OutputEngineTest, ProgressCountsEachSheetWhileItsBatchIsPainted) {
  // With a single painting thread the sheets are finished one after another, so the count passes
  // through each value.
  OutputEngine oneThread(1);
  const std::string id = oneThread.start((dir / "Rifa.pdf").string(), job("pdf", 6, 600));
  EXPECT_EQ(oneThread.progress(id), 0);
  // The batch runs on its own thread while this one calls `progress` on the same run, so the
  // engine must allow both at once. The lambda refers to local variables, which stay valid because
  // `get` below waits for it.
  auto batch = std::async(std::launch::async, [&] { return oneThread.addSheets(id, sheets(6)); });
  std::set<std::int64_t> seen;
  while (batch.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready) {
    seen.insert(oneThread.progress(id));
  }
  // `get` also rethrows anything that `addSheets` threw on the other thread.
  EXPECT_EQ(batch.get(), 6);
  EXPECT_EQ(oneThread.progress(id), 6);
  // Seen between the batch's start and its answer, one sheet at a time.
  EXPECT_TRUE(seen.count(1) && seen.count(3) && seen.count(5))
      << "seen: " << ::testing::PrintToString(seen);
  oneThread.cancel(id);
}

TEST_F(OutputEngineTest, UnknownRunsAreRefused) {
  // The plus turns each lambda into a plain function pointer, giving the four one common type to
  // loop over. The batch here is text, not a list, yet the error expected is about the run, so the
  // id must be checked first.
  for (auto call : {+[](OutputEngine& e) { e.addSheets("out-99", "[]"); },
                    +[](OutputEngine& e) { e.progress("out-99"); },
                    +[](OutputEngine& e) { e.finish("out-99"); },
                    +[](OutputEngine& e) { e.cancel("out-99"); }}) {
    try {
      call(engine);
      ADD_FAILURE();
    } catch (const OutputError& error) {
      EXPECT_EQ(std::string(error.what()), "La salida 'out-99' no existe o ya terminó");
    }
  }
}

TEST_F(OutputEngineTest, MalformedLayoutsGiveAClearErrorAndNoFile) {
  struct Case {
    json sheets;
    std::string error;
  };
  const std::vector<Case> cases = {
      // A batch goes as a list inside the call, not as text.
      {json(R"([{"sheet": 0, "items": []}])"), "Las hojas enviadas deben ser una lista"},
      {json::parse(R"({"items": []})"), "Las hojas enviadas deben ser una lista"},
      {json::parse(R"([{"sheet": 0, "items": 5}])"),
       "La hoja 1 no se puede dibujar: falta la lista \"items\""},
      {json::parse(R"([{"sheet": 4, "items": [{"kind": "rects", "rects": [1, 2, 3]}]}])"),
       "La hoja 5 no se puede dibujar: \"rects\" debe ser una lista de grupos de 4 números"},
      {json::parse(R"([{"sheet": 0, "items": [{"kind": "text", "x": 1, "y": 2}]}])"),
       "La hoja 1 no se puede dibujar: un texto sin \"text\""},
      {json::parse(R"([{"sheet": 0, "items": [{"kind": "estrella"}]}])"),
       "La hoja 1 no se puede dibujar: tipo de elemento desconocido \"estrella\""},
      {json::parse(
           R"([{"sheet": 0, "items": [{"kind": "rects", "color": "#12345g", "rects": [0, 0, 1, 1]}]}])"),
       "La hoja 1 no se puede dibujar: color no válido \"#12345g\""},
      {json::parse(
           R"([{"sheet": 0, "items": [{"kind": "group", "transform": [1, 0], "items": []}]}])"),
       "La hoja 1 no se puede dibujar: \"transform\" debe tener 6 números"},
  };
  // The same messages are expected from a vector and an image format, so layout errors must not
  // depend on what is being written.
  for (const char* format : {"vector-pdf", "jpg"}) {
    for (const Case& c : cases) {
      // Each case needs a new run, because the failed batch ended the one before. The messages
      // count sheets from one, so "sheet" 4 is reported as "La hoja 5".
      const std::string id = engine.start((dir / "Hoja.out").string(), job(format, 1));
      try {
        engine.addSheets(id, c.sheets);
        ADD_FAILURE() << c.sheets;
      } catch (const OutputError& error) {
        EXPECT_EQ(std::string(error.what()), c.error) << format;
      }
      EXPECT_TRUE(filesInDir().empty());
    }
  }
}

TEST_F(OutputEngineTest, JobDescriptionsAreChecked) {
  struct Case {
    json change;
    std::string error;
  };
  // Errors in the description's own fields carry this prefix; those from reading a picture do not.
  const std::string prefix = "La descripción de la salida no es válida: ";
  const std::vector<Case> cases = {
      {{{"format", "tiff"}}, prefix + "formato desconocido \"tiff\""},
      {{{"sheetCount", 0}}, prefix + "\"sheetCount\" debe ser un número entero entre 1 y 100000"},
      {{{"sheetCount", 100001}},
       prefix + "\"sheetCount\" debe ser un número entero entre 1 y 100000"},
      {{{"pageWidthPx", nullptr}}, prefix + "falta \"pageWidthPx\""},
      {{{"pageHeightPx", -3}}, prefix + "\"pageHeightPx\" debe ser un número mayor que 0"},
      {{{"background", {{"kind", "picture"}, {"id", "nada"}}}},
       prefix + "el fondo usa la imagen \"nada\", que no se envió"},
      {{{"pictures", {{"p1", "data:text/plain;base64,R0lGODlh"}}}},
       "Tipo de imagen no admitido: text/plain"},
      // Kinds beyond PNG and JPEG are read by the system's loaders, and refused when damaged.
      {{{"pictures", {{"p1", "data:image/gif;base64,R0lGODlh"}}}},
       "No se pudo leer una imagen de la salida (image/gif)"},
      {{{"pictures", {{"p1", "data:image/png;base64,AAAA"}}}},
       "No se pudo leer una imagen de la salida (image/png)"},
  };
  for (const Case& c : cases) {
    json description = job("vector-pdf", 1);
    // `update` replaces whole top-level keys, so each case is a valid description with one thing
    // wrong and the error can come from nothing else.
    description.update(c.change);
    try {
      engine.start((dir / "Rifa.pdf").string(), description);
      ADD_FAILURE() << c.change;
    } catch (const OutputError& error) {
      EXPECT_EQ(std::string(error.what()), c.error);
    }
    EXPECT_TRUE(filesInDir().empty());
  }
}

TEST_F(OutputEngineTest, MoreOrFewerSheetsThanAnnouncedIsAnError) {
  const std::string id = engine.start((dir / "Rifa.pdf").string(), job("vector-pdf", 2));
  // The run announced two sheets and is sent three in one batch. That ends it, so the next run can
  // use the same target.
  EXPECT_THROW(engine.addSheets(id, sheets(3)), OutputError);
  const std::string short_run = engine.start((dir / "Rifa.pdf").string(), job("vector-pdf", 2));
  engine.addSheets(short_run, sheets(1));
  try {
    engine.finish(short_run);
    ADD_FAILURE();
  } catch (const OutputError& error) {
    EXPECT_EQ(std::string(error.what()), "La salida terminó con 1 de 2 hojas");
  }
  // Covers both runs: neither the one with too many sheets nor the one with too few may leave a
  // file, hidden or not.
  EXPECT_TRUE(filesInDir().empty());
}

}  // namespace
