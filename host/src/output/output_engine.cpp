// Output runs: a file started from a job description, sheets added in batches, finished or
// cancelled. Free of any window system; every failure is a Spanish OutputError.
#include "output/output_engine.h"

#include <cairo-pdf.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "output/encoders.h"
#include "output/output_file.h"
#include "output/painter.h"
#include "output/pictures.h"
#include "output/raster_layer.h"
#include "output/zip_writer.h"

namespace velumo::output {

using nlohmann::json;

namespace {

constexpr double kPointsPerPagePixel = 72.0 / 96.0;
constexpr double kPointsPerMm = 72.0 / 25.4;
constexpr std::size_t kPdfBufferBytes = 1 << 20;

const char* const kCancelled = "La salida se canceló";

// A raster sheet ready to be written: a PNG or JPEG file's bytes, or a raster PDF page's layer.
struct PaintedSheet {
  std::string encoded;
  bool layer = false;       // a raster PDF page over a shared background: `bands`, not `encoded`
  bool background = false;  // the shared background lies beneath the bands
  std::vector<LayerBand> bands;
};

}  // namespace

std::string unknownJobError(const std::string& id) {
  return "La salida '" + id + "' no existe o ya terminó";
}

class OutputJob {
 public:
  OutputJob(const std::string& target, JobSpec spec, unsigned paintThreads)
      : spec_(std::move(spec)),
        file_(target),
        pictures_(spec_),
        paintThreads_(std::max(1u, paintThreads)) {
    setup_.pictures = &pictures_;
    setup_.pageWidthPx = spec_.pageWidthPx;
    setup_.pageHeightPx = spec_.pageHeightPx;
    setup_.raster = spec_.raster();
    if (spec_.pdf()) {
      pdf_ = cairo_pdf_surface_create_for_stream(writePdf, this, spec_.pageWidthMm * kPointsPerMm,
                                                 spec_.pageHeightMm * kPointsPerMm);
      cairo_pdf_surface_set_metadata(pdf_, CAIRO_PDF_METADATA_CREATOR, "Velumo Desktop");
      checkPdf();
    }
    if (spec_.raster()) {
      // Density as the pixels really are: the page's scale may exceed the asked resolution.
      recordedDpi_ = static_cast<int>(std::lround(spec_.scale * 96));
      prepareDeviceBackground();
      if (spec_.format == Format::RasterPdf) preparePageBackground();
    }
    if (spec_.zip) {
      zip_ = std::make_unique<ZipWriter>(spec_.zipFolder, target);
    }
  }

  ~OutputJob() {
    if (pdf_ != nullptr) {
      // Abandoned: whatever cairo still writes goes nowhere.
      abandoned_ = true;
      cairo_surface_destroy(pdf_);
    }
  }

  std::atomic<bool> cancelled{false};

  // Read without the run's lock, which a batch holds while it is painted.
  std::int64_t sheetsWritten() const { return sheetsWritten_.load(); }

  std::int64_t add(const json& sheets) {
    std::lock_guard lock(mutex_);
    if (written_ + static_cast<std::int64_t>(sheets.size()) > spec_.sheetCount) {
      throw OutputError("Se enviaron más hojas que las " + std::to_string(spec_.sheetCount) +
                        " anunciadas");
    }
    if (spec_.raster()) {
      addRaster(sheets);
    } else {
      addVector(sheets);
    }
    return written_;
  }

  FinishedOutput finish() {
    std::lock_guard lock(mutex_);
    if (written_ != spec_.sheetCount) {
      throw OutputError("La salida terminó con " + std::to_string(written_) + " de " +
                        std::to_string(spec_.sheetCount) + " hojas");
    }
    if (pdf_ != nullptr) {
      cairo_surface_finish(pdf_);
      checkPdf();
      flushPdf();
    } else if (zip_) {
      zip_->writeTo(file_);
    }
    file_.commit();
    return {file_.target(), file_.size()};
  }

 private:
  static cairo_status_t writePdf(void* closure, const unsigned char* data, unsigned int length) {
    auto* job = static_cast<OutputJob*>(closure);
    if (job->abandoned_) return CAIRO_STATUS_SUCCESS;
    job->pdfBuffer_.append(reinterpret_cast<const char*>(data), length);
    if (job->pdfBuffer_.size() >= kPdfBufferBytes) {
      try {
        job->flushPdf();
      } catch (const OutputError& error) {
        job->writeFailure_ = error.what();
        return CAIRO_STATUS_WRITE_ERROR;
      }
    }
    return CAIRO_STATUS_SUCCESS;
  }

  void flushPdf() {
    file_.write(pdfBuffer_.data(), pdfBuffer_.size());
    pdfBuffer_.clear();
  }

  void checkPdf() {
    if (!writeFailure_.empty()) throw OutputError(writeFailure_);
    const cairo_status_t status = cairo_surface_status(pdf_);
    if (status != CAIRO_STATUS_SUCCESS) {
      throw OutputError(std::string("No se pudo crear el PDF: ") + cairo_status_to_string(status));
    }
  }

  void checkCancelled() const {
    if (cancelled.load()) throw OutputError(kCancelled);
  }

  void prepareDeviceBackground() {
    const Picture* background = pictures_.background();
    if (background == nullptr) return;
    const int width = spec_.rasterWidth(), height = spec_.rasterHeight();
    deviceBackground_.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    cairo_t* cr = cairo_create(deviceBackground_.get());
    cairo_scale(cr, width / background->width, height / background->height);
    setPictureSource(cr, *background);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_paint(cr);
    cairo_destroy(cr);
    if (cairo_surface_status(deviceBackground_.get()) != CAIRO_STATUS_SUCCESS) {
      throw OutputError("No hay memoria para el fondo a esta resolución");
    }
    setup_.deviceBackground = deviceBackground_.get();
  }

  // The raster PDF's pages share one background image: a picture as it came (a JPEG embedded
  // as that file, a PNG losslessly), a PDF page as rendered at the output's size, encoded once
  // as the pages of a raster PDF are.
  void preparePageBackground() {
    if (spec_.background.kind == BackgroundSpec::Kind::Picture) {
      pageBackground_ = pictures_.background();
      return;
    }
    if (!deviceBackground_) return;
    renderedBackground_.width = spec_.rasterWidth();
    renderedBackground_.height = spec_.rasterHeight();
    renderedBackground_.surface.reset(
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, spec_.rasterWidth(), spec_.rasterHeight()));
    cairo_t* cr = cairo_create(renderedBackground_.surface.get());
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_surface(cr, deviceBackground_.get(), 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    if (cairo_surface_status(renderedBackground_.surface.get()) != CAIRO_STATUS_SUCCESS) {
      throw OutputError("No hay memoria para el fondo a esta resolución");
    }
    auto* jpeg = new std::string(
        encodeJpeg(renderedBackground_.surface.get(), spec_.jpegQuality, recordedDpi_));
    cairo_surface_set_mime_data(
        renderedBackground_.surface.get(), CAIRO_MIME_TYPE_JPEG,
        reinterpret_cast<const unsigned char*>(jpeg->data()), jpeg->size(),
        [](void* data) { delete static_cast<std::string*>(data); }, jpeg);
    pageBackground_ = &renderedBackground_;
  }

  void addVector(const json& sheets) {
    if (painters_.empty()) painters_.push_back(std::make_unique<SheetPainter>(setup_));
    for (const json& sheet : sheets) {
      checkCancelled();
      cairo_t* cr = cairo_create(pdf_);
      cairo_scale(cr, kPointsPerPagePixel, kPointsPerPagePixel);
      try {
        painters_[0]->paint(cr, sheet);
      } catch (...) {
        cairo_destroy(cr);
        throw;
      }
      cairo_show_page(cr);
      cairo_destroy(cr);
      checkPdf();
      sheetsWritten_.store(++written_);
    }
  }

  // Each painting thread draws every sheet on the same surface, made on its first sheet: a new
  // surface of a 300-DPI page costs more in fresh memory than painting the sheet. Over a shared
  // background a raster PDF's surface is the labels' layer, transparent where nothing is drawn;
  // the others are white.
  PaintedSheet paintRaster(SheetPainter& painter, Surface& surface, const json& sheet) const {
    const bool layer = spec_.format == Format::RasterPdf && pageBackground_ != nullptr;
    if (!surface) {
      surface.reset(cairo_image_surface_create(layer ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24,
                                               spec_.rasterWidth(), spec_.rasterHeight()));
    }
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
      surface.reset();
      throw OutputError("No hay memoria para una hoja a esta resolución");
    }
    // Cleared to the last pixel, so nothing of the sheet before shows through.
    cairo_surface_flush(surface.get());
    std::memset(cairo_image_surface_get_data(surface.get()), layer ? 0 : 0xff,
                static_cast<std::size_t>(cairo_image_surface_get_stride(surface.get())) *
                    static_cast<std::size_t>(cairo_image_surface_get_height(surface.get())));
    cairo_surface_mark_dirty(surface.get());
    PaintedSheet painted;
    painted.layer = layer;
    // A background drawn first goes beneath the layer, shared by every page, instead of into it.
    painted.background = layer && startsWithBackground(sheet);
    cairo_t* cr = cairo_create(surface.get());
    cairo_scale(cr, spec_.scale, spec_.scale);
    try {
      painter.paint(cr, sheet, painted.background ? 1 : 0);
    } catch (...) {
      cairo_destroy(cr);
      throw;
    }
    cairo_destroy(cr);
    if (layer) {
      painted.bands = layerBands(surface.get(), spec_.jpegQuality, recordedDpi_);
    } else if (spec_.format == Format::Png) {
      painted.encoded = encodePng(surface.get(), recordedDpi_);
    } else {
      painted.encoded = encodeJpeg(surface.get(), spec_.jpegQuality, recordedDpi_);
    }
    return painted;
  }

  void writeRaster(const json& sheet, PaintedSheet painted) {
    if (spec_.format == Format::RasterPdf) {
      writeRasterPage(std::move(painted));
    } else if (zip_) {
      const json name = sheet.is_object() ? sheet.value("entryName", json()) : json();
      if (!name.is_string()) throw OutputError("Una hoja del ZIP no tiene \"entryName\"");
      zip_->add(name.get<std::string>(), painted.encoded);
    } else {
      file_.write(painted.encoded.data(), painted.encoded.size());
    }
    sheetsWritten_.store(++written_);
  }

  void writeRasterPage(PaintedSheet page) {
    cairo_t* cr = cairo_create(pdf_);
    if (page.layer) {
      // The shared background over the whole page, then the labels' bands at their pixels. The
      // page's user space is the raster's pixels, which cover the page exactly.
      const double width = spec_.rasterWidth(), height = spec_.rasterHeight();
      cairo_scale(cr, spec_.pageWidthMm * kPointsPerMm / width,
                  spec_.pageHeightMm * kPointsPerMm / height);
      if (page.background) paintPictureOver(cr, *pageBackground_, width, height);
      paintLayerBands(cr, page.bands);
      cairo_show_page(cr);
      cairo_destroy(cr);
      checkPdf();
      return;
    }
    // The page's JPEG goes into the PDF exactly as encoded: cairo embeds the mime data and never
    // looks at the pixels of the surface carrying it, a single pixel stretched over the page (PDF
    // images fill a unit square whatever their size). A carrier of the page's size would be
    // copied whole by cairo for every page: most of a raster page's time.
    unsigned char pixel[4] = {255, 255, 255, 255};
    cairo_surface_t* carrier = cairo_image_surface_create_for_data(
        pixel, CAIRO_FORMAT_RGB24, 1, 1, cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, 1));
    auto* kept = new std::string(std::move(page.encoded));
    cairo_surface_set_mime_data(
        carrier, CAIRO_MIME_TYPE_JPEG, reinterpret_cast<const unsigned char*>(kept->data()),
        kept->size(), [](void* data) { delete static_cast<std::string*>(data); }, kept);
    cairo_scale(cr, spec_.pageWidthMm * kPointsPerMm, spec_.pageHeightMm * kPointsPerMm);
    cairo_set_source_surface(cr, carrier, 0, 0);
    cairo_paint(cr);
    cairo_show_page(cr);
    cairo_destroy(cr);
    cairo_surface_finish(carrier);
    cairo_surface_destroy(carrier);
    checkPdf();
  }

  // Sheets are painted and encoded on several threads at once and written strictly in order:
  // a thread whose sheet is next writes it; at most one finished sheet per thread waits.
  void addRaster(const json& sheets) {
    const std::size_t count = sheets.size();
    const std::size_t threads = std::min<std::size_t>(paintThreads_, count);
    while (painters_.size() < threads) painters_.push_back(std::make_unique<SheetPainter>(setup_));
    if (pageSurfaces_.size() < painters_.size()) pageSurfaces_.resize(painters_.size());

    std::mutex turn;
    std::condition_variable turnChanged;
    std::size_t nextToPaint = 0, nextToWrite = 0;
    std::string failure;
    auto work = [&](SheetPainter& painter, Surface& surface) {
      for (;;) {
        std::size_t index;
        {
          std::lock_guard lock(turn);
          if (!failure.empty() || nextToPaint >= count) return;
          index = nextToPaint++;
        }
        PaintedSheet painted;
        std::string error;
        try {
          checkCancelled();
          painted = paintRaster(painter, surface, sheets[index]);
        } catch (const std::exception& e) {
          error = e.what();
        }
        std::unique_lock lock(turn);
        turnChanged.wait(lock, [&] { return nextToWrite == index || !failure.empty(); });
        if (!failure.empty()) return;
        if (error.empty()) {
          try {
            checkCancelled();
            writeRaster(sheets[index], std::move(painted));
          } catch (const std::exception& e) {
            error = e.what();
          }
        }
        if (!error.empty()) failure = error;
        ++nextToWrite;
        turnChanged.notify_all();
      }
    };
    std::vector<std::thread> helpers;
    for (std::size_t i = 1; i < threads; ++i) {
      helpers.emplace_back(work, std::ref(*painters_[i]), std::ref(pageSurfaces_[i]));
    }
    if (threads > 0) work(*painters_[0], pageSurfaces_[0]);
    for (auto& helper : helpers) helper.join();
    if (!failure.empty()) throw OutputError(failure);
  }

  JobSpec spec_;
  OutputFile file_;
  PictureSet pictures_;
  unsigned paintThreads_;
  PaintSetup setup_;
  Surface deviceBackground_;
  // Raster PDF: the picture every page shows beneath its labels (null without a background), and
  // for a PDF background its page rendered once.
  const Picture* pageBackground_ = nullptr;
  Picture renderedBackground_;
  std::vector<Surface> pageSurfaces_;  // one per painting thread
  int recordedDpi_ = 0;
  std::vector<std::unique_ptr<SheetPainter>> painters_;
  std::unique_ptr<ZipWriter> zip_;
  cairo_surface_t* pdf_ = nullptr;
  std::string pdfBuffer_;
  std::string writeFailure_;
  bool abandoned_ = false;
  std::mutex mutex_;
  std::int64_t written_ = 0;
  std::atomic<std::int64_t> sheetsWritten_{0};
};

OutputEngine::OutputEngine(unsigned paintThreads)
    : paintThreads_(paintThreads != 0 ? paintThreads
                                      : std::max(1u, std::thread::hardware_concurrency())) {}

OutputEngine::~OutputEngine() = default;

std::string OutputEngine::start(const std::string& target, const json& job) {
  if (target.empty() || target[0] != '/') {
    throw OutputError("La ruta de destino debe ser absoluta: '" + target + "'");
  }
  auto run = std::make_shared<OutputJob>(target, parseJobSpec(job), paintThreads_);
  std::lock_guard lock(mutex_);
  static thread_local std::mt19937 random{std::random_device{}()};
  const std::string id =
      "out-" + std::to_string(nextId_++) + "-" + std::to_string(random() % 100000);
  jobs_.emplace(id, std::move(run));
  return id;
}

std::shared_ptr<OutputJob> OutputEngine::find(const std::string& id) {
  std::lock_guard lock(mutex_);
  auto found = jobs_.find(id);
  if (found == jobs_.end()) throw OutputError(unknownJobError(id));
  return found->second;
}

std::shared_ptr<OutputJob> OutputEngine::take(const std::string& id) {
  std::lock_guard lock(mutex_);
  auto found = jobs_.find(id);
  if (found == jobs_.end()) throw OutputError(unknownJobError(id));
  auto job = std::move(found->second);
  jobs_.erase(found);
  return job;
}

std::int64_t OutputEngine::addSheets(const std::string& id, json sheets) {
  auto job = find(id);
  try {
    return job->add(sheetBatch(std::move(sheets)));
  } catch (...) {
    // A run that failed midway cannot be trusted to continue: its file goes now.
    std::lock_guard lock(mutex_);
    jobs_.erase(id);
    throw;
  }
}

std::int64_t OutputEngine::progress(const std::string& id) { return find(id)->sheetsWritten(); }

FinishedOutput OutputEngine::finish(const std::string& id) { return take(id)->finish(); }

void OutputEngine::cancel(const std::string& id) {
  auto job = take(id);
  job->cancelled = true;
}

void OutputEngine::requestCancel(const std::string& id) {
  std::lock_guard lock(mutex_);
  auto found = jobs_.find(id);
  if (found != jobs_.end()) found->second->cancelled = true;
}

}  // namespace velumo::output
