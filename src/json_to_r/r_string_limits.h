// What no R string can hold: a NUL byte, or more bytes than R's int length
// counts. Pure, so that workers can find such text before the calling
// thread would meet it while making R objects, where it can only raise.
#pragma once

#include <climits>
#include <cstring>
#include <string_view>

#include "repair/json/json_document.h"
#include "repair/json/json_value.h"

namespace mendora {

inline constexpr char kStringHoldsNul[] =
    "String contains an embedded NUL character (\\u0000), which R strings cannot hold";
inline constexpr char kKeyHoldsNul[] = "Key contains an embedded NUL character (\\u0000), which R strings cannot hold";
inline constexpr char kStringTooLong[] = "String is longer than the 2147483647 bytes an R string can hold";
inline constexpr char kKeyTooLong[] = "Key is longer than the 2147483647 bytes an R string can hold";

// The message for a string (or a key) R cannot hold, or empty.
inline std::string_view r_string_refusal(std::string_view text, bool is_key = false) {
  if (text.size() > static_cast<std::size_t>(INT_MAX)) return is_key ? kKeyTooLong : kStringTooLong;
  if (std::memchr(text.data(), '\0', text.size()) != nullptr) return is_key ? kKeyHoldsNul : kStringHoldsNul;
  return {};
}

// The message for the first string or key of the value (depth first, keys
// before their values) that R cannot hold, or empty.
std::string_view first_r_string_refusal(const JsonValue& value);
std::string_view first_r_string_refusal(const JsonDocument& document);

}  // namespace mendora
