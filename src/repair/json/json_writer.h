// The one text form the library writes: compact JSON, keys in byte order,
// the fixed float layout.
#pragma once

#include <string>

#include "repair/base/interrupt_poll.h"
#include "repair/json/json_document.h"
#include "repair/json/json_value.h"
#include "repair/base/large_buffer.h"

namespace mendora {

// With a poll hook a long text stops early when the hook asks; the caller,
// which knows it asked, drops what was written.
std::string to_json_text(const JsonValue& value, const InterruptPoll& poll = {});
// The text of a document's root, in the engine's own buffer type (see
// large_buffer.h); it converts to std::string_view.
TextBuffer to_json_text(const JsonDocument& document, const InterruptPoll& poll = {});

// Appends the text form of one value; the writer's building block, also used
// where a value is rendered inside a larger text.
void append_json_text(std::string& out, const JsonValue& value);
void append_json_string(std::string& out, std::string_view s);
void append_json_number(std::string& out, const JsonNumber& n);

}  // namespace mendora
