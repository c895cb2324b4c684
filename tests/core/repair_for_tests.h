// The repair engine's results in the forms the tests compare: a JsonValue
// tree rather than the flat document the library works with, and the repair
// stage's text as a std::string. The library keeps one entry per job
// (repair/driver.h, repair/standard/parser.h); these wrap them for the tests, the
// fuzz properties and nothing else.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "repair/driver.h"
#include "repair/standard/parser.h"

namespace mendora_test {

using RepairResult = mendora::Result<mendora::JsonValue, mendora::RepairError>;

inline RepairResult as_value(mendora::RepairDocumentResult document) {
  if (!document.ok()) return mendora::fail(document.error());
  return document.value().to_value();
}

// text must be valid UTF-8, as for repair_text_document.
inline RepairResult repair_text(std::string_view text, const mendora::RepairOptions& options) {
  return as_value(mendora::repair_text_document(text, options));
}

inline RepairResult repair_bytes(std::string_view bytes, const mendora::RepairOptions& options) {
  return as_value(mendora::repair_bytes_document(bytes, options));
}

inline RepairResult repair_file(const std::string& path, const mendora::RepairOptions& options) {
  return as_value(mendora::repair_file_document(path, options));
}

// The repair stage alone (payload cut, repair parse), before the final read.
inline std::string repaired_json_text(std::string_view text, const mendora::RepairOptions& options) {
  const mendora::RepairedText repaired = mendora::repaired_json_buffer(text, options);
  return std::string(repaired.data(), repaired.size());
}

// One run of the repair parser's value rule from the text's first byte.
inline std::string repair_to_text(std::string_view text, bool ensure_ascii) {
  const mendora::RepairedText repaired = mendora::repair_to_buffer(text, ensure_ascii);
  return std::string(repaired.data(), repaired.size());
}

}  // namespace mendora_test
