// Writes one output run from a JSON file, through the same engine the program uses: for
// benchmarks and for looking at an output without the window.
//
//   velumo-output-tool REQUEST.json TARGET [--batch N]
//
// REQUEST.json: {"job": {…job description…}, "sheets": [SheetLayout, …]}
// Prints one line: sheets=<n> seconds=<s> bytes=<n> peak_mb=<n> file=<path>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "output/output_engine.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "uso: velumo-output-tool PEDIDO.json DESTINO [--batch N]\n";
    return 2;
  }
  std::size_t batch = 25;
  for (int i = 3; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--batch") == 0) batch = std::max(1, std::atoi(argv[i + 1]));
  }
  std::ifstream input(argv[1], std::ios::binary);
  std::stringstream text;
  text << input.rdbuf();
  nlohmann::json request;
  try {
    request = nlohmann::json::parse(text.str());
  } catch (const std::exception& error) {
    std::cerr << "pedido no válido: " << error.what() << "\n";
    return 2;
  }
  request.erase("__comment");
  // The batches as the designer sends them (arrays of layouts, not their text), made before the
  // clock starts: the time is the engine's.
  std::vector<nlohmann::json> batches;
  const std::size_t sheetCount = request.at("sheets").size();
  try {
    const auto& sheets = request.at("sheets");
    for (std::size_t from = 0; from < sheets.size(); from += batch) {
      nlohmann::json part = nlohmann::json::array();
      for (std::size_t i = from; i < std::min(sheets.size(), from + batch); ++i) {
        part.push_back(sheets[i]);
      }
      batches.push_back(std::move(part));
    }
  } catch (const std::exception& error) {
    std::cerr << "pedido no válido: " << error.what() << "\n";
    return 2;
  }
  const auto started = std::chrono::steady_clock::now();
  try {
    velumo::output::OutputEngine engine;
    const std::string id = engine.start(argv[2], request.at("job"));
    for (nlohmann::json& part : batches) engine.addSheets(id, std::move(part));
    const auto done = engine.finish(id);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("sheets=%zu seconds=%.2f bytes=%llu peak_mb=%ld file=%s\n", sheetCount, seconds,
                static_cast<unsigned long long>(done.bytes), usage.ru_maxrss / 1024,
                done.path.c_str());
  } catch (const std::exception& error) {
    std::cerr << error.what() << "\n";
    return 1;
  }
  return 0;
}
