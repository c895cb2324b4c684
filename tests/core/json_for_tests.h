// A JSON text the test itself wrote, read as a value; a typo in the text
// fails the test where it stands rather than as a confusing later check.
#pragma once

#include <string>
#include <utility>

#include <doctest/doctest.h>

#include "repair/json/json_reader.h"

namespace mendora_test {

inline mendora::JsonValue parse(const std::string& text) {
  auto r = mendora::read_json(text);
  REQUIRE_MESSAGE(r.ok(), text);
  return std::move(r).value();
}

}  // namespace mendora_test
