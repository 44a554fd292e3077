// Project-file commands on temporary folders, with the native dialogs answered by a script.
#include "file_commands.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <sstream>
#include <thread>

#include "file_io.h"

namespace fs = std::filesystem;
using velumo::CommandOutcome;
using velumo::FileCommands;
using velumo::platform::DialogChoice;
using json = nlohmann::json;

namespace {

// Answers each dialog with the next scripted choice and records the proposed names.
class ScriptedDialogs : public velumo::platform::FileDialogs {
 public:
  // Answers are used from the front, one per dialog, whether it opens or saves. A test that queues
  // nothing gets cancelled dialogs.
  std::deque<DialogChoice> answers;
  std::vector<std::string> proposedNames;
  int opens = 0;

  DialogChoice openProjectFile() override {
    ++opens;
    return next();
  }
  DialogChoice saveProjectFile(const std::string& proposedName) override {
    proposedNames.push_back(proposedName);
    return next();
  }

 private:
  // Running out of answers counts as a cancel, so a test that only looks at the proposed names
  // needs no script.
  DialogChoice next() {
    if (answers.empty()) return DialogChoice::cancelled();
    DialogChoice c = answers.front();
    answers.pop_front();
    return c;
  }
};

// A file that cannot be opened reads as "", the same as an empty one, so tests that expect a file
// to be missing look at entriesOf instead.
std::string readBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces whatever the file held. The stream is closed on return, so the bytes are in the file
// before the command under test looks at it.
void writeBytes(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary);
  out << bytes;
}

// Hidden names are listed too, which is how a leftover temporary is noticed. The order of
// directory_iterator is unspecified, so the names are sorted before they are compared.
std::vector<std::string> entriesOf(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class FileCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X in place, so it needs a writable string, and the folder's real
    // name is known only after the call.
    std::string pattern = (fs::temp_directory_path() / "velumo-files-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override { fs::remove_all(dir); }

  std::string at(const std::string& name) const { return (dir / name).string(); }

  fs::path dir;
  ScriptedDialogs dialogs;
  // Built from dialogs, so it must stay declared after it: members are constructed in order of
  // declaration.
  FileCommands commands{dialogs};
};

// No answer is queued, so both dialogs are cancelled. A cancel is a success with a null value,
// which keeps it apart from a failure that has a message.
TEST_F(FileCommandsTest, CancelledDialogsGiveNullAndWriteNothing) {
  const CommandOutcome opened = commands.openDialog();
  ASSERT_TRUE(opened.ok);
  EXPECT_TRUE(opened.value.is_null());

  const CommandOutcome saved = commands.saveDialog("Etiquetas", "{\"v\":2}");
  ASSERT_TRUE(saved.ok);
  EXPECT_TRUE(saved.value.is_null());
  EXPECT_TRUE(entriesOf(dir).empty());
}

TEST_F(FileCommandsTest, SaveDialogProposesDefaultNamePlusExtensionUnchanged) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Etiquetas", "Etiquetas.vlmox"},
      {"Sin título", "Sin título.vlmox"},
      {"ya.vlmox", "ya.vlmox.vlmox"},
      // Not ".vlmox": a name that starts with a dot is a hidden file.
      {"", "proyecto.vlmox"},
  };
  for (const auto& [defaultName, proposed] : cases) {
    // Names pile up over calls; clearing them lets the size check prove that one save asks exactly
    // once.
    dialogs.proposedNames.clear();
    commands.saveDialog(defaultName, "x");
    ASSERT_EQ(dialogs.proposedNames.size(), 1u);
    EXPECT_EQ(dialogs.proposedNames[0], proposed) << defaultName;
  }
}

TEST_F(FileCommandsTest, SaveDialogReplacesAnExistingFileAndAnswersItsPath) {
  const std::string path = at("Etiquetas.vlmox");
  // The old content is far longer than the new one, so a write that failed to shorten the file
  // would leave a tail of "o" and fail the comparison.
  writeBytes(path, std::string(5000, 'o'));
  dialogs.answers.push_back(DialogChoice::local(path));

  const CommandOutcome saved = commands.saveDialog("Etiquetas", "{\"v\":2,\"name\":\"Etiquetas\"}");
  ASSERT_TRUE(saved.ok) << saved.error;
  EXPECT_EQ(saved.value, json(path));
  EXPECT_EQ(readBytes(path), "{\"v\":2,\"name\":\"Etiquetas\"}");
  // The folder holds the target alone, so the save also left no temporary beside it.
  EXPECT_EQ(entriesOf(dir), std::vector<std::string>{"Etiquetas.vlmox"});
}

TEST_F(FileCommandsTest, OpenDialogAnswersPathAndContent) {
  const std::string path = at("a.vlmox");
  writeBytes(path, "{\"name\":\"Impresión\"}");
  dialogs.answers.push_back(DialogChoice::local(path));

  const CommandOutcome opened = commands.openDialog();
  ASSERT_TRUE(opened.ok) << opened.error;
  EXPECT_EQ(opened.value, (json{{"path", path}, {"content", "{\"name\":\"Impresión\"}"}}));
}

TEST_F(FileCommandsTest, DialogPathThatIsNotUtf8IsAnsweredWithReplacementCharacter) {
  const std::string path = at("caf\xE9.vlmox");  // Latin-1 byte in the file name
  writeBytes(path, "{}");
  dialogs.answers.push_back(DialogChoice::local(path));

  const CommandOutcome opened = commands.openDialog();
  ASSERT_TRUE(opened.ok) << opened.error;
  // The bytes EF BF BD are U+FFFD, put in place of the lone E9. Only the answered path is altered:
  // the content below could be read only through the real name.
  EXPECT_EQ(opened.value["path"], at("caf\xEF\xBF\xBD.vlmox"));
  EXPECT_EQ(opened.value["content"], "{}");
}

// The refusal is a failure and not a null value, so it cannot be mistaken for a cancelled dialog.
// Each command takes one scripted answer, hence one is queued before each call.
TEST_F(FileCommandsTest, NonLocalLocationsAreRefusedByBothDialogs) {
  dialogs.answers.push_back(DialogChoice::nonLocal());
  const CommandOutcome opened = commands.openDialog();
  EXPECT_FALSE(opened.ok);
  EXPECT_EQ(opened.error, "Rutas URL no soportadas");

  dialogs.answers.push_back(DialogChoice::nonLocal());
  const CommandOutcome saved = commands.saveDialog("x", "content");
  EXPECT_FALSE(saved.ok);
  EXPECT_EQ(saved.error, "Rutas URL no soportadas");
  EXPECT_TRUE(entriesOf(dir).empty());
}

// Unlike openFile and saveFile, the dialog commands leave the quoted path out of the message; the
// reason and the system's code after the colon are the same.
TEST_F(FileCommandsTest, DialogFailuresDoNotNameThePath) {
  dialogs.answers.push_back(DialogChoice::local(at("gone.vlmox")));
  EXPECT_EQ(
      commands.openDialog().error,
      "Error al leer: el archivo o la carpeta no existe (No such file or directory, os error 2)");

  dialogs.answers.push_back(DialogChoice::local(at("missing/x.vlmox")));
  EXPECT_EQ(commands.saveDialog("x", "{}").error,
            "Error al guardar: el archivo o la carpeta no existe (No such file or directory, os "
            "error 2)");
}

TEST_F(FileCommandsTest, MissingFileGivesTheSystemMessageWithCode) {
  const std::string path = at("no-existe.vlmox");
  const CommandOutcome opened = commands.openFile(path);
  EXPECT_FALSE(opened.ok);
  EXPECT_EQ(opened.error,
            "Error al leer '" + path +
                "': el archivo o la carpeta no existe (No such file or directory, os error 2)");
}

// On Linux a folder can be opened for reading and fails only when it is read, so this case differs
// from a missing file.
TEST_F(FileCommandsTest, ReadingAFolderFails) {
  const CommandOutcome opened = commands.openFile(dir.string());
  EXPECT_EQ(opened.error, "Error al leer '" + dir.string() +
                              "': es una carpeta, no un archivo (Is a directory, os error 21)");
}

// Each content is checked twice: on disk after the save, and as the string that openFile answers.
// Nothing may be added, dropped or converted, including line ends and a byte order mark.
TEST_F(FileCommandsTest, ContentRoundTripsByteForByte) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"empty", ""},
      {"ascii", "{\"v\":2,\"labels\":[]}"},
      {"accents", "{\"name\":\"Impresión Albarán ñ\"}"},
      {"bom", "\xEF\xBB\xBF{\"v\":2}"},
      {"astral", "{\"t\":\"\xF0\x9F\x96\xA8\"}"},
      {"line-ends", "a\r\nb\n"},
      {"large",
       [] {
         std::string big = "{\"bgDataURL\":\"";
         // Each turn adds three bytes, "ñ" being two, after a start of 14. One "ñ" therefore lies
         // on bytes 12287 and 12288, across a multiple of 4096, so a reader that checks UTF-8 in
         // blocks of that size has to carry half a character over.
         for (int i = 0; i < 100000; ++i) big += "ñA";
         return big + "\"}";
       }()},
  };
  for (const auto& [name, content] : cases) {
    const std::string path = at(name + ".vlmox");
    const CommandOutcome saved = commands.saveFile(path, content);
    ASSERT_TRUE(saved.ok) << name << ": " << saved.error;
    EXPECT_TRUE(saved.value.is_null());
    EXPECT_EQ(readBytes(path), content) << name;
    const CommandOutcome opened = commands.openFile(path);
    ASSERT_TRUE(opened.ok) << name << ": " << opened.error;
    EXPECT_EQ(opened.value, json(content)) << name;
  }
}

TEST_F(FileCommandsTest, ByteOrderMarkComesBackAsTheFirstCharacter) {
  const std::string path = at("bom.vlmox");
  writeBytes(path, "\xEF\xBB\xBF{}");
  const CommandOutcome opened = commands.openFile(path);
  ASSERT_TRUE(opened.ok);
  EXPECT_EQ(opened.value.get<std::string>().substr(0, 3), "\xEF\xBB\xBF");
  // Three bytes of the mark plus "{}" make five: the mark is kept once and not stripped.
  EXPECT_EQ(opened.value.get<std::string>().size(), 5u);
}

TEST_F(FileCommandsTest, BytesThatAreNotUtf8AreRefused) {
  // Some of these would pass a careless decoder. C0 AF and E0 80 AF both spell "/", which must
  // take one byte; ED A0 80 is U+D800, half of a surrogate pair; F4 90 80 80 is U+110000, one past
  // the last code point; E2 82 lacks its third byte.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"latin1", "Impresi\xF3n"},         {"lone continuation", "a\x80"},
      {"overlong slash", "\xC0\xAF"},     {"overlong three bytes", "\xE0\x80\xAF"},
      {"surrogate", "\xED\xA0\x80"},      {"past U+10FFFF", "\xF4\x90\x80\x80"},
      {"truncated at end", "ok\xE2\x82"}, {"invalid lead", "\xFF"},
  };
  for (const auto& [name, bytes] : cases) {
    const std::string path = at("bad.vlmox");
    writeBytes(path, bytes);
    const CommandOutcome opened = commands.openFile(path);
    EXPECT_FALSE(opened.ok) << name;
    EXPECT_EQ(opened.error,
              "Error al leer '" + path +
                  "': el archivo no es texto UTF-8 (stream did not contain valid UTF-8)")
        << name;
  }
}

TEST_F(FileCommandsTest, WriteIntoAMissingFolderFailsAndCreatesNothing) {
  const std::string path = at("no-such-folder/p.vlmox");
  const CommandOutcome saved = commands.saveFile(path, "{}");
  EXPECT_FALSE(saved.ok);
  EXPECT_EQ(saved.error,
            "Error al guardar '" + path +
                "': el archivo o la carpeta no existe (No such file or directory, os error 2)");
  // The missing folder was not created on the way either.
  EXPECT_TRUE(entriesOf(dir).empty());
}

TEST_F(FileCommandsTest, WriteOntoAFolderFails) {
  fs::create_directory(dir / "sub.vlmox");
  const CommandOutcome saved = commands.saveFile(at("sub.vlmox"), "{}");
  EXPECT_EQ(saved.error, "Error al guardar '" + at("sub.vlmox") +
                             "': es una carpeta, no un archivo (Is a directory, os error 21)");
}

// Runs `work` in a forked child, so limits it sets touch nothing else, and returns the text it
// reported; "crashed" when it could not report.
template <typename Work>
std::string reportFromChild(Work work) {
  // The child sends its result through this pipe, as memory it changes after the fork is not seen
  // by the parent.
  int fds[2];
  if (::pipe(fds) != 0) return "pipe failed";
  const pid_t child = ::fork();
  // The child has to end with _exit inside this branch. Returning would run the rest of the test a
  // second time, and TearDown would delete the folder the parent still uses.
  if (child == 0) {
    ::close(fds[0]);
    const std::string report = work();
    (void)!::write(fds[1], report.data(), report.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  // The parent has closed its own writing end by now; otherwise read would never report the end of
  // the data once the child is gone. Reading comes before waitpid so that a report larger than the
  // pipe's buffer cannot leave both sides waiting.
  std::string report;
  char buffer[512];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
    report.append(buffer, static_cast<size_t>(n));
  ::close(fds[0]);
  ::waitpid(child, nullptr, 0);
  // A child that dies sends nothing, so an empty text stands for a crash. Work must therefore
  // return some text on success too, such as "ok".
  return report.empty() ? "crashed" : report;
}

// The file size limit makes the kernel refuse the write part of the way through, as a full disk
// does.
TEST_F(FileCommandsTest, WriteThatFailsMidwayLeavesTheOldContentIntact) {
  const std::string path = at("p.vlmox");
  const std::string oldContent = "{\"v\":2,\"name\":\"anterior\"}";
  writeBytes(path, oldContent);

  // Runs in a child process so the limit cannot touch writes made by anything else in this one.
  const std::string report = reportFromChild([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    // SIGXFSZ is ignored just above because by default it ends the process; ignored, the write
    // fails with EFBIG, which is error 27, and the command can report it.
    struct rlimit limited {};
    ::getrlimit(RLIMIT_FSIZE, &limited);
    // Of the 100000 bytes saved below, no more than 4096 fit in one file. The limit covers regular
    // files and not pipes, so the report still reaches the parent.
    limited.rlim_cur = 4096;
    ::setrlimit(RLIMIT_FSIZE, &limited);
    const CommandOutcome r = commands.saveFile(path, std::string(100000, 'x'));
    return r.ok ? std::string("ok") : r.error;
  });
  // Turns the text back into an outcome. A report of "crashed" becomes the error and fails the
  // message check below, so a dead child cannot pass as a refused write.
  const CommandOutcome result =
      report == "ok" ? CommandOutcome::success(nullptr) : CommandOutcome::failure(report);

  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.error,
            "Error al guardar '" + path +
                "': el archivo supera el tamaño que admite el disco (File too large, os error 27)");
  // The old record must survive whole: a save that emptied the target first would have lost it by
  // the time the limit was hit.
  EXPECT_EQ(readBytes(path), oldContent);
  EXPECT_EQ(entriesOf(dir), std::vector<std::string>{"p.vlmox"}) << "temporary file left behind";
}

TEST_F(FileCommandsTest, ReplacingKeepsTheTargetsPermissions) {
  const std::string path = at("p.vlmox");
  writeBytes(path, "old");
  // Set with chmod, which the umask does not affect, to a mode that neither a new file (0644 under
  // the usual mask) nor a private temporary (0600) would have.
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  ASSERT_TRUE(commands.saveFile(path, "new").ok);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask 07777 drops the bits for the file's type, leaving the permissions and the special
  // bits.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(readBytes(path), "new");
}

TEST_F(FileCommandsTest, NewFileGetsTheUsualPermissionsNotThoseOfATemporaryFile) {
  // With this mask the usual 0666 becomes 0644, whatever the mask of the person running the tests.
  // The mask belongs to the whole process, so it is put back before the assertions, which may
  // leave the test early.
  const mode_t oldMask = ::umask(022);
  const CommandOutcome saved = commands.saveFile(at("n.vlmox"), "{}");
  ::umask(oldMask);
  ASSERT_TRUE(saved.ok);
  struct stat st {};
  ASSERT_EQ(::stat(at("n.vlmox").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST_F(FileCommandsTest, LinkedProjectFileIsWrittenThroughTheLink) {
  fs::create_directory(dir / "real");
  writeBytes(dir / "real" / "p.vlmox", "old");
  fs::create_symlink(dir / "real" / "p.vlmox", dir / "link.vlmox");
  ASSERT_TRUE(commands.saveFile(at("link.vlmox"), "new").ok);
  // Renaming a new file onto the link's own path would replace the link and leave the real file
  // old, so both are checked.
  EXPECT_TRUE(fs::is_symlink(dir / "link.vlmox"));
  EXPECT_EQ(readBytes(dir / "real" / "p.vlmox"), "new");
}

TEST_F(FileCommandsTest, TwoWritesToOnePathLandInRequestOrder) {
  const std::string path = at("p.vlmox");
  // The place in line is fixed when it is reserved, not when the write starts. The two spellings
  // must lead to the same line, or the writes would not wait for each other.
  auto first = commands.reserveWrite(path);
  auto second = commands.reserveWrite(dir.string() + "/./p.vlmox");  // same file, other spelling

  // The later request starts running first, as it may on a worker pool.
  auto later = std::async(std::launch::async, [&, t = std::move(second)]() mutable {
    // The ticket is moved in, so the lambda owns it and must be mutable to pass it on.
    return commands.saveFile(path, "segundo", std::move(t));
  });
  // A timeout is the wanted result: the later write is still waiting because the first ticket has
  // been neither used nor dropped.
  EXPECT_EQ(later.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout)
      << "the later write did not wait for the earlier one";
  // Finishing this write lets the other one go. "segundo" must be what remains, although its
  // thread started first.
  ASSERT_TRUE(commands.saveFile(path, "primero", std::move(first)).ok);
  ASSERT_TRUE(later.get().ok);
  EXPECT_EQ(readBytes(path), "segundo");
}

TEST_F(FileCommandsTest, AnUnusedReservationDoesNotHoldUpLaterWrites) {
  const std::string path = at("p.vlmox");
  {
    // Leaving the block destroys the ticket, which has to give up its place; otherwise the saves
    // below would wait for ever.
    auto dropped = commands.reserveWrite(path);  // e.g. a request refused before it ran
  }
  auto kept = commands.reserveWrite(path);
  auto abandonedInMiddle = commands.reserveWrite(path);
  auto last = commands.reserveWrite(path);
  // Assigning an empty ticket drops the one held here while "kept" is still ahead of it, so a
  // place given up in the middle must be skipped when its turn comes.
  abandonedInMiddle = velumo::WriteSequencer::Ticket{};
  ASSERT_TRUE(commands.saveFile(path, "a", std::move(kept)).ok);
  ASSERT_TRUE(commands.saveFile(path, "b", std::move(last)).ok);
  EXPECT_EQ(readBytes(path), "b");
}

TEST_F(FileCommandsTest, WritesToDifferentFilesDoNotWaitForEachOther) {
  auto heldA = commands.reserveWrite(at("a.vlmox"));
  // From here until finish, a.vlmox is busy, as it is during a write that takes long.
  heldA.waitTurn();
  auto b = std::async(std::launch::async, [&] { return commands.saveFile(at("b.vlmox"), "b"); });
  ASSERT_TRUE(b.get().ok);  // would hang if all files shared one line
  heldA.finish();
}

TEST_F(FileCommandsTest, PathsWithANulByteAreRefusedAndNothingIsTouched) {
  // The page's JSON can hold "\u0000"; the system would read the path only up to it.
  writeBytes(dir / "p", "no tocar");
  // The length is given because a plain literal would end at the NUL: one byte for it and six for
  // ".vlmox". Passed to the system as a C string, this path would name the existing file "p".
  const std::string path = at("p") + std::string("\0.vlmox", 7);
  // The message shows the NUL as a backslash and a zero, two visible characters, so the text does
  // not break off there.
  const std::string shown = at("p") + "\\0.vlmox";

  const CommandOutcome opened = commands.openFile(path);
  EXPECT_FALSE(opened.ok);
  EXPECT_EQ(opened.error, "Error al leer '" + shown + "': la ruta contiene un carácter nulo");

  const CommandOutcome saved = commands.saveFile(path, "{\"v\":2}");
  EXPECT_FALSE(saved.ok);
  EXPECT_EQ(saved.error, "Error al guardar '" + shown + "': la ruta contiene un carácter nulo");
  EXPECT_EQ(readBytes(dir / "p"), "no tocar");
  EXPECT_EQ(entriesOf(dir), std::vector<std::string>{"p"});
}

TEST_F(FileCommandsTest, PipesAndDevicesAreRefusedInsteadOfReadForEver) {
  // Opening a pipe for reading normally blocks until something writes to it, and /dev/zero never
  // ends, so the kind of file has to be checked before any read.
  ASSERT_EQ(::mkfifo(at("tuberia.vlmox").c_str(), 0600), 0);
  for (const std::string& path : std::vector<std::string>{at("tuberia.vlmox"), "/dev/zero"}) {
    const CommandOutcome opened = commands.openFile(path);
    EXPECT_FALSE(opened.ok) << path;
    EXPECT_EQ(opened.error, "Error al leer '" + path + "': no es un archivo común");
  }
}

// Runs `work` in a child process whose address space cannot grow by more than `headroom` bytes.
template <typename Work>
std::string withLimitedMemory(std::size_t headroom, Work work) {
  return reportFromChild([&] {
    // The first field of statm is the size of the whole address space in pages. Starting from it,
    // the limit leaves the same headroom however large the test program already is.
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    statm >> pages;
    struct rlimit limit {};
    limit.rlim_cur = limit.rlim_max = pages * ::sysconf(_SC_PAGESIZE) + headroom;
    ::setrlimit(RLIMIT_AS, &limit);
    try {
      // Running out of memory normally shows as std::bad_alloc, which is turned into text here so
      // that the test can print it.
      return work();
    } catch (const std::exception& e) {
      return std::string("threw: ") + e.what();
    }
  });
}

TEST_F(FileCommandsTest, AProjectFileOverTheLimitIsRefusedBeforeItIsRead) {
  // Sparse files: they take no room on disk however large they claim to be.
  struct Case {
    std::string name;
    std::uint64_t size;
    bool refused;
  };
  const std::vector<Case> cases = {
      {"1,1 GB", 1'100'000'000, true},
      {"one byte over", velumo::kMaxProjectFileBytes + 1, true},
      {"exactly the limit", velumo::kMaxProjectFileBytes, false},
  };
  for (const auto& c : cases) {
    const std::string path = at("grande.vlmox");
    writeBytes(path, "");
    // Growing the file this way changes its size without writing data, and the next round's
    // writeBytes empties it again.
    fs::resize_file(path, c.size);
    // Far less memory than the file's size: reading it whole would fail.
    const std::string report = withLimitedMemory(256u << 20, [&] {
      // The child may grow by 256 MiB. Both sides of the limit are tested one byte apart, so the
      // check must let a file of exactly the maximum size through.
      const CommandOutcome opened = commands.openFile(path);
      return opened.ok ? std::string("read") : opened.error;
    });
    if (c.refused) {
      EXPECT_EQ(report, "Error al leer '" + path +
                            "': el archivo pesa más de 512 MB, el máximo de un archivo de proyecto")
          << c.name;
    } else {
      // Within the limit a file this large is answered by its size alone, to be read in parts:
      // nothing of it is read here, so the child's little memory is enough.
      EXPECT_EQ(report, "read") << c.name;
    }
  }
}

TEST_F(FileCommandsTest, AFileThatGrowsPastTheLimitWhileReadIsRefused) {
  // A file of /proc claims a size of 0 and then yields more, as a file that grows while it is read
  // does: the read stops at the limit whatever size the file first claimed.
  std::string description;
  // The third argument lowers the limit to 64 bytes, which this file exceeds once read. The
  // message names 512 MB all the same, as its text does not follow the argument.
  const auto read = velumo::readTextFile("/proc/self/status", description, 64);
  EXPECT_FALSE(read.has_value());
  EXPECT_EQ(description, "el archivo pesa más de 512 MB, el máximo de un archivo de proyecto");
}

TEST_F(FileCommandsTest, TheOpenDialogKeepsToTheSameLimits) {
  const std::string path = at("grande.vlmox");
  writeBytes(path, "");
  // One byte over is enough, and the refusal is worded as for openFile but without the path.
  fs::resize_file(path, velumo::kMaxProjectFileBytes + 1);
  dialogs.answers.push_back(DialogChoice::local(path));
  EXPECT_EQ(commands.openDialog().error,
            "Error al leer: el archivo pesa más de 512 MB, el máximo de un archivo de proyecto");
}

// Holds a temporary of ours as a write in progress in another process does, until killed.
class WriterProcess {
 public:
  // Returns only once the child has taken the lock and written its partial record, so a save made
  // right after it meets a write in progress.
  explicit WriterProcess(const fs::path& temporary) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      // O_EXCL makes the child create the file itself, and the lock lasts as long as the child
      // keeps the descriptor open. That lock is what tells this temporary from an abandoned one.
      const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
      ::flock(fd, LOCK_EX);
      (void)!::write(fd, "{\"v\":2,\"labels\":[{", 18);  // a partial record
      (void)!::write(ready[1], "x", 1);
      // The child must not leave the constructor, or it would go on running the test; it sleeps
      // here until it is killed.
      for (;;) ::pause();
    }
    // The byte itself does not matter. Reading it blocks until the child is ready, or ends at once
    // if the child died, since the parent closes its writing end first.
    char c;
    ::close(ready[1]);
    (void)!::read(ready[0], &c, 1);
    ::close(ready[0]);
  }
  ~WriterProcess() { kill(); }
  // SIGKILL gives the child no chance to tidy up, so the temporary stays while the kernel drops
  // its lock. Waiting for the child makes sure that this has happened before the next save, and
  // clearing pid_ turns the destructor's later call into a no-op.
  void kill() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      pid_ = 0;
    }
  }

 private:
  // Zero means no child. The test for a positive value matters, because kill would signal the
  // whole process group for 0 and all reachable processes for -1, which is what a failed fork
  // returns.
  pid_t pid_ = 0;
};

TEST_F(FileCommandsTest, TemporariesLeftByAKilledWriteGoWithTheNextSaveOfThatFile) {
  const std::string path = at("p.vlmox");
  writeBytes(path, "{\"v\":2}");
  WriterProcess writer(dir / ".p.vlmox.tmp-0123456789ab");
  // Each name misses the pattern by one thing: the project's name, the form of the suffix, upper
  // case digits, or the leading dot. The pattern is a dot, the file's name, ".tmp-" and twelve
  // lower case hex digits.
  const std::vector<std::string> kept = {
      ".otro.vlmox.tmp-0123456789ab",  // another project's
      ".p.vlmox.tmp-notours",          // not a name this program makes
      ".p.vlmox.tmp-0123456789AB",
      "p.vlmox.tmp-0123456789ab",
  };
  for (const auto& name : kept) writeBytes(dir / name, "x");
  // No process holds a lock on this one, so the first save below must remove it; that is why it is
  // absent from the expected names.
  writeBytes(dir / ".p.vlmox.tmp-ffffffffffff", "{\"v\":2,\"lab");  // left by a killed write
  fs::create_directory(dir / ".p.vlmox.tmp-aaaaaaaaaaaa");

  std::vector<std::string> expected = kept;
  expected.push_back(".p.vlmox.tmp-0123456789ab");  // still being written by a live process
  expected.push_back(".p.vlmox.tmp-aaaaaaaaaaaa");  // a folder is never ours
  expected.push_back("p.vlmox");
  std::sort(expected.begin(), expected.end());

  ASSERT_TRUE(commands.saveFile(path, "{\"v\":2,\"name\":\"uno\"}").ok);
  EXPECT_EQ(entriesOf(dir), expected);

  writer.kill();  // the write in progress is killed: its temporary is now stale
  ASSERT_TRUE(commands.saveFile(path, "{\"v\":2,\"name\":\"dos\"}").ok);
  // Only the killed writer's file may go this time. The folder and the near misses stay through
  // both saves.
  expected.erase(std::find(expected.begin(), expected.end(), ".p.vlmox.tmp-0123456789ab"));
  EXPECT_EQ(entriesOf(dir), expected);
  EXPECT_EQ(readBytes(path), "{\"v\":2,\"name\":\"dos\"}");
}

// A bare file name is in the current folder: the write lands there, waits in the same line as the
// file's full path, and clears what a killed write of that name left there.
TEST_F(FileCommandsTest, ABareFileNameIsSavedInTheCurrentFolder) {
  // The current folder belongs to the whole process, so it is put back before the assertions; a
  // failed one would otherwise leave later tests in a folder that TearDown has deleted.
  const fs::path before = fs::current_path();
  fs::current_path(dir);
  writeBytes(dir / ".n.vlmox.tmp-ffffffffffff", "{\"v\":2,\"lab");  // left by a killed write
  auto first = commands.reserveWrite("n.vlmox");
  // The bare name must be resolved against the current folder before lines are compared, or this
  // ticket would get a line of its own.
  auto second = commands.reserveWrite(at("n.vlmox"));
  auto later = std::async(std::launch::async, [&, t = std::move(second)]() mutable {
    return commands.saveFile(at("n.vlmox"), "segundo", std::move(t));
  });
  EXPECT_EQ(later.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout)
      << "the write by full path did not wait for the one by bare name";
  const CommandOutcome saved = commands.saveFile("n.vlmox", "primero", std::move(first));
  // Both saves end before the current folder changes back, so that change cannot alter where the
  // bare name leads.
  const CommandOutcome savedLater = later.get();
  fs::current_path(before);
  ASSERT_TRUE(saved.ok) << saved.error;
  ASSERT_TRUE(savedLater.ok) << savedLater.error;
  EXPECT_EQ(entriesOf(dir), std::vector<std::string>{"n.vlmox"});
  EXPECT_EQ(readBytes(dir / "n.vlmox"), "segundo");
}

// The third argument is the text to start from: repeated("ñ", 124, "a") is "a" and then 124 times
// "ñ", 249 bytes in all.
std::string repeated(const std::string& text, int times, std::string s = {}) {
  for (int i = 0; i < times; ++i) s += text;
  return s;
}

TEST_F(FileCommandsTest, TheSaveDialogProposesAFileNameWithoutFoldersOrControlCharacters) {
  // Separators become "-" and each leading dot "_", so "../../.bashrc" gives "__-..-.bashrc". A
  // control character inside the name becomes a space and one at the end is dropped, while the
  // user's own spaces stay. The name is cut to 249 bytes, which with the six of ".vlmox" makes
  // 255, the longest file name common Linux file systems take.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Lote 3/2024", "Lote 3-2024.vlmox"},
      {"../../.bashrc", "__-..-.bashrc.vlmox"},
      // A name that starts with a dot would make a hidden file.
      {".oculto", "_oculto.vlmox"},
      {"..", "__.vlmox"},
      {"Lote .3", "Lote .3.vlmox"},
      {"", "proyecto.vlmox"},
      {"/etc/passwd", "-etc-passwd.vlmox"},
      {"C:\\Trabajos\\Lote", "C:-Trabajos-Lote.vlmox"},
      {"Lote\n3", "Lote 3.vlmox"},
      {"Lote 3\r\n", "Lote 3.vlmox"},
      {std::string("a\0b", 3), "a b.vlmox"},
      {"a\tb\x7f", "a b.vlmox"},
      {"a\xC2\x85"
       "b",
       "a b.vlmox"},                         // U+0085, a control character
      {"Impresión ñ", "Impresión ñ.vlmox"},  // C3 B3 and C3 B1 are letters, kept
      {"  con espacios  ", "  con espacios  .vlmox"},
      {std::string(300, 'a'), std::string(249, 'a') + ".vlmox"},
      // Cut before the limit at a whole character, never inside "ñ" (two bytes).
      {repeated("ñ", 150, "a"), repeated("ñ", 124, "a") + ".vlmox"},
  };
  for (const auto& [defaultName, proposed] : cases) {
    dialogs.proposedNames.clear();
    commands.saveDialog(defaultName, "x");
    ASSERT_EQ(dialogs.proposedNames.size(), 1u);
    EXPECT_EQ(dialogs.proposedNames[0], proposed) << defaultName;
  }
}

TEST(ProjectExtensionRule, AddsTheDefaultExtensionOnlyToNamesWithout) {
  // The last dot of the file's name counts when something stands before it and after it. So
  // ".oculto" and "punto." get the extension, while "..ext" has one already, as its last dot
  // follows another. Dots in folders do not count, and an empty name after "/" simply becomes
  // ".vlmox".
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/home/u/Etiquetas", "/home/u/Etiquetas.vlmox"},
      {"/home/u/Etiquetas.vlmox", "/home/u/Etiquetas.vlmox"},
      {"/home/u/notas.txt", "/home/u/notas.txt"},
      {"/home/u.d/sin", "/home/u.d/sin.vlmox"},
      {"/home/u/.oculto", "/home/u/.oculto.vlmox"},
      {"/home/u/punto.", "/home/u/punto..vlmox"},
      {"Etiquetas", "Etiquetas.vlmox"},
      {"/home/u/..ext", "/home/u/..ext"},
      {"/home/u/...", "/home/u/....vlmox"},
      {"/home/u/.oculto.txt", "/home/u/.oculto.txt"},
      {"/home/u/", "/home/u/.vlmox"},
  };
  for (const auto& [typed, expected] : cases)
    EXPECT_EQ(velumo::platform::withProjectExtension(typed), expected);
}

}  // namespace
