// A print run's pages: the designer's sheet layouts of one job, kept until the system has printed
// them, each painted on the printer's page by the same painter as the vector PDF, true to size,
// moved and scaled by the chosen printer's correction. Free of any window system.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "output/job_spec.h"

namespace velumo::output {

// How far a printer's pages land from where they should, undone on every printed page: the page
// is scaled about the paper's top-left corner, then moved.
struct PrinterCorrection {
  double offsetXMm = 0;        // −20 … 20, rightwards
  double offsetYMm = 0;        // −20 … 20, downwards
  double scaleXPercent = 100;  // 95 … 105
  double scaleYPercent = 100;  // 95 … 105

  bool operator==(const PrinterCorrection&) const = default;
};

inline constexpr double kMaxOffsetMm = 20;
inline constexpr double kMinScalePercent = 95;
inline constexpr double kMaxScalePercent = 105;

// The corrections by printer name, as the designer keeps them:
// {"<printer>": {"offsetXMm": 1.2, "offsetYMm": -0.8, "scaleXPercent": 100, "scaleYPercent": 100}}.
// Throws OutputError naming a printer whose values are missing, not numbers or out of range.
std::map<std::string, PrinterCorrection> parsePrinterCorrections(const std::string& text);

// "Corrección: X +1,2 mm, Y −0,8 mm", with "; escala X 100,4 %, Y 99,6 %" when a scale is not
// 100 %; "Sin corrección" for the defaults.
std::string correctionText(const PrinterCorrection& correction);

class SheetPainter;
class PictureSet;

class PrintRun {
 public:
  // `job` is a vector PDF job as an export sends it (its sheetCount is the run's sheets); every
  // sheet prints `copies` times, the copies of a sheet one after the other.
  PrintRun(const nlohmann::json& job, int copies);
  ~PrintRun();
  PrintRun(const PrintRun&) = delete;
  PrintRun& operator=(const PrintRun&) = delete;

  std::int64_t sheetCount() const { return spec_.sheetCount; }
  std::int64_t pageCount() const { return spec_.sheetCount * copies_; }
  double paperWidthMm() const { return spec_.pageWidthMm; }
  double paperHeightMm() const { return spec_.pageHeightMm; }

  // Keeps a batch of sheet layouts (a JSON array); returns the sheets received so far. Any thread.
  std::int64_t addSheets(nlohmann::json batch);
  std::int64_t received() const;
  // Whether page `page` (0-based, copies counted) can be painted now.
  bool hasPage(std::int64_t page) const;
  // Paints page `page` on `cr`, whose user space is points from the paper's top-left corner, with
  // `correction` applied. Call from one thread only. Throws OutputError for a layout that is not
  // well formed.
  void paintPage(cairo_t* cr, std::int64_t page, const PrinterCorrection& correction);

 private:
  JobSpec spec_;
  int copies_;
  std::unique_ptr<PictureSet> pictures_;
  std::unique_ptr<SheetPainter> painter_;
  mutable std::mutex mutex_;
  // Each sheet kept compact (MessagePack) until the run ends: a printer may ask for pages again or
  // in reverse order, and a parsed layout takes several times the room.
  std::vector<std::vector<std::uint8_t>> sheets_;
};

}  // namespace velumo::output
