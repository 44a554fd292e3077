// Tests of the document store: serving rules, content types, and the generated table itself.
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "document_store.h"

namespace velumo {
namespace {

// Checks the document store from two sides: a few short texts compressed on the spot, and the
// table generated from the designer build. The fixture keeps paths, compressed bytes and sizes in
// step and builds a store from them on demand, so a test can damage an entry and ask again.
// Separate tables cover how a request path becomes a key and how a name gives a content type. The
// last tests decompress each embedded entry and compare the documents with the files on disk.
std::string brotli(const std::string& text) {
  std::string out(BrotliEncoderMaxCompressedSize(text.size()) + 64, '\0');
  // Goes in as the room available and comes back as the bytes written, which is where the buffer
  // is cut afterwards.
  size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW,
                                    BROTLI_MODE_GENERIC, text.size(),
                                    reinterpret_cast<const uint8_t*>(text.data()), &size,
                                    reinterpret_cast<uint8_t*>(out.data())));
  out.resize(size);
  return out;
}

// A small store like the generated one: paths with "/", Brotli content.
class FixtureStore : public ::testing::Test {
 protected:
  // The three vectors share one index, and the size kept is that of the plain content, not of the
  // compressed bytes.
  void add(std::string path, std::string content) {
    compressed_.push_back(brotli(content));
    paths_.push_back(std::move(path));
    sizes_.push_back(content.size());
  }
  DocumentStore store() {
    // Entries are rebuilt on each call, so a change to compressed_ shows in the next store and
    // nothing is listed twice.
    entries_.clear();
    for (size_t i = 0; i < paths_.size(); ++i) {
      entries_.push_back({paths_[i], compressed_[i], sizes_[i]});
    }
    return DocumentStore(entries_);
  }
  void SetUp() override {
    add("/index.html", "<!doctype html><title>main</title>");
    // Second in the list, so it sits at index 1, which the damaged-entry test relies on.
    add("/main.js", "console.log('main');");
    add("/templates/factura.svg", "<svg/>");
    add("/fonts/dm sans.woff2", "wOF2");
    add("/percent%2Fliteral.txt", "literal");
  }

  std::vector<std::string> paths_, compressed_;
  std::vector<size_t> sizes_;
  std::vector<StoredDocument> entries_;
};

TEST_F(FixtureStore, ServesEachRequestPathByTheServingRules) {
  const DocumentStore documents = store();
  struct Case {
    std::string request;
    std::string expected;  // content; empty means missing
  };
  // "%69" decodes to "i". "%252F" decodes once to "%2F" and finds the literal name, while a plain
  // "%2F" becomes "/" and asks for /percent/literal.txt, which is not stored. ".." is not
  // resolved, so it matches no name.
  const std::vector<Case> cases = {
      {"", "<!doctype html><title>main</title>"},
      {"/", "<!doctype html><title>main</title>"},
      {"/index.html", "<!doctype html><title>main</title>"},
      {"/index.html/", "<!doctype html><title>main</title>"},
      {"index.html", "<!doctype html><title>main</title>"},
      {"/main.js", "console.log('main');"},
      {"/templates/factura.svg", "<svg/>"},
      {"/templates%2Ffactura.svg", "<svg/>"},
      {"/fonts/dm%20sans.woff2", "wOF2"},
      {"/%69ndex.html", "<!doctype html><title>main</title>"},
      // Only one trailing "/" is removed.
      {"/main.js//", ""},
      // Decoding happens once: an escaped "%" stays a literal "%" in the name.
      {"/percent%252Fliteral.txt", "literal"},
      {"/percent%2Fliteral.txt", ""},
      // Letter case matters, and nothing is served in place of a missing document.
      {"/INDEX.html", ""},
      {"/jsbarcode.all.min.js", ""},
      {"/templates/", ""},
      {"/../index.html", ""},
  };
  for (const auto& c : cases) {
    const auto served = documents.serve(c.request);
    if (c.expected.empty()) {
      EXPECT_FALSE(served.has_value()) << c.request;
    } else {
      ASSERT_TRUE(served.has_value()) << c.request;
      EXPECT_EQ(served->content, c.expected) << c.request;
    }
  }
}

TEST_F(FixtureStore, AnswersTheContentTypeOfTheDocumentServed) {
  const DocumentStore documents = store();
  // "/" has no extension; the type comes from index.html, the document actually served.
  EXPECT_EQ(documents.serve("/")->contentType, "text/html");
  EXPECT_EQ(documents.serve("/main.js")->contentType, "text/javascript");
  EXPECT_EQ(documents.serve("/templates/factura.svg")->contentType, "image/svg+xml");
}

TEST_F(FixtureStore, ADamagedEntryIsMissingRatherThanServedHalf) {
  ASSERT_TRUE(store().serve("/main.js").has_value());
  // Half a Brotli stream never reaches its end, so it does not decompress.
  compressed_[1] = compressed_[1].substr(0, compressed_[1].size() / 2);
  EXPECT_FALSE(store().serve("/main.js").has_value());
  // Here the stream itself is whole, but bytes left over after it also make the entry count as
  // missing.
  compressed_[1] = brotli("console.log('main');") + "trailing";
  EXPECT_FALSE(store().serve("/main.js").has_value());
  EXPECT_TRUE(store().serve("/index.html").has_value());
}

TEST(StoreKey, FollowsTheRulesInOrder) {
  // One "/" is taken from each end before decoding, so "/%2F" keeps its decoded "/" as the key. An
  // empty result becomes index.html. A "%" without two hex digits after it stays as written.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "index.html"},
      {"/", "index.html"},
      {"//", "index.html"},
      {"/a/b.css", "a/b.css"},
      {"/a/b.css/", "a/b.css"},
      {"/%2F", "/"},
      {"/caf%C3%A9.png", "café.png"},
      {"/100%", "100%"},
      {"/%zz.js", "%zz.js"},
      {"/%4", "%4"},
  };
  for (const auto& [request, key] : cases)
    EXPECT_EQ(storeKeyForRequestPath(request), key) << request;
}

TEST(ContentType, ByExtensionIgnoringLetterCase) {
  // Only the last extension of the last path part counts: "archive.tar.gz" is judged by "gz", and
  // the dot in "dir.js/file" belongs to a directory.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"index.html", "text/html"},
      {"main.js", "text/javascript"},
      {"pdf.worker.min.mjs", "text/javascript"},
      {"main.css", "text/css"},
      {"templates/recibo.svg", "image/svg+xml"},
      {"data.json", "application/json"},
      {"logo.png", "image/png"},
      {"photo.JPG", "image/jpeg"},
      {"photo.jpeg", "image/jpeg"},
      {"assets/dm-sans-latin-400-normal.woff2", "font/woff2"},
      {"face.woff", "font/woff"},
      {"face.ttf", "font/ttf"},
      {"module.wasm", "application/wasm"},
      {"README", "application/octet-stream"},
      {"dir.js/file", "application/octet-stream"},
      {"archive.tar.gz", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(contentTypeForPath(path), type) << path;
}

std::string readFile(const std::filesystem::path& file) {
  // Binary mode keeps line ends as they are on disk, which the byte comparison needs on Windows.
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The generated table holds every file of the designer build, each decompressing to its bytes.
TEST(EmbeddedStore, HoldsExactlyTheDesignerBuild) {
  const std::filesystem::path dist = VELUMO_UI_DIST;
  // Walking a directory that does not exist would throw, so this stops first and prints the path.
  ASSERT_TRUE(std::filesystem::is_directory(dist)) << dist;
  std::set<std::string> onDisk;
  for (const auto& item : std::filesystem::recursive_directory_iterator(dist)) {
    if (item.is_regular_file()) {
      // generic_string writes "/" on every platform, the form the stored paths use.
      onDisk.insert("/" + std::filesystem::relative(item.path(), dist).generic_string());
    }
  }
  std::set<std::string> stored;
  for (const auto& entry : embeddedDocuments()) {
    stored.insert(std::string(entry.path));
    const auto content = decompressBrotli(entry.compressed);
    ASSERT_TRUE(content.has_value()) << entry.path;
    EXPECT_EQ(content->size(), entry.size) << entry.path;
    // The leading "/" has to go: joining an absolute path to dist would discard dist.
    EXPECT_EQ(*content, readFile(dist / std::string(entry.path).substr(1))) << entry.path;
  }
  // Equal sets catch both a file left out of the table and an entry whose file is gone.
  EXPECT_EQ(stored, onDisk);
  // Two empty sets would also be equal, so one known document is asked for by name.
  EXPECT_TRUE(stored.count("/index.html"));
}

TEST(EmbeddedStore, HoldsTheFourIconSizes) {
  std::set<std::string> icons;
  for (const auto& entry : embeddedIcons()) {
    const auto png = decompressBrotli(entry.compressed);
    ASSERT_TRUE(png.has_value());
    // A PNG file starts with the byte 0x89, and the letters follow at index 1.
    EXPECT_EQ(png->substr(1, 3), "PNG") << entry.path;
    icons.insert(std::string(entry.path));
  }
  EXPECT_EQ(icons, (std::set<std::string>{"/velumo-128.png", "/velumo-16.png", "/velumo-256.png",
                                          "/velumo-32.png"}));
}

}  // namespace
}  // namespace velumo
