// Fractions and UTC offsets at the end of date-time texts.
#include "schema/timestamp_suffix.h"

#include <initializer_list>
#include <string>

#include "schema/literals.h"

namespace mendora {

namespace {

// Peels an optional UTC offset and then an optional fraction off the end of a date-time text, and
// checks the outcome against a format's rule. The pieces share core_length: it starts at the full
// length, the offset step shortens it, and the fraction step reads backwards from there, so the
// offset must go first. A separate scan tells whether a strptime() pattern reads the offset
// itself.
constexpr std::int32_t kLargestOffsetMinutes = 14 * 60;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The caller must already know that both positions exist and hold digits.
int two_digits(std::string_view text, std::size_t at) { return (text[at] - '0') * 10 + (text[at + 1] - '0'); }

bool all_digits(std::string_view text) {
  for (char c : text) {
    if (!is_digit(c)) return false;
  }
  return true;
}

// Reads a "+hh:mm" (colon) or "+hhmm" offset that ends the text; the form
// stays None when there is none or it is out of range.
void split_numeric_offset(std::string_view text, TimestampSuffix& suffix) {
  // A mismatch in shape moves on to the compact form, while an offset of the right shape but out
  // of range ends the search. "+14:30" is 870 minutes, over the limit of 840, so it stays in the
  // core.
  for (const bool colon : {true, false}) {
    const std::size_t length = colon ? 6 : 5;
    if (text.size() < length) continue;
    const std::size_t start = text.size() - length;
    const char sign = text[start];
    if (sign != '+' && sign != '-') continue;
    const std::string_view hours = text.substr(start + 1, 2);
    const std::string_view minutes = text.substr(start + (colon ? 4 : 3), 2);
    if (colon && text[start + 3] != ':') continue;
    if (!all_digits(hours) || !all_digits(minutes)) continue;
    const std::int32_t hh = two_digits(text, start + 1);
    const std::int32_t mm = two_digits(text, start + (colon ? 4 : 3));
    const std::int32_t total = hh * 60 + mm;
    if (mm > 59 || total > kLargestOffsetMinutes) return;
    suffix.offset_form = colon ? UtcOffsetForm::Colon : UtcOffsetForm::Compact;
    // The sign covers hours and minutes together: "-05:30" is 330 minutes, giving -19800 seconds.
    suffix.offset_seconds = (sign == '-' ? -total : total) * 60;
    suffix.core_length = start;
    // Just one space is dropped. In "12:00:00 +0200" the sign is at index 9 and the core is the
    // first 8 bytes; a second space would remain in the core.
    if (start > 0 && text[start - 1] == ' ') {
      suffix.spaced_offset = true;
      suffix.core_length = start - 1;
    }
    return;
  }
}

void split_offset(std::string_view text, TimestampSuffix& suffix) {
  // Only a capital Z counts, and a space before it stays in the core.
  if (!text.empty() && text.back() == 'Z') {
    suffix.offset_form = UtcOffsetForm::Z;
    suffix.core_length = text.size() - 1;
    return;
  }
  split_numeric_offset(text, suffix);
}

// A fraction ends the core: "." and digits, after a digit.
void split_fraction(std::string_view text, TimestampSuffix& suffix) {
  std::size_t start = suffix.core_length;
  while (start > 0 && is_digit(text[start - 1])) --start;
  const std::size_t digits = suffix.core_length - start;
  // Requiring start to be at least 2 keeps both look-behinds inside the text. For "10:15:30.250Z"
  // the core is 12 bytes once Z is gone, the digits start at index 9, and the core ends up as the
  // 8 bytes before the point.
  if (digits == 0 || start < 2 || text[start - 1] != '.' || !is_digit(text[start - 2])) return;
  // Correctly rounded, as R would read the same digits after "%OS".
  std::string literal = "0.";
  literal.append(text.substr(start, digits));
  suffix.fraction = parse_float_literal(literal).value_or(0);
  suffix.fraction_digits = digits;
  suffix.core_length = start - 1;
}

}  // namespace

TimestampSuffix split_timestamp_suffix(std::string_view text) {
  TimestampSuffix suffix;
  suffix.core_length = text.size();
  split_offset(text, suffix);
  split_fraction(text, suffix);
  return suffix;
}

bool suffix_meets(const TimestampSuffix& suffix, SuffixRule rule) {
  switch (rule) {
    case SuffixRule::Optional: return true;
    // Counts digits as written, so ".250" passes and ".25" does not, though their values are
    // equal.
    case SuffixRule::Milliseconds: return suffix.fraction_digits == 3;
    case SuffixRule::ZuluOffset: return suffix.offset_form == UtcOffsetForm::Z;
    case SuffixRule::InternetOffset:
      return !suffix.spaced_offset &&
             (suffix.offset_form == UtcOffsetForm::Z || suffix.offset_form == UtcOffsetForm::Colon);
  }
  return false;
}

bool pattern_reads_offset(std::string_view pattern) {
  for (std::size_t i = 0; i + 1 < pattern.size(); ++i) {
    if (pattern[i] != '%') continue;
    std::size_t next = i + 1;
    // Steps over an E or O modifier, so "%Ez" and "%Oz" count too. The bounds test that follows
    // covers a pattern ending in "%E".
    if (pattern[next] == 'E' || pattern[next] == 'O') ++next;
    if (next < pattern.size() && pattern[next] == 'z') return true;
    // Without this skip, the second percent sign of "%%z" would be taken as the start of "%z".
    i = next;  // "%%" and every other conversion: skip its letter
  }
  return false;
}

}  // namespace mendora
