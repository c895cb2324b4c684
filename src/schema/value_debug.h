// The diagnostic rendering of a JsonValue inside messages: Null, Bool(true),
// Number(5), String("a\tb"), Array [Number(1), Null], Object {"k": Bool(false)}.
// Shared by the JSON coercion, the conversion to R and the date readers.
#pragma once

#include <string>
#include <string_view>

#include "repair/json/json_value.h"

namespace mendora {

std::string value_debug_text(const JsonValue& value);
void append_value_debug_text(std::string& out, const JsonValue& value);

// A double-quoted text with \\ \" \t \r \n \0 escaped, other control and
// non-printable characters as \u{h}, everything else as it is. Also the form
// of the allowed values listed in the enum message.
void append_debug_quoted(std::string& out, std::string_view text);

}  // namespace mendora
