// A value quoted inside a message: every message that carries a user's text
// must still end with its reason after R has cut it to its length limit and
// after C strings have stopped at the first NUL.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace mendora {

// The most bytes of a text kept inside a message: a few such texts, the
// fixed words and R's reason stay well under R's 1000-byte message limit.
inline constexpr std::size_t kMessageTextLimit = 100;

// Appends the text for display inside a message: a NUL shown as \u0000, and
// a text longer than kMessageTextLimit bytes cut at a character boundary
// and followed by "[... N more bytes]".
void append_message_text(std::string& out, std::string_view text);

}  // namespace mendora
