// The text the page's bridge script and the host exchange for one native command call.
#include "bridge_protocol.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <stdexcept>

#include "external_links.h"

namespace velumo {

using nlohmann::json;

namespace {

// Compares without stopping at the first difference, so the time taken says nothing about how
// much of a guess was right.
bool sameKey(std::string_view given, std::string_view key) {
  // Only a wrong length ends the comparison early, and that gives nothing away: keys from
  // newBridgeKey are always 32 characters long.
  if (given.size() != key.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < key.size(); ++i) {
    // XOR is zero only for equal bytes and OR keeps every bit once set, so one mismatch anywhere
    // leaves a nonzero result: 'a' ^ 'b' is 0x03.
    difference |= static_cast<unsigned char>(given[i] ^ key[i]);
  }
  return difference == 0;
}

}  // namespace

std::string newBridgeKey() {
  std::array<unsigned char, 16> bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    // May deliver fewer bytes than asked for, so each round requests only the rest; an interrupted
    // call retries with `filled` unchanged.
    const ssize_t n = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error(
          "no se pudo obtener una clave aleatoria para el puente del programa");
    }
    filled += static_cast<std::size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string key;
  for (const unsigned char b : bytes) {
    // High half first: the byte 0x3F becomes "3f", and 16 bytes make 32 digits.
    key += kHex[b >> 4];
    key += kHex[b & 0x0F];
  }
  return key;
}

std::string foreignFrameError() {
  return "El puente del programa solo atiende a la página principal de Velumo Desktop";
}

std::variant<BridgeCall, std::string> parseBridgeCall(std::string_view message,
                                                      std::string_view key) {
  json parsed = json::parse(message, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded() || !parsed.is_object()) {
    return std::string("Llamada no válida al puente del programa");
  }
  const auto given = parsed.find("key");
  // The key is settled before the command is looked at, so a message without it gets the same
  // refusal whatever it asks for. An empty expected key refuses everything, since an empty given
  // key would otherwise match it. The string test must precede get_ref, which throws on another
  // type.
  if (key.empty() || given == parsed.end() || !given->is_string() ||
      !sameKey(given->get_ref<const std::string&>(), key)) {
    return foreignFrameError();
  }
  const auto command = parsed.find("command");
  if (command == parsed.end() || !command->is_string()) {
    // A command that is not text is shown as its JSON, so 7 gives "Comando desconocido: 7".
    return unknownCommandError(command == parsed.end() ? "" : command->dump());
  }
  const auto args = parsed.find("args");
  return BridgeCall{command->get<std::string>(),
                    args == parsed.end() ? json(nullptr) : std::move(*args)};
}

std::optional<std::string> parseExternalLink(std::string_view message, std::string_view key) {
  const json parsed = json::parse(message, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
  const auto given = parsed.find("key");
  const auto address = parsed.find("address");
  // The tests run left to right: the address is read as text only once the key has matched and its
  // type is known.
  if (key.empty() || given == parsed.end() || !given->is_string() ||
      !sameKey(given->get_ref<const std::string&>(), key) || address == parsed.end() ||
      !address->is_string() || !isExternalLinkAddress(address->get_ref<const std::string&>())) {
    return std::nullopt;
  }
  return address->get<std::string>();
}

std::string encodeBridgeReply(const CommandOutcome& outcome) {
  json reply = outcome.ok ? json{{"ok", true}, {"value", outcome.value}}
                          : json{{"ok", false}, {"error", outcome.error}};
  // The default handler would throw on invalid UTF-8, for example in a system error text, and the
  // page would get no reply.
  return reply.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace velumo
