// Schema-less conversion of a JsonValue to R objects.
#pragma once

#include <string_view>

#include "repair/json/document_order.h"
#include "repair/json/json_document.h"
#include "repair/json/json_value.h"
#include "rhost/r.h"

namespace mendora {

enum class Int64Policy { Double, String, Bit64 };

// Exact, case-sensitive: "string" and "bit64" select those policies, every
// other text selects Double.
Int64Policy int64_policy_from_text(std::string_view text);

// Builds the R object for a value. May raise R errors (allocation, and a string
// or key holding U+0000, which no R string can hold), so call it through
// rhost::unwind_protect; it owns no C++ memory while R allocates.
SEXP json_value_to_r(const JsonValue& value, Int64Policy policy);

// The same for the root of a document; the same R object as json_value_to_r
// of document.to_value(), without building that tree.
SEXP json_document_to_r(const JsonDocument& document, Int64Policy policy);

// The same with every object's members in the order the text wrote them.
SEXP json_document_to_r(const DocumentOrderView& document, Int64Policy policy);

}  // namespace mendora
