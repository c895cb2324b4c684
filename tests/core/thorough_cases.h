// Table helpers for the thorough repair's tests: each case is a reply and
// the compact text of the value it must repair to, checked with and without
// ensure_ascii (which must not change the value).
#pragma once

#include <doctest/doctest.h>

#include <string>
#include <vector>

#include "repair/driver.h"
#include "repair_for_tests.h"
#include "repair/json/json_writer.h"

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

inline void check_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    CAPTURE(c.reply);
    for (bool ensure_ascii : {true, false}) {
      CAPTURE(ensure_ascii);
      CHECK(outcome(mendora_test::repair_text(c.reply, thorough(ensure_ascii))) == c.expected);
    }
  }
}

}  // namespace thorough_test
