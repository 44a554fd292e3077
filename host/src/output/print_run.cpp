// A print run's pages: sheet layouts kept compact until printed, painted with the printer's
// correction by the vector painter.
#include "output/print_run.h"

#include <cmath>
#include <cstdio>

#include "output/painter.h"
#include "output/pictures.h"

namespace velumo::output {

using nlohmann::json;

namespace {

// Takes a job's sheet layouts in batches, keeps each one packed in memory, and paints any page of
// the run on request with a printer's offset and scale applied. The constructor checks the job and
// readies the pictures and painter before the first batch can arrive. Batches may then come in on
// one thread while another paints, so the list of packed sheets is the shared state and is read
// and grown under the mutex. A page number becomes a sheet index by dividing by the copies. The
// correction functions stand apart from a run: one reads the stored table, the other words a
// correction for display.
constexpr double kPointsPerMm = 72.0 / 25.4;
// Layouts count 96 pixels to the inch and cairo 72 points, so a 96 px length becomes 72 pt.
constexpr double kPointsPerPagePixel = 72.0 / 96.0;
constexpr int kMaxCopies = 1000;

[[noreturn]] void badCorrection(const std::string& printer, const std::string& what) {
  throw OutputError("La corrección de la impresora '" + printer + "' no es válida: " + what);
}

// A missing or null key gives `fallback`, while text or a boolean throws. The 1e-9 slack lets a
// limit that picked up rounding error through, and the value is returned as it came, not clamped.
double correctionValue(const json& entry, const std::string& printer, const char* key,
                       double fallback, double low, double high) {
  auto found = entry.find(key);
  if (found == entry.end() || found->is_null()) return fallback;
  if (!found->is_number() || !std::isfinite(found->get<double>())) {
    badCorrection(printer, "\"" + std::string(key) + "\" debe ser un número");
  }
  const double value = found->get<double>();
  if (value < low - 1e-9 || value > high + 1e-9) {
    char range[64];
    std::snprintf(range, sizeof range, " debe estar entre %g y %g", low, high);
    badCorrection(printer, "\"" + std::string(key) + "\"" + range);
  }
  return value;
}

// One decimal, a decimal comma, and a sign before anything but zero (a true minus sign).
std::string signedTenths(double value) {
  // Rounding comes before the sign is chosen, so −0.04 gives plain "0,0". −0.8 becomes −8 tenths,
  // whose whole part is 0 and would lose its minus, hence the absolute values and a sign added
  // separately.
  const long tenths = std::lround(value * 10);
  char digits[32];
  std::snprintf(digits, sizeof digits, "%ld,%ld", std::labs(tenths) / 10, std::labs(tenths) % 10);
  if (tenths == 0) return digits;
  return (tenths > 0 ? "+" : "\u2212") + std::string(digits);
}

std::string tenths(double value) {
  const long t = std::lround(value * 10);
  char digits[32];
  std::snprintf(digits, sizeof digits, "%ld,%ld", t / 10, std::labs(t) % 10);
  return digits;
}

}  // namespace

std::map<std::string, PrinterCorrection> parsePrinterCorrections(const std::string& text) {
  json table;
  try {
    table = json::parse(text);
  } catch (const json::exception&) {
    throw OutputError("Las correcciones de impresora no son JSON válido");
  }
  std::map<std::string, PrinterCorrection> corrections;
  // A JSON null means no corrections, but empty text has already failed to parse above.
  if (table.is_null()) return corrections;
  if (!table.is_object()) throw OutputError("Las correcciones de impresora deben ser un objeto");
  for (const auto& [printer, entry] : table.items()) {
    if (!entry.is_object()) badCorrection(printer, "debe ser un objeto");
    PrinterCorrection c;
    c.offsetXMm = correctionValue(entry, printer, "offsetXMm", 0, -kMaxOffsetMm, kMaxOffsetMm);
    c.offsetYMm = correctionValue(entry, printer, "offsetYMm", 0, -kMaxOffsetMm, kMaxOffsetMm);
    c.scaleXPercent =
        correctionValue(entry, printer, "scaleXPercent", 100, kMinScalePercent, kMaxScalePercent);
    c.scaleYPercent =
        correctionValue(entry, printer, "scaleYPercent", 100, kMinScalePercent, kMaxScalePercent);
    corrections.emplace(printer, c);
  }
  return corrections;
}

std::string correctionText(const PrinterCorrection& c) {
  if (c == PrinterCorrection{}) return "Sin corrección";
  std::string text =
      "Corrección: X " + signedTenths(c.offsetXMm) + " mm, Y " + signedTenths(c.offsetYMm) + " mm";
  // Compared as displayed, in tenths: 100.04 rounds to 1000 and is left out of the text, though
  // painting still applies it. If either axis differs, both are shown.
  if (std::lround(c.scaleXPercent * 10) != 1000 || std::lround(c.scaleYPercent * 10) != 1000) {
    text += "; escala X " + tenths(c.scaleXPercent) + " %, Y " + tenths(c.scaleYPercent) + " %";
  }
  return text;
}

PrintRun::PrintRun(const json& job, int copies) : spec_(parseJobSpec(job)), copies_(copies) {
  if (spec_.format != Format::VectorPdf) {
    throw OutputError("La impresión se prepara como un PDF vectorial");
  }
  if (copies < 1 || copies > kMaxCopies) {
    throw OutputError("Las copias por hoja deben estar entre 1 y " + std::to_string(kMaxCopies));
  }
  pictures_ = std::make_unique<PictureSet>(spec_);
  PaintSetup setup;
  // The painter gets a plain pointer. `pictures_` is declared before `painter_`, so the painter is
  // destroyed first, while the pictures still exist.
  setup.pictures = pictures_.get();
  setup.pageWidthPx = spec_.pageWidthPx;
  setup.pageHeightPx = spec_.pageHeightPx;
  painter_ = std::make_unique<SheetPainter>(setup);
  sheets_.reserve(static_cast<std::size_t>(spec_.sheetCount));
}

// Defined here because the header only forward-declares the two classes held by unique_ptr, and
// deleting them needs their full types.
PrintRun::~PrintRun() = default;

std::int64_t PrintRun::addSheets(json batch) {
  json sheets = sheetBatch(std::move(batch));
  std::vector<std::vector<std::uint8_t>> packed;
  packed.reserve(sheets.size());
  // Packing happens before the lock is taken, so a large batch does not hold up a page being
  // painted.
  for (const json& sheet : sheets) packed.push_back(json::to_msgpack(sheet));
  std::lock_guard lock(mutex_);
  // Checked before anything is stored, so a batch is kept whole or not at all: with 10 sheets
  // announced and 8 held, a batch of 3 throws and 8 remain.
  if (static_cast<std::int64_t>(sheets_.size() + packed.size()) > spec_.sheetCount) {
    throw OutputError("Se enviaron más hojas que las " + std::to_string(spec_.sheetCount) +
                      " anunciadas");
  }
  for (auto& sheet : packed) sheets_.push_back(std::move(sheet));
  return static_cast<std::int64_t>(sheets_.size());
}

std::int64_t PrintRun::received() const {
  std::lock_guard lock(mutex_);
  return static_cast<std::int64_t>(sheets_.size());
}

bool PrintRun::hasPage(std::int64_t page) const {
  if (page < 0 || page >= pageCount()) return false;
  std::lock_guard lock(mutex_);
  // With 2 copies, pages 4 and 5 both need sheet 2, so they are ready once three sheets have
  // arrived.
  return page / copies_ < static_cast<std::int64_t>(sheets_.size());
}

void PrintRun::paintPage(cairo_t* cr, std::int64_t page, const PrinterCorrection& correction) {
  json sheet;
  {
    // The lock covers only the unpacking into a local copy; the slow painting runs without it, so
    // batches can keep arriving.
    std::lock_guard lock(mutex_);
    const std::int64_t index = page / copies_;
    if (page < 0 || index >= static_cast<std::int64_t>(sheets_.size())) {
      throw OutputError("La página " + std::to_string(page + 1) + " todavía no llegó");
    }
    sheet = json::from_msgpack(sheets_[static_cast<std::size_t>(index)]);
  }
  cairo_save(cr);
  // cairo applies the latest transform to coordinates first: pixels become points, are scaled,
  // then moved, so the offset itself is never scaled. With 101 % and 2 mm, x = 96 px goes to 72
  // pt, 72.72 pt, then about 78.39 pt.
  cairo_translate(cr, correction.offsetXMm * kPointsPerMm, correction.offsetYMm * kPointsPerMm);
  cairo_scale(cr, correction.scaleXPercent / 100, correction.scaleYPercent / 100);
  cairo_scale(cr, kPointsPerPagePixel, kPointsPerPagePixel);
  try {
    painter_->paint(cr, sheet);
  } catch (...) {
    // Undoes the transform before rethrowing, so the caller's context does not keep this page's
    // correction.
    cairo_restore(cr);
    throw;
  }
  cairo_restore(cr);
}

}  // namespace velumo::output
