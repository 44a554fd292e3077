// Tests of the messages between the page's bridge script and the host, and the small page rules.
#include <gtest/gtest.h>

#include <variant>

#include "bridge_protocol.h"
#include "download_names.h"
#include "external_links.h"
#include "page_scripts.h"

namespace velumo {
namespace {

using nlohmann::json;

// Feeds hand-written JSON to the parsers of page messages and reads back what the reply encoder
// and the script builders produce. One key ties the pieces together: it is written into a script
// and has to come back in each message the host accepts. parseBridgeCall answers either a
// BridgeCall or a Spanish error text, so the tests ask which alternative is held before they read
// it, while parseExternalLink answers an address or nothing. The remaining tables pair an input
// with its expected answer for link addresses and download names.
constexpr const char* kKey = "0123456789abcdef0123456789abcdef";

TEST(BridgeCall, ReadsTheCommandAndItsArguments) {
  // The raw string repeats the digits of kKey by hand, so a change to one has to be made in the
  // other.
  const auto call = parseBridgeCall(
      R"({"key":"0123456789abcdef0123456789abcdef","command":"project_open_file","args":{"path":"/a b"}})",
      kKey);
  // std::get throws when the other alternative is held; the assertion ends the test first.
  ASSERT_TRUE(std::holds_alternative<BridgeCall>(call));
  EXPECT_EQ(std::get<BridgeCall>(call).command, "project_open_file");
  EXPECT_EQ(std::get<BridgeCall>(call).args, (json{{"path", "/a b"}}));

  const auto noArgs = parseBridgeCall(
      R"({"key":"0123456789abcdef0123456789abcdef","command":"get_hardware_id"})", kKey);
  ASSERT_TRUE(std::holds_alternative<BridgeCall>(noArgs));
  // Missing args arrive as null, not as an empty object. CommandTable::check accepts null for a
  // command that needs no arguments.
  EXPECT_TRUE(std::get<BridgeCall>(noArgs).args.is_null());
}

TEST(BridgeCall, RefusesMessagesThatAreNotACall) {
  // The first three messages carry no key and still get the text for a malformed call, so the
  // shape is judged before the key. A missing command leaves nothing after the colon, while the
  // number 7 is written out.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "Llamada no válida al puente del programa"},
      {"not json", "Llamada no válida al puente del programa"},
      {"[1,2]", "Llamada no válida al puente del programa"},
      {R"({"key":"0123456789abcdef0123456789abcdef","args":{}})", "Comando desconocido: "},
      {R"({"key":"0123456789abcdef0123456789abcdef","command":7})", "Comando desconocido: 7"},
      // A lone surrogate cannot become text; the call is refused rather than half-read.
      {R"({"key":"0123456789abcdef0123456789abcdef","command":"project_open_file","args":{"path":"\ud800"}})",
       "Llamada no válida al puente del programa"},
  };
  for (const auto& [message, error] : cases) {
    const auto call = parseBridgeCall(message, kKey);
    ASSERT_TRUE(std::holds_alternative<std::string>(call)) << message;
    EXPECT_EQ(std::get<std::string>(call), error) << message;
  }
}

// Only the main frame of the program's own pages holds the run's key; a message from anywhere else
// (a data: frame, a frame of another origin, a window the page opened) reaches the handler without
// it and runs nothing.
TEST(BridgeCall, AnswersOnlyMessagesThatCarryTheRunsKey) {
  // This fragment has no braces, so each case can put its own key member in front of it or leave
  // the key out.
  const std::string call = R"("command":"project_open_file","args":{"path":"/etc/passwd"})";
  struct Case {
    std::string what;
    std::string message;
    std::string key;  // the key of this run
    bool accepted;
  };
  // The whole text is compared, letter case included: 16 of the 32 digits, or 33 characters, are
  // refused. The last row has equal keys on both sides, yet an empty run key accepts nothing.
  const std::vector<Case> cases = {
      {"the main frame", R"({"key":")" + std::string(kKey) + R"(",)" + call + "}", kKey, true},
      {"a frame without the key", "{" + call + "}", kKey, false},
      {"another key", R"({"key":"fedcba9876543210fedcba9876543210",)" + call + "}", kKey, false},
      {"the key in capitals", R"({"key":"0123456789ABCDEF0123456789ABCDEF",)" + call + "}", kKey,
       false},
      {"a prefix of the key", R"({"key":"0123456789abcdef",)" + call + "}", kKey, false},
      {"the key and more", R"({"key":")" + std::string(kKey) + R"(0",)" + call + "}", kKey, false},
      {"an empty key", R"({"key":"",)" + call + "}", kKey, false},
      {"a key that is not text", R"({"key":null,)" + call + "}", kKey, false},
      {"a run without a key", R"({"key":"",)" + call + "}", "", false},
  };
  for (const auto& c : cases) {
    const auto parsed = parseBridgeCall(c.message, c.key);
    if (c.accepted) {
      ASSERT_TRUE(std::holds_alternative<BridgeCall>(parsed)) << c.what;
      EXPECT_EQ(std::get<BridgeCall>(parsed).command, "project_open_file");
    } else {
      ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << c.what;
      EXPECT_EQ(std::get<std::string>(parsed),
                "El puente del programa solo atiende a la página principal de Velumo Desktop")
          << c.what;
    }
  }
}

TEST(BridgeKey, IsNewForEveryRunAndWrittenIntoTheBridgeScriptOnly) {
  const std::string first = newBridgeKey();
  const std::string second = newBridgeKey();
  EXPECT_EQ(first.size(), 32u);
  // npos means that no character falls outside the list. Capitals would fail here, which matters
  // because keys are compared by letter case.
  EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos) << first;
  EXPECT_NE(first, second);

  const std::string script = bridgeScript(first);
  EXPECT_NE(script.find('"' + first + '"'), std::string::npos);
  // The script carries the key it was given, not the one generated last.
  EXPECT_EQ(script.find(second), std::string::npos);
  EXPECT_EQ(script.find("@KEY@"), std::string::npos);
}

TEST(BridgeReply, CarriesTheResultOrThePlainErrorText) {
  // Both sides are compared as parsed JSON, so spacing and member order do not count, but an extra
  // member such as an "error" beside a value would fail.
  EXPECT_EQ(json::parse(encodeBridgeReply(CommandOutcome::success())),
            (json{{"ok", true}, {"value", nullptr}}));
  EXPECT_EQ(json::parse(encodeBridgeReply(CommandOutcome::success({{"status", 401}}))),
            (json{{"ok", true}, {"value", {{"status", 401}}}}));
  EXPECT_EQ(json::parse(encodeBridgeReply(CommandOutcome::failure("Error al leer: x"))),
            (json{{"ok", false}, {"error", "Error al leer: x"}}));
}

TEST(BridgeReply, ReplacesInvalidUtf8InsteadOfFailing) {
  const std::string broken = "Impresi\xF3n";  // Latin-1, not UTF-8
  const json reply = json::parse(encodeBridgeReply(CommandOutcome::success(broken)));
  // In UTF-8 the byte F3 opens a four-byte sequence, and "n" cannot continue it. Only that byte
  // becomes U+FFFD (EF BF BD), and the "n" is kept.
  EXPECT_EQ(reply["value"], "Impresi\xEF\xBF\xBDn");
  const json error = json::parse(encodeBridgeReply(CommandOutcome::failure(broken)));
  EXPECT_EQ(error["error"], "Impresi\xEF\xBF\xBDn");
}

TEST(ExternalLinks, OnlyWebMailAndPhoneAddressesLeaveTheProgram) {
  // The scheme is matched in either letter case. Web addresses need "//" and a host after it,
  // mailto: needs something after the colon, and a space or line break refuses the address.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"https://velumo.com/ayuda", true},
      {"HTTPS://velumo.com", true},
      {"http://example.com:8080/a?b#c", true},
      {"mailto:hola@velumo.com", true},
      {"tel:+5491100000000", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"velumo://app/index.html", false},
      {"data:text/html,hi", false},
      {"smb://server/share", false},
      {"https:velumo.com", false},
      {"https:///etc/passwd", false},
      {"mailto:", false},
      {"https://velumo.com/a b", false},
      {"https://velumo.com/\n", false},
      {"/relative/path", false},
      {"", false},
  };
  for (const auto& [address, external] : cases) {
    EXPECT_EQ(isExternalLinkAddress(address), external) << address;
  }
}

TEST(ExternalLinks, AreTakenOnlyFromMessagesThatCarryTheRunsKey) {
  const std::string key = newBridgeKey();
  // A list of name and value pairs becomes a JSON object, while a single text becomes a quoted
  // JSON string, which differs from the bare address in the row before it.
  const auto message = [](const json& m) { return m.dump(); };
  struct Case {
    std::string what;
    std::string message;
    std::optional<std::string> address;
  };
  const std::vector<Case> cases = {
      {"the main frame's click", message({{"key", key}, {"address", "https://velumo.com/a"}}),
       "https://velumo.com/a"},
      {"a frame posting a bare address (a data: frame)", "https://velumo.com/b", std::nullopt},
      {"a bare address as JSON text", message("https://velumo.com/b"), std::nullopt},
      {"a guessed key", message({{"key", std::string(32, '0')}, {"address", "https://x.com"}}),
       std::nullopt},
      {"no key", message({{"address", "https://velumo.com/c"}}), std::nullopt},
      {"a key that is not text", message({{"key", 7}, {"address", "https://velumo.com/d"}}),
       std::nullopt},
      {"the key but a file: address", message({{"key", key}, {"address", "file:///etc/passwd"}}),
       std::nullopt},
      {"the key but no address", message({{"key", key}}), std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parseExternalLink(c.message, key), c.address) << c.what;
  }
  // As with bridge calls, two equal empty keys do not count as a match.
  EXPECT_EQ(parseExternalLink(message({{"key", ""}, {"address", "https://velumo.com"}}), ""),
            std::nullopt)
      << "a run without a key answers nothing";

  const std::string script = externalLinkScript(key);
  EXPECT_NE(script.find('"' + key + '"'), std::string::npos);
  EXPECT_EQ(script.find("@KEY@"), std::string::npos);
}

TEST(DownloadNames, ProposeASafeFileName) {
  // Each "/" and NUL becomes "_", and so does each dot at the start. "../../x.png" turns its first
  // two dots and the slash into "___", then keeps the later "..". Names that are empty or only "."
  // or ".." become "descarga".
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Etiquetas.pdf", "Etiquetas.pdf"},
      {"Lote 3/2024.pdf", "Lote 3_2024.pdf"},
      {"a/b/c.zip", "a_b_c.zip"},
      {"/etc/passwd", "_etc_passwd"},
      {"../../x.png", "___.._x.png"},
      {".oculto.pdf", "_oculto.pdf"},
      {"Impresión.numprj", "Impresión.numprj"},
      {"", "descarga"},
      {".", "descarga"},
      {"..", "descarga"},
      {std::string("a\0b.pdf", 7), "a_b.pdf"},
  };
  for (const auto& [suggested, proposed] : cases) {
    EXPECT_EQ(proposedDownloadName(suggested), proposed) << suggested;
  }
}

}  // namespace
}  // namespace velumo
