/*
 * Builds an object from unsorted members with one key given twice, then checks that the stored
 * list is sorted and free of repeats and that find works on it.
 */
#include <doctest/doctest.h>

#include "repair/json/json_value.h"

using namespace mendora;

TEST_CASE("object construction sorts by key bytes and keeps the last duplicate") {
  JsonObject members;
  members.push_back({"b", JsonValue::number(JsonNumber::from_unsigned(1))});
  members.push_back({"\xc3\xa9", JsonValue::null()});
  members.push_back({"a", JsonValue::number(JsonNumber::from_unsigned(2))});
  members.push_back({"b", JsonValue::boolean(true)});
  JsonValue v = JsonValue::object(std::move(members));
  const JsonObject& o = v.as_object();
  REQUIRE(o.size() == 3);
  CHECK(o[0].key == "a");
  CHECK(o[1].key == "b");
  CHECK(o[2].key == "\xc3\xa9");
  // The boolean was added after the number 1, so it must be the survivor.
  CHECK(o[1].value == JsonValue::boolean(true));
  REQUIRE(v.find("a") != nullptr);
  CHECK(v.find("a")->as_number().as_unsigned() == 2);
  CHECK(v.find("c") == nullptr);
}
