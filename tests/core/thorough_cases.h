// Table helpers for the thorough repair's tests: each case is a reply and
// the compact text of the value it must repair to, checked with and without
// ensure_ascii (which must not change the value). Each reply is also
// repaired both ways the thorough road can take: the document built directly
// must be, node for node, what the strict read of the repaired text makes.
#pragma once

#include <doctest/doctest.h>

#include <string>
#include <vector>

#include "document_dump.h"
#include "repair/driver.h"
#include "repair/json/json_reader.h"
#include "repair/json/json_writer.h"
#include "repair/thorough/parser.h"
#include "repair_for_tests.h"

namespace thorough_test {

struct Case {
  std::string reply;
  std::string expected;  // compact value text, or the error's display text
};

inline mendora::RepairOptions thorough(bool ensure_ascii) {
  mendora::RepairOptions options;
  options.mode = mendora::RepairMode::thorough;
  options.ensure_ascii = ensure_ascii;
  return options;
}

inline std::string outcome(const mendora_test::RepairResult& result) {
  return result.ok() ? mendora::to_json_text(result.value()) : result.error().display();
}

// Where the direct build does not give up, it makes what the text road's
// read makes of the same reply; both find a value or neither does.
inline void check_direct_build(const std::string& reply, bool ensure_ascii) {
  mendora::JsonDocument direct;
  const mendora::ThoroughRepair built = mendora::thorough_repair_document(reply, {}, direct);
  mendora::RepairedText text;
  const mendora::ThoroughRepair written = mendora::thorough_repair_text(reply, ensure_ascii, {}, text);
  CHECK((built == mendora::ThoroughRepair::no_value) == (written == mendora::ThoroughRepair::no_value));
  if (built != mendora::ThoroughRepair::built) return;
  auto read = mendora::read_json_document(std::string_view(text.data(), text.size()));
  REQUIRE(read.ok());
  CHECK(mendora_test::node_dump(direct) == mendora_test::node_dump(read.value()));
}

inline void check_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    CAPTURE(c.reply);
    for (bool ensure_ascii : {true, false}) {
      CAPTURE(ensure_ascii);
      CHECK(outcome(mendora_test::repair_text(c.reply, thorough(ensure_ascii))) == c.expected);
      check_direct_build(c.reply, ensure_ascii);
    }
  }
}

}  // namespace thorough_test
