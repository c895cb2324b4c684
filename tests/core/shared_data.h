// The data laid out beside the repository (../shared) that some core tests
// read. A test case that needs it carries `* doctest::skip(!shared_present(...))`,
// so a run without the data reports that case skipped instead of passing it
// with no assertion.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

namespace mendora_test {

inline std::filesystem::path shared_path(const std::string& relative) {
  return std::filesystem::path(MENDORA_SHARED_DIR) / relative;
}

inline bool shared_present(const std::string& relative) {
  std::error_code ec;
  return std::filesystem::exists(shared_path(relative), ec);
}

}  // namespace mendora_test
