// The relay (`api_request`) against the local account-service stand-in over real HTTPS.
#include "relay.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>

#include "silent_network.h"
#include "utf8_text.h"

// Checks what a caller gets back from `Relay`: a value with status and body whenever the service
// replied, or a Spanish error text when the request was refused or the network failed. The first
// fixture test makes a certificate directory and starts one node server that later tests share;
// before each test the fixture builds a new relay and resets the server through it. Tests script
// answers and read back the recorded requests over that same relay, so a refusal can be proved by
// an empty record. Address building, default limits and body decoding are tested without a server.
// Silent services are started separately, just for the timeout test.
extern char** environ;

namespace fs = std::filesystem;
using json = nlohmann::json;
using velumo::CommandOutcome;
using velumo::Relay;
using velumo::RelayRequest;

namespace {

fs::path supportDir() {
#ifdef VELUMO_SOURCE_DIR
  return fs::path(VELUMO_SOURCE_DIR) / "tests" / "support";
#else
  // Without the build's macro the root is found from this source path: host/tests/relay_test.cpp
  // goes up to host/tests, then host, then the directory that holds host.
  return fs::path(__FILE__).parent_path().parent_path().parent_path() / "tests" / "support";
#endif
}

// A node program started by a test, ended with the test; it reports its ports as one JSON line
// on its standard output and ends when its standard input closes, so it cannot outlive a crashed
// test.
class NodeProcess {
 public:
  NodeProcess() = default;
  // Not copyable, because two destructors would signal the same process and close the same
  // descriptor.
  NodeProcess(const NodeProcess&) = delete;
  NodeProcess& operator=(const NodeProcess&) = delete;
  ~NodeProcess() {
    // The guard matters beyond tidiness: kill with pid 0 would signal the test's own process
    // group. waitpid then reaps the child, so it has really gone before the owner's cleanup
    // continues.
    if (pid_ > 0) {
      ::close(keepAlive_);
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  // Starts `node` with `args` and returns its first line as JSON, or null when it did not start.
  json start(const std::vector<std::string>& args) {
    int out[2], in[2];
    // O_CLOEXEC keeps these descriptors out of children, apart from the two that adddup2 places on
    // standard input and output. If a later child inherited the write end of this one's input,
    // closing it here would no longer end the input.
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(in, O_CLOEXEC) != 0) return nullptr;
    keepAlive_ = in[1];
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    // The array borrows the characters of `args`, which outlive the spawn call; the closing null
    // pointer marks its end.
    std::vector<char*> argv = {const_cast<char*>("node")};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // Looks for node on the PATH and returns an error number directly, with 0 for success, so
    // errno is not consulted.
    const int spawned = ::posix_spawnp(&pid_, "node", &actions, nullptr, argv.data(), environ);
    // The parent then closes its copies of the child's ends. If it kept out[1], the read below
    // would wait forever when node exits without printing, since the pipe would still have a
    // writer.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(in[0]);
    if (spawned != 0) {
      // Back to the state of a process that was not started, so the destructor has nothing to
      // signal.
      pid_ = 0;
      ::close(out[0]);
      return nullptr;
    }
    FILE* stream = ::fdopen(out[0], "r");
    char line[256] = {};
    json ready = nullptr;
    // Blocks until the child prints a line or closes its output, which makes a returned port ready
    // to use. Parsing with exceptions off turns bad text into a discarded value; that is not an
    // object, so the caller gets null, just as for no line.
    if (std::fgets(line, sizeof line, stream) != nullptr) ready = json::parse(line, nullptr, false);
    std::fclose(stream);
    return ready.is_object() ? ready : json(nullptr);
  }

 private:
  pid_t pid_ = 0;
  // Write end of the child's standard input. It is held open for the child's whole life and
  // nothing is written to it; closing it is the signal to end.
  int keepAlive_ = -1;
};

// Starts the stand-in once for all relay tests, on loopback ports chosen by the system.
class StandIn {
 public:
  // Built on the first call and destroyed at program exit. A failed start is therefore not
  // retried: later tests see the same `problem()`.
  static StandIn& get() {
    static StandIn instance;
    return instance;
  }
  // A port above zero is the sole sign of success, as every failing path in the constructor leaves
  // it at 0.
  bool ready() const { return port_ > 0; }
  const std::string& problem() const { return problem_; }
  int port() const { return port_; }
  int altPort() const { return altPort_; }
  std::string origin() const { return "https://127.0.0.1:" + std::to_string(port_); }
  std::string caFile() const { return (certDir_ / "ca.pem").string(); }
  fs::path certDir() const { return certDir_; }

  ~StandIn() {
    // The server is ended before the directory holding its certificate and key is removed.
    server_.reset();
    if (!certDir_.empty()) fs::remove_all(certDir_);
  }

 private:
  // Each step returns early with `problem_` set, and SetUp shows that text. NO_PROXY is set first,
  // before any fixture relay exists, so that proxy settings in the environment do not catch
  // loopback calls.
  StandIn() {
    ::setenv("NO_PROXY", "127.0.0.1,localhost", 1);
    // mkdtemp writes the chosen name over the X characters, so it needs this writable string and
    // not a literal.
    std::string pattern = (fs::temp_directory_path() / "velumo-standin-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      problem_ = "mkdtemp failed";
      return;
    }
    // Stored before the certificate script runs, so the destructor removes the directory even if
    // the script fails. While it is empty, the destructor removes nothing.
    certDir_ = pattern;
    // The single quotes keep paths with spaces in one piece. Only standard output is discarded, so
    // the script's error messages still appear in the test log.
    const std::string makeCert = "sh '" + (supportDir() / "make-cert.sh").string() + "' '" +
                                 certDir_.string() + "' >/dev/null";
    if (std::system(makeCert.c_str()) != 0) {
      problem_ = "make-cert.sh failed: " + makeCert;
      return;
    }
    server_ = std::make_unique<NodeProcess>();
    // Port 0 lets the system choose free ports, which the server reports in its first line.
    // "--exit-with-stdin" ties its life to the pipe that NodeProcess holds.
    const json ready =
        server_->start({(supportDir() / "standin-server.mjs").string(), "--cert",
                        (certDir_ / "cert.pem").string(), "--key", (certDir_ / "key.pem").string(),
                        "--host", "127.0.0.1", "--port", "0", "--exit-with-stdin"});
    if (ready.is_object()) {
      port_ = ready.value("port", 0);
      altPort_ = ready.value("altPort", 0);
    }
    if (port_ == 0) problem_ = "the stand-in did not report its port";
  }

  fs::path certDir_;
  std::unique_ptr<NodeProcess> server_;
  int port_ = 0;
  int altPort_ = 0;
  std::string problem_;
};

// A service that completes the secure connection, reads the request and never answers, as a proxy
// that accepts and waits does.
class SilentService {
 public:
  explicit SilentService(const fs::path& certDir) {
    // With `-e` node puts no script path in argv, so the arguments begin at index 1. The empty
    // data handler matters: it drains the request without answering. The port is printed from the
    // listen callback, so `start` returns once connections are possible.
    static constexpr const char* kScript = R"JS(
      const fs = require("node:fs");
      const tls = require("node:tls");
      const [cert, key] = process.argv.slice(1);
      const server = tls.createServer(
        { cert: fs.readFileSync(cert), key: fs.readFileSync(key) },
        (socket) => socket.on("data", () => {}));
      server.listen(0, "127.0.0.1", () => {
        process.stdout.write(JSON.stringify({ port: server.address().port }) + "\n");
      });
      process.stdin.on("end", () => process.exit(0));
      process.stdin.resume();
    )JS";
    const json ready = process_.start(
        {"-e", kScript, (certDir / "cert.pem").string(), (certDir / "key.pem").string()});
    if (ready.is_object()) port_ = ready.value("port", 0);
  }
  int port() const { return port_; }

 private:
  NodeProcess process_;
  int port_ = 0;
};

// Gives each test its own relay but the shared server, whose scripted answers and record are
// cleared before the test body runs.
class RelayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes the framework skip the test body, so without a server every
    // test here fails with the stated problem.
    ASSERT_TRUE(standIn().ready()) << standIn().problem();
    relay = std::make_unique<Relay>(standIn().origin(), velumo::RelayOptions{standIn().caFile()});
    admin("/__admin/reset", json::object());
  }

  static StandIn& standIn() { return StandIn::get(); }

  // `ok` says that a reply arrived, not that it was a good one: a 401 is still ok. A missing token
  // differs from an empty one, which still sends the header.
  CommandOutcome send(std::string method, std::string path,
                      std::optional<std::string> body = std::nullopt,
                      std::optional<std::string> token = std::nullopt) {
    return relay->send(
        RelayRequest{std::move(method), std::move(path), std::move(body), std::move(token)});
  }

  // The ASSERT macros leave only this helper; the calling test is marked as failed but goes on.
  void admin(const std::string& path, const json& args) {
    const CommandOutcome r = send("POST", path, args.dump());
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.value["status"], 200) << r.value.dump();
  }

  // Queues an answer for its path, used once unless "times" says otherwise. Answers for one path
  // are served in the order they were scripted, and the tests below use 0 for an answer that does
  // not run out.
  void script(const json& answer) { admin("/__admin/respond", answer); }

  // What reached the stand-in so far, admin calls excluded.
  json received() {
    const CommandOutcome r = send("GET", "/__admin/requests");
    EXPECT_TRUE(r.ok) << r.error;
    return r.value["body"]["requests"];
  }

  std::unique_ptr<Relay> relay;
};

TEST_F(RelayTest, MethodIsTakenInAnyLetterCase) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"get", "GET"}, {"Post", "POST"}, {"pUt", "PUT"}, {"delete", "DELETE"}, {"GET", "GET"}};
  for (const auto& [given, sent] : cases) {
    const CommandOutcome r = send(given, "/api/echo");
    ASSERT_TRUE(r.ok) << given << ": " << r.error;
    EXPECT_EQ(r.value["status"], 200);
    EXPECT_EQ(r.value["body"]["method"], sent) << given;
  }
}

// The message shows the method in upper case, so "options" is reported as OPTIONS and an empty
// method leaves nothing after the colon. The single check of the record at the end covers the
// three attempts.
TEST_F(RelayTest, UnsupportedMethodsFailAndSendNothing) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"PATCH", "Método no soportado: PATCH"},
      {"options", "Método no soportado: OPTIONS"},
      {"", "Método no soportado: "},
  };
  for (const auto& [given, error] : cases) {
    const CommandOutcome r = send(given, "/api/echo", "{}", "t");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, error);
  }
  EXPECT_TRUE(received().empty());
}

TEST_F(RelayTest, BodyIsSentUnchangedWhateverTheMethod) {
  // The double space, the space before a colon, the accent and the final newline would not all
  // survive parsing and writing the JSON again, so equality shows that the bytes went through
  // untouched.
  const std::string body = "{\"name\":\"Impresión\",  \"x\" : [1,2]}\n";
  for (const std::string method : {"GET", "POST", "PUT", "DELETE"}) {
    const CommandOutcome r = send(method, "/api/echo", body);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.value["body"]["method"], method);
    EXPECT_EQ(r.value["body"]["body"], body) << method;
  }
}

TEST_F(RelayTest, NoBodyMeansAnEmptyRequestBody) {
  for (const std::string method : {"GET", "POST", "DELETE"}) {
    const CommandOutcome r = send(method, "/api/echo");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.value["body"]["body"], "") << method;
  }
}

TEST_F(RelayTest, JsonHeadersGoOnEveryRequest) {
  for (const std::string method : {"GET", "POST", "PUT", "DELETE"}) {
    const json headers = send(method, "/api/echo").value["body"]["headers"];
    // Header names are looked up in lower case, the form in which node reports them.
    EXPECT_EQ(headers.value("content-type", ""), "application/json") << method;
    EXPECT_EQ(headers.value("accept", ""), "application/json") << method;
  }
}

TEST_F(RelayTest, AuthorizationHeaderFollowsTheToken) {
  // The server strips trailing white space from header values, so "Bearer " arrives as "Bearer".
  const std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> cases = {
      {std::nullopt, std::nullopt},
      {"", "Bearer"},
      {"tok_123", "Bearer tok_123"},
  };
  for (const auto& [token, header] : cases) {
    const json headers = send("GET", "/api/echo", std::nullopt, token).value["body"]["headers"];
    if (header) {
      // The fallback text makes a missing header fail with a readable difference, where an empty
      // one could be mistaken for a blank value.
      EXPECT_EQ(headers.value("authorization", "<none>"), *header);
    } else {
      EXPECT_FALSE(headers.contains("authorization")) << headers.dump();
    }
  }
}

TEST_F(RelayTest, EveryStatusComesBackWithItsBody) {
  // `answer` is what the server is told to send, either as "json" or as raw "body" text; `body` is
  // what the relay must make of it.
  struct Case {
    json answer;
    int status;
    json body;
  };
  // "[1, 2]" comes back as an array because it parses, while "OK" does not parse and stays text.
  // An empty body, with 200 or 204, becomes an empty string and not null.
  const std::vector<Case> cases = {
      {{{"status", 401}, {"json", {{"error", "Sesión expirada"}, {"expired", true}}}},
       401,
       {{"error", "Sesión expirada"}, {"expired", true}}},
      {{{"status", 401}, {"json", {{"error", "No autorizado"}}}},
       401,
       {{"error", "No autorizado"}}},
      {{{"status", 200}, {"body", "OK"}}, 200, "OK"},
      {{{"status", 200}, {"body", ""}}, 200, ""},
      {{{"status", 500}, {"body", "Internal Server Error"}}, 500, "Internal Server Error"},
      {{{"status", 404}, {"body", "[1, 2]"}}, 404, json::array({1, 2})},
      {{{"status", 204}}, 204, ""},
      // The content type is not looked at: JSON labelled as text is still parsed.
      {{{"status", 200}, {"body", "{\"a\":1}"}, {"headers", {{"Content-Type", "text/plain"}}}},
       200,
       {{"a", 1}}},
  };
  for (const auto& c : cases) {
    json answer = c.answer;
    answer["path"] = "/api/scripted";
    script(answer);
    const CommandOutcome r = send("GET", "/api/scripted");
    ASSERT_TRUE(r.ok) << r.error;
    // Compares the whole value, so an extra key beside status and body would fail too.
    EXPECT_EQ(r.value, (json{{"status", c.status}, {"body", c.body}})) << c.answer.dump();
  }
}

// Each step feeds the next: the session's token authorises the calls after it, and the id of the
// created project forms the path that loads it back.
TEST_F(RelayTest, ServiceEndpointsWorkThroughTheRelay) {
  const CommandOutcome session = send("post", "/api/auth/desktop-session",
                                      "{\"hardware_id\":\"0123456789abcdef0123456789abcdef\"}");
  ASSERT_TRUE(session.ok) << session.error;
  const std::string token = session.value["body"]["token"];
  const CommandOutcome me = send("GET", "/api/auth/me", std::nullopt, token);
  EXPECT_EQ(me.value["body"]["user"]["name"], "Velumo Desktop");
  const CommandOutcome created =
      send("POST", "/api/projects",
           "{\"name\":\"Etiquetas\",\"data\":{\"v\":2,\"name\":\"Etiquetas\"}}", token);
  EXPECT_EQ(created.value["status"], 201);
  const std::string id = created.value["body"]["project"]["id"];
  const CommandOutcome loaded = send("GET", "/api/projects/" + id, std::nullopt, token);
  EXPECT_EQ(loaded.value["body"]["project"]["data"], (json{{"v", 2}, {"name", "Etiquetas"}}));
}

TEST_F(RelayTest, RefusedSessionsComeBackAsReplies) {
  const CommandOutcome anonymous = send("GET", "/api/auth/me");
  ASSERT_TRUE(anonymous.ok) << anonymous.error;
  // Whole equality also proves that an anonymous refusal carries no "expired" key; the expired
  // session below does, which is how the two kinds of 401 are told apart.
  EXPECT_EQ(anonymous.value, (json{{"status", 401}, {"body", {{"error", "No autorizado"}}}}));

  const CommandOutcome session =
      send("POST", "/api/auth/desktop-session", "{\"hardware_id\":\"abc\"}");
  const std::string token = session.value["body"]["token"];
  admin("/__admin/expire", {{"token", token}});
  const CommandOutcome expired = send("GET", "/api/projects", std::nullopt, token);
  ASSERT_TRUE(expired.ok) << expired.error;
  EXPECT_EQ(expired.value["status"], 401);
  EXPECT_EQ(expired.value["body"]["expired"], true);
}

TEST_F(RelayTest, UnreachableHostGivesANetworkError) {
  // A bound socket that never listens refuses connections, and no one else can take its port.
  const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port in `addr` is still zero, so the system picks one; getsockname then reads it back for
  // the relay's address.
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::getsockname(sock, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  Relay closed("https://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)),
               velumo::RelayOptions{standIn().caFile()});

  // The socket is closed after this call and not before, as closing it would free the port for
  // another program.
  const CommandOutcome r = closed.send({"GET", "/api/auth/me", std::nullopt, std::nullopt});
  ::close(sock);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error.rfind("Error de red: ", 0), 0u) << r.error;
  EXPECT_GT(r.error.size(), std::string("Error de red: ").size());
}

TEST_F(RelayTest, CertificatesAreVerified) {
  // Built without the test CA file, so the server's certificate has no trusted issuer. The record
  // is then read through the fixture's relay, which does have that file, and shows that the token
  // was not sent.
  Relay systemRootsOnly(standIn().origin());
  const CommandOutcome r = systemRootsOnly.send({"GET", "/api/echo", std::nullopt, "secret"});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error.rfind("Error de red: ", 0), 0u) << r.error;
  EXPECT_TRUE(received().empty());
}

TEST_F(RelayTest, PathsThatLeaveTheServiceOriginAreRefusedAndNothingIsSent) {
  const std::string alt = std::to_string(standIn().altPort());
  const std::vector<std::string> paths = {
      "@localhost:" + alt + "/api/echo",   // base host would become a user name
      "//localhost:" + alt + "/api/echo",  // reads as another host to many parsers
      "/\\localhost:" + alt + "/api/echo",
      ":" + alt + "/api/echo",   // another port
      ".evil.invalid/api/echo",  // another host name
      "api/echo",
      "",
  };
  for (const auto& path : paths) {
    const CommandOutcome r = send("GET", path, std::nullopt, "secret");
    EXPECT_FALSE(r.ok) << path;
    EXPECT_EQ(r.error, "Ruta no permitida para el servicio de cuentas: " + path);
  }
  EXPECT_TRUE(received().empty());
}

TEST(RelayAddress, KeepsTheOriginAndEncodesWhatAUrlCannotHold) {
  const std::string base = "https://cuentas.velumo.invalid";
  // The accent is encoded as its two UTF-8 bytes, C3 B3. Dot segments are resolved, so
  // "/api/../auth/me" loses "/api", while the separators of query and fragment stay as they are.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/api/projects", "https://cuentas.velumo.invalid/api/projects"},
      {"/api/projects/a b", "https://cuentas.velumo.invalid/api/projects/a%20b"},
      {"/api/projects/Impresión", "https://cuentas.velumo.invalid/api/projects/Impresi%C3%B3n"},
      {"/api/x?q=1&r=\"2\"", "https://cuentas.velumo.invalid/api/x?q=1&r=%222%22"},
      {"/api/../auth/me", "https://cuentas.velumo.invalid/auth/me"},
      {"/api/x#frag", "https://cuentas.velumo.invalid/api/x#frag"},
      {"/api/{id}?q='a b'", "https://cuentas.velumo.invalid/api/%7Bid%7D?q=%27a%20b%27"},
  };
  for (const auto& [path, address] : cases) {
    std::string error;
    const auto built = Relay::addressFor(base, path, error);
    ASSERT_TRUE(built.has_value()) << path << ": " << error;
    EXPECT_EQ(*built, address);
  }
}

TEST_F(RelayTest, RedirectsThatLeaveTheServiceOriginAreRefusedAndNotFollowed) {
  const std::string port = std::to_string(standIn().port());
  const std::string alt = std::to_string(standIn().altPort());
  struct Case {
    int status;
    std::string location;
    std::string refused;  // the address the error names
  };
  // An origin is scheme, host and port together, and the entries change one of them at a time. The
  // form starting with "//" takes its scheme from the current address, so the error names it with
  // https.
  const std::vector<Case> cases = {
      {302, "https://localhost:" + port + "/api/echo", "https://localhost:" + port + "/api/echo"},
      {302, "https://127.0.0.1:" + alt + "/api/echo", "https://127.0.0.1:" + alt + "/api/echo"},
      {302, "http://127.0.0.1:" + port + "/api/echo", "http://127.0.0.1:" + port + "/api/echo"},
      {301, "//localhost:" + port + "/api/echo", "https://localhost:" + port + "/api/echo"},
      // These two would repeat the POST body at the other address.
      {307, "https://127.0.0.1:" + alt + "/api/echo", "https://127.0.0.1:" + alt + "/api/echo"},
      {308, "https://localhost:" + port + "/api/echo", "https://localhost:" + port + "/api/echo"},
  };
  for (const auto& c : cases) {
    // Clears the record for each case, so that exactly one request, the original POST, is expected
    // below.
    admin("/__admin/reset", json::object());
    script({{"path", "/api/moved"}, {"status", c.status}, {"headers", {{"Location", c.location}}}});
    const CommandOutcome r = send("POST", "/api/moved", "{\"tarjeta\":\"1234\"}", "secret");
    EXPECT_FALSE(r.ok) << c.location;
    EXPECT_EQ(r.error, velumo::relayRedirectRefusedError(c.refused));
    const json requests = received();
    ASSERT_EQ(requests.size(), 1u) << c.location << ": " << requests.dump();
    EXPECT_EQ(requests[0]["path"], "/api/moved");
    EXPECT_EQ(requests[0]["port"], standIn().port());
  }
}

TEST_F(RelayTest, RedirectsWithinTheServiceOriginAreFollowedAsBrowsersDo) {
  struct Case {
    int status;
    std::string method;
    std::string methodAfter;
    bool bodyKept;
  };
  // 303 turns both methods here into GET without a body; 301 and 302 do so for POST but leave PUT
  // and DELETE alone; 307 and 308 keep method and body.
  const std::vector<Case> cases = {
      {307, "POST", "POST", true}, {308, "PUT", "PUT", true},       {303, "POST", "GET", false},
      {303, "PUT", "GET", false},  {302, "POST", "GET", false},     {301, "POST", "GET", false},
      {302, "PUT", "PUT", true},   {301, "DELETE", "DELETE", true},
  };
  const std::string body = "{\"name\":\"Etiquetas\"}";
  for (const auto& c : cases) {
    const std::string what = std::to_string(c.status) + " " + c.method;
    script(
        {{"path", "/api/moved"}, {"status", c.status}, {"headers", {{"Location", "/api/echo"}}}});
    const CommandOutcome r = send(c.method, "/api/moved", body, "secret");
    ASSERT_TRUE(r.ok) << what << ": " << r.error;
    EXPECT_EQ(r.value["status"], 200) << what;
    EXPECT_EQ(r.value["body"]["method"], c.methodAfter) << what;
    EXPECT_EQ(r.value["body"]["body"], c.bodyKept ? body : "") << what;
    // The token goes along to the new address because the origin is unchanged.
    EXPECT_EQ(r.value["body"]["headers"].value("authorization", ""), "Bearer secret") << what;
  }
}

TEST_F(RelayTest, TokensThatWouldBreakTheHeaderLineAreRefusedAndNothingIsSent) {
  // Covers line breaks, alone and together, and other control characters up to 0x7F. The explicit
  // length of 7 keeps the text after the NUL; without it the token would be a plain "abc" and
  // pass.
  const std::vector<std::string> tokens = {
      "abc\r\nX-Inyectado: 1",
      "abc\nX-Inyectado: 1",
      "abc\rdef",
      std::string("abc\0def", 7),
      "abc\x01",
      "abc\x7f",
  };
  for (const auto& token : tokens) {
    const CommandOutcome r = send("GET", "/api/echo", std::nullopt, token);
    // Some tokens hold control bytes; the failure text goes through the same decoder that repairs
    // reply bodies.
    EXPECT_FALSE(r.ok) << velumo::utf8Lossy(token);
    EXPECT_EQ(r.error,
              "Token de sesión no válido: contiene saltos de línea u otros caracteres de control");
  }
  EXPECT_TRUE(received().empty());
}

TEST_F(RelayTest, ASilentServiceEndsInANetworkErrorWithinTheLimits) {
  SilentService silent(standIn().certDir());
  ASSERT_GT(silent.port(), 0);
  velumo::NeverAccepting swallowing;
  ASSERT_GT(swallowing.port(), 0);
  using std::chrono::seconds;
  struct Case {
    int port;
    // The connect limit includes the secure handshake, and the request limit covers the whole
    // call. In the first case 1 second runs out well before 5; in the second the handshake
    // succeeds, so the 6 seconds end it.
    seconds connectLimit, requestLimit;
    std::string error;  // what the text begins with; the library's words follow in parentheses
  };
  const std::vector<Case> cases = {
      {swallowing.port(), seconds(1), seconds(5),
       "Error de red: el servicio de cuentas no aceptó la conexión en 1 segundo ("},
      // Time enough to connect on a busy machine; then the request's own limit runs out.
      {silent.port(), seconds(5), seconds(6),
       "Error de red: el servicio de cuentas no respondió en 6 segundos ("},
  };
  for (const auto& c : cases) {
    Relay relay("https://127.0.0.1:" + std::to_string(c.port),
                velumo::RelayOptions{standIn().caFile(), c.connectLimit, c.requestLimit});
    const CommandOutcome r = relay.send({"POST", "/api/projects", "{}", "secret"});
    EXPECT_FALSE(r.ok);
    // rfind with position 0 is a starts-with test. The wording also follows the number: "1
    // segundo" but "6 segundos".
    EXPECT_EQ(r.error.rfind(c.error, 0), 0u) << r.error;
    EXPECT_EQ(r.error.back(), ')') << r.error;
  }
}

TEST(RelayLimits, AreAtMostTenSecondsToConnectAndThirtyForTheWholeRequest) {
  const velumo::RelayOptions defaults;
  EXPECT_LE(defaults.connectTimeout, std::chrono::seconds(10));
  EXPECT_LE(defaults.requestTimeout, std::chrono::seconds(30));
  // Zero would pass the upper bound above, so it is ruled out separately.
  EXPECT_GT(defaults.connectTimeout.count(), 0);
}

TEST_F(RelayTest, AtMostTenRedirectsInARow) {
  // With "times" at 0 the redirect to itself goes on without end, so the relay's own limit has to
  // stop it. The eleventh answer is again a redirect, and that one is not followed.
  script({{"path", "/api/loop"},
          {"status", 302},
          {"times", 0},
          {"headers", {{"Location", "/api/loop"}}}});
  const CommandOutcome r = send("GET", "/api/loop");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error,
            "Error de red: el servicio de cuentas redirigió la consulta más de 10 veces seguidas");
  EXPECT_EQ(received().size(), 11u);  // the request and ten redirects
}

TEST_F(RelayTest, TenRedirectsAreStillFollowed) {
  // The other side of the limit: ten answers redirect and the eleventh request gets the 200, so a
  // limit that counted requests instead of redirects would fail here.
  script({{"path", "/api/hop"},
          {"status", 307},
          {"times", 10},
          {"headers", {{"Location", "/api/hop"}}}});
  script({{"path", "/api/hop"}, {"status", 200}, {"body", "llegó"}});
  const CommandOutcome r = send("GET", "/api/hop");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value, (json{{"status", 200}, {"body", "llegó"}}));
}

TEST_F(RelayTest, CallsMayOverlap) {
  std::vector<std::future<CommandOutcome>> calls;
  for (int i = 0; i < 4; ++i) {
    // The calls share one relay from separate threads. `i` is captured by value because the loop
    // changes it; each body then shows whether a reply reached the wrong caller. Futures from
    // std::async wait when destroyed, so an early failure cannot leave a thread using a destroyed
    // fixture.
    calls.push_back(std::async(std::launch::async,
                               [&, i] { return send("POST", "/api/echo", std::to_string(i)); }));
  }
  for (int i = 0; i < 4; ++i) {
    const CommandOutcome r = calls[i].get();
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.value["body"]["body"], std::to_string(i));
  }
}

TEST(RelayBody, TextBecomesJsonWhenItParsesAndStaysTextOtherwise) {
  // Repair comes before parsing: the object holding the byte FF still becomes JSON, with the
  // replacement character as its value. Any JSON value counts, so "123" turns into a number and
  // "null" into null.
  const std::vector<std::pair<std::string, json>> cases = {
      {"", ""},
      {"OK", "OK"},
      {" {\"a\": [1, null]} ", {{"a", {1, nullptr}}}},
      {"123", 123},
      {"\"texto\"", "texto"},
      {"null", nullptr},
      {"{\"a\":1", "{\"a\":1"},
      {"caf\xE9", "caf\xEF\xBF\xBD"},  // invalid UTF-8 is replaced, not refused
      {"\xE2\x82", "\xEF\xBF\xBD"},    // one replacement for a truncated sequence
      {"{\"n\":\"\xFF\"}", {{"n", "\xEF\xBF\xBD"}}},
  };
  for (const auto& [bytes, value] : cases) EXPECT_EQ(velumo::relayBodyValue(bytes), value) << bytes;
}

TEST(Utf8Lossy, ReplacesEachMaximalInvalidSubpartOnce) {
  // F0 9F 96 is a valid beginning cut short, so it gives one mark. C0 cannot begin a sequence and
  // AF cannot stand alone, giving two; after ED the byte A0 is not allowed, so each of the three
  // bytes gets its own. Literals are split before "b" and "A" because a hex escape would swallow
  // those letters as digits.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"abc", "abc"},
      {"\xF0\x9F\x96\xA8", "\xF0\x9F\x96\xA8"},
      {"\xF0\x9F\x96", "\xEF\xBF\xBD"},
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"a\x80"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {"\xE2\x82"
       "A",
       "\xEF\xBF\xBD"
       "A"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(velumo::utf8Lossy(bytes), text);
}

}  // namespace
