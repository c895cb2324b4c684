// Texts shown inside messages.
#include "schema/message_text.h"

namespace mendora {

namespace {

constexpr std::string_view kNulShown = "\\u0000";

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The length of the longest start of the text that is at most `limit` bytes
// and ends at a character boundary.
std::size_t kept_length(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text.size();
  std::size_t end = limit;
  while (end > 0 && is_continuation_byte(text[end])) --end;
  return end;
}

}  // namespace

void append_message_text(std::string& out, std::string_view text) {
  const std::size_t kept = kept_length(text, kMessageTextLimit);
  for (char c : text.substr(0, kept)) {
    if (c == '\0') {
      out.append(kNulShown);
    } else {
      out.push_back(c);
    }
  }
  if (kept < text.size()) {
    out.append("[... ").append(std::to_string(text.size() - kept)).append(" more bytes]");
  }
}

}  // namespace mendora
