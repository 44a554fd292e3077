// The four project-file commands: two native dialogs and reading or writing a known file.
#include "file_commands.h"

#include <sys/stat.h>

#include <cstdint>
#include <optional>

#include "download_names.h"
#include "os_errors.h"
#include "utf8_text.h"

namespace velumo {
namespace {

using json = nlohmann::json;

// The path as it may appear in an error text: a NUL byte, which would cut the text short in
// places that read it as a C string, shows as "\0".
std::string shownPath(const std::string& path) {
  std::string shown;
  for (const char c : path) {
    if (c == '\0') {
      shown += "\\0";
    } else {
      shown += c;
    }
  }
  return shown;
}

}  // namespace

std::optional<std::string> largeProjectFileSize(const std::string& path) {
  struct stat info {};
  if (hasNul(path) || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return std::nullopt;
  }
  const auto size = static_cast<std::uint64_t>(info.st_size);
  // A file past the largest project is refused by the whole read, with its message.
  if (size <= kWholeProjectReadBytes || size > kMaxProjectFileBytes) return std::nullopt;
  return std::to_string(size);
}

std::string proposedProjectFileName(std::string_view defaultName) {
  static constexpr std::string_view kExtension = ".vlmox";
  static constexpr std::size_t kMaxFileNameBytes = 255;
  std::string name;
  bool changed = false;
  for (std::size_t i = 0; i < defaultName.size(); ++i) {
    const auto c = static_cast<unsigned char>(defaultName[i]);
    // U+0080 to U+009F, the second set of control characters, are C2 80 to C2 9F in UTF-8.
    const bool c1Control = c == 0xC2 && i + 1 < defaultName.size() &&
                           static_cast<unsigned char>(defaultName[i + 1]) >= 0x80 &&
                           static_cast<unsigned char>(defaultName[i + 1]) <= 0x9F;
    if (c == '/' || c == '\\') {
      name += '-';
      changed = true;
    } else if (c < 0x20 || c == 0x7F || c1Control) {
      name += ' ';
      changed = true;
      if (c1Control) ++i;
    } else {
      name += static_cast<char>(c);
    }
  }
  if (changed) {
    const auto first = name.find_first_not_of(' ');
    name = first == std::string::npos ? std::string()
                                      : name.substr(first, name.find_last_not_of(' ') - first + 1);
  }
  name = visibleFileName(name);
  if (name.empty()) name = "proyecto";
  if (name.size() + kExtension.size() > kMaxFileNameBytes) {
    std::size_t cut = kMaxFileNameBytes - kExtension.size();
    // Never in the middle of a character: back up over continuation bytes.
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
  }
  return name + std::string(kExtension);
}

CommandOutcome FileCommands::openDialog() {
  const platform::DialogChoice choice = dialogs_.openProjectFile();
  switch (choice.kind) {
    case platform::DialogChoice::Kind::Cancelled:
      return CommandOutcome::success(nullptr);
    case platform::DialogChoice::Kind::NonLocal:
      return CommandOutcome::failure("Rutas URL no soportadas");
    case platform::DialogChoice::Kind::LocalPath:
      break;
  }
  // A large file is read in parts (project_read_part): only its size is answered here.
  if (const auto size = largeProjectFileSize(choice.path)) {
    return CommandOutcome::success(json{{"path", utf8Lossy(choice.path)}, {"size", *size}});
  }
  std::string description;
  auto content = readTextFile(choice.path, description);
  if (!content) return CommandOutcome::failure("Error al leer: " + description);
  return CommandOutcome::success(
      json{{"path", utf8Lossy(choice.path)}, {"content", std::move(*content)}});
}

CommandOutcome FileCommands::saveDialog(const std::string& defaultName,
                                        const std::string& content) {
  // Refused before the dialog, so the user does not choose a file for nothing.
  if (content.size() > kMaxProjectFileBytes) {
    return CommandOutcome::failure("Error al guardar: " + std::string(kRecordTooLargeDescription));
  }
  const platform::DialogChoice choice =
      dialogs_.saveProjectFile(proposedProjectFileName(defaultName));
  switch (choice.kind) {
    case platform::DialogChoice::Kind::Cancelled:
      return CommandOutcome::success(nullptr);
    case platform::DialogChoice::Kind::NonLocal:
      return CommandOutcome::failure("Rutas URL no soportadas");
    case platform::DialogChoice::Kind::LocalPath:
      break;
  }
  WriteSequencer::Ticket ticket = sequencer_.take(choice.path);
  ticket.waitTurn();
  const int error = replaceFileAtomically(choice.path, content);
  ticket.finish();
  if (error != 0) return CommandOutcome::failure("Error al guardar: " + osErrorDescription(error));
  return CommandOutcome::success(utf8Lossy(choice.path));
}

CommandOutcome FileCommands::openFile(const std::string& path) {
  if (const auto size = largeProjectFileSize(path))
    return CommandOutcome::success(json{{"size", *size}});
  std::string description;
  auto content = readTextFile(path, description);
  if (!content)
    return CommandOutcome::failure("Error al leer '" + shownPath(path) + "': " + description);
  return CommandOutcome::success(std::move(*content));
}

CommandOutcome FileCommands::saveFile(const std::string& path, const std::string& content) {
  return saveFile(path, content, sequencer_.take(path));
}

CommandOutcome FileCommands::saveFile(const std::string& path, const std::string& content,
                                      WriteSequencer::Ticket ticket) {
  const auto refuse = [&](std::string_view description) {
    return CommandOutcome::failure("Error al guardar '" + shownPath(path) +
                                   "': " + std::string(description));
  };
  if (hasNul(path)) return refuse(kNulInPathDescription);
  if (content.size() > kMaxProjectFileBytes) return refuse(kRecordTooLargeDescription);
  ticket.waitTurn();
  const int error = replaceFileAtomically(path, content);
  ticket.finish();
  if (error != 0)
    return CommandOutcome::failure("Error al guardar '" + path + "': " + osErrorDescription(error));
  return CommandOutcome::success(nullptr);
}

}  // namespace velumo
