// The thorough road builds its document directly where it can be sure that
// the strict read of its repaired text would make the same one, and gives
// up (the text road then runs) where it cannot. Each case says which it
// does; either way the whole repair must give what the text road gives.
#include <doctest/doctest.h>

#include <string>
#include <vector>

#include "document_dump.h"
#include "repair/driver.h"
#include "repair/json/json_reader.h"
#include "repair/json/json_writer.h"
#include "repair/thorough/parser.h"
#include "repeated_text.h"

using namespace mendora;

namespace {

// The text road alone: the repaired text and its strict read.
std::string text_road(const std::string& reply, bool ensure_ascii) {
  RepairedText text;
  if (thorough_repair_text(reply, ensure_ascii, {}, text) != ThoroughRepair::built) return "no value";
  auto read = read_json_document(std::string_view(text.data(), text.size()));
  if (!read.ok()) return "error: " + RepairError::from_read(read.error()).display();
  return mendora_test::node_dump(read.value());
}

std::string whole_repair(const std::string& reply, bool ensure_ascii) {
  RepairOptions options;
  options.mode = RepairMode::thorough;
  options.ensure_ascii = ensure_ascii;
  auto result = repair_text_document(reply, options);
  if (!result.ok()) return result.error().kind == RepairError::Kind::NoValue ? "no value" : "error: " + result.error().display();
  return mendora_test::node_dump(result.value());
}

}  // namespace

TEST_CASE("the thorough direct build takes what it can be sure of and leaves the rest to the text road") {
  struct Case {
    std::string what;
    std::string reply;
    bool built;
  };
  const std::vector<Case> cases = {
      {"records in a row, one array", "{\"a\": 1}\n{\"a\": 2}\n{\"a\": 3}", true},
      {"arrays in a row", "[1, 2] [3]", true},
      {"a value dropped where a key should be", "{\"a\": 1, [2, {\"c\": [3]}], \"b\": 4}", true},
      {"a string cut at the comma where a member began", "{\"a\": \"x, \"b\": 2}", true},
      {"spaces before a line break that ends a string", "{\"a\": \"text  \n\"b\": 1}", true},
      {"members without braces", "\"a\": 1, \"b\": [true, None]", true},
      {"a lone scalar", "Answer: \"42\"", true},
      {"numbers mended, and one beyond a double kept as text", "[+1, .5, -.25e3, 1e999, 007]", true},
      {"escapes JSON defines, a pair and half a pair", "{'a': \"\\n\\u00e9\\ud83d\\ude00\\udc00\\x\"}", true},
      {"an escaped space that trimming would take", "{\"a\": \"text\\u0020 \n\"b\": 1}", false},
      {"nesting beyond the reader's limit", mendora_test::repeat("[", 200), false},
      {"nesting beyond the limit in a dropped value", "{\"a\": 1, " + mendora_test::repeat("[", 200) + "}", false},
      // The array that holds a run of values is one level the parser does
      // not count: at the reader's limit inside it the read must refuse.
      {"a run of values one level under the limit",
       "{\"a\": 1}\n{\"a\": " + mendora_test::repeat("[", 125) + mendora_test::repeat("]", 125) + "}", true},
      {"a run of values reaching the limit through its array",
       "{\"a\": 1}\n{\"a\": " + mendora_test::repeat("[", 126) + mendora_test::repeat("]", 126) + "}", false},
      {"no value at all", "I cannot help with that.", true},
  };
  for (const Case& c : cases) {
    CAPTURE(c.what);
    for (bool ensure_ascii : {true, false}) {
      CAPTURE(ensure_ascii);
      JsonDocument direct;
      const ThoroughRepair built = thorough_repair_document(c.reply, {}, direct);
      CHECK((built != ThoroughRepair::gave_up) == c.built);
      if (built == ThoroughRepair::built) CHECK(mendora_test::node_dump(direct) == text_road(c.reply, ensure_ascii));
      CHECK(whole_repair(c.reply, ensure_ascii) == text_road(c.reply, ensure_ascii));
    }
  }
}
