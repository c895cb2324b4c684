// The escapes of a quoted string, decoded as the strict reader decodes them
// in the repaired text, which holds them exactly as the input does.
#include "repair/standard/document_output.h"

#include "repair/text/ascii.h"
#include "repair/text/json_escape.h"

namespace mendora {

// The hex digits (and a second escape of a pair) are ASCII letters and
// digits and a backslash, which the quoted-string rule copies as they stand
// into the same string: the escape the reader would see is the one here.
std::size_t RepairDocumentOutput::escape(std::string_view text, std::size_t at) {
  const char letter = text[at];
  if (const char decoded = json_escape_value(letter)) {
    put(decoded);
    return at + 1;
  }
  if (letter == 'u') {
    const std::size_t digits = at + 1;
    long unit = hex4_at(text, digits);
    std::size_t end = digits + 4;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      const bool pair = text.size() - end >= 2 && text[end] == '\\' && text[end + 1] == 'u';
      const long low = pair ? hex4_at(text, end + 2) : -1;
      unit = low >= 0xDC00 && low <= 0xDFFF ? 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00) : -1;
      end += 6;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      unit = -1;
    }
    if (unit >= 0) {
      builder_.reserve_strings(4);
      CursorSink sink{builder_.string_cursor()};
      append_utf8(sink, static_cast<char32_t>(unit));
      return end;
    }
  }
  // Refused by the reader, or decoded to a lone surrogate. The position
  // returned stays on a character boundary; the parser stops at once.
  give_up();
  const auto lead = static_cast<unsigned char>(letter);
  return at + (lead < 0x80 ? 1 : decode_utf8_at(text.data() + at, text.size() - at).length);
}

}  // namespace mendora
