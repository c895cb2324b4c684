// The end of a date-time text that a strptime() pattern does not read: a
// fraction of a second and a UTC offset. R ignores whatever its pattern
// leaves over, so these are split off and applied here; anything else left
// over makes the reading fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace mendora {

enum class UtcOffsetForm : std::uint8_t { None, Z, Colon, Compact };  // -, Z, +hh:mm, +hhmm

struct TimestampSuffix {
  std::size_t core_length = 0;  // bytes before the suffix
  std::size_t fraction_digits = 0;  // 0: no fraction
  double fraction = 0;              // seconds, in [0, 1)
  UtcOffsetForm offset_form = UtcOffsetForm::None;
  std::int32_t offset_seconds = 0;  // east of UTC
  bool spaced_offset = false;       // a numeric offset after one space, as mail dates write it

  bool empty() const { return fraction_digits == 0 && offset_form == UtcOffsetForm::None; }
};

// The longest suffix of the text made of an optional fraction ("." and
// digits, after a digit) then an optional offset: "Z", or a sign, hours and
// minutes with or without a colon, at most 14:00 either way (the range R's
// own %z accepts), which may follow one space.
TimestampSuffix split_timestamp_suffix(std::string_view text);

// What the end of a text must hold for a format to accept it.
enum class SuffixRule : std::uint8_t {
  Optional,        // either part or none
  Milliseconds,    // three fraction digits; an offset is optional
  ZuluOffset,      // "Z"; a fraction is optional
  InternetOffset,  // "Z" or +hh:mm, unspaced; a fraction is optional
};

bool suffix_meets(const TimestampSuffix& suffix, SuffixRule rule);

// Whether a strptime() pattern reads a UTC offset itself (%z), so that what
// R gives is already an instant.
bool pattern_reads_offset(std::string_view pattern);

}  // namespace mendora
