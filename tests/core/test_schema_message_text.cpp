/*
 * Checks how append_message_text renders a text for a message: NUL bytes as escapes, and anything
 * past kMessageTextLimit cut and replaced by a count of the bytes left out. The cases go through
 * shown, which starts from an empty string so the result is just what was appended.
 */
#include <doctest/doctest.h>

#include <string>

#include "repair/text/utf8.h"
#include "schema/message_text.h"

using namespace mendora;

namespace {

std::string shown(const std::string& text) {
  std::string out;
  append_message_text(out, text);
  return out;
}

}  // namespace

TEST_CASE("message texts: NUL shown as an escape, short texts unchanged") {
  struct Case {
    std::string text;
    std::string shown;
  };
  // Texts holding NUL are built with an explicit length, as a plain literal would end at the first
  // NUL.
  const Case cases[] = {
      {"", ""},
      {"2024-01-05", "2024-01-05"},
      {std::string("2024-01-05\0", 11), "2024-01-05\\u0000"},
      {std::string("\0\0x", 3), "\\u0000\\u0000x"},
      {"caf\xc3\xa9", "caf\xc3\xa9"},
      {std::string(kMessageTextLimit, 'a'), std::string(kMessageTextLimit, 'a')},
  };
  for (const Case& c : cases) {
    CAPTURE(c.text);
    CHECK(shown(c.text) == c.shown);
  }
}

TEST_CASE("message texts: a long text keeps its start, cut at a character boundary, and says how much is left") {
  CHECK(shown(std::string(kMessageTextLimit + 1, 'a')) == std::string(kMessageTextLimit, 'a') + "[... 1 more bytes]");
  // 1500 - 1400 fixes the limit at 100 bytes.
  CHECK(shown(std::string(1500, '2')) == std::string(kMessageTextLimit, '2') + "[... 1400 more bytes]");
  // "a" then two-byte characters: the limit falls inside one, which is left out whole.
  std::string accented = "a";
  for (int i = 0; i < 700; ++i) accented += "\xc3\xa9";
  const std::string out = shown(accented);
  CHECK(is_valid_utf8(out));
  CHECK(out.substr(0, kMessageTextLimit - 1) == accented.substr(0, kMessageTextLimit - 1));
  // The text has 1 + 700 * 2 = 1401 bytes; 99 are kept, leaving 1302.
  CHECK(out.substr(kMessageTextLimit - 1) == "[... 1302 more bytes]");
  // Four-byte characters: at most three bytes are given up.
  std::string emoji;
  for (int i = 0; i < 40; ++i) emoji += "\xf0\x9f\x98\x80";
  const std::string cut = shown(emoji);
  CHECK(is_valid_utf8(cut));
  // 25 characters fill the 100 bytes exactly, so 160 - 100 = 60 remain.
  CHECK(cut.rfind("[... 60 more bytes]") == kMessageTextLimit);
}
