// Wires the print commands: the printers, and a print run fed with the designer's sheet layouts.
//
//   print_printers  {}                          → {"printers": [...], "proposed": "..."}
//   print_start     {job, copies, title, printer, corrections} → {"job": "<id>"}; the system's
//                   print dialog opens and the designer sends the sheets meanwhile
//   print_add_sheets {job, sheets}              → {"received": n, "state": ..., "printer": ...}
//   print_finish    {job}                       → {"printer", "pages", "correction"} once printed,
//                                                 null when the user cancelled the dialog
//   print_cancel    {job}                       → null
#include "print_commands.h"

#include <map>
#include <mutex>
#include <random>
#include <string>
#include <utility>

namespace velumo {
namespace {

using nlohmann::json;
using platform::PrintStatus;

// The runs under way by id.
class PrintJobs {
 public:
  struct Entry {
    std::shared_ptr<output::PrintRun> run;
    std::shared_ptr<platform::Printing::Print> print;
  };

  std::string add(Entry entry) {
    std::lock_guard lock(mutex_);
    static thread_local std::mt19937 random{std::random_device{}()};
    std::string id = "print-" + std::to_string(nextId_++) + "-" + std::to_string(random() % 100000);
    jobs_.emplace(id, std::move(entry));
    return id;
  }

  Entry find(const std::string& id) {
    std::lock_guard lock(mutex_);
    auto found = jobs_.find(id);
    if (found == jobs_.end()) throw output::OutputError(unknownPrintError(id));
    return found->second;
  }

  void drop(const std::string& id) {
    std::lock_guard lock(mutex_);
    jobs_.erase(id);
  }

  static std::string unknownPrintError(const std::string& id) {
    return "La impresión '" + id + "' no existe o ya terminó";
  }

 private:
  std::mutex mutex_;
  std::map<std::string, Entry> jobs_;
  std::uint64_t nextId_ = 1;
};

const char* stateName(PrintStatus::State state) {
  switch (state) {
    case PrintStatus::State::Dialog:
      return "dialog";
    case PrintStatus::State::Printing:
      return "printing";
    case PrintStatus::State::Printed:
      return "printed";
    case PrintStatus::State::Cancelled:
      return "cancelled";
    case PrintStatus::State::Failed:
      return "failed";
  }
  return "failed";
}

json correctionJson(const output::PrinterCorrection& c) {
  return {{"offsetXMm", c.offsetXMm},
          {"offsetYMm", c.offsetYMm},
          {"scaleXPercent", c.scaleXPercent},
          {"scaleYPercent", c.scaleYPercent}};
}

int copiesOf(const std::string& text) {
  std::size_t used = 0;
  int copies = 0;
  try {
    copies = std::stoi(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used == 0 || used != text.size()) {
    throw output::OutputError("Las copias por hoja deben ser un número entero: '" + text + "'");
  }
  return copies;
}

CommandOutcome printCommand(const std::function<json()>& work) {
  try {
    return CommandOutcome::success(work());
  } catch (const output::OutputError& error) {
    return CommandOutcome::failure(error.what());
  }
}

}  // namespace

void wirePrintCommands(CommandTable& table, std::shared_ptr<platform::Printing> printing) {
  if (!printing) {
    // No window system (an unattended export): nothing can print.
    for (const char* name :
         {"print_printers", "print_start", "print_add_sheets", "print_finish", "print_cancel"}) {
      table.setBody(name, [name = std::string(name)](const json&) {
        return CommandOutcome::failure(notAvailableError(name));
      });
    }
    return;
  }
  auto jobs = std::make_shared<PrintJobs>();

  table.setBody("print_printers", [printing](const json&) {
    const platform::PrinterList list = printing->listPrinters();
    return CommandOutcome::success(json{{"printers", list.names}, {"proposed", list.proposed}});
  });

  table.setBody("print_start", [printing, jobs](const json& args) {
    return printCommand([&] {
      auto run = std::make_shared<output::PrintRun>(args.at("job"), copiesOf(args.at("copies")));
      platform::PrintRequest request{
          args.at("title"), args.at("printer"),
          output::parsePrinterCorrections(args.at("corrections").get<std::string>())};
      auto print = printing->start(run, std::move(request));
      return json{{"job", jobs->add({std::move(run), std::move(print)})}};
    });
  });

  table.setBody("print_add_sheets", [jobs](json args) {
    return printCommand([&] {
      const std::string id = args.at("job");
      auto entry = jobs->find(id);
      const PrintStatus before = entry.print->status();
      // A run the user stopped takes no more sheets; the designer reads why from the state.
      std::int64_t received = entry.run->received();
      if (before.state == PrintStatus::State::Dialog ||
          before.state == PrintStatus::State::Printing) {
        received = entry.run->addSheets(std::move(args.at("sheets")));
        entry.print->sheetsAdded();
      }
      const PrintStatus now = entry.print->status();
      if (now.state == PrintStatus::State::Failed) throw output::OutputError(now.error);
      return json{
          {"received", received}, {"state", stateName(now.state)}, {"printer", now.printer}};
    });
  });

  table.setBody("print_finish", [jobs](const json& args) {
    return printCommand([&] {
      const std::string id = args.at("job");
      auto entry = jobs->find(id);
      const PrintStatus over = entry.print->waitUntilOver();
      jobs->drop(id);
      if (over.state == PrintStatus::State::Failed) throw output::OutputError(over.error);
      if (over.state != PrintStatus::State::Printed) return json(nullptr);
      return json{{"printer", over.printer},
                  {"pages", entry.run->pageCount()},
                  {"correction", correctionJson(over.correction)}};
    });
  });

  // The stop is passed on the moment the call arrives, not behind sheets still on their way.
  table.setBinder("print_cancel", [jobs](const json& args) {
    const std::string id = args.at("job");
    std::shared_ptr<platform::Printing::Print> print;
    try {
      print = jobs->find(id).print;
      print->cancel();
    } catch (const output::OutputError&) {
      // Already over: nothing left to stop.
    }
    return std::function<CommandOutcome()>([jobs, id] {
      jobs->drop(id);
      return CommandOutcome::success(nullptr);
    });
  });
}

}  // namespace velumo
