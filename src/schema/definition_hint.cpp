// Recognising the two schema languages users already hold (ellmer types and
// JSON Schema text) when they arrive where a mendora definition is expected.
#include "schema/definition_hint.h"

#include <cstring>

#include "rhost/elements.h"
#include "schema/messages.h"

namespace mendora {

namespace {

namespace msg = schema_messages;

// The class attribute read directly: inherits() on an S7 object may run R
// code, and this runs while the caller's C++ objects are alive.
bool has_class(SEXP x, const char* name) {
  SEXP classes = Rf_getAttrib(x, R_ClassSymbol);
  if (TYPEOF(classes) != STRSXP) return false;
  for (R_xlen_t i = 0; i < XLENGTH(classes); ++i) {
    if (std::strcmp(CHAR(STRING_ELT(classes, i)), name) == 0) return true;
  }
  return false;
}

// A JSON object is the only JSON text that can be a schema; the first
// character tells it from a type name such as "string".
bool is_json_object_text(SEXP x) {
  if (TYPEOF(x) != STRSXP || XLENGTH(x) != 1) return false;
  SEXP element = rhost::first_string(x);
  if (element == NA_STRING) return false;
  const char* text = CHAR(element);
  while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r') ++text;
  return *text == '{';
}

}  // namespace

std::string schema_definition_hint(SEXP definition) {
  if (has_class(definition, "ellmer::Type")) return std::string(msg::kEllmerTypeHint);
  if (is_json_object_text(definition)) return std::string(msg::kJsonSchemaTextHint);
  return {};
}

}  // namespace mendora
