/*
 * Covers the parsing of what trails a timestamp. split_timestamp_suffix takes a UTC offset and
 * then a fraction off the end of the text, suffix_meets judges the resulting parts against a rule,
 * and pattern_reads_offset tells whether a format pattern consumes the offset itself. The tables
 * pin down the edge cases of each, including empty and malformed text.
 */
#include <doctest/doctest.h>

#include <string>

#include "schema/timestamp_suffix.h"

using namespace mendora;

TEST_CASE("timestamp suffixes: fraction and offset split off the end") {
  struct Case {
    const char* text;
    // Bytes left in front once the suffix is off. Anything not recognised stays in the core, so a
    // refused "+14:01" gives 19 + 6 = 25.
    std::size_t core_length;
    std::size_t fraction_digits;
    double fraction;
    UtcOffsetForm form;
    int offset_seconds;
    // True when a space before a numeric offset was taken off with it, which is why the "Fri, ..."
    // row has a core of 25 and not 26.
    bool spaced;
  };
  // Worked row: ".125+14:00" ends a text of 29 bytes; the offset takes 6 and the fraction 4,
  // leaving 19.
  const Case cases[] = {
      {"2024-03-16T09:00:00", 19, 0, 0, UtcOffsetForm::None, 0, false},
      {"2024-03-16T09:00:00Z", 19, 0, 0, UtcOffsetForm::Z, 0, false},
      {"2024-03-16T09:00:00-05:00", 19, 0, 0, UtcOffsetForm::Colon, -5 * 3600, false},
      {"2024-03-16T09:00:00+0530", 19, 0, 0, UtcOffsetForm::Compact, 5 * 3600 + 1800, false},
      {"2024-03-16T09:00:00.750", 19, 3, 0.75, UtcOffsetForm::None, 0, false},
      {"2024-03-16T09:00:00.5Z", 19, 1, 0.5, UtcOffsetForm::Z, 0, false},
      {"2024-03-16T09:00:00.125+14:00", 19, 3, 0.125, UtcOffsetForm::Colon, 14 * 3600, false},
      {"Fri, 15 Mar 2024 10:30:00 +0100", 25, 0, 0, UtcOffsetForm::Compact, 3600, true},
      {"2024-03-16T09:00:00 -05:00", 19, 0, 0, UtcOffsetForm::Colon, -5 * 3600, true},
      // Out of range or malformed offsets are no offsets.
      {"2024-03-16T09:00:00+14:01", 25, 0, 0, UtcOffsetForm::None, 0, false},
      {"2024-03-16T09:00:00+05:60", 25, 0, 0, UtcOffsetForm::None, 0, false},
      {"2024-03-16T09:00:00+5:00", 24, 0, 0, UtcOffsetForm::None, 0, false},
      {"2024-03-16T09:00:00 Z", 20, 0, 0, UtcOffsetForm::Z, 0, false},  // the space stays: R refuses it
      // A fraction follows a digit and has digits.
      {"2024-03-16T09:00:00.", 20, 0, 0, UtcOffsetForm::None, 0, false},
      {".5", 2, 0, 0, UtcOffsetForm::None, 0, false},
      {"x.5", 3, 0, 0, UtcOffsetForm::None, 0, false},
      {"Z", 0, 0, 0, UtcOffsetForm::Z, 0, false},
      {"", 0, 0, 0, UtcOffsetForm::None, 0, false},
  };
  for (const Case& c : cases) {
    CAPTURE(c.text);
    const TimestampSuffix s = split_timestamp_suffix(c.text);
    CHECK(s.core_length == c.core_length);
    CHECK(s.fraction_digits == c.fraction_digits);
    // Exact comparison works because 0.75, 0.5 and 0.125 have exact binary forms; a row with 0.1
    // would depend on rounding.
    CHECK(s.fraction == c.fraction);
    CHECK(s.offset_form == c.form);
    CHECK(s.offset_seconds == c.offset_seconds);
    CHECK(s.spaced_offset == c.spaced);
  }
}

TEST_CASE("timestamp suffixes: what each rule accepts") {
  struct Case {
    const char* text;
    // In these rows milliseconds needs exactly three digits, with or without an offset; zulu needs
    // Z; internet takes Z or an unspaced offset with a colon.
    bool optional, milliseconds, zulu, internet;
  };
  const Case cases[] = {
      {"2024-03-16T09:00:00", true, false, false, false},
      {"2024-03-16T09:00:00.123", true, true, false, false},
      {"2024-03-16T09:00:00.12", true, false, false, false},
      {"2024-03-16T09:00:00.123Z", true, true, true, true},
      {"2024-03-16T09:00:00Z", true, false, true, true},
      {"2024-03-16T09:00:00+01:00", true, false, false, true},
      {"2024-03-16T09:00:00+0100", true, false, false, false},
      {"2024-03-16T09:00:00 +01:00", true, false, false, false},
  };
  for (const Case& c : cases) {
    CAPTURE(c.text);
    const TimestampSuffix s = split_timestamp_suffix(c.text);
    CHECK(suffix_meets(s, SuffixRule::Optional) == c.optional);
    CHECK(suffix_meets(s, SuffixRule::Milliseconds) == c.milliseconds);
    CHECK(suffix_meets(s, SuffixRule::ZuluOffset) == c.zulu);
    CHECK(suffix_meets(s, SuffixRule::InternetOffset) == c.internet);
  }
}

TEST_CASE("timestamp suffixes: patterns that read an offset themselves") {
  CHECK(pattern_reads_offset("%Y-%m-%dT%H:%M:%S%z"));
  CHECK(pattern_reads_offset("%z"));
  CHECK(pattern_reads_offset("%Oz"));
  CHECK_FALSE(pattern_reads_offset("%Y-%m-%dT%H:%M:%S"));
  // "%%" is a literal percent sign, so the z after it is plain text. In "%%%z" the first two pair
  // up and the third begins a real %z, so the scan must step over pairs and not just search for
  // "%z".
  CHECK_FALSE(pattern_reads_offset("%%z"));
  CHECK(pattern_reads_offset("%%%z"));
  // A percent sign at the very end has no letter to read.
  CHECK_FALSE(pattern_reads_offset("z%"));
  CHECK_FALSE(pattern_reads_offset(""));
}
