// The document store compiled into the program and the rules by which its documents are served.
#include "document_store.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <utility>

namespace velumo {

// Turns a request path into a compiled-in document ready to send. The path becomes a store key,
// the key is looked up in the table, the entry found is decompressed, and its content type is
// chosen from the key. A path that names no entry and an entry that does not decompress both end
// as nullopt, so a caller cannot tell them apart. Output is collected in passes of up to 64 KiB,
// so a document of 150,000 bytes takes at least three.
std::optional<std::string> decompressBrotli(std::string_view compressed) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (state == nullptr) return std::nullopt;
  std::string output;
  std::array<uint8_t, 64 * 1024> buffer;
  size_t availableIn = compressed.size();
  auto* nextIn = reinterpret_cast<const uint8_t*>(compressed.data());
  BrotliDecoderResult result;
  do {
    size_t availableOut = buffer.size();
    uint8_t* nextOut = buffer.data();
    result = BrotliDecoderDecompressStream(state, &availableIn, &nextIn, &availableOut, &nextOut,
                                           nullptr);
    output.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - availableOut);
  } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
  BrotliDecoderDestroyInstance(state);
  // Trailing bytes after a finished stream mean the entry is not what the generator wrote.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || availableIn != 0) return std::nullopt;
  return output;
}

namespace {

// Gives -1 for a character that is no hex digit; percentDecode tests for that before it combines
// two values.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string lowerAscii(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

}  // namespace

std::string percentDecode(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text: "%4" at the end is copied as it stands, while "%41"
    // gives 4 * 16 + 1 = 65, the letter A.
    if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
        hexValue(text[i + 2]) >= 0) {
      decoded.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
      // The loop's own step passes the "%", so two more pass the digits. Decoded characters are
      // not read again: "%2541" gives "%41".
      i += 2;
    } else {
      decoded.push_back(text[i]);
    }
  }
  return decoded;
}

std::string storeKeyForRequestPath(std::string_view requestPath) {
  // This "/" goes before decoding and the leading one after it, so "/docs%2F" gives the key
  // "docs/".
  if (!requestPath.empty() && requestPath.back() == '/') requestPath.remove_suffix(1);
  std::string key = percentDecode(requestPath);
  if (!key.empty() && key.front() == '/') key.erase(0, 1);
  if (key.empty()) key = "index.html";
  return key;
}

std::string_view contentTypeForPath(std::string_view path) {
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {"html", "text/html"},        {"htm", "text/html"},        {"js", "text/javascript"},
      {"mjs", "text/javascript"},   {"css", "text/css"},         {"svg", "image/svg+xml"},
      {"json", "application/json"}, {"map", "application/json"}, {"png", "image/png"},
      {"jpg", "image/jpeg"},        {"jpeg", "image/jpeg"},      {"gif", "image/gif"},
      {"webp", "image/webp"},       {"ico", "image/x-icon"},     {"woff2", "font/woff2"},
      {"woff", "font/woff"},        {"ttf", "font/ttf"},         {"otf", "font/otf"},
      {"wasm", "application/wasm"}, {"pdf", "application/pdf"},  {"txt", "text/plain"},
      {"xml", "application/xml"},
  };
  // The last dot of the name, even its first character: "/.png" is a PNG picture.
  const std::string name = std::filesystem::path(path).filename().string();
  const auto dot = name.rfind('.');
  if (dot != std::string_view::npos) {
    const std::string extension = lowerAscii(name.substr(dot + 1));
    for (const auto& [known, type] : kTypes) {
      // The view points at a string literal, so it stays valid after the call.
      if (extension == known) return type;
    }
  }
  return "application/octet-stream";
}

// Scans in table order, so the first of two entries with the same path wins. Letter case counts,
// and the result points into the table given to the store, which must outlive it.
const StoredDocument* DocumentStore::find(std::string_view key) const {
  for (const auto& entry : entries_) {
    std::string_view path = entry.path;
    if (!path.empty() && path.front() == '/') path.remove_prefix(1);
    if (path == key) return &entry;
  }
  return nullptr;
}

std::optional<ServedDocument> DocumentStore::serve(std::string_view requestPath) const {
  const std::string key = storeKeyForRequestPath(requestPath);
  const StoredDocument* entry = find(key);
  if (entry == nullptr) return std::nullopt;
  auto content = decompressBrotli(entry->compressed);
  if (!content) return std::nullopt;
  // The type follows the key, not the request path: "/" becomes "index.html" and is served as
  // text/html.
  return ServedDocument{std::move(*content), contentTypeForPath(key)};
}

}  // namespace velumo
