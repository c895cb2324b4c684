/*
 * Checks that a JsonDocument iterates, counts and writes like the JsonValue tree that to_value
 * builds from it. Its own iteration goes by key, while DocumentOrderView walks the same document
 * as it was written; in both, the last value of a repeated key wins. Objects are turned into
 * key=value strings so that order and values are compared together. The last two cases share one
 * KeyOrderCache across many reads or repairs and require the same results as without it.
 */
#include <doctest/doctest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "repair/json/document_order.h"
#include "repair/driver.h"
#include "repair/json/json_reader.h"
#include "repair/json/json_writer.h"
#include "shared_data.h"

using namespace mendora;

namespace {

JsonDocument read_document_ok(const std::string& text) {
  auto r = read_json_document(text);
  INFO("input: " << text);
  // FAIL ends the test case, so value() is reached only after a successful read.
  if (!r.ok()) FAIL("rejected: " << r.error().display());
  return r.value();
}

// The members of an object as key=value pairs in iteration order.
std::string member_list(const JsonDocument& doc, JsonDocument::Index object) {
  std::string out;
  doc.for_each_member(object, [&](std::string_view key, JsonDocument::Index value) {
    out += std::string(key) + "=" + to_json_text(doc.to_value(value)) + ";";
  });
  return out;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

}  // namespace

TEST_CASE("document objects iterate by key, last duplicate wins, also when a key sequence repeats") {
  // The same out-of-order sequence (with a duplicate) several times, nested
  // and at the top, and sequences that share a prefix or differ only late:
  // the reader reuses the order of a sequence it has seen, which must never
  // leak onto a different sequence.
  const std::string text =
      R"([{"b":1,"a":2,"b":3},{"b":4,"a":5,"b":6},{"b":7,"a":8,"c":9},)"
      R"({"b":1,"a":2},{"b":1,"ab":2},{"bb":1,"a":2},{"b":{"b":1,"a":2,"b":3},"a":0},{"b":10,"a":11,"b":12}])";
  const JsonDocument doc = read_document_ok(text);
  std::vector<std::string> lists;
  doc.for_each_element(JsonDocument::kRoot, [&](JsonDocument::Index e) { lists.push_back(member_list(doc, e)); });
  const std::vector<std::string> expected = {
      "a=2;b=3;", "a=5;b=6;", "a=8;b=7;c=9;", "a=2;b=1;", "ab=2;b=1;", "a=2;bb=1;", "a=0;b={\"a\":2,\"b\":3};",
      "a=11;b=12;",
  };
  CHECK(lists == expected);
  CHECK(std::string_view(to_json_text(doc)) == to_json_text(doc.to_value()));
}

TEST_CASE("document sizes and scalars match the JsonValue tree") {
  // -0 has to come back as -0.0, since an integer cannot hold a negative zero.
  // 18446744073709551615 is 2^64 - 1, the largest unsigned 64-bit integer; passing through a
  // double would round it to 2^64.
  const JsonDocument doc = read_document_ok(R"({"n":[1,-2,2.5,-0,18446744073709551615],"s":"x\u00e9","t":true,"z":null,"e":{}})");
  const JsonValue value = doc.to_value();
  CHECK(doc.object_size(JsonDocument::kRoot) == value.as_object().size());
  CHECK(std::string_view(to_json_text(doc)) ==
        R"({"e":{},"n":[1,-2,2.5,-0.0,18446744073709551615],"s":"xé","t":true,"z":null})");
  CHECK(std::string_view(to_json_text(doc)) == to_json_text(value));
}

// Only twitter.json decides the skip, so the other files are expected to be there whenever it is.
TEST_CASE("documents of the benchmark corpus write the same text as their JsonValue trees" *
          doctest::skip(!mendora_test::shared_present("bench/data/twitter.json"))) {
  const std::string dir = mendora_test::shared_path("bench/data/").string();
  for (const char* name : {"twitter.json", "citm_catalog.json", "canada.json", "large_valid.json",
                           "large_malformed.json"}) {
    INFO(name);
    const std::string text = read_file(dir + name);
    const RepairOptions options;
    auto doc = repair_text_document(text, options);
    REQUIRE(doc.ok());
    CHECK(std::string_view(to_json_text(doc.value())) == to_json_text(doc.value().to_value()));
  }
}

TEST_CASE("the document-order view gives members as written, a repeated key at its first place with its last value") {
  struct Case {
    std::string text;
    std::vector<std::string> members;  // of each object in document order, as member_list gives them
  };
  // An object inside another gets an entry of its own after its parent's, and an object without
  // members gives an empty string, as "c" does in the fourth case.
  const std::vector<Case> cases = {
      {R"({"z":1,"a":2,"m":3})", {"z=1;a=2;m=3;"}},
      {R"({"b":1,"a":2,"b":3})", {"b=3;a=2;"}},
      {R"({"a":1,"b":2})", {"a=1;b=2;"}},
      {R"({"k":{"y":[1],"x":{"q":0,"p":1},"y":2},"c":{}})", {"k={\"x\":{\"p\":1,\"q\":0},\"y\":2};c={};", "y=2;x={\"p\":1,\"q\":0};", "q=0;p=1;", ""}},
      {R"([{"b":1,"a":2,"b":3,"a":4},{"b":1,"a":2}])", {"b=3;a=4;", "b=1;a=2;"}},
  };
  for (const Case& c : cases) {
    INFO("input: " << c.text);
    const JsonDocument doc = read_document_ok(c.text);
    const DocumentOrderView view(doc);
    std::vector<std::string> lists;
    // The index past the root value ends the walk, so nested objects are visited as well as the
    // root.
    const JsonDocument::Index end = doc.next(doc.root());
    for (JsonDocument::Index i = doc.root(); i < end; ++i) {
      if (view.kind(i) != JsonKind::Object) continue;
      std::string out;
      std::size_t count = 0;
      view.for_each_member(i, [&](std::string_view key, JsonDocument::Index value) {
        // The value goes through to_value, so an object inside it shows its members by key even
        // though this walk is in document order.
        out += std::string(key) + "=" + to_json_text(doc.to_value(value)) + ";";
        ++count;
      });
      // object_size must count a repeated key once, as the walk does: 2 for {"b":1,"a":2,"b":3}.
      CHECK(count == view.object_size(i));
      lists.push_back(out);
    }
    CHECK(lists == c.members);
  }
}

TEST_CASE("documents read with a shared cache of key orders iterate as documents read alone") {
  // Sequences repeated across documents, with duplicates, beyond the small
  // sort, beyond what the cache keeps, sharing prefixes, and so many new
  // ones that slots are replaced and the cache empties itself.
  std::mt19937_64 rng(0x2302);
  // A key is one letter repeated one to three times and a digit from 0 to 3, such as "bb2", so an
  // alphabet of 3 has only 3 * 3 * 4 = 36 keys and repeats them often. The value is the key's
  // position in the object, which shows in the member lists which duplicate won.
  auto random_object = [&](std::size_t keys, unsigned alphabet) {
    std::string text = "{";
    for (std::size_t k = 0; k < keys; ++k) {
      if (k != 0) text += ",";
      text += "\"" + std::string(1 + rng() % 3, static_cast<char>('a' + rng() % alphabet)) + std::to_string(rng() % 4) +
              "\":" + std::to_string(k);
    }
    return text + "}";
  };
  std::vector<std::string> shapes;
  for (int s = 0; s < 40; ++s) shapes.push_back(random_object(1 + rng() % 20, 3 + rng() % 20));
  // With 26 letters there are 312 possible keys, so 300 draws give a long sequence with many
  // duplicates.
  shapes.push_back(random_object(300, 26));
  // This shape and the next two start with the same key "b" and part at the third key or the
  // second, so an order kept for one is wrong for another.
  shapes.push_back(R"({"b":1,"a":2,"b":3})");
  shapes.push_back(R"({"b":1,"a":2,"c":3})");
  shapes.push_back(R"({"b":1,"ab":2})");

  // Lives across all the documents, so that a later read can meet orders left by earlier ones.
  KeyOrderCache cache;
  for (int d = 0; d < 3000; ++d) {
    std::string text = "[";
    for (int o = 0; o < 4; ++o) {
      if (o != 0) text += ",";
      // Mostly the repeated shapes; now and then a new one, which fills the cache.
      text += rng() % 4 == 0 ? random_object(1 + rng() % 40, 26) : shapes[rng() % shapes.size()];
    }
    text += "]";
    auto alone = read_json_document(text);
    // The {} fills the place of the interrupt poll with its default; the cache comes after it.
    auto shared = read_json_document(text, Utf8Check::Check, {}, &cache);
    REQUIRE(alone.ok());
    REQUIRE(shared.ok());
    const JsonDocument& a = alone.value();
    const JsonDocument& b = shared.value();
    std::string lists_alone, lists_shared;
    // The "|" closes each object's list, so a member that moved to the neighbouring object would
    // still show as a difference.
    a.for_each_element(JsonDocument::kRoot, [&](JsonDocument::Index e) { lists_alone += member_list(a, e) + "|"; });
    b.for_each_element(JsonDocument::kRoot, [&](JsonDocument::Index e) { lists_shared += member_list(b, e) + "|"; });
    if (lists_alone != lists_shared) FAIL("text " << text);
    CHECK(std::string_view(to_json_text(b)) == std::string_view(to_json_text(a)));
  }
}

TEST_CASE("repairs in either mode given a shared cache of key orders give the texts of repairs without one") {
  // Several texts share the keys name, id and tags, but the first has id twice and the last swaps
  // the order, so an order taken from the wrong sequence would change the text.
  const char* const texts[] = {
      R"({"name": "a", "id": 1, "tags": ["x"], "id": 2})",
      R"({"name": "b", "id": 3, "tags": []})",
      "{name: 'c', id: 4, tags: [1,2,],}",
      "```json\n{\"name\": \"d\", \"id\": 5, \"tags\": [{\"z\": 1, \"y\": 2}]}\n```",
      "Here: {\"name\": \"e\", \"id\": 6, \"tags\": [{\"z\": 1, \"y\": 2, \"z\": 3}]",
      R"({"id": 7, "name": "f"})",
  };
  for (const RepairMode mode : {RepairMode::standard, RepairMode::thorough}) {
    // A new cache for each mode, kept over the three rounds: the second and third rounds meet key
    // sequences that the first has already brought.
    KeyOrderCache cache;
    RepairOptions shared;
    shared.key_orders = &cache;
    shared.mode = mode;
    RepairOptions alone;
    alone.mode = mode;
    for (int round = 0; round < 3; ++round) {
      for (const char* text : texts) {
        INFO("text: " << text << " thorough: " << (mode == RepairMode::thorough));
        auto a = repair_text_document(text, alone);
        auto b = repair_text_document(text, shared);
        REQUIRE(a.ok());
        REQUIRE(b.ok());
        CHECK(std::string_view(to_json_text(b.value())) == std::string_view(to_json_text(a.value())));
      }
    }
  }
}
