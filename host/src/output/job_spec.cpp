// Reads the job description the designer sends when an output run starts.
#include "output/job_spec.h"

#include <algorithm>
#include <cmath>

namespace velumo::output {
namespace {

// The enum follows the shared list: a list reordered or grown must be met here.
static_assert(rules::kFormats.size() == 4 && rules::kFormats[0] == "vector-pdf" &&
              rules::kFormats[1] == "pdf" && rules::kFormats[2] == "png" &&
              rules::kFormats[3] == "jpg");

using nlohmann::json;

// Since this does not return, callers need no branch after a failed check: parseJobSpec, for one,
// uses the iterator it found straight after testing it.
[[noreturn]] void invalid(const std::string& what) {
  throw OutputError("La descripción de la salida no es válida: " + what);
}

// An absent key and an explicit null are treated alike: an error when required, otherwise the
// fallback. A value that is present but wrong throws even for an optional key, and a number sent
// as text is not converted.
double positiveNumber(const json& job, const char* key, double fallback, bool required) {
  if (!job.contains(key) || job.at(key).is_null()) {
    if (required) invalid("falta \"" + std::string(key) + "\"");
    return fallback;
  }
  const json& value = job.at(key);
  // The type test must come first, because get<double>() on a string would throw the JSON
  // library's exception instead of an OutputError.
  if (!value.is_number() || !std::isfinite(value.get<double>()) || value.get<double>() <= 0) {
    invalid("\"" + std::string(key) + "\" debe ser un número mayor que 0");
  }
  return value.get<double>();
}

std::string text(const json& job, const char* key, const std::string& fallback) {
  if (!job.contains(key) || job.at(key).is_null()) return fallback;
  if (!job.at(key).is_string()) invalid("\"" + std::string(key) + "\" debe ser un texto");
  return job.at(key).get<std::string>();
}

}  // namespace

// Adding 0.5 before floor rounds to the nearest pixel: 794 page pixels at scale 3.125 are 2481.25,
// giving 2481.
int JobSpec::rasterWidth() const { return static_cast<int>(std::floor(pageWidthPx * scale + 0.5)); }
int JobSpec::rasterHeight() const {
  return static_cast<int>(std::floor(pageHeightPx * scale + 0.5));
}

// The format is read first because the later checks ask pdf() and raster(), which depend on it.
// The first fault found ends the parsing.
JobSpec parseJobSpec(const json& job) {
  if (!job.is_object()) invalid("debe ser un objeto");

  JobSpec spec;
  const std::string format = text(job, "format", "");
  const auto known = std::find(rules::kFormats.begin(), rules::kFormats.end(), format);
  if (known == rules::kFormats.end()) invalid("formato desconocido \"" + format + "\"");
  // The position in the list is the enum's value: "png" is at index 2, which is Format::Png.
  spec.format = static_cast<Format>(known - rules::kFormats.begin());
  const std::string container = text(job, "container", "file");
  if (container != "file" && container != "zip") invalid("\"container\" debe ser file o zip");
  spec.zip = container == "zip";
  if (spec.zip && spec.pdf()) invalid("un PDF no va dentro de un ZIP");
  spec.zipFolder = text(job, "zipFolder", "");
  if (spec.zipFolder.find('/') != std::string::npos || spec.zipFolder == "." ||
      spec.zipFolder == "..") {
    invalid("nombre de carpeta del ZIP no válido");
  }

  spec.pageWidthPx = positiveNumber(job, "pageWidthPx", 0, true);
  spec.pageHeightPx = positiveNumber(job, "pageHeightPx", 0, true);
  // Without a physical size, a page pixel counts as 1/96 inch, so 96 pixels become 25.4 mm.
  spec.pageWidthMm = positiveNumber(job, "pageWidthMm", spec.pageWidthPx * 25.4 / 96, false);
  spec.pageHeightMm = positiveNumber(job, "pageHeightMm", spec.pageHeightPx * 25.4 / 96, false);
  spec.dpi = static_cast<int>(std::lround(positiveNumber(job, "dpi", 300, false)));
  // An explicit scale wins over the resolution; otherwise 300 dpi gives 300 / 96 = 3.125. Both
  // raster dimensions follow from this value, so it must be set before they are checked.
  spec.scale = positiveNumber(job, "scale", spec.dpi / 96.0, false);
  spec.jpegQuality =
      static_cast<int>(std::lround(positiveNumber(job, "jpegQuality", rules::kJpegQuality, false)));
  if (spec.jpegQuality > 100) invalid("\"jpegQuality\" debe estar entre 1 y 100");
  if (spec.raster()) {
    // A page of more than 2^15 pixels a side is past what cairo's image surfaces hold.
    if (spec.rasterWidth() < 1 || spec.rasterHeight() < 1 || spec.rasterWidth() > 32767 ||
        spec.rasterHeight() > 32767) {
      invalid("la página a esa resolución es demasiado grande");
    }
  }

  if (job.contains("pictures") && !job.at("pictures").is_null()) {
    const json& pictures = job.at("pictures");
    if (!pictures.is_object()) invalid("\"pictures\" debe ser un objeto");
    for (const auto& [id, url] : pictures.items()) {
      if (!url.is_string()) invalid("la imagen \"" + id + "\" debe ser un texto");
      spec.pictures.emplace(id, url.get<std::string>());
    }
  }

  // Absent or null leaves Kind::None, a page without a shared background.
  if (job.contains("background") && !job.at("background").is_null()) {
    const json& background = job.at("background");
    if (!background.is_object()) invalid("\"background\" debe ser un objeto o null");
    const std::string kind = text(background, "kind", "");
    spec.background.pictureId = text(background, "id", "");
    if (kind == "picture") {
      spec.background.kind = BackgroundSpec::Kind::Picture;
    } else if (kind == "pdf") {
      spec.background.kind = BackgroundSpec::Kind::Pdf;
      spec.background.page = static_cast<int>(positiveNumber(background, "page", 1, false));
    } else {
      invalid("tipo de fondo desconocido \"" + kind + "\"");
    }
    // Both kinds refer to an entry of "pictures", so that map has to be filled before this test.
    if (!spec.pictures.contains(spec.background.pictureId)) {
      invalid("el fondo usa la imagen \"" + spec.background.pictureId + "\", que no se envió");
    }
  }

  // A missing count becomes null and fails the integer test below, which makes this key required.
  // A fractional number such as 3.0 is refused too.
  const json count = job.value("sheetCount", json());
  if (!count.is_number_integer() || count.get<std::int64_t>() < 1 ||
      count.get<std::int64_t>() > kMaxSheets) {
    invalid("\"sheetCount\" debe ser un número entero entre 1 y " + std::to_string(kMaxSheets));
  }
  spec.sheetCount = count.get<std::int64_t>();
  // Each image is written to the output file right after the one before it, so a second sheet
  // would be appended to the first.
  if (!spec.pdf() && !spec.zip && spec.sheetCount != 1) {
    invalid("un archivo de imagen lleva una sola hoja");
  }
  return spec;
}

// OutputJob::add takes size() as the number of sheets, while an object would report its number of
// keys. An empty array passes.
json sheetBatch(json given) {
  if (!given.is_array()) throw OutputError("Las hojas enviadas deben ser una lista");
  return given;
}

}  // namespace velumo::output
