// The reader behind json_schema() for documents given as text: strict, since
// a schema that only parses after repair is a schema nobody wrote, and with
// every object's members in the order written, since that order is the
// order of the fields.
#include <string>
#include <string_view>

#include "json_to_r/json_to_r.h"
#include "lib/registration/routines.h"
#include "repair/json/document_order.h"
#include "repair/json/json_reader.h"
#include "rhost/args.h"
#include "rhost/boundary.h"
#include "rhost/unwind.h"

namespace mendora {

namespace {

// "JSON Schema text is not valid JSON: {error}"
constexpr const char* kSchemaTextInvalidPrefix = "JSON Schema text is not valid JSON: ";

SEXP read_json_schema_text(SEXP text) {
  const std::string_view json = rhost::text_argument(text, "text");
  Result<JsonDocument, JsonReadError> document = read_json_document(json);
  if (!document) rhost::throw_r_error(rhost::ErrorKind::Schema, kSchemaTextInvalidPrefix + document.error().display());
  const DocumentOrderView in_order(document.value());
  return rhost::unwind_protect([&] { return json_document_to_r(in_order, Int64Policy::Double); });
}

}  // namespace

}  // namespace mendora

extern "C" SEXP wrap__read_json_schema_text(SEXP text) {
  return mendora::rhost::call_boundary("read_json_schema_text",
                                       [&] { return mendora::read_json_schema_text(text); });
}
