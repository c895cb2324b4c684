// The three repair routines behind repair_json_str, repair_json_file and
// repair_json_raw: argument conversion in argument order (the first refusal
// ends the call), the repair, the classification of its failure, and the two
// finishing steps (JSON text or R objects).
#include <sys/stat.h>

#include <string>
#include <string_view>

#include "json_to_r/json_to_r.h"
#include "lib/messages.h"
#include "lib/routines.h"
#include "lib/schema_argument.h"
#include "repair/ascii.h"
#include "repair/driver.h"
#include "repair/json_writer.h"
#include "rhost/args.h"
#include "rhost/boundary.h"
#include "rhost/protect.h"
#include "rhost/strings.h"
#include "rhost/unwind.h"

namespace mendora {

namespace {

// Arguments 3 to 5, shared by the three routines.
struct TrailingArguments {
  bool return_objects = false;
  RepairOptions options;
  // A view, not a copy: it owns no characters, so it must not be used after the memory behind the
  // int64 argument is gone. The routines turn it into an Int64Policy before the repair starts.
  std::string_view int64_text;
};

// Converts in argument order, so when several of these arguments are bad the leftmost refusal is
// the one reported. The int64 text is only extracted here; each routine interprets it later
// through int64_policy_from_text.
TrailingArguments convert_trailing_arguments(SEXP return_objects, SEXP ensure_ascii, SEXP int64) {
  TrailingArguments converted;
  converted.return_objects = rhost::logical_argument(return_objects);
  converted.options.ensure_ascii = rhost::logical_argument(ensure_ascii);
  converted.int64_text = rhost::text_argument(int64, "int64");
  return converted;
}

// Without a schema the repaired document is written or converted as read;
// the schema steps work on its JsonValue tree.
SEXP finish(const JsonDocument& document, SEXP schema, bool return_objects, Int64Policy policy) {
  // The schema branch takes precedence and is not given the int64 policy, which matters only for R
  // objects built without a schema.
  if (!Rf_isNull(schema)) {
    const JsonValue value = document.to_value();
    return return_objects ? finish_objects_with_schema(value, schema) : finish_text_with_schema(value, schema);
  }
  if (!return_objects) return rhost::make_utf8_scalar(to_json_text(document));
  // An R error raised during the conversion would otherwise jump past C++ destructors, including
  // those of the document that the caller still holds.
  return rhost::unwind_protect([&] { return json_document_to_r(document, policy); });
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Only the text is lowercased, so the part must already be in lower case or it can never match.
bool contains_ignoring_case(std::string_view text, std::string_view lower_case_part) {
  return contains(ascii_lowercase(text), lower_case_part);
}

// The tests run in order and the first match wins: an error containing the permission word is
// reported as such even if it also mentions a directory. For path a.json and an unmatched error E,
// the result is "Failed to repair JSON from file 'a.json': E".
std::string file_error_message(const std::string& path, const std::string& error) {
  if (contains_ignoring_case(error, kPermissionWord)) return kPermissionDeniedPrefix + path + "'";
  if (contains(error, kIsDirectoryText)) return "'" + path + kIsDirectorySuffix;
  return kFileRepairFailedPrefix + path + "': " + error;
}

// Classifies by the wording of the error. The test is case-sensitive, so "UTF-8" and "utf8" match
// but "Utf" does not.
std::string raw_error_message(const std::string& error) {
  if (contains(error, "UTF") || contains(error, "utf")) return kRawInvalidUtf8Prefix + error;
  return kRawRepairFailedPrefix + error;
}

// Only whether the path can be examined counts: a directory passes here and
// is reported by the read.
bool path_has_metadata(const std::string& path) {
  // stat needs search permission on the directories leading to the path, not read permission on
  // the file itself, so an unreadable file passes here and fails at the read.
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

SEXP repair_json_str(SEXP json_str, SEXP schema, SEXP return_objects, SEXP ensure_ascii, SEXP int64) {
  rhost::ProtectedArguments held(json_str, schema, return_objects, ensure_ascii, int64);
  std::string_view text = rhost::text_argument(json_str, "json_str");
  TrailingArguments args = convert_trailing_arguments(return_objects, ensure_ascii, int64);
  // Worked out even when finish will not use it, so the int64 text goes through the same
  // conversion whatever the schema and return_objects are.
  Int64Policy policy = int64_policy_from_text(args.int64_text);

  // ensure_ascii takes effect only through these options; finish does not receive it.
  RepairDocumentResult repaired = repair_text_document(text, args.options);
  if (!repaired.ok()) rhost::throw_r_error(kRepairFailedPrefix + repaired.error().display());
  return finish(repaired.value(), schema, args.return_objects, policy);
}

SEXP repair_json_file(SEXP path_arg, SEXP schema, SEXP return_objects, SEXP ensure_ascii, SEXP int64) {
  rhost::ProtectedArguments held(path_arg, schema, return_objects, ensure_ascii, int64);
  // Copied into a string because stat needs a null-terminated path, which a view does not promise.
  std::string path(rhost::text_argument(path_arg, "path"));
  TrailingArguments args = convert_trailing_arguments(return_objects, ensure_ascii, int64);

  // Comes before the int64 text is interpreted, so a missing file is reported first.
  if (!path_has_metadata(path)) rhost::throw_r_error(kFileNotFoundPrefix + path + kFileNotFoundSuffix);
  Int64Policy policy = int64_policy_from_text(args.int64_text);

  RepairDocumentResult repaired = repair_file_document(path, args.options);
  if (!repaired.ok()) rhost::throw_r_error(file_error_message(path, repaired.error().display()));
  return finish(repaired.value(), schema, args.return_objects, policy);
}

SEXP repair_json_raw(SEXP raw_bytes, SEXP schema, SEXP return_objects, SEXP ensure_ascii, SEXP int64) {
  rhost::ProtectedArguments held(raw_bytes, schema, return_objects, ensure_ascii, int64);
  std::string_view bytes = rhost::raw_argument(raw_bytes);
  TrailingArguments args = convert_trailing_arguments(return_objects, ensure_ascii, int64);

  // Tested after the trailing arguments are converted, so a refused flag is reported ahead of an
  // empty vector.
  if (bytes.empty()) rhost::throw_r_error(kEmptyRawVector);
  Int64Policy policy = int64_policy_from_text(args.int64_text);

  RepairDocumentResult repaired = repair_bytes_document(bytes, args.options);
  if (!repaired.ok()) rhost::throw_r_error(raw_error_message(repaired.error().display()));
  return finish(repaired.value(), schema, args.return_objects, policy);
}

}  // namespace

}  // namespace mendora

// The routine reports failures by throwing, so it runs inside call_boundary rather than directly
// in this C entry point. The lambda may capture by reference because the arguments outlive the
// call.
extern "C" SEXP wrap__repair_json_str(SEXP json_str, SEXP schema, SEXP return_objects, SEXP ensure_ascii,
                                      SEXP int64) {
  return mendora::rhost::call_boundary("repair_json_str", [&] {
    return mendora::repair_json_str(json_str, schema, return_objects, ensure_ascii, int64);
  });
}

extern "C" SEXP wrap__repair_json_file(SEXP path, SEXP schema, SEXP return_objects, SEXP ensure_ascii,
                                       SEXP int64) {
  return mendora::rhost::call_boundary("repair_json_file", [&] {
    return mendora::repair_json_file(path, schema, return_objects, ensure_ascii, int64);
  });
}

extern "C" SEXP wrap__repair_json_raw(SEXP raw_bytes, SEXP schema, SEXP return_objects, SEXP ensure_ascii,
                                      SEXP int64) {
  return mendora::rhost::call_boundary("repair_json_raw", [&] {
    return mendora::repair_json_raw(raw_bytes, schema, return_objects, ensure_ascii, int64);
  });
}
