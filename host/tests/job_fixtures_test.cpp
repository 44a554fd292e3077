// The shared examples of jobs and sheet layouts (tests/fixtures/jobs), which the designer's tests
// build and read too: the engine takes each one the file says it takes, as the job asks, and
// refuses each other one with the file's message.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "output_files_support.h"

using nlohmann::json;
using velumo::output::JobSpec;
using velumo::output::OutputError;
using velumo::output::parseJobSpec;
namespace fs = std::filesystem;
namespace rules = velumo::output::rules;

namespace {

// Reads the shared jobs.json once and runs its entries through parseJobSpec and the output engine.
// An entry with a "refused" key must raise an OutputError with exactly that text; otherwise the
// parsed JobSpec is compared with the entry's own JSON, or the engine must accept all its sheets.
// A layout names its job, which is looked up in the same file. Both tests finish by requiring an
// empty folder, so a job that was started may leave nothing behind.
const json& fixtures() {
  static const json all = [] {
    std::ifstream file(std::string(VELUMO_JOB_FIXTURES) + "/jobs.json");
    return json::parse(std::string(std::istreambuf_iterator<char>(file), {}));
  }();
  return all;
}

// The reference points into the static fixtures, so it stays valid for the whole run. An unknown
// name throws, which fails the test that asked for it.
const json& namedJob(const std::string& name) {
  for (const json& entry : fixtures().at("jobs")) {
    if (entry.at("name") == name) return entry.at("job");
  }
  throw std::runtime_error("no job named '" + name + "' in the fixtures");
}

class JobFixturesTest : public velumo::testing::OutputFilesTest {};

TEST_F(JobFixturesTest, EachJobIsTakenAsAskedOrRefusedWithItsMessage) {
  // Without a minimum size, an empty list would pass with nothing checked.
  ASSERT_GE(fixtures().at("jobs").size(), 2u);
  for (const json& entry : fixtures().at("jobs")) {
    const std::string name = entry.at("name");
    const json& job = entry.at("job");
    if (entry.contains("refused")) {
      // Caught by hand so that the message can be compared; an exception of another type escapes
      // and fails the test.
      try {
        parseJobSpec(job);
        ADD_FAILURE() << name << ": taken";
      } catch (const OutputError& error) {
        EXPECT_EQ(std::string(error.what()), entry.at("refused").get<std::string>()) << name;
      }
      continue;
    }
    JobSpec spec;
    ASSERT_NO_THROW(spec = parseJobSpec(job)) << name;
    const std::string format = job.at("format");
    // The enum value is used as an index, so kFormats must list its names in the order of the
    // enum.
    EXPECT_EQ(rules::kFormats.at(static_cast<std::size_t>(spec.format)), format) << name;
    EXPECT_EQ(spec.zip, job.value("container", "file") == "zip") << name;
    EXPECT_EQ(spec.sheetCount, job.at("sheetCount").get<std::int64_t>()) << name;
    EXPECT_EQ(spec.dpi, job.value("dpi", 300)) << name;
    EXPECT_EQ(spec.jpegQuality, job.value("jpegQuality", rules::kJpegQuality)) << name;
    // Without a width in millimetres it follows from the pixels at 96 per inch: 794 px gives 794 *
    // 25.4 / 96 = 210.08 mm. The fallback is computed even when it is not used, so each accepted
    // job needs pageWidthPx.
    EXPECT_EQ(spec.pageWidthMm,
              job.value("pageWidthMm", job.at("pageWidthPx").get<double>() * 25.4 / 96))
        << name;
    EXPECT_EQ(spec.pictures.size(), job.value("pictures", json::object()).size()) << name;
    // A missing background and an explicit null both become null here and expect an empty picture
    // id.
    const json background = job.value("background", json());
    EXPECT_EQ(spec.background.pictureId,
              background.is_null() ? std::string() : background.at("id").get<std::string>())
        << name;

    // The engine starts a file from it: its pictures and background decode.
    const std::string id = engine.start((dir / "salida").string(), job);
    engine.cancel(id);
  }
  EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(JobFixturesTest, EachLayoutIsDrawnOrRefusedWithItsMessage) {
  ASSERT_GE(fixtures().at("layouts").size(), 2u);
  for (const json& entry : fixtures().at("layouts")) {
    const std::string name = entry.at("name");
    const std::string id =
        engine.start((dir / "salida").string(), namedJob(entry.at("job").get<std::string>()));
    if (entry.contains("refused")) {
      try {
        engine.addSheets(id, entry.at("sheets"));
        ADD_FAILURE() << name << ": drawn";
        engine.cancel(id);
      } catch (const OutputError& error) {
        // No cancel follows a refusal, so the empty folder required below also means that a
        // refused batch leaves no file.
        EXPECT_EQ(std::string(error.what()), entry.at("refused").get<std::string>()) << name;
      }
    } else {
      try {
        EXPECT_EQ(engine.addSheets(id, entry.at("sheets")),
                  static_cast<std::int64_t>(entry.at("sheets").size()))
            << name;
      } catch (const OutputError& error) {
        ADD_FAILURE() << name << ": " << error.what();
      }
      engine.cancel(id);
    }
  }
  EXPECT_TRUE(fs::is_empty(dir));
}

}  // namespace
