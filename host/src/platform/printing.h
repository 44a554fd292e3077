// The system's printing as the print commands see it: the printers, and a print run shown in the
// system's print dialog and then printed page by page as the designer's layouts arrive.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "output/print_run.h"

namespace velumo::platform {

struct PrinterList {
  std::vector<std::string> names;  // as the system names them
  std::string proposed;            // the last one printed on, else the system's default, else ""
};

struct PrintRequest {
  std::string title;    // the job's name in the printer's queue
  std::string printer;  // proposed in the dialog; "" for the system's choice
  std::map<std::string, output::PrinterCorrection> corrections;  // by printer name
};

// Where a print run stands.
struct PrintStatus {
  enum class State {
    Dialog,     // the system's print dialog is open
    Printing,   // the user chose a printer: pages are drawn as they arrive
    Printed,    // the print system has every page
    Cancelled,  // the user closed the dialog or stopped the run; nothing was printed
    Failed,     // `error` says why
  };
  State state = State::Dialog;
  std::string printer;                   // once chosen
  output::PrinterCorrection correction;  // applied to every page of `printer`
  std::string error;
};

class Printing {
 public:
  virtual ~Printing() = default;

  // One print run under way; every call is safe from any thread.
  class Print {
   public:
    virtual ~Print() = default;
    // More sheets arrived: pages that waited for them are drawn.
    virtual void sheetsAdded() = 0;
    virtual PrintStatus status() = 0;
    // Blocks the calling worker until the run is printed, cancelled or failed.
    virtual PrintStatus waitUntilOver() = 0;
    // Stops the run: the dialog closes or the pages not yet sent are dropped.
    virtual void cancel() = 0;
  };

  // Blocks the calling worker until the system has listed its printers.
  virtual PrinterList listPrinters() = 0;

  // Shows the system's print dialog for `run` over the main window and returns at once.
  virtual std::shared_ptr<Print> start(std::shared_ptr<output::PrintRun> run,
                                       PrintRequest request) = 0;
};

// The platform's printing (GtkPrintOperation on Linux).
std::shared_ptr<Printing> createPrinting();

}  // namespace velumo::platform
