// The document store compiled into the program and the rules by which its documents are served.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velumo {

// One stored document: its path (beginning with "/") and its content compressed with Brotli.
struct StoredDocument {
  std::string_view path;
  std::string_view compressed;
  std::size_t size;  // bytes once decompressed
};

// The generated tables: the designer's documents, the program's icons, and the export command's
// program (which only the export command carries).
std::span<const StoredDocument> embeddedDocuments();
std::span<const StoredDocument> embeddedIcons();
std::span<const StoredDocument> embeddedExportScripts();

// Decompresses a whole Brotli stream; nothing when it is damaged.
std::optional<std::string> decompressBrotli(std::string_view compressed);

// Decodes %XX escapes; a "%" that does not start a valid escape stays as it is.
std::string percentDecode(std::string_view text);

// The store key a request path names: one trailing "/" removed, escapes decoded, leading "/"
// removed, and an empty path naming the main document "index.html".
std::string storeKeyForRequestPath(std::string_view requestPath);

// The content type for a document by its extension (letter case ignored).
std::string_view contentTypeForPath(std::string_view path);

struct ServedDocument {
  std::string content;
  std::string_view contentType;
};

class DocumentStore {
 public:
  explicit DocumentStore(std::span<const StoredDocument> entries) : entries_(entries) {}

  // The entry a store key names (compared without the entry's leading "/").
  const StoredDocument* find(std::string_view key) const;

  // Answers a request by the serving rules; nothing when the document is missing (or damaged).
  // The document is decompressed on every call: the store keeps no decompressed copy.
  std::optional<ServedDocument> serve(std::string_view requestPath) const;

  std::span<const StoredDocument> entries() const { return entries_; }

 private:
  std::span<const StoredDocument> entries_;
};

}  // namespace velumo
