// Replays the fuzzers' saved inputs (every finding once fixed, and the seed
// corpus) through the same property checks the fuzz targets run.
#include <doctest/doctest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../fuzz/properties.h"

namespace fs = std::filesystem;

namespace {

// From tests/core two steps up reach tests. The path is the one the compiler was given, so a
// relative one depends on the working folder of the run.
const fs::path kFuzzDir = fs::path(__FILE__).parent_path().parent_path() / "fuzz";

std::vector<fs::path> saved_inputs(const std::string& kind) {
  std::vector<fs::path> files;
  for (const char* folder : {"regressions", "seeds"}) {
    const fs::path dir = kFuzzDir / folder / kind;
    // A kind may lack either folder; the other still counts.
    if (!fs::is_directory(dir)) continue;
    for (const auto& entry : fs::directory_iterator(dir)) {
      if (entry.is_regular_file()) files.push_back(entry.path());
    }
  }
  // directory_iterator promises no order, so sorting keeps runs alike.
  std::sort(files.begin(), files.end());
  return files;
}

std::string contents(const fs::path& file) {
  // Binary mode keeps each saved byte, where text mode on Windows would change line ends.
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

TEST_CASE("saved repair fuzz inputs keep the repair properties") {
  const auto files = saved_inputs("repair");
  // Without this, a wrong path would leave the loop empty and the test passing.
  REQUIRE(!files.empty());
  for (const fs::path& file : files) {
    INFO(file.filename().string());
    CHECK(mendora_fuzz::check_all_repair_properties(contents(file)) == "");
  }
}

TEST_CASE("saved schema fuzz inputs keep the schema properties") {
  const auto files = saved_inputs("schema");
  REQUIRE(!files.empty());
  for (const fs::path& file : files) {
    INFO(file.filename().string());
    CHECK(mendora_fuzz::check_schema_properties(contents(file)) == "");
  }
}
