// What kind of failure an R error reports, and the data it carries. Each kind
// becomes the R condition class "mendora_<kind>_error", so R code can tell a
// refused argument from an unrepairable text without reading the message.
#pragma once

#include <cstddef>
#include <string>

namespace mendora::rhost {

enum class ErrorKind {
  Argument,    // an argument the routine does not accept
  Repair,      // a text that cannot be repaired (invalid UTF-8 included)
  File,        // a file that is missing, a directory, unreadable, or failed to read
  Schema,      // an invalid schema definition
  Validation,  // a value the schema refuses, dates and date-times included
  Conversion,  // a value R cannot hold (a NUL in a string, a string too long)
  Internal,    // a failure of the library itself
};

// "mendora_argument_error", "mendora_repair_error", ...
const char* error_kind_class(ErrorKind kind);

// Where the failure lies, when that is known: the reader's position in the
// repaired text, the file a file road was given. A hint names the way
// forward when the input is recognisably something the call does not take
// (an ellmer type as a schema, a compressed file); it becomes the
// condition's field `hint` and the message's second line, so the first line
// stays the message the call has always given.
struct ErrorFields {
  bool has_position = false;
  std::size_t line = 0;
  std::size_t column = 0;
  bool has_path = false;
  std::string path;
  std::string hint;  // empty: no hint

  static ErrorFields at_path(std::string path) {
    ErrorFields fields;
    fields.has_path = true;
    fields.path = std::move(path);
    return fields;
  }
};

}  // namespace mendora::rhost
