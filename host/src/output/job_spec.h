// What an output run is asked to make, read from the designer's job description.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace velumo::output {

// A failure the user reads as is: every text is Spanish and complete.
class OutputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class Format { VectorPdf, RasterPdf, Png, Jpg };

struct BackgroundSpec {
  enum class Kind { None, Picture, Pdf };
  Kind kind = Kind::None;
  std::string pictureId;  // for Pdf: the picture holding the PDF document
  int page = 1;           // 1-based page of the PDF document
};

struct JobSpec {
  Format format = Format::VectorPdf;
  bool zip = false;  // png/jpg: a ZIP of images instead of one image file
  std::string zipFolder;
  double pageWidthPx = 0, pageHeightPx = 0;
  double pageWidthMm = 0, pageHeightMm = 0;
  int dpi = 300;
  double scale = 3.125;
  int jpegQuality = 95;
  std::map<std::string, std::string> pictures;  // id → data URL
  BackgroundSpec background;
  std::int64_t sheetCount = 0;

  bool raster() const { return format != Format::VectorPdf; }
  bool pdf() const { return format == Format::VectorPdf || format == Format::RasterPdf; }
  // Output pixels of a raster page: the page scaled, each side rounded (halves upwards).
  int rasterWidth() const;
  int rasterHeight() const;
};

inline constexpr std::int64_t kMaxSheets = 100000;

// Reads and checks the job text; throws OutputError naming what is wrong.
JobSpec parseJobSpec(const std::string& text);

// A sheet batch: a JSON array of sheet layouts, or the same as JSON text; throws OutputError when
// it is not one.
nlohmann::json sheetBatch(nlohmann::json given);

}  // namespace velumo::output
