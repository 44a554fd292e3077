// The file, relay and identity bodies as the bridge reaches them: through the command table.
#include "host_commands.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>

#include "silent_network.h"
#include "worker_pool.h"

namespace fs = std::filesystem;
using json = nlohmann::json;
using velumo::CommandOutcome;
using velumo::platform::DialogChoice;

namespace {

// Sends host commands by name with JSON arguments through a CommandDispatcher and checks the
// CommandOutcome that each callback receives, down to the Spanish error texts. A test first fills
// a command table with wireHostCommands, handing it dialogs that give one preset answer, a relay
// address and, where needed, a backup folder. It then either blocks on one answer with call, or
// keeps the futures from invoke so that several commands are in flight at once, which is how the
// ordering rules are tested. Files go into a temporary folder made for the test, so a test has to
// collect its pending answers before it ends and that folder is removed.
class OneAnswerDialogs : public velumo::platform::FileDialogs,
                         public velumo::platform::OutputDialogs {
 public:
  explicit OneAnswerDialogs(DialogChoice answer) : answer_(std::move(answer)) {}
  DialogChoice openProjectFile() override { return answer_; }
  DialogChoice saveProjectFile(const std::string&) override { return answer_; }
  DialogChoice chooseOutputFile(const std::string&, const std::string&) override { return answer_; }

 private:
  DialogChoice answer_;
};

// The members are built in the order they are declared, so the table and the pool come before the
// dispatcher made from them. The table is still unwired at that point: a test has to call wire, or
// wireHostCommands itself, before it sends a command.
class HostCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "velumo-cmds-XXXXXX").string();
    // mkdtemp overwrites the six X characters in place, so it needs a writable string, and the
    // real name can be copied to dir only after the call.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override { fs::remove_all(dir); }

  // The default address ends in .invalid, a reserved domain that never resolves, so a test that
  // does not set an address cannot reach a real service. An empty backup folder stands for having
  // no data folder.
  void wire(DialogChoice answer, std::string apiUrl = "https://cuentas.velumo.invalid",
            std::string backupFolder = {}) {
    velumo::HostCommandServices services{std::make_shared<OneAnswerDialogs>(std::move(answer)),
                                         std::move(apiUrl)};
    services.backupFolder = std::move(backupFolder);
    // Fixed sources keep the hardware id the same on every machine: the first gives a value, the
    // second reports that it has none.
    services.hardware = {[] { return std::optional<std::string>("pc-taller"); },
                         [] { return std::optional<std::string>(); }};
    velumo::wireHostCommands(table, std::move(services));
  }

  // Returns at once with a future for the answer. The promise is shared because it must outlive
  // this function until the callback runs, and because a promise cannot be copied while the lambda
  // holding it can be. A command that answered twice would make set_value throw.
  std::future<CommandOutcome> invoke(const std::string& name, const json& args) {
    auto promise = std::make_shared<std::promise<CommandOutcome>>();
    auto answer = promise->get_future();
    dispatcher.invoke(name, args,
                      [promise](CommandOutcome o) { promise->set_value(std::move(o)); });
    return answer;
  }

  // Blocks without a time limit, so a command that never answers hangs the test instead of failing
  // it.
  CommandOutcome call(const std::string& name, const json& args) {
    return invoke(name, args).get();
  }

  std::string at(const std::string& name) const { return (dir / name).string(); }

  fs::path dir;
  velumo::CommandTable table = velumo::CommandTable::native();
  // Four workers let commands overlap, which gives the ordering tests something to catch.
  velumo::WorkerPool pool{4};
  velumo::CommandDispatcher dispatcher{table, pool};
};

TEST_F(HostCommandsTest, EveryNativeCommandHasAnImplementation) {
  wire(DialogChoice::cancelled());
  for (const auto& command : table.commands()) {
    // A command counts as implemented with either a body or a binder; one with neither is reported
    // by name and the loop goes on to the rest.
    EXPECT_TRUE(command.body || command.binder) << command.name;
  }
}

TEST_F(HostCommandsTest, AnOutputRunGoesFromTheSaveDialogToTheFinishedFile) {
  wire(DialogChoice::local(at("Rifa.pdf")));
  const CommandOutcome target =
      call("output_choose_target", {{"defaultName", "Rifa.pdf"}, {"kind", "pdf"}});
  ASSERT_TRUE(target.ok) << target.error;
  ASSERT_EQ(target.value, at("Rifa.pdf"));
  // The page size is given twice and has to agree: at 96 pixels per inch, 210 mm is 793.7 px and
  // 297 mm is 1122.5 px, rounded to 794 and 1123. The sheet count of 2 matches the two batches
  // sent below.
  const json job = {{"format", "vector-pdf"}, {"pageWidthPx", 794},  {"pageHeightPx", 1123},
                    {"pageWidthMm", 210},     {"pageHeightMm", 297}, {"sheetCount", 2}};
  const CommandOutcome started = call("output_start", {{"target", target.value}, {"job", job}});
  ASSERT_TRUE(started.ok) << started.error;
  const std::string id = started.value.at("job");
  const json sheet = {
      {"sheet", 0},
      {"items", {{{"kind", "rects"}, {"color", "#000000"}, {"rects", {1, 2, 3, 4}}}}}};
  // Sent one after the other without waiting: they are written in the order they were sent.
  auto first = invoke("output_add_sheets", {{"job", id}, {"sheets", json::array({sheet})}});
  auto second = invoke("output_add_sheets", {{"job", id}, {"sheets", json::array({sheet})}});
  // The answer is the running total for the job, not the size of the batch: each batch holds one
  // sheet, yet the second answers 2. The extra parentheses keep the commas inside the braces from
  // splitting the macro's arguments.
  EXPECT_EQ(first.get().value, (json{{"written", 1}}));
  EXPECT_EQ(second.get().value, (json{{"written", 2}}));
  const CommandOutcome finished = call("output_finish", {{"job", id}});
  ASSERT_TRUE(finished.ok) << finished.error;
  EXPECT_EQ(finished.value,
            (json{{"path", at("Rifa.pdf")}, {"bytes", fs::file_size(at("Rifa.pdf"))}}));

  // Finishing ends the job's id, so a late cancel is an error and not a silent success.
  const CommandOutcome again = call("output_cancel", {{"job", id}});
  EXPECT_FALSE(again.ok);
  EXPECT_EQ(again.error, "La salida '" + id + "' no existe o ya terminó");
}

TEST_F(HostCommandsTest, TheOutputSaveDialogAnswersNullWhenCancelledAndRefusesUnknownKinds) {
  wire(DialogChoice::cancelled());
  // Cancelling is a normal outcome: ok stays true and the null value tells it apart from a chosen
  // path.
  const CommandOutcome cancelled =
      call("output_choose_target", {{"defaultName", "Rifa_1-50.zip"}, {"kind", "zip"}});
  EXPECT_TRUE(cancelled.ok);
  EXPECT_TRUE(cancelled.value.is_null());
  const CommandOutcome unknown =
      call("output_choose_target", {{"defaultName", "Rifa.gif"}, {"kind", "gif"}});
  // The dialog here would answer "cancelled", which gives ok with null, so an error shows that the
  // kind is judged on its own and not left to the dialog.
  EXPECT_FALSE(unknown.ok);
  EXPECT_EQ(unknown.error, "Tipo de archivo de salida desconocido: gif");
}

TEST_F(HostCommandsTest, FileCommandsTakeTheirArgumentsByName) {
  wire(DialogChoice::local(at("dialogo.vlmox")));
  const CommandOutcome saved =
      call("project_save_dialog", {{"defaultName", "Etiquetas"}, {"content", "{\"v\":2}"}});
  ASSERT_TRUE(saved.ok) << saved.error;
  EXPECT_EQ(saved.value, at("dialogo.vlmox"));

  // The dialogs give the same path for opening as for saving, so this reads back what the previous
  // command wrote.
  const CommandOutcome opened = call("project_open_dialog", json::object());
  EXPECT_EQ(opened.value, (json{{"path", at("dialogo.vlmox")}, {"content", "{\"v\":2}"}}));

  // The accented letter checks that text beyond ASCII comes back unchanged from the file.
  ASSERT_TRUE(call("project_save_file", {{"path", at("p.vlmox")}, {"content", "Impresión"}}).ok);
  EXPECT_EQ(call("project_open_file", {{"path", at("p.vlmox")}}).value, "Impresión");
  EXPECT_EQ(call("project_open_file", {{"path", at("x.vlmox")}}).error,
            "Error al leer '" + at("x.vlmox") +
                "': el archivo o la carpeta no existe (No such file or directory, os error 2)");
}

TEST_F(HostCommandsTest, QueuedWritesToOneFileLandInTheOrderTheyWereRequested) {
  wire(DialogChoice::cancelled());
  const std::string path = at("autosave.vlmox");
  std::vector<std::future<CommandOutcome>> writes;
  // Large records make each write take long enough for the workers to overlap.
  for (int i = 0; i < 24; ++i) {
    // Each content starts with its own number and a space, so the file tells which write landed
    // last: after requests 0 to 23 it must begin with "23".
    writes.push_back(
        invoke("project_save_file",
               {{"path", path}, {"content", std::to_string(i) + std::string(200000, ' ')}}));
  }
  // Every write has to be answered before the file is read, or the check could see an earlier one.
  for (auto& w : writes) ASSERT_TRUE(w.get().ok);
  std::ifstream in(path, std::ios::binary);
  std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_EQ(content.substr(0, content.find(' ')), "23");
}

TEST_F(HostCommandsTest, RelayTakesNullBodyAndTokenAndReportsItsErrors) {
  // A bound socket that never listens: the connection is refused on loopback.
  const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 in the zeroed address makes the system pick a free port, which getsockname then reads
  // back. The socket stays open until the call is answered, so no other program can take the port
  // and accept the connection.
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::getsockname(sock, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  wire(DialogChoice::cancelled(), "https://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)));

  const CommandOutcome refused = call("api_request", {{"method", "get"}, {"path", "/api/auth/me"}});
  ::close(sock);
  EXPECT_FALSE(refused.ok);
  // rfind with position 0 tests for a prefix; what follows it is left open because it comes from
  // the network layer.
  EXPECT_EQ(refused.error.rfind("Error de red: ", 0), 0u) << refused.error;

  const CommandOutcome patch = call(
      "api_request", {{"method", "patch"}, {"path", "/api/x"}, {"body", "{}"}, {"token", nullptr}});
  // The method was sent as "patch" and is named in capitals, so it is upper-cased before it is
  // judged. The address still points at the closed port, so this text also shows that the refusal
  // comes before any connection.
  EXPECT_EQ(patch.error, "Método no soportado: PATCH");
}

TEST_F(HostCommandsTest, SilentRelayCallsNeverHoldUpAFileSave) {
  // More silent calls than the file commands have threads.
  velumo::NeverAccepting silent;
  ASSERT_GT(silent.port(), 0);
  // Wired by hand because wire has no parameter for the relay's time limits.
  velumo::HostCommandServices services{
      std::make_shared<OneAnswerDialogs>(DialogChoice::cancelled()),
      "https://127.0.0.1:" + std::to_string(silent.port())};
  // The limit has to be longer than the save takes: the check below needs the relayed calls to be
  // still pending when the save is done.
  services.relayOptions.connectTimeout = std::chrono::seconds(4);
  velumo::wireHostCommands(table, std::move(services));

  std::vector<std::future<CommandOutcome>> relayed;
  // Six calls against the pool's four workers: if relayed calls ran on those workers, all four
  // would be held and the save would wait out the connection limit.
  for (int i = 0; i < 6; ++i) {
    relayed.push_back(invoke("api_request", {{"method", "POST"}, {"path", "/api/projects"}}));
  }
  const CommandOutcome saved =
      call("project_save_file", {{"path", at("p.vlmox")}, {"content", "{\"v\":2}"}});
  ASSERT_TRUE(saved.ok) << saved.error;
  // The save finished while every relayed call was still waiting on the network.
  for (auto& r : relayed) {
    // A wait of zero seconds only polls, and timeout means that no answer has arrived yet.
    EXPECT_EQ(r.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  }
  for (auto& r : relayed) {
    const CommandOutcome outcome = r.get();
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.error.rfind(
                  "Error de red: el servicio de cuentas no aceptó la conexión en 4 segundos (", 0),
              0u)
        << outcome.error;
  }
}

TEST_F(HostCommandsTest, ARelayCallThatWaitedForAThreadSaysSoAndKeepsItsLimit) {
  // More silent calls than there are network threads: the last ones wait for a thread first.
  velumo::NeverAccepting silent;
  ASSERT_GT(silent.port(), 0);
  velumo::HostCommandServices services{
      std::make_shared<OneAnswerDialogs>(DialogChoice::cancelled()),
      "https://127.0.0.1:" + std::to_string(silent.port())};
  // The calls beyond the thread count wait about 2 seconds for the first ones to give up, then use
  // 2 seconds of their own. The total of about 4 stays well under the 30-second request limit, so
  // the connection limit is the one that ends them.
  services.relayOptions.connectTimeout = std::chrono::seconds(2);
  services.relayOptions.requestTimeout = std::chrono::seconds(30);
  velumo::wireHostCommands(table, std::move(services));

  std::vector<std::future<CommandOutcome>> relayed;
  for (std::size_t i = 0; i < velumo::kNetworkThreads + 2; ++i) {
    relayed.push_back(invoke("api_request", {{"method", "GET"}, {"path", "/api/projects"}}));
  }
  // The two prefixes exclude each other: after "2 segundos" this one goes on with " (" and the
  // other with a semicolon, so no answer is counted twice.
  const std::string plain =
      "Error de red: el servicio de cuentas no aceptó la conexión en 2 segundos (";
  const std::string waited =
      "Error de red: el servicio de cuentas no aceptó la conexión en 2 segundos; antes la consulta "
      "esperó 2 segundos su turno detrás de otras consultas al servicio (";
  std::size_t plainCount = 0, waitedCount = 0;
  for (auto& r : relayed) {
    const CommandOutcome outcome = r.get();
    EXPECT_FALSE(outcome.ok);
    if (outcome.error.rfind(plain, 0) == 0) ++plainCount;
    if (outcome.error.rfind(waited, 0) == 0) ++waitedCount;
  }
  EXPECT_EQ(plainCount, velumo::kNetworkThreads);
  EXPECT_EQ(waitedCount, 2u);

  // A call whose whole limit passes while it waits is never sent.
  velumo::CommandTable tight = velumo::CommandTable::native();
  velumo::HostCommandServices tightServices{
      std::make_shared<OneAnswerDialogs>(DialogChoice::cancelled()),
      "https://127.0.0.1:" + std::to_string(silent.port())};
  tightServices.relayOptions.connectTimeout = std::chrono::seconds(2);
  // Here the whole request limit is shorter than the connection limit, so time spent waiting for a
  // thread can use it all up.
  tightServices.relayOptions.requestTimeout = std::chrono::seconds(1);
  velumo::wireHostCommands(tight, std::move(tightServices));
  const velumo::CommandDispatcher tightDispatcher(tight, pool);
  std::vector<std::shared_ptr<std::promise<CommandOutcome>>> answers;
  // The last call has twice as many calls ahead of it as there are network threads, so its one
  // second is over before its turn comes.
  for (std::size_t i = 0; i < 2 * velumo::kNetworkThreads + 1; ++i) {
    auto answer = std::make_shared<std::promise<CommandOutcome>>();
    answers.push_back(answer);
    tightDispatcher.invoke("api_request", {{"method", "GET"}, {"path", "/api/projects"}},
                           [answer](CommandOutcome o) { answer->set_value(std::move(o)); });
  }
  const CommandOutcome last = answers.back()->get_future().get();
  EXPECT_EQ(last.error,
            "Error de red: la consulta no llegó a enviarse en 1 segundo: todo ese tiempo esperó "
            "su turno detrás de otras consultas al servicio de cuentas");
  // Waits for the other calls while their table and dispatcher still exist. The last answer is
  // left out because its future was already taken, and get_future throws when asked twice.
  for (std::size_t i = 0; i + 1 < answers.size(); ++i) answers[i]->get_future().wait();
}

TEST_F(HostCommandsTest, TheBackupCopyIsKeptWholeInAPrivateFolderAndTheLastWriteWins) {
  // Neither level of this folder exists yet, so the first write has to create both.
  const fs::path folder = dir / "datos" / "com.velumo.desktop";
  wire(DialogChoice::cancelled(), "https://cuentas.velumo.invalid", folder.string());
  EXPECT_EQ(call("backup_read", json::object()).value, nullptr) << "no copy yet";

  // A design with an 8 MB background, then two quicker edits sent without waiting for answers.
  const std::string background = "data:image/png;base64," + std::string(11'000'000, 'Q');
  const auto design = [&](const std::string& name) {
    return json{{"v", 2}, {"name", name}, {"labels", json::array()}, {"bgDataURL", background}}
        .dump();
  };
  std::vector<std::future<CommandOutcome>> writes;
  for (const char* name : {"Peña 1", "Peña 2", "Peña 3"}) {
    writes.push_back(invoke("backup_write", {{"content", design(name)}}));
  }
  for (auto& w : writes) {
    const CommandOutcome written = w.get();
    EXPECT_TRUE(written.ok) << written.error;
  }
  const CommandOutcome read = call("backup_read", json::object());
  ASSERT_TRUE(read.ok) << read.error;
  // Compared inside EXPECT_TRUE because EXPECT_EQ would print both texts of 11 million characters
  // on a mismatch.
  EXPECT_TRUE(read.value == design("Peña 3")) << "the copy is the last design, whole";
  // The mask keeps the nine ordinary permission bits, and they must equal 0700: everything for the
  // owner, nothing for group or others.
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_TRUE(fs::exists(folder / "copia-de-respaldo.vlmox"));

  // A read asked for before a write reads the copy before it (the start-up's read comes first).
  auto earlier = invoke("backup_read", json::object());
  auto newer = invoke("backup_write", {{"content", design("Peña 3b")}});
  // Both commands were in flight together, so an answer of "Peña 3b" would mean the write had
  // overtaken the read.
  EXPECT_TRUE(earlier.get().value == design("Peña 3"));
  EXPECT_TRUE(newer.get().ok);

  // A removal asked for after a write lands after it.
  auto late = invoke("backup_write", {{"content", design("Peña 4")}});
  // If the removal ran ahead of the pending write, the write would put a copy back and the last
  // read would not be null.
  EXPECT_TRUE(call("backup_remove", json::object()).ok);
  EXPECT_TRUE(late.get().ok);
  EXPECT_EQ(call("backup_read", json::object()).value, nullptr);
}

TEST_F(HostCommandsTest,
       ALargeBackupCopyWrittenInPartsLandsInItsTurnAndACancelledOneChangesNothing) {
  const fs::path folder = dir / "datos" / "com.velumo.desktop";
  wire(DialogChoice::cancelled(), "https://cuentas.velumo.invalid", folder.string());
  // Runs one whole write in parts: the start answers the id that each part and the closing command
  // must carry. The caller picks the closing command, finish or cancel, and gets its outcome.
  const auto parts = [&](const std::vector<std::string>& texts, const char* last) {
    const CommandOutcome started = call("backup_write_start", json::object());
    EXPECT_TRUE(started.ok) << started.error;
    for (const auto& text : texts) {
      const CommandOutcome part =
          call("project_write_part", {{"write", started.value}, {"text", text}});
      EXPECT_TRUE(part.ok) << part.error;
    }
    return call(last, {{"write", started.value}});
  };
  EXPECT_TRUE(parts({"{\"name\":\"Pe", "ña\"}"}, "project_write_finish").ok);
  EXPECT_EQ(call("backup_read", json::object()).value, "{\"name\":\"Peña\"}");

  EXPECT_TRUE(parts({"{\"name\":", "\"otro\"}"}, "project_write_cancel").ok);
  EXPECT_EQ(call("backup_read", json::object()).value, "{\"name\":\"Peña\"}")
      << "a cancelled copy leaves the one before it";

  // A removal asked for after the copy started lands after it.
  const CommandOutcome started = call("backup_write_start", json::object());
  // Sent with invoke because the removal waits for the copy to end: blocking here would keep this
  // thread from sending the finish below.
  auto removal = invoke("backup_remove", json::object());
  EXPECT_TRUE(call("project_write_part", {{"write", started.value}, {"text", "{}"}}).ok);
  EXPECT_TRUE(call("project_write_finish", {{"write", started.value}}).ok);
  EXPECT_TRUE(removal.get().ok);
  EXPECT_EQ(call("backup_read", json::object()).value, nullptr);
}

TEST_F(HostCommandsTest, ABackupCopyThatCannotBeKeptSaysWhy) {
  // A plain file takes the place of a parent folder, so creating "archivo/datos" fails with "Not a
  // directory". The temporary stream closes at the end of this statement, before the cases run.
  std::ofstream(at("archivo")) << "no es una carpeta";
  struct Case {
    std::string folder;
    std::string error;
  };
  const std::vector<Case> cases = {
      {at("archivo") + "/datos",
       "No se pudo guardar la copia de respaldo: una parte de la ruta no es una carpeta "
       "(Not a directory, os error 20)"},
      {"", "No se pudo guardar la copia de respaldo: no hay carpeta de datos"},
  };
  for (const auto& c : cases) {
    // Each case needs its own table because the backup folder is fixed when the commands are
    // wired.
    velumo::CommandTable fresh = velumo::CommandTable::native();
    velumo::HostCommandServices services{
        std::make_shared<OneAnswerDialogs>(DialogChoice::cancelled()), "https://x.invalid"};
    services.backupFolder = c.folder;
    velumo::wireHostCommands(fresh, std::move(services));
    const velumo::CommandDispatcher commands(fresh, pool);
    std::promise<CommandOutcome> answer;
    commands.invoke("backup_write", {{"content", "{}"}},
                    [&](CommandOutcome o) { answer.set_value(std::move(o)); });
    const CommandOutcome outcome = answer.get_future().get();
    EXPECT_FALSE(outcome.ok) << c.folder;
    EXPECT_EQ(outcome.error, c.error) << c.folder;
  }
}

TEST_F(HostCommandsTest, HardwareIdIsAnsweredDirectly) {
  wire(DialogChoice::cancelled());
  // With the sources fixed by wire, this text changes only if the way the id is derived changes,
  // which would give existing machines a new id.
  EXPECT_EQ(call("get_hardware_id", json::object()).value, "f276c827d62784f3104ca140285a0cf2");
}

}  // namespace
