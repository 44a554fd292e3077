// Project files read and written in parts: parts cut between characters, reassembled exactly,
// writes put in place whole and in order, refusals in words.
#include "project_parts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>

#include "platform/file_dialogs.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace velumo {
namespace {

// FileCommands can't be built without dialogs. The tests work with paths, so each dialog simply
// answers as if the user had closed it.
class NoDialogs : public platform::FileDialogs {
 public:
  platform::DialogChoice openProjectFile() override { return platform::DialogChoice::cancelled(); }
  platform::DialogChoice saveProjectFile(const std::string&) override {
    return platform::DialogChoice::cancelled();
  }
};

class ProjectParts : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep the folder apart from those of other tests and of
    // other runs going on at the same time.
    dir = fs::temp_directory_path() /
          ("velumo-parts-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // Binary mode keeps the bytes as they are, which the exact comparisons need. A file that can't
  // be opened reads as an empty string.
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static void write(const fs::path& p, const std::string& bytes) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file is complete for the next line of the test.
    std::ofstream(p, std::ios::binary) << bytes;
  }

  fs::path dir;
  NoDialogs dialogs;
  // Declared after the dialogs it is built with. ProjectWrites shares this same object, so places
  // reserved through it and writes in parts wait in one line.
  std::shared_ptr<FileCommands> files = std::make_shared<FileCommands>(dialogs);
};

TEST(Utf8PartEnd, NeverCutsACharacter) {
  // "añ€😀": 1, 2, 3 and 4 bytes.
  const std::string text = "a\xC3\xB1\xE2\x82\xAC\xF0\x9F\x98\x80z";
  struct Case {
    std::size_t limit;
    std::size_t end;
  };
  // Characters end at bytes 1, 3, 6, 10 and 11, and the answer is the last of these within the
  // limit. Limit 5 falls inside the three-byte character and gives 3; limit 99 is past the text
  // and gives its length, 11.
  const Case cases[] = {
      {1, 1}, {2, 1}, {3, 3}, {4, 3},   {5, 3},   {6, 6},
      {7, 6}, {8, 6}, {9, 6}, {10, 10}, {11, 11}, {99, 11},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8PartEnd(text, c.limit), c.end) << c.limit;
}

TEST_F(ProjectParts, PartsPutTogetherAreTheFileAndNeverSplitACharacter) {
  // A character of two bytes straddles the end of the first part.
  std::string text(kProjectPartBytes - 1, 'x');
  text += "\xC3\xB1";
  text += std::string(1000, 'y') + "\xE2\x82\xAC";
  const auto path = dir / "grande.vlmox";
  write(path, text);
  std::string joined;
  // Offsets and sizes travel as decimal text, and each answer's "next" is handed back unchanged as
  // the following offset.
  std::string offset = "0";
  int parts = 0;
  for (;;) {
    const auto part = readProjectPart(path.string(), offset);
    ASSERT_TRUE(part.ok) << part.error;
    EXPECT_EQ(part.value["size"], std::to_string(text.size()));
    const std::string piece = part.value["text"];
    ++parts;
    joined += piece;
    offset = part.value["next"];
    // The empty piece is a second way out: a reader that stopped advancing would otherwise keep
    // this loop going for ever.
    if (piece.empty() || offset == std::to_string(text.size())) break;
  }
  // The first part stops one byte short rather than cut the ñ. The second takes the rest: 2 + 1000
  // + 3 = 1005 bytes.
  EXPECT_EQ(parts, 2);
  EXPECT_EQ(joined, text);
  const auto first = readProjectPart(path.string(), "0");
  EXPECT_EQ(first.value["next"], std::to_string(kProjectPartBytes - 1));
}

TEST_F(ProjectParts, ReadRefusalsSayWhy) {
  const auto path = dir / "p.vlmox";
  // Two bytes long, so offset 2 is exactly the end and offset 3 is beyond it.
  write(path, "{}");
  // The byte 0xFF can't occur in UTF-8, so this file fails on its content and not on its path or
  // offset.
  write(dir / "bad.vlmox", "\xFF\xFE");
  struct Case {
    std::string path;
    std::string offset;
    std::string error;
  };
  // An empty offset is refused like a word and not taken as 0. An offset past the end is reported
  // as a file that changed, since a reader following "next" would get there only if the file had
  // shrunk.
  const Case cases[] = {
      {path.string(), "x",
       "Error al leer '" + path.string() + "': la posición pedida no es un número"},
      {path.string(), "",
       "Error al leer '" + path.string() + "': la posición pedida no es un número"},
      {path.string(), "3",
       "Error al leer '" + path.string() + "': el archivo cambió mientras se leía"},
      {(dir / "no.vlmox").string(), "0",
       "Error al leer '" + (dir / "no.vlmox").string() +
           "': el archivo o la carpeta no existe (No such file or directory, os error 2)"},
      {(dir / "bad.vlmox").string(), "0",
       "Error al leer '" + (dir / "bad.vlmox").string() +
           "': " + std::string(kInvalidUtf8Description)},
  };
  for (const auto& c : cases) {
    const auto part = readProjectPart(c.path, c.offset);
    EXPECT_FALSE(part.ok) << c.offset;
    EXPECT_EQ(part.error, c.error);
  }
  // Reading at the very end is no error: it gives empty text, which tells the reader that nothing
  // is left.
  const auto end = readProjectPart(path.string(), "2");
  ASSERT_TRUE(end.ok);
  EXPECT_EQ(end.value["text"], "");
}

TEST_F(ProjectParts, AWriteInPartsReplacesTheFileWholeOnlyWhenFinished) {
  ProjectWrites writes(files);
  const auto path = (dir / "p.vlmox").string();
  write(path, "antes");
  // The place in line is reserved first and handed to start, so the order of writes is fixed when
  // they are asked for, not when their last part arrives.
  const auto started = writes.start(path, files->reserveWrite(path));
  ASSERT_TRUE(started.ok);
  const std::string id = started.value;
  for (const char* part : {"{\"v\":2,", "\"name\":\"ñ\"", "}"}) {
    ASSERT_TRUE(writes.append(id, part).ok);
    EXPECT_EQ(read(path), "antes") << "nothing is written before the end";
  }
  const auto done = writes.finish(id);
  ASSERT_TRUE(done.ok) << done.error;
  // The parts are joined in the order they were appended, with nothing between them, and replace
  // the old content entirely.
  EXPECT_EQ(read(path), "{\"v\":2,\"name\":\"ñ\"}");
  // It is over: its id is no more.
  EXPECT_EQ(writes.append(id, "x").error, "La escritura " + id + " no existe o ya terminó");
  EXPECT_FALSE(writes.finish(id).ok);
}

TEST_F(ProjectParts, ACancelledOrAbandonedWriteLeavesTheFileAndTheLineMoving) {
  ProjectWrites writes(files);
  const auto path = (dir / "p.vlmox").string();
  write(path, "antes");
  const std::string cancelled = writes.start(path, files->reserveWrite(path)).value;
  writes.append(cancelled, "no");
  EXPECT_TRUE(writes.cancel(cancelled).ok);
  EXPECT_EQ(read(path), "antes");
  // A write left open by a page that went away does not hold the next one back.
  const std::string left = writes.start(path, files->reserveWrite(path)).value;
  writes.append(left, "tampoco");
  // Same path, with the earlier write neither finished nor cancelled. Its place in line has to be
  // given up, or the finish below would wait behind it.
  const std::string next = writes.start(path, files->reserveWrite(path)).value;
  writes.append(next, "después");
  // Runs on another thread so that the wait for it can be timed.
  auto done = std::async(std::launch::async, [&] { return writes.finish(next); });
  ASSERT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_TRUE(done.get().ok);
  EXPECT_EQ(read(path), "después");
  // The abandoned write has lost its id, so its "tampoco" can't land later on top of "después".
  EXPECT_FALSE(writes.finish(left).ok);
}

TEST_F(ProjectParts, WritesToOneFileLandInTheOrderTheyWereAskedFor) {
  ProjectWrites writes(files);
  const auto path = (dir / "p.vlmox").string();
  // A whole save asked for first, then a write in parts: the parts' write lands last.
  auto first = files->reserveWrite(path);
  // Second in line: the place held in `first` was reserved before this one.
  const std::string parts = writes.start(path, files->reserveWrite(path)).value;
  writes.append(parts, "nuevo");
  // This finish blocks until the earlier place is used, and this thread is the one that has to use
  // it. Calling it here directly would never return.
  auto later = std::async(std::launch::async, [&] { return writes.finish(parts); });
  // Still waiting after 200 ms, which is the expected result: the parts are all there, but it
  // isn't their turn.
  EXPECT_EQ(later.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  // Moving the reservation in uses up the first place, and once the save is done the waiting
  // finish can go ahead.
  EXPECT_TRUE(files->saveFile(path, "viejo", std::move(first)).ok);
  ASSERT_TRUE(later.get().ok);
  EXPECT_EQ(read(path), "nuevo");
}

TEST_F(ProjectParts, ALargeFileIsAnsweredWithItsSizeToBeReadInParts) {
  const auto small = dir / "chico.vlmox";
  const auto large = dir / "grande.vlmox";
  write(small, "{\"v\":2}");
  // One byte over the limit for reading whole, the smallest excess there can be.
  write(large, std::string(kWholeProjectReadBytes + 1, ' '));
  const auto whole = files->openFile(small.string());
  ASSERT_TRUE(whole.ok);
  EXPECT_EQ(whole.value, "{\"v\":2}");
  const auto sized = files->openFile(large.string());
  ASSERT_TRUE(sized.ok);
  // Both answers are ok, and the caller tells them apart by type: a string is the content itself,
  // an object holds the size, as decimal text, of a file still to be read.
  EXPECT_EQ(sized.value, json({{"size", std::to_string(kWholeProjectReadBytes + 1)}}));
  // A missing file still fails as the whole read says.
  EXPECT_FALSE(files->openFile((dir / "no.vlmox").string()).ok);
}

}  // namespace
}  // namespace velumo
