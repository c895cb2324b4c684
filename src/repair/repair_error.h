// The repair engine's error: an I/O failure, or the strict reader's verdict
// on the repaired text.
#pragma once

#include <string>

#include "repair/json_reader.h"

namespace mendora {

struct RepairError {
  enum class Kind { Io, JsonReader };
  Kind kind;
  std::string io_message;      // Io: the I/O error's own text
  JsonReadError reader_error;  // JsonReader

  static RepairError io(std::string message) { return RepairError{Kind::Io, std::move(message), {}}; }
  static RepairError reader(JsonReadError e) { return RepairError{Kind::JsonReader, {}, std::move(e)}; }

  // "IO error: ..." or "JSON parse error: ... at line L column C"
  std::string display() const;
};

inline constexpr const char* kInvalidUtf8Message = "stream did not contain valid UTF-8";

}  // namespace mendora
