// Benchmark of project-file writes and reads: the atomic, flushed replace used by the file commands
// against a plain in-place write, for record sizes from a bare design to one with a large
// background. Prints figures; asserts nothing.
//
//   g++ -std=c++20 -O2 -Ihost/src bench/file-write/file_write.cpp host/src/file_commands.cpp \
//       host/src/utf8_text.cpp -o /tmp/bench_file_write && /tmp/bench_file_write [runs] [folder]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "file_commands.h"

namespace {

using Clock = std::chrono::steady_clock;

double medianMs(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

template <typename F>
double timeMs(int runs, F&& f) {
  std::vector<double> samples;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    f(i);
    samples.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  return medianMs(samples);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 15;
  const std::filesystem::path dir =
      argc > 2 ? std::filesystem::path(argv[2]) : std::filesystem::temp_directory_path();
  const std::string path = (dir / "velumo-bench.vlmox").string();

  std::printf("%-10s %16s %16s %12s\n", "record", "atomic save ms", "in-place ms", "open ms");
  for (const std::size_t size : {20'000u, 1'000'000u, 8'000'000u}) {
    const std::string record = "{\"v\":2,\"bgDataURL\":\"" + std::string(size, 'A') + "\"}";
    const double atomic = timeMs(runs, [&](int) { velumo::replaceFileAtomically(path, record); });
    const double inPlace = timeMs(runs, [&](int) {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out << record;
    });
    std::string description;
    const double open = timeMs(runs, [&](int) { velumo::readTextFile(path, description); });
    std::printf("%8zuKB %16.2f %16.2f %12.2f\n", size / 1000, atomic, inPlace, open);
  }
  std::filesystem::remove(path);
  return 0;
}
