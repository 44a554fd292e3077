// What an output run is asked to make, read from the designer's job description.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "output_rules.h"

namespace velumo::output {

// A failure the user reads as is: every text is Spanish and complete.
class OutputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The formats of output-rules.json, in its order: "vector-pdf", "pdf" (pictures of the sheets in a
// PDF), "png", "jpg".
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
  int jpegQuality = rules::kJpegQuality;
  std::map<std::string, std::string> pictures;  // id → data URL
  BackgroundSpec background;
  std::int64_t sheetCount = 0;

  bool raster() const { return format != Format::VectorPdf; }
  bool pdf() const { return format == Format::VectorPdf || format == Format::RasterPdf; }
  // Output pixels of a raster page: the page scaled, each side rounded (halves upwards).
  int rasterWidth() const;
  int rasterHeight() const;
};

using rules::kMaxSheets;

// Reads and checks a job (a JSON object); throws OutputError naming what is wrong.
JobSpec parseJobSpec(const nlohmann::json& job);

// A sheet batch: a JSON array of sheet layouts; throws OutputError when it is not one.
nlohmann::json sheetBatch(nlohmann::json given);

}  // namespace velumo::output
