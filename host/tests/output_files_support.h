// Helpers of the tests that read the output engine's files back with other programs: running a
// tool, pictures as data addresses, PNG pixels, a folder of the test's own.
#pragma once

#include <cairo.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "output/output_engine.h"

namespace velumo::testing {

namespace fs = std::filesystem;

// The command's standard output.
inline std::string run(const std::string& command) {
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  std::array<char, 4096> buffer;
  std::size_t got;
  while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
    output.append(buffer.data(), got);
  ::pclose(pipe);
  return output;
}

inline std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

struct SurfaceFree {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceFree>;

inline std::string dataUrl(const std::string& type, const std::string& bytes) {
  gchar* base64 = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string url = "data:" + type + ";base64," + base64;
  g_free(base64);
  return url;
}

// A PNG's pixels, whatever its colour type, as 0xRRGGBB; empty when it cannot be read.
inline std::vector<std::uint32_t> decodedPng(const std::string& bytes, int& width, int& height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return {};
  image.format = PNG_FORMAT_BGRA;
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(image.width) * image.height);
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  for (auto& p : pixels) p &= 0xffffffu;
  return pixels;
}

// A fixture with a scratch folder of its own and an engine painting on two threads.
class OutputFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "velumo-files-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override { fs::remove_all(dir); }

  // Writes the whole run in one batch and returns the finished file.
  fs::path write(const nlohmann::json& description, const nlohmann::json& layouts,
                 const std::string& name) {
    const fs::path target = dir / name;
    const std::string id = engine.start(target.string(), description);
    engine.addSheets(id, layouts);
    engine.finish(id);
    return target;
  }

  fs::path dir;
  output::OutputEngine engine{2};
};

}  // namespace velumo::testing
