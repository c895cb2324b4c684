// The compact JSON writer: one growable buffer, strings copied in runs
// between the bytes that need an escape, numbers formatted in small stack
// buffers. Objects are already in key order, so members are written as held.
#include "json_writer.h"

#include <charconv>
#include <cstdint>

#include "byte_scan.h"
#include "float_text.h"

namespace mendora {

namespace {

// Reserved up front by to_json_text; longer output simply makes the string grow, so this affects
// reallocations and not the text.
constexpr std::size_t kInitialTextCapacity = 128;

// The escape of each byte that needs one, else 0. A 'u' stands for \u00XX.
struct EscapeTable {
  char escape[256] = {};
  constexpr EscapeTable() {
    for (int c = 0; c < 0x20; ++c) escape[c] = 'u';
    escape['\b'] = 'b';
    escape['\t'] = 't';
    escape['\n'] = 'n';
    escape['\f'] = 'f';
    escape['\r'] = 'r';
    escape['"'] = '"';
    escape['\\'] = '\\';
  }
};
constexpr EscapeTable kEscapes;

// Expects a byte whose table entry is nonzero; for any other, the else branch would append a
// backslash and a NUL.
void append_escape(std::string& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789abcdef";
  const char e = kEscapes.escape[c];
  if (e == 'u') {
    const char text[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
    out.append(text, 6);
  } else {
    const char text[2] = {'\\', e};
    out.append(text, 2);
  }
}

}  // namespace

// `run` marks the first byte not yet copied. For a"b, the loop appends a, then \", and the append
// after the loop adds b. Bytes from 0x80 up have no table entry, so they are copied unchanged.
void append_json_string(std::string& out, std::string_view s) {
  const char* p = s.data();
  const char* const end = p + s.size();
  const char* run = p;
  out += '"';
  for (;;) {
    while (end - p >= 8) {
      const std::uint64_t stops = byte_scan::json_string_stop_mask(byte_scan::load_word(p));
      // The byte loop below tests the table again, so a stop on a harmless byte costs only time,
      // but a byte the mask missed would go out unescaped.
      if (stops != 0) {
        p += byte_scan::clear_prefix_length(stops);
        break;
      }
      p += 8;
    }
    while (p != end && !kEscapes.escape[static_cast<unsigned char>(*p)]) ++p;
    if (p == end) break;
    out.append(run, static_cast<std::size_t>(p - run));
    append_escape(out, static_cast<unsigned char>(*p));
    // Steps past the escaped byte, whose replacement is already written.
    run = ++p;
  }
  out.append(run, static_cast<std::size_t>(end - run));
  out += '"';
}

void append_json_number(std::string& out, const JsonNumber& n) {
  char buffer[kFloatTextCapacity];
  char* end = buffer;
  switch (n.kind()) {
    case JsonNumber::Kind::Unsigned:
      end = std::to_chars(buffer, buffer + sizeof buffer, n.as_unsigned()).ptr;
      break;
    case JsonNumber::Kind::Signed:
      end = std::to_chars(buffer, buffer + sizeof buffer, n.as_signed()).ptr;
      break;
    case JsonNumber::Kind::Float:
      // Non-finite values come back as null; finite ones keep a point or an exponent, as in 2.0 or
      // 1e+16.
      end = format_json_float(n.as_float(), buffer);
      break;
  }
  out.append(buffer, static_cast<std::size_t>(end - buffer));
}

// Recurses once per nesting level, with every level appending to the same `out`.
void append_json_text(std::string& out, const JsonValue& value) {
  switch (value.kind()) {
    case JsonKind::Null:
      out += "null";
      return;
    case JsonKind::Bool:
      out += value.as_bool() ? "true" : "false";
      return;
    case JsonKind::Number:
      append_json_number(out, value.as_number());
      return;
    case JsonKind::String:
      append_json_string(out, value.as_string());
      return;
    case JsonKind::Array: {
      out += '[';
      bool first = true;
      for (const JsonValue& element : value.as_array()) {
        // The comma goes before each element but the first, so an empty array gives [].
        if (!first) out += ',';
        first = false;
        append_json_text(out, element);
      }
      out += ']';
      return;
    }
    case JsonKind::Object: {
      out += '{';
      bool first = true;
      for (const JsonMember& member : value.as_object()) {
        if (!first) out += ',';
        first = false;
        append_json_string(out, member.key);
        out += ':';
        append_json_text(out, member.value);
      }
      out += '}';
      return;
    }
  }
}

std::string to_json_text(const JsonValue& value) {
  std::string out;
  out.reserve(kInitialTextCapacity);
  append_json_text(out, value);
  return out;
}

}  // namespace mendora
