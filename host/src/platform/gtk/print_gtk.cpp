// Printing on GTK: GtkPrintOperation with the system's print dialog over the main window. The
// paper is the design's (a standard size by its name, otherwise a custom one), at 100 % and with
// no margins; each page is painted from the print run as soon as its sheet has arrived, so the
// designer lays out the sheets while the user is still choosing the printer. The dialog keeps its
// settings (printer, file, options) between runs and starts.
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "build_settings.h"
#include "main_window.h"
#include "platform/main_thread.h"
#include "platform/printing.h"

namespace velumo::platform {
namespace {

using output::PrinterCorrection;
using State = PrintStatus::State;

// How long the printers may take to answer before the list goes with those that did.
constexpr auto kListingWait = std::chrono::seconds(10);
// A standard paper within this many millimetres of the design's page is taken by its name.
constexpr double kPaperToleranceMm = 1.0;

std::string settingsPath() {
  const std::string identifier(settings::kIdentifier);
  gchar* path =
      g_build_filename(g_get_user_data_dir(), identifier.c_str(), "print-settings.ini", nullptr);
  std::string result(path);
  g_free(path);
  return result;
}

// The settings of the last print, or new ones. What belonged to that one run (its pages, copies
// and order) starts afresh; the printer and its options stay.
GtkPrintSettings* loadSettings() {
  GtkPrintSettings* settings = gtk_print_settings_new_from_file(settingsPath().c_str(), nullptr);
  if (settings == nullptr) settings = gtk_print_settings_new();
  gtk_print_settings_set_print_pages(settings, GTK_PRINT_PAGES_ALL);
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_PAGE_RANGES, nullptr);
  gtk_print_settings_set_n_copies(settings, 1);
  gtk_print_settings_set_reverse(settings, FALSE);
  gtk_print_settings_set_number_up(settings, 1);
  gtk_print_settings_set_scale(settings, 100);
  return settings;
}

void saveSettings(GtkPrintSettings* settings) {
  GError* error = nullptr;
  if (!gtk_print_settings_to_file(settings, settingsPath().c_str(), &error)) {
    // The next print proposes the system's printer instead: nothing else depends on it.
    g_warning("no se guardaron los ajustes de impresión: %s", error->message);
    g_error_free(error);
  }
}

// The design's paper: a standard size of the same dimensions by its own name (turned when the page
// is wider than tall), so that printers feed the paper they know; otherwise a custom size.
GtkPaperSize* paperFor(double widthMm, double heightMm, GtkPageOrientation& orientation) {
  const bool landscape = widthMm > heightMm;
  orientation = landscape ? GTK_PAGE_ORIENTATION_LANDSCAPE : GTK_PAGE_ORIENTATION_PORTRAIT;
  const double shortMm = landscape ? heightMm : widthMm;
  const double longMm = landscape ? widthMm : heightMm;
  GList* sizes = gtk_paper_size_get_paper_sizes(FALSE);
  GtkPaperSize* found = nullptr;
  for (GList* item = sizes; item != nullptr; item = item->next) {
    auto* size = static_cast<GtkPaperSize*>(item->data);
    if (found == nullptr &&
        std::fabs(gtk_paper_size_get_width(size, GTK_UNIT_MM) - shortMm) < kPaperToleranceMm &&
        std::fabs(gtk_paper_size_get_height(size, GTK_UNIT_MM) - longMm) < kPaperToleranceMm) {
      found = gtk_paper_size_copy(size);
    }
  }
  g_list_free_full(sizes, reinterpret_cast<GDestroyNotify>(gtk_paper_size_free));
  if (found != nullptr) return found;
  orientation = GTK_PAGE_ORIENTATION_PORTRAIT;
  return gtk_paper_size_new_custom("velumo-page", "Página del diseño", widthMm, heightMm,
                                   GTK_UNIT_MM);
}

class GtkPrint final : public Printing::Print, public std::enable_shared_from_this<GtkPrint> {
 public:
  GtkPrint(std::shared_ptr<output::PrintRun> run, PrintRequest request)
      : run_(std::move(run)), request_(std::move(request)) {}

  ~GtkPrint() override {
    if (dialog_ != nullptr) {
      g_object_remove_weak_pointer(G_OBJECT(dialog_), reinterpret_cast<gpointer*>(&dialog_));
    }
    if (operation_ != nullptr) g_object_unref(operation_);
  }

  // On the main thread: builds the operation and shows the dialog; returns at once.
  void begin() {
    operation_ = gtk_print_operation_new();
    GtkPageOrientation orientation;
    GtkPaperSize* paper = paperFor(run_->paperWidthMm(), run_->paperHeightMm(), orientation);
    GtkPageSetup* setup = gtk_page_setup_new();
    gtk_page_setup_set_paper_size(setup, paper);
    gtk_page_setup_set_orientation(setup, orientation);
    for (auto* set : {gtk_page_setup_set_top_margin, gtk_page_setup_set_bottom_margin,
                      gtk_page_setup_set_left_margin, gtk_page_setup_set_right_margin}) {
      set(setup, 0, GTK_UNIT_MM);
    }
    gtk_print_operation_set_default_page_setup(operation_, setup);

    GtkPrintSettings* settings = loadSettings();
    if (!request_.printer.empty())
      gtk_print_settings_set_printer(settings, request_.printer.c_str());
    gtk_print_settings_set_paper_size(settings, paper);
    gtk_print_settings_set_orientation(settings, orientation);
    gtk_print_operation_set_print_settings(operation_, settings);
    g_object_unref(settings);
    g_object_unref(setup);
    gtk_paper_size_free(paper);

    gtk_print_operation_set_job_name(operation_, request_.title.c_str());
    gtk_print_operation_set_n_pages(operation_, static_cast<gint>(run_->pageCount()));
    gtk_print_operation_set_use_full_page(operation_, TRUE);
    gtk_print_operation_set_unit(operation_, GTK_UNIT_POINTS);
    gtk_print_operation_set_allow_async(operation_, TRUE);
    gtk_print_operation_set_custom_tab_label(operation_, "Corrección");

    // The signals hold the run's state until the operation is gone.
    auto* self = new std::shared_ptr<GtkPrint>(shared_from_this());
    g_object_set_data_full(G_OBJECT(operation_), "velumo-print", self, [](gpointer data) {
      delete static_cast<std::shared_ptr<GtkPrint>*>(data);
    });
    g_signal_connect(operation_, "begin-print", G_CALLBACK(onBeginPrint), this);
    g_signal_connect(operation_, "draw-page", G_CALLBACK(onDrawPage), this);
    g_signal_connect(operation_, "done", G_CALLBACK(onDone), this);
    g_signal_connect(operation_, "status-changed", G_CALLBACK(onStatusChanged), this);
    g_signal_connect(operation_, "create-custom-widget", G_CALLBACK(onCreateCustomWidget), this);
    g_signal_connect(operation_, "update-custom-widget", G_CALLBACK(onUpdateCustomWidget), this);

    GError* error = nullptr;
    const GtkPrintOperationResult result = gtk_print_operation_run(
        operation_, GTK_PRINT_OPERATION_ACTION_PRINT_DIALOG, findMainWindow(), &error);
    if (result == GTK_PRINT_OPERATION_RESULT_ERROR) {
      end(State::Failed, std::string("No se pudo imprimir: ") +
                             (error != nullptr ? error->message : "error desconocido"));
    }
    if (error != nullptr) g_error_free(error);
  }

  void sheetsAdded() override {
    runOnMainThread([self = shared_from_this()] { self->drawWaitingPage(); });
  }

  PrintStatus status() override {
    std::lock_guard lock(mutex_);
    return status_;
  }

  PrintStatus waitUntilOver() override {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return over(status_.state); });
    return status_;
  }

  void cancel() override {
    runOnMainThread([self = shared_from_this()] {
      if (over(self->status().state)) return;
      self->end(State::Cancelled, {});
      if (self->dialog_ != nullptr) gtk_dialog_response(self->dialog_, GTK_RESPONSE_CANCEL);
      if (self->operation_ != nullptr) gtk_print_operation_cancel(self->operation_);
      // A page that waits for a sheet that will not come is let go, so the operation can end.
      self->releaseWaitingPage();
    });
  }

 private:
  static bool over(State state) {
    return state == State::Printed || state == State::Cancelled || state == State::Failed;
  }

  // Called on the main thread.
  void end(State state, std::string error) {
    {
      std::lock_guard lock(mutex_);
      if (over(status_.state)) return;
      status_.state = state;
      status_.error = std::move(error);
    }
    changed_.notify_all();
    // The operation keeps this run alive for its signals until it is gone; the run lets go of
    // the operation once the current signal is over.
    g_idle_add(
        [](gpointer data) -> gboolean {
          auto* held = static_cast<std::shared_ptr<GtkPrint>*>(data);
          if ((*held)->operation_ != nullptr) {
            g_object_unref((*held)->operation_);
            (*held)->operation_ = nullptr;
          }
          delete held;
          return G_SOURCE_REMOVE;
        },
        new std::shared_ptr<GtkPrint>(shared_from_this()));
  }

  static void onBeginPrint(GtkPrintOperation* operation, GtkPrintContext*, gpointer data) {
    auto* self = static_cast<GtkPrint*>(data);
    GtkPrintSettings* settings = gtk_print_operation_get_print_settings(operation);
    const char* printer = settings != nullptr ? gtk_print_settings_get_printer(settings) : nullptr;
    if (settings != nullptr) saveSettings(settings);
    if (over(self->status().state)) {
      // Stopped while the dialog was open: nothing is printed.
      gtk_print_operation_cancel(operation);
      return;
    }
    std::lock_guard lock(self->mutex_);
    self->status_.printer = printer != nullptr ? printer : "";
    auto found = self->request_.corrections.find(self->status_.printer);
    self->status_.correction =
        found != self->request_.corrections.end() ? found->second : PrinterCorrection{};
    if (self->status_.state == State::Dialog) self->status_.state = State::Printing;
  }

  static void onDrawPage(GtkPrintOperation* operation, GtkPrintContext* context, gint page,
                         gpointer data) {
    auto* self = static_cast<GtkPrint*>(data);
    if (self->run_->hasPage(page) || over(self->status().state)) {
      self->paint(context, page);
      return;
    }
    // Its sheet is still being laid out: the page is drawn when it arrives.
    gtk_print_operation_set_defer_drawing(operation);
    self->waitingPage_ = page;
    self->waitingContext_ = context;
  }

  void drawWaitingPage() {
    if (operation_ == nullptr || !waitingPage_ || !run_->hasPage(*waitingPage_)) return;
    const int page = *waitingPage_;
    GtkPrintContext* context = waitingContext_;
    waitingPage_.reset();
    waitingContext_ = nullptr;
    paint(context, page);
    gtk_print_operation_draw_page_finish(operation_);
  }

  void releaseWaitingPage() {
    if (operation_ == nullptr || !waitingPage_) return;
    waitingPage_.reset();
    waitingContext_ = nullptr;
    gtk_print_operation_draw_page_finish(operation_);
  }

  void paint(GtkPrintContext* context, int page) {
    if (over(status().state)) return;  // stopped: the rest of the pages stay blank
    try {
      run_->paintPage(gtk_print_context_get_cairo_context(context), page, status().correction);
    } catch (const std::exception& error) {
      end(State::Failed, error.what());
      gtk_print_operation_cancel(operation_);
    }
  }

  static void onDone(GtkPrintOperation* operation, GtkPrintOperationResult result, gpointer data) {
    auto* self = static_cast<GtkPrint*>(data);
    self->doneResult_ = result;
    switch (result) {
      case GTK_PRINT_OPERATION_RESULT_ERROR: {
        GError* error = nullptr;
        gtk_print_operation_get_error(operation, &error);
        self->end(State::Failed, std::string("No se pudo imprimir: ") +
                                     (error != nullptr ? error->message : "error desconocido"));
        if (error != nullptr) g_error_free(error);
        break;
      }
      case GTK_PRINT_OPERATION_RESULT_CANCEL:
        self->end(State::Cancelled, {});
        break;
      default:
        // Answered without a printer to print on: nothing was drawn, nothing will be sent.
        if (self->status().state == State::Dialog) {
          self->end(State::Cancelled, {});
        } else {
          self->checkFinished();
        }
        break;
    }
  }

  static void onStatusChanged(GtkPrintOperation*, gpointer data) {
    static_cast<GtkPrint*>(data)->checkFinished();
  }

  // Printed once the operation is done and the print system has taken the whole job.
  void checkFinished() {
    if (operation_ == nullptr || doneResult_ != GTK_PRINT_OPERATION_RESULT_APPLY) return;
    const GtkPrintStatus now = gtk_print_operation_get_status(operation_);
    if (now == GTK_PRINT_STATUS_FINISHED) {
      end(State::Printed, {});
    } else if (now == GTK_PRINT_STATUS_FINISHED_ABORTED) {
      end(State::Failed, "La impresora no terminó el trabajo");
    }
  }

  // The "Corrección" tab of the dialog: the correction of the printer chosen there.
  static GObject* onCreateCustomWidget(GtkPrintOperation*, gpointer data) {
    auto* self = static_cast<GtkPrint*>(data);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
    gtk_container_set_border_width(GTK_CONTAINER(box), 12);
    self->correctionLabel_ = gtk_label_new(nullptr);
    gtk_label_set_xalign(GTK_LABEL(self->correctionLabel_), 0);
    GtkWidget* note = gtk_label_new(
        "Cada impresora tiene su corrección: se aplica solo al imprimir, nunca a los archivos "
        "exportados. Se cambia con «Calibrar impresora» en la configuración de impresión.");
    gtk_label_set_xalign(GTK_LABEL(note), 0);
    gtk_label_set_line_wrap(GTK_LABEL(note), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(note), 60);
    gtk_box_pack_start(GTK_BOX(box), self->correctionLabel_, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), note, FALSE, FALSE, 0);
    self->showCorrection(self->request_.printer);
    g_signal_connect(box, "hierarchy-changed", G_CALLBACK(onInDialog), self);
    gtk_widget_show_all(box);
    return G_OBJECT(box);
  }

  // The dialog the tab went into: closed when the run is stopped before the user answers it.
  static void onInDialog(GtkWidget* widget, GtkWidget*, gpointer data) {
    GtkWidget* top = gtk_widget_get_toplevel(widget);
    auto* self = static_cast<GtkPrint*>(data);
    if (!GTK_IS_DIALOG(top) || self->dialog_ != nullptr) return;
    self->dialog_ = GTK_DIALOG(top);
    g_object_add_weak_pointer(G_OBJECT(top), reinterpret_cast<gpointer*>(&self->dialog_));
    // Previewing would hand the pages to another program and leave the run without an end;
    // printing to a PDF file serves the same need.
    GtkWidget* preview = gtk_dialog_get_widget_for_response(GTK_DIALOG(top), GTK_RESPONSE_APPLY);
    if (preview != nullptr) gtk_widget_hide(preview);
  }

  static void onUpdateCustomWidget(GtkPrintOperation*, GtkWidget*, GtkPageSetup*,
                                   GtkPrintSettings* settings, gpointer data) {
    const char* printer = settings != nullptr ? gtk_print_settings_get_printer(settings) : nullptr;
    static_cast<GtkPrint*>(data)->showCorrection(printer != nullptr ? printer : "");
  }

  void showCorrection(const std::string& printer) {
    if (correctionLabel_ == nullptr) return;
    auto found = request_.corrections.find(printer);
    const PrinterCorrection correction =
        found != request_.corrections.end() ? found->second : PrinterCorrection{};
    const std::string text = (printer.empty() ? std::string("Impresora sin elegir") : printer) +
                             ": " + output::correctionText(correction);
    gtk_label_set_text(GTK_LABEL(correctionLabel_), text.c_str());
  }

  std::shared_ptr<output::PrintRun> run_;
  PrintRequest request_;
  GtkPrintOperation* operation_ = nullptr;
  // Main thread only.
  std::optional<int> waitingPage_;
  GtkPrintContext* waitingContext_ = nullptr;
  GtkPrintOperationResult doneResult_ = GTK_PRINT_OPERATION_RESULT_IN_PROGRESS;
  GtkWidget* correctionLabel_ = nullptr;
  GtkDialog* dialog_ = nullptr;  // while the system's dialog is open

  std::mutex mutex_;
  std::condition_variable changed_;
  PrintStatus status_;
};

// The printers as the system lists them, gathered on the main thread for a waiting worker.
struct Listing {
  std::mutex mutex;
  std::condition_variable listed;
  bool complete = false;
  std::vector<std::string> names;
  std::string systemDefault;
};

class GtkPrinting final : public Printing {
 public:
  PrinterList listPrinters() override {
    auto listing = std::make_shared<Listing>();
    runOnMainThread([listing] {
      gtk_enumerate_printers(
          [](GtkPrinter* printer, gpointer data) -> gboolean {
            auto& listing = **static_cast<std::shared_ptr<Listing>*>(data);
            std::lock_guard lock(listing.mutex);
            const char* name = gtk_printer_get_name(printer);
            if (name != nullptr) {
              listing.names.emplace_back(name);
              if (gtk_printer_is_default(printer)) listing.systemDefault = name;
            }
            return FALSE;  // go on with the next printer
          },
          new std::shared_ptr<Listing>(listing),
          [](gpointer data) {
            auto* held = static_cast<std::shared_ptr<Listing>*>(data);
            {
              std::lock_guard lock((*held)->mutex);
              (*held)->complete = true;
            }
            (*held)->listed.notify_all();
            delete held;
          },
          FALSE);
    });
    std::unique_lock lock(listing->mutex);
    listing->listed.wait_for(lock, kListingWait, [&] { return listing->complete; });
    PrinterList list{listing->names, {}};
    GtkPrintSettings* last = gtk_print_settings_new_from_file(settingsPath().c_str(), nullptr);
    const char* lastPrinter = last != nullptr ? gtk_print_settings_get_printer(last) : nullptr;
    for (const auto& name : list.names) {
      if (lastPrinter != nullptr && name == lastPrinter) list.proposed = name;
    }
    if (last != nullptr) g_object_unref(last);
    if (list.proposed.empty()) list.proposed = listing->systemDefault;
    if (list.proposed.empty() && !list.names.empty()) list.proposed = list.names.front();
    return list;
  }

  std::shared_ptr<Print> start(std::shared_ptr<output::PrintRun> run,
                               PrintRequest request) override {
    auto print = std::make_shared<GtkPrint>(std::move(run), std::move(request));
    auto shown = std::make_shared<std::promise<void>>();
    auto waited = shown->get_future();
    runOnMainThread([print, shown] {
      print->begin();
      shown->set_value();
    });
    waited.get();
    return print;
  }
};

}  // namespace

std::shared_ptr<Printing> createPrinting() { return std::make_shared<GtkPrinting>(); }

}  // namespace velumo::platform
