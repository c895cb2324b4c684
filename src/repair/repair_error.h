// The repair engine's error: an I/O failure, the strict reader's verdict on
// the repaired text, or (thorough repair only) a reply with no JSON in it.
#pragma once

#include <string>

#include "repair/json/json_reader.h"

namespace mendora {

struct RepairError {
  // Interrupted: the caller's poll hook stopped the repair (see
  // interrupt_poll.h); the caller turns it into the host's own interrupt.
  // NoValue: the thorough repair found no JSON value in the reply.
  enum class Kind { Io, JsonReader, Interrupted, NoValue };
  // What an I/O failure was, so that callers decide on a code rather than on
  // the system's description, which is worded per platform and language.
  enum class IoCause { InvalidUtf8, PermissionDenied, IsDirectory, Other };
  Kind kind;
  std::string io_message;      // Io: the I/O error's own text
  JsonReadError reader_error;  // JsonReader
  IoCause io_cause = IoCause::Other;

  static RepairError io(std::string message, IoCause cause = IoCause::Other) {
    return RepairError{Kind::Io, std::move(message), {}, cause};
  }
  static RepairError reader(JsonReadError e) { return RepairError{Kind::JsonReader, {}, std::move(e)}; }
  // The failure of a system call that set errno to `code`.
  static RepairError system(int code);
  static RepairError interrupted() { return RepairError{Kind::Interrupted, {}, {}}; }
  // A read error from the reader, or Interrupted when the poll stopped it.
  static RepairError from_read(JsonReadError e) { return e.interrupted ? interrupted() : reader(std::move(e)); }

  static RepairError no_value() { return RepairError{Kind::NoValue, {}, {}}; }

  // "IO error: ...", "JSON parse error: ... at line L column C",
  // "interrupted" or kNoValueMessage
  std::string display() const;
};

inline constexpr const char* kInvalidUtf8Message = "stream did not contain valid UTF-8";
inline constexpr const char* kNoValueMessage = "No JSON value found in the reply";

}  // namespace mendora
