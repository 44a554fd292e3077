// Prints the document store's size: every document and the totals, compressed and uncompressed.
#include <cstdio>

#include "document_store.h"

int main() {
  std::size_t compressed = 0;
  std::size_t uncompressed = 0;
  std::printf("%-48s %12s %12s\n", "document", "bytes", "brotli");
  for (const auto& entry : velumo::embeddedDocuments()) {
    std::printf("%-48.*s %12zu %12zu\n", static_cast<int>(entry.path.size()), entry.path.data(),
                entry.size, entry.compressed.size());
    compressed += entry.compressed.size();
    uncompressed += entry.size;
  }
  std::printf("%-48s %12zu %12zu\n", "total", uncompressed, compressed);
  return 0;
}
