// The repair engine's error: an I/O failure, the strict reader's verdict on
// the repaired text, or (thorough repair only) a reply with no JSON in it.
#pragma once

#include <string>

#include "json_reader.h"

namespace mendora {

struct RepairError {
  enum class Kind { Io, JsonReader, NoValue };
  Kind kind;
  std::string io_message;      // Io: the I/O error's own text
  JsonReadError reader_error;  // JsonReader

  static RepairError io(std::string message) { return RepairError{Kind::Io, std::move(message), {}}; }
  static RepairError reader(JsonReadError e) { return RepairError{Kind::JsonReader, {}, std::move(e)}; }
  static RepairError no_value() { return RepairError{Kind::NoValue, {}, {}}; }

  // "IO error: ...", "JSON parse error: ... at line L column C" or
  // kNoValueMessage
  std::string display() const;
};

inline constexpr const char* kInvalidUtf8Message = "stream did not contain valid UTF-8";
inline constexpr const char* kNoValueMessage = "No JSON value found in the reply";

}  // namespace mendora
