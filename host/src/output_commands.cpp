// Wires the output engine's commands and the text measuring of sheet layouts into a command table.
#include "output_commands.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

#include "download_names.h"
#include "output/output_engine.h"
#include "output/text_metrics.h"
#include "output_rules.h"

namespace velumo {
namespace {

using nlohmann::json;

// Gives the engine's commands one error path: an OutputError becomes a failure carrying its text,
// while other exceptions, such as those of a missing JSON argument, pass through.
CommandOutcome outputCommand(const std::function<json()>& work) {
  try {
    return CommandOutcome::success(work());
  } catch (const output::OutputError& error) {
    return CommandOutcome::failure(error.what());
  }
}

}  // namespace

// The handlers hold shared pointers, so the engine and the measurer live as long as the handlers
// using them. The output commands share one engine, which is how the job returned by
// `output_start` can be named in later calls.
void wireOutputCommands(CommandTable& table, std::shared_ptr<platform::OutputDialogs> dialogs) {
  auto engine = std::make_shared<output::OutputEngine>();
  auto measurer = std::make_shared<output::TextMeasurer>();

  table.setBody("output_choose_target", [dialogs](const json& args) {
    const std::string kind = args.at("kind");
    // Checked before the dialog is touched, so an unknown kind is a failure rather than looking
    // like a cancelled choice.
    if (std::find(output::rules::kTargetKinds.begin(), output::rules::kTargetKinds.end(), kind) ==
        output::rules::kTargetKinds.end()) {
      return CommandOutcome::failure("Tipo de archivo de salida desconocido: " + kind);
    }
    if (!dialogs) return CommandOutcome::failure(notAvailableError("output_choose_target"));
    const std::string defaultName = args.at("defaultName");
    const auto choice = dialogs->chooseOutputFile(visibleFileName(defaultName), kind);
    switch (choice.kind) {
      case platform::DialogChoice::Kind::LocalPath:
        return CommandOutcome::success(choice.path);
      case platform::DialogChoice::Kind::NonLocal:
        return CommandOutcome::failure("Elegí una carpeta de este equipo para guardar el archivo");
      case platform::DialogChoice::Kind::Cancelled:
        break;
    }
    // Closing the dialog is not an error: the caller gets a successful null instead of a path.
    return CommandOutcome::success(nullptr);
  });

  table.setBody("output_start", [engine](const json& args) {
    return outputCommand([&] {
      return json{{"job", engine->start(args.at("target"), args.at("job"))}};
    });
  });
  // The arguments are taken by value so that the sheets, which may be large, can be moved into the
  // engine instead of copied.
  table.setBody("output_add_sheets", [engine](json args) {
    return outputCommand([&] {
      return json{{"written", engine->addSheets(args.at("job"), std::move(args.at("sheets")))}};
    });
  });
  table.setBody("output_finish", [engine](const json& args) {
    return outputCommand([&] {
      const auto done = engine->finish(args.at("job"));
      return json{{"path", done.path}, {"bytes", done.bytes}};
    });
  });
  // The stop is marked the moment the call arrives, so a batch being painted ends at its next
  // sheet instead of the cancel waiting for the whole batch.
  table.setBinder("output_cancel", [engine](const json& args) {
    // Copied out because the returned function runs later, when the `args` reference may no longer
    // be valid.
    const std::string job = args.at("job");
    engine->requestCancel(job);
    return std::function<CommandOutcome()>([engine, job] {
      return outputCommand([&] {
        // The second half of the cancel, run as the command's body; it reports engine errors like
        // the other commands do.
        engine->cancel(job);
        return json(nullptr);
      });
    });
  });
  table.setBody("output_progress", [engine](const json& args) {
    return outputCommand([&] { return json{{"written", engine->progress(args.at("job"))}}; });
  });
  // Needs no job. Only the fonts and texts are passed on, and an `invalid_argument` from the
  // measurer becomes a failure with its reason.
  table.setBody("measure_texts", [measurer](const json& args) {
    try {
      return CommandOutcome::success(
          measurer->measureBatch({{"fonts", args.at("fonts")}, {"texts", args.at("texts")}}));
    } catch (const std::invalid_argument& error) {
      return CommandOutcome::failure(std::string("No se pudo medir el texto: ") + error.what());
    }
  });
}

}  // namespace velumo
