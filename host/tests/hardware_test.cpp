// The machine identity with injected host name and UUID sources. Expected values are SHA-256
// digests computed outside this program (sha256sum) over the joined text.
#include "hardware.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using velumo::hardwareId;
using velumo::HardwareSources;

namespace {

// Each lambda keeps its own copy of the value, so the sources stay valid after this call. A
// nullopt plays a source that has no answer, which is not the same as an empty text.
HardwareSources fixed(std::optional<std::string> host, std::optional<std::string> uuid) {
  return {[host] { return host; }, [uuid] { return uuid; }};
}

constexpr const char* kUuid = "4C4C4544-0042-3510-8052-B4C04F564E32";

TEST(HardwareId, CombinesHostNameAndUuid) {
  struct Case {
    const char* what;
    std::optional<std::string> host, uuid;
    const char* id;
  };
  // Rows that share an id state a rule: spaces and line ends around the UUID do not count, and a
  // UUID of all F or an empty one equals having none. An empty host name, however, gives another
  // id than a missing one. Changing how the parts are joined would give existing machines a new
  // identity.
  const std::vector<Case> cases = {
      {"both", "pc-taller", kUuid, "9a9f8e4037c074d5492241b92f2286f3"},
      {"uuid with line end and spaces", "pc-taller", std::string("  ") + kUuid + "\r\n",
       "9a9f8e4037c074d5492241b92f2286f3"},
      {"blank firmware UUID", "pc-taller", "FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF\n",
       "f276c827d62784f3104ca140285a0cf2"},
      {"empty UUID output", "pc-taller", "  \n", "f276c827d62784f3104ca140285a0cf2"},
      {"no UUID source", "pc-taller", std::nullopt, "f276c827d62784f3104ca140285a0cf2"},
      {"no host name", std::nullopt, kUuid, "fe506868a4684042bd552ce0ab3acbd6"},
      {"empty host name still counts", "", kUuid, "6bbea75e4e3f8446ee9a70a7d5849b37"},
      {"empty host name alone", "", std::nullopt, "e3b0c44298fc1c149afbf4c8996fb924"},
      {"nothing at all", std::nullopt, std::nullopt, "f7363a66c582f4e28110c18bad9d179e"},
      {"nothing but the blank UUID", std::nullopt, "FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF",
       "f7363a66c582f4e28110c18bad9d179e"},
      {"non-ASCII host name", "équipo", "x", "094f74aabbdeb084720b2c355ff37902"},
  };
  for (const auto& c : cases) EXPECT_EQ(hardwareId(fixed(c.host, c.uuid)), c.id) << c.what;
}

// The real values differ from machine to machine, so only repeatability and form can be checked:
// 32 lower case hex digits, half of a SHA-256 digest's 64.
TEST(HardwareId, SystemSourcesGiveTheSameValueTwice) {
  const std::string first = hardwareId(velumo::systemHardwareSources());
  const std::string second = hardwareId(velumo::systemHardwareSources());
  EXPECT_EQ(first, second);
  ASSERT_EQ(first.size(), 32u);
  EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos) << first;
}

class LinuxUuidSource : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "velumo-hw-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override { fs::remove_all(dir); }
  // The temporary stream is closed at the end of the statement, so the text is on disk before
  // uuid() reads it. A second put replaces the first.
  void put(const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; }
  // Builds the sources anew at each call with paths in the test's folder, so the result reflects
  // the files as they are now and never the machine's own.
  std::optional<std::string> uuid() {
    return velumo::systemHardwareSources((dir / "product_uuid").string(),
                                         (dir / "machine-id").string())
        .hardwareUuid();
  }
  fs::path dir;
};

TEST_F(LinuxUuidSource, PrefersTheFirmwareUuidWhenReadable) {
  put("product_uuid", "4c4c4544-0042\n");
  put("machine-id", "abc123\n");
  // The line end is still there: the source answers the raw text, and trimming is left to
  // hardwareId.
  EXPECT_EQ(uuid(), "4c4c4544-0042\n");
}

TEST_F(LinuxUuidSource, FallsBackToMachineIdWhenTheFirmwareUuidIsMissingOrBlank) {
  put("machine-id", "abc123\n");
  EXPECT_EQ(uuid(), "abc123\n");
  // The all-F value counts as blank in lower case too and with its line end, so a readable
  // firmware file is not enough to win over machine-id.
  put("product_uuid", "ffffffff-ffff-ffff-ffff-ffffffffffff\n");
  EXPECT_EQ(uuid(), "abc123\n");
  put("product_uuid", "\n");
  EXPECT_EQ(uuid(), "abc123\n");
}

// Neither file exists, and the answer is nullopt instead of an empty text.
TEST_F(LinuxUuidSource, NoSourceAtAll) { EXPECT_EQ(uuid(), std::nullopt); }

}  // namespace
