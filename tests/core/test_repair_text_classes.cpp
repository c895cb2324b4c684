// The repair engine's text foundations: UTF-8 validation, decoding and
// encoding, and the whitespace and letter classes.
#include <doctest/doctest.h>

#include <string>
#include <vector>

#include "repair/text/unicode.h"
#include "repair/text/utf8.h"

using namespace mendora;

// Calls the text functions directly, without a parser. Validation is tried on whole byte strings
// around the limits of each encoded length. Decoding and encoding are checked as a round trip, so
// an error in one cannot be hidden by the other as long as the code points in between match.
// Whitespace is compared over the whole code point range, while letters are sampled on both sides
// of class boundaries.
TEST_CASE("UTF-8 validation refuses every malformed form") {
  struct Case {
    std::string bytes;
    bool valid;
  };
  // The entry with a NUL passes its length, 10, because a string built from the bare literal would
  // stop at the NUL and test just three bytes.
  const std::vector<Case> cases = {
      {"", true},
      {"plain ASCII", true},
      {std::string("nul\0inside", 10), true},
      {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", true},  // é € U+1F600
      {"\xed\x9f\xbf\xee\x80\x80\xf4\x8f\xbf\xbf", true},  // U+D7FF U+E000 U+10FFFF
      {"\xc3\x28", false},                                // bad continuation
      {"\xc3", false},                                    // truncated at the end
      {"\xe2\x82", false},
      {"\x80", false},                                    // lone continuation
      {"\xc0\x80", false},                                // overlong
      {"\xc1\xbf", false},
      {"\xe0\x9f\xbf", false},
      {"\xf0\x8f\xbf\xbf", false},
      {"\xed\xa0\x80", false},                            // surrogate
      {"\xf4\x90\x80\x80", false},                        // above U+10FFFF
      {"\xf5\x80\x80\x80", false},
      {"\xff", false},
  };
  for (const Case& c : cases) {
    CAPTURE(c.bytes);
    CHECK(is_valid_utf8(c.bytes) == c.valid);
  }
}

TEST_CASE("decoding gives one code point per character and encoding restores the bytes") {
  // Seventeen bytes hold seven characters of one to four bytes, with U+007F and U+0080 on either
  // side of the step from one byte to two.
  const std::string text = "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\x7f\xc2\x80\xf4\x8f\xbf\xbf";
  const std::vector<char32_t> expected = {U'a', 0xE9, 0x20AC, 0x1F600, 0x7F, 0x80, 0x10FFFF};
  const std::vector<char32_t> decoded = decode_utf8(text);
  CHECK(decoded == expected);
  std::string encoded;
  for (char32_t c : decoded) append_utf8(encoded, c);
  CHECK(encoded == text);
}

TEST_CASE("whitespace is exactly the 25 White_Space code points") {
  std::vector<char32_t> found;
  // The loop runs upward, so found is in ascending order and can be compared with the list
  // directly. An extra code point fails the test just as a missing one does.
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (is_whitespace(c)) found.push_back(c);
  }
  const std::vector<char32_t> expected = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,
                                          0xA0,   0x1680, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004,
                                          0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028,
                                          0x2029, 0x202F, 0x205F, 0x3000};
  CHECK(found == expected);
}

TEST_CASE("letters are ASCII letters and Alphabetic code points from U+00AA up") {
  struct Case {
    char32_t c;
    bool letter;
  };
  // The samples include the ASCII neighbours of A to Z and a to z. Alphabetic is wider than
  // letters proper: the combining mark U+0345 and the Roman numeral U+2160 count, but the Arabic
  // digit U+0661 does not.
  const std::vector<Case> cases = {
      {U'A', true},     {U'Z', true},     {U'a', true},      {U'z', true},     {U'@', false},
      {U'[', false},    {U'`', false},    {U'{', false},     {U'_', false},    {U'0', false},
      {0xA9, false},    {0xAA, true},     {0xB5, true},      {0xBA, true},     {0xD7, false},
      {0xE9, true},     {0x345, true},    {0x3A9, true},     {0x661, false},   {0x2160, true},
      {0x4E2D, true},   {0x3000, false},  {0x20AC, false},   {0x1F600, false}, {0x20000, true},
      {0x323AF, true},  {0x323B0, false}, {0x10FFFF, false},
  };
  for (const Case& c : cases) {
    CAPTURE(static_cast<unsigned>(c.c));
    CHECK(is_letter(c.c) == c.letter);
  }
}
