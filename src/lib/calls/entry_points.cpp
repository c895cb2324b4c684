// The repair routines behind repair_json_str, repair_json_file and
// repair_json_raw (and through repair_json_str, repair_json_conn): argument
// conversion in argument order (the first refusal ends the call), the
// repair, the kind and message of its failure, and the two finishing steps
// (JSON text or R objects). The three routines of the five registered
// arguments repair in the standard mode; the mode routine takes the same
// arguments after the name of the source and before `repair`, which it
// converts right after them, before any input is looked at.
#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "json_to_r/json_to_r.h"
#include "lib/calls/compressed_input.h"
#include "lib/calls/messages.h"
#include "lib/registration/routines.h"
#include "lib/calls/schema_argument.h"
#include "repair/driver.h"
#include "repair/json/json_writer.h"
#include "rhost/args.h"
#include "rhost/boundary.h"
#include "rhost/elements.h"
#include "rhost/interrupt.h"
#include "rhost/protect.h"
#include "rhost/strings.h"
#include "rhost/unwind.h"

namespace mendora {

namespace {

// Arguments 3 to 5, shared by the three routines.
struct TrailingArguments {
  bool return_objects = false;
  RepairOptions options;
  std::string_view int64_text;
};

TrailingArguments convert_trailing_arguments(SEXP return_objects, SEXP ensure_ascii, SEXP int64) {
  TrailingArguments converted;
  converted.return_objects = rhost::logical_argument(return_objects);
  converted.options.ensure_ascii = rhost::logical_argument(ensure_ascii);
  converted.int64_text = rhost::text_argument(int64, "int64");
  return converted;
}

SEXP string_element(SEXP x, R_xlen_t i) {
  return rhost::read_altrep_safely<SEXP>(x, [i](SEXP v) { return STRING_ELT(v, i); });
}

bool is_text(SEXP element, std::string_view expected) {
  return element != R_NaString && std::string_view(CHAR(element)) == expected;
}

// The default, the whole c("standard", "thorough") as R's match.arg() takes
// it, means "standard"; otherwise one of the two names, as repair_json()
// accepts them.
RepairMode repair_mode_argument(SEXP repair) {
  if (TYPEOF(repair) == STRSXP && XLENGTH(repair) == 2) {
    const SEXP first = string_element(repair, 0);
    const SEXP second = string_element(repair, 1);
    if (is_text(first, "standard") && is_text(second, "thorough")) return RepairMode::standard;
  }
  if (TYPEOF(repair) == STRSXP && XLENGTH(repair) == 1) {
    const SEXP only = string_element(repair, 0);
    if (is_text(only, "standard")) return RepairMode::standard;
    if (is_text(only, "thorough")) return RepairMode::thorough;
  }
  rhost::throw_r_error(rhost::ErrorKind::Argument, kRepairModeRefused);
}

// The plain routines have no `repair` argument and repair as they always have.
RepairMode repair_mode_of(std::optional<SEXP> repair) {
  return repair ? repair_mode_argument(*repair) : RepairMode::standard;
}

// Without a schema the repaired document is written or converted as read;
// the schema steps work on its JsonValue tree.
SEXP finish(const JsonDocument& document, SEXP schema, bool return_objects, Int64Policy policy) {
  rhost::InterruptCheck interrupt;
  if (!Rf_isNull(schema)) {
    const JsonValue value = document.to_value(interrupt.poll());
    interrupt.resume_if_interrupted();
    return return_objects ? finish_objects_with_schema(value, schema) : finish_text_with_schema(value, schema);
  }
  if (!return_objects) {
    const TextBuffer text = to_json_text(document, interrupt.poll());
    interrupt.resume_if_interrupted();
    return rhost::make_utf8_scalar(text);
  }
  return rhost::unwind_protect([&] { return json_document_to_r(document, policy); });
}

// The reader's position in the repaired text, when the reader refused it.
rhost::ErrorFields position_of(const RepairError& error, rhost::ErrorFields fields = {}) {
  if (error.kind != RepairError::Kind::JsonReader) return fields;
  fields.has_position = true;
  fields.line = error.reader_error.line;
  fields.column = error.reader_error.column;
  return fields;
}

bool is_io_cause(const RepairError& error, RepairError::IoCause cause) {
  return error.kind == RepairError::Kind::Io && error.io_cause == cause;
}

[[noreturn]] void throw_text_failure(const RepairError& error) {
  rhost::throw_r_error(rhost::ErrorKind::Repair, kRepairFailedPrefix + error.display(), position_of(error));
}

// A file that could not be read is the file's fault; text that was read
// but is not UTF-8 or cannot be repaired is the text's.
[[noreturn]] void throw_file_failure(const std::string& path, const RepairError& error) {
  rhost::ErrorFields fields = position_of(error, rhost::ErrorFields::at_path(path));
  if (is_io_cause(error, RepairError::IoCause::PermissionDenied)) {
    rhost::throw_r_error(rhost::ErrorKind::File, kPermissionDeniedPrefix + path + "'", std::move(fields));
  }
  if (is_io_cause(error, RepairError::IoCause::IsDirectory)) {
    rhost::throw_r_error(rhost::ErrorKind::File, "'" + path + kIsDirectorySuffix, std::move(fields));
  }
  const bool unreadable = error.kind == RepairError::Kind::Io && error.io_cause != RepairError::IoCause::InvalidUtf8;
  if (is_io_cause(error, RepairError::IoCause::InvalidUtf8)) {
    fields.hint = compressed_file_hint(compression_of_file(path));
  }
  rhost::throw_r_error(unreadable ? rhost::ErrorKind::File : rhost::ErrorKind::Repair,
                       kFileRepairFailedPrefix + path + "': " + error.display(), std::move(fields));
}

[[noreturn]] void throw_raw_failure(const RepairError& error, std::string_view bytes) {
  const bool invalid_utf8 = is_io_cause(error, RepairError::IoCause::InvalidUtf8);
  rhost::ErrorFields fields = position_of(error);
  if (invalid_utf8) fields.hint = compressed_raw_hint(compression_of(bytes));
  const char* prefix = invalid_utf8 ? kRawInvalidUtf8Prefix : kRawRepairFailedPrefix;
  rhost::throw_r_error(rhost::ErrorKind::Repair, prefix + error.display(), std::move(fields));
}

// Only whether the path can be examined counts: a directory passes here and
// is reported by the read.
bool path_has_metadata(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

SEXP repair_json_str(SEXP json_str, SEXP schema, SEXP return_objects, SEXP ensure_ascii, SEXP int64,
                     std::optional<SEXP> repair) {
  rhost::ProtectedArguments held(json_str, schema, return_objects, ensure_ascii, int64);
  std::string_view text = rhost::text_argument(json_str, "json_str");
  TrailingArguments args = convert_trailing_arguments(return_objects, ensure_ascii, int64);
  args.options.mode = repair_mode_of(repair);
  Int64Policy policy = int64_policy_from_text(args.int64_text);

  rhost::InterruptCheck interrupt;
  args.options.interrupt_poll = interrupt.poll();
  RepairDocumentResult repaired = repair_text_document(text, args.options);
  interrupt.resume_if_interrupted();
  if (!repaired.ok()) throw_text_failure(repaired.error());
  return finish(repaired.value(), schema, args.return_objects, policy);
}

SEXP repair_json_file(SEXP path_arg, SEXP schema, SEXP return_objects, SEXP ensure_ascii, SEXP int64,
                      std::optional<SEXP> repair) {
  rhost::ProtectedArguments held(path_arg, schema, return_objects, ensure_ascii, int64);
  std::string path(rhost::text_argument(path_arg, "path"));
  TrailingArguments args = convert_trailing_arguments(return_objects, ensure_ascii, int64);
  args.options.mode = repair_mode_of(repair);

  if (!path_has_metadata(path)) {
    rhost::throw_r_error(rhost::ErrorKind::File, kFileNotFoundPrefix + path + kFileNotFoundSuffix,
                         rhost::ErrorFields::at_path(path));
  }
  Int64Policy policy = int64_policy_from_text(args.int64_text);

  rhost::InterruptCheck interrupt;
  args.options.interrupt_poll = interrupt.poll();
  RepairDocumentResult repaired = repair_file_document(path, args.options);
  interrupt.resume_if_interrupted();
  if (!repaired.ok()) throw_file_failure(path, repaired.error());
  return finish(repaired.value(), schema, args.return_objects, policy);
}

SEXP repair_json_raw(SEXP raw_bytes, SEXP schema, SEXP return_objects, SEXP ensure_ascii, SEXP int64,
                     std::optional<SEXP> repair) {
  rhost::ProtectedArguments held(raw_bytes, schema, return_objects, ensure_ascii, int64);
  std::string_view bytes = rhost::raw_argument(raw_bytes);
  TrailingArguments args = convert_trailing_arguments(return_objects, ensure_ascii, int64);
  args.options.mode = repair_mode_of(repair);

  if (bytes.empty()) rhost::throw_r_error(rhost::ErrorKind::Argument, kEmptyRawVector);
  Int64Policy policy = int64_policy_from_text(args.int64_text);

  rhost::InterruptCheck interrupt;
  args.options.interrupt_poll = interrupt.poll();
  RepairDocumentResult repaired = repair_bytes_document(bytes, args.options);
  interrupt.resume_if_interrupted();
  if (!repaired.ok()) throw_raw_failure(repaired.error(), bytes);
  return finish(repaired.value(), schema, args.return_objects, policy);
}

enum class InputSource { string, file, raw };

InputSource input_source_argument(SEXP source) {
  const std::string_view name = rhost::text_argument(source, "source");
  if (name == "string") return InputSource::string;
  if (name == "file") return InputSource::file;
  if (name == "raw") return InputSource::raw;
  rhost::throw_r_error(rhost::ErrorKind::Argument, kInputSourceRefused);
}

SEXP repair_json_mode(SEXP source, SEXP input, SEXP schema, SEXP return_objects, SEXP ensure_ascii, SEXP int64,
                      SEXP repair) {
  switch (input_source_argument(source)) {
    case InputSource::string:
      return repair_json_str(input, schema, return_objects, ensure_ascii, int64, repair);
    case InputSource::file:
      return repair_json_file(input, schema, return_objects, ensure_ascii, int64, repair);
    case InputSource::raw:
      return repair_json_raw(input, schema, return_objects, ensure_ascii, int64, repair);
  }
  return R_NilValue;  // not reached: the switch names every source
}

}  // namespace

}  // namespace mendora

extern "C" SEXP wrap__repair_json_str(SEXP json_str, SEXP schema, SEXP return_objects, SEXP ensure_ascii,
                                      SEXP int64) {
  return mendora::rhost::call_boundary("repair_json_str", [&] {
    return mendora::repair_json_str(json_str, schema, return_objects, ensure_ascii, int64, std::nullopt);
  });
}

extern "C" SEXP wrap__repair_json_file(SEXP path, SEXP schema, SEXP return_objects, SEXP ensure_ascii,
                                       SEXP int64) {
  return mendora::rhost::call_boundary("repair_json_file", [&] {
    return mendora::repair_json_file(path, schema, return_objects, ensure_ascii, int64, std::nullopt);
  });
}

extern "C" SEXP wrap__repair_json_raw(SEXP raw_bytes, SEXP schema, SEXP return_objects, SEXP ensure_ascii,
                                      SEXP int64) {
  return mendora::rhost::call_boundary("repair_json_raw", [&] {
    return mendora::repair_json_raw(raw_bytes, schema, return_objects, ensure_ascii, int64, std::nullopt);
  });
}

extern "C" SEXP wrap__repair_json_mode(SEXP source, SEXP input, SEXP schema, SEXP return_objects, SEXP ensure_ascii,
                                       SEXP int64, SEXP repair) {
  return mendora::rhost::call_boundary("repair_json_mode", [&] {
    return mendora::repair_json_mode(source, input, schema, return_objects, ensure_ascii, int64, repair);
  });
}
