// The diagnostic rendering of values inside messages.
#include "schema/value_debug.h"

#include <cstdint>

#include "repair/json/json_writer.h"
#include "repair/text/utf8.h"
#include "schema/debug_escape_table.h"

namespace mendora {

namespace {

// Renders a JsonValue as diagnostic text by appending to one string the caller owns, so nested
// arrays and objects recurse without building a string per level. Both string values and object
// keys pass through the quoting function, which walks the text by code point, copies unescaped
// stretches whole and writes escapes between them.
bool is_non_printable(char32_t c) { return in_code_point_ranges(debug_escape_tables::kNonPrintableRanges, c); }

// Length of the UTF-8 sequence starting at s[i] and its code point; a
// malformed byte counts as one byte standing for itself.
std::size_t decode_at(std::string_view s, std::size_t i, char32_t& c) {
  // Read as unsigned, so a malformed byte such as 0xFF becomes code point 255 and is not
  // sign-extended into a huge one.
  const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + i;
  const std::size_t len = utf8_sequence_length(p, s.size() - i);
  if (len == 0) {
    c = p[0];
    return 1;
  }
  c = decode_utf8_at(s.data() + i, len).code_point;
  return len;
}

void append_hex_escape(std::string& out, char32_t c) {
  static const char kDigits[] = "0123456789abcdef";
  char buf[8];
  int n = 0;
  do {
    buf[n++] = kDigits[c & 0xF];
    c >>= 4;
  } while (c != 0);
  out += "\\u{";
  while (n > 0) out.push_back(buf[--n]);
  out.push_back('}');
}

}  // namespace

void append_debug_quoted(std::string& out, std::string_view text) {
  out.push_back('"');
  std::size_t run = 0;  // start of the bytes not yet copied
  std::size_t i = 0;
  while (i < text.size()) {
    char32_t c;
    std::size_t len = decode_at(text, i, c);
    const char* escape = nullptr;
    switch (c) {
      case '\\': escape = "\\\\"; break;
      case '"': escape = "\\\""; break;
      case '\t': escape = "\\t"; break;
      case '\r': escape = "\\r"; break;
      case '\n': escape = "\\n"; break;
      case '\0': escape = "\\0"; break;
      default: break;
    }
    // Printable ASCII, 0x20 to 0x7E, never reaches the table lookup.
    bool hex = escape == nullptr && (c < 0x20 || (c >= 0x7F && is_non_printable(c)));
    if (escape != nullptr || hex) {
      // For a, tab, b the tab at i = 1 copies "a", writes \t and moves run to 2; the append after
      // the loop copies "b".
      out.append(text.data() + run, i - run);
      if (escape != nullptr) {
        out += escape;
      } else {
        append_hex_escape(out, c);
      }
      run = i + len;
    }
    i += len;
  }
  // Text that needed no escape is copied here in one piece, since run is still 0.
  out.append(text.data() + run, text.size() - run);
  out.push_back('"');
}

void append_value_debug_text(std::string& out, const JsonValue& value) {
  switch (value.kind()) {
    case JsonKind::Null:
      out += "Null";
      return;
    case JsonKind::Bool:
      out += value.as_bool() ? "Bool(true)" : "Bool(false)";
      return;
    case JsonKind::Number:
      out += "Number(";
      // The JSON writer's own number routine keeps the spelling the same as in written JSON.
      append_json_number(out, value.as_number());
      out.push_back(')');
      return;
    case JsonKind::String:
      out += "String(";
      append_debug_quoted(out, value.as_string());
      out.push_back(')');
      return;
    case JsonKind::Array: {
      out += "Array [";
      bool first = true;
      for (const JsonValue& element : value.as_array()) {
        if (!first) out += ", ";
        first = false;
        append_value_debug_text(out, element);
      }
      out.push_back(']');
      return;
    }
    case JsonKind::Object: {
      out += "Object {";
      bool first = true;
      for (const JsonMember& member : value.as_object()) {
        if (!first) out += ", ";
        first = false;
        append_debug_quoted(out, member.key);
        out += ": ";
        append_value_debug_text(out, member.value);
      }
      out.push_back('}');
      return;
    }
  }
}

std::string value_debug_text(const JsonValue& value) {
  std::string out;
  append_value_debug_text(out, value);
  return out;
}

}  // namespace mendora
