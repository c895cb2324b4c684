// The poll hook that lets a caller stop a long run: each stage asks it only
// on inputs of more than the interval, stops with an error value when it
// says so, and gives the same result as without a hook when it never does.
#include <doctest/doctest.h>

#include <memory>
#include <string>
#include <vector>

#include "repair/driver.h"
#include "repair/json/json_document.h"
#include "repair/json/json_reader.h"
#include "repair/json/json_writer.h"
#include "schema/coerce.h"

#include "repeated_text.h"

using namespace mendora;
using mendora_test::repeat;

namespace {

// A hook that counts the asks and answers "stop" from the stop_at-th on (0:
// never).
struct CountingHook {
  int asks = 0;
  int stop_at = 0;

  static bool ask(void* self) {
    auto* hook = static_cast<CountingHook*>(self);
    ++hook->asks;
    return hook->stop_at != 0 && hook->asks >= hook->stop_at;
  }
  InterruptPoll poll() { return InterruptPoll{&CountingHook::ask, this}; }
};

// A valid document of about `bytes` bytes: records in one array.
std::string valid_text(std::size_t bytes) {
  const std::string record = R"({"name":"item","vals":[1,2.5,3],"ok":true,"note":"some \"text\" here"},)";
  std::string text = "[";
  while (text.size() < bytes) text += record;
  text += "{}]";
  return text;
}

// The same records damaged: unquoted keys, single quotes, trailing commas.
std::string damaged_text(std::size_t bytes) {
  const std::string record = "{name: 'item', vals: [1, 2.5, 3,], ok: True, note: 'some \"text\" here'},\n";
  std::string text = "Here it is: [";
  while (text.size() < bytes) text += record;
  return text + "]";
}

// The damaged records with a number out of range in the last one, which
// only the final read of the repaired text reports.
std::string faulty_text(std::size_t bytes) {
  std::string text = damaged_text(bytes);
  text.pop_back();  // the closing bracket
  return text + "[1e999]]";
}

RepairOptions with_hook(CountingHook& hook) {
  RepairOptions options;
  options.interrupt_poll = hook.poll();
  return options;
}

constexpr std::size_t kLarge = 6 * kInterruptPollBytes;

}  // namespace

TEST_CASE("a short repair never asks the hook, and a long one asks about once per interval") {
  for (const std::string& text : {valid_text(kInterruptPollBytes / 2), damaged_text(kInterruptPollBytes / 2)}) {
    CountingHook hook;
    CHECK(repair_text_document(text, with_hook(hook)).ok());
    CHECK(hook.asks == 0);
  }
  struct Case {
    std::string text;
    int min_asks;
  };
  // Valid text: one strict read. Damaged text: one repair parse that builds
  // the document. Damaged text with a fault the final read reports: the
  // build that gives up at the fault, then the repair parse to text and the
  // final read of it, each asking on its own.
  const std::vector<Case> cases = {
      {valid_text(kLarge), 5}, {damaged_text(kLarge), 5}, {faulty_text(kLarge), 15}};
  for (const Case& c : cases) {
    CountingHook hook;
    auto with = repair_text_document(c.text, with_hook(hook));
    auto without = repair_text_document(c.text, RepairOptions{});
    CHECK(hook.asks >= c.min_asks);
    CHECK(hook.asks <= 2 * c.min_asks + 2);
    REQUIRE(with.ok() == without.ok());
    if (with.ok()) {
      CHECK(to_json_text(with.value()) == to_json_text(without.value()));
    } else {
      CHECK(with.error().display() == without.error().display());
      CHECK(with.error().kind == RepairError::Kind::JsonReader);
    }
  }
}

namespace {

// How often the whole repair of text asks a hook that never says stop; the
// last ask falls in its last stage.
int asks_without_stopping(const std::string& text) {
  CountingHook hook;
  (void)repair_text_document(text, with_hook(hook));
  return hook.asks;
}

}  // namespace

TEST_CASE("a hook that says stop ends the repair as an interrupted error at every stage") {
  struct Case {
    std::string what;
    std::string text;
    int stop_at;
  };
  const std::string damaged = damaged_text(kLarge);
  const std::vector<Case> cases = {
      {"strict read", valid_text(kLarge), 1},
      {"strict read, later", valid_text(kLarge), 3},
      {"repair parse", damaged, 1},
      {"direct build", damaged, 4},
      {"final read", faulty_text(kLarge), asks_without_stopping(faulty_text(kLarge))},
      // One long string, quoted and unquoted, cut inside its text (a run of
      // plain bytes is copied at memory speed; the asks fall between runs).
      {"quoted string", "['" + repeat("ab\\\"", kLarge / 4) + "'", 2},
      {"bare word", "[" + repeat("ab ", kLarge / 3), 2},
  };
  for (const Case& c : cases) {
    CAPTURE(c.what);
    CountingHook hook;
    hook.stop_at = c.stop_at;
    auto result = repair_text_document(c.text, with_hook(hook));
    REQUIRE_FALSE(result.ok());
    CHECK(result.error().kind == RepairError::Kind::Interrupted);
    CHECK(result.error().display() == "interrupted");
    CHECK(hook.asks == c.stop_at);
  }
}

TEST_CASE("the strict reader reports an interruption apart from a verdict on the text") {
  CountingHook hook;
  hook.stop_at = 2;
  auto stopped = read_json_document(valid_text(kLarge), Utf8Check::Check, hook.poll());
  REQUIRE_FALSE(stopped.ok());
  CHECK(stopped.error().interrupted);
  auto refused = read_json_document("[1,]", Utf8Check::Check, hook.poll());
  REQUIRE_FALSE(refused.ok());
  CHECK_FALSE(refused.error().interrupted);
  CHECK(RepairError::from_read(refused.error()).kind == RepairError::Kind::JsonReader);

  // The verdict-only read tells the two apart the same way.
  CountingHook quick_hook;
  quick_hook.stop_at = 2;
  auto quick_stopped = try_read_json_document(valid_text(kLarge), Utf8Check::Check, quick_hook.poll());
  REQUIRE_FALSE(quick_stopped.ok());
  CHECK(quick_stopped.error().interrupted);
  auto quick_refused = try_read_json_document("[1,]", Utf8Check::Check, quick_hook.poll());
  REQUIRE_FALSE(quick_refused.ok());
  CHECK_FALSE(quick_refused.error().interrupted);
}

TEST_CASE("writing, tree building and coercion ask the hook on large values and stop when told") {
  auto read = read_json_document(valid_text(kLarge));
  REQUIRE(read.ok());
  const JsonDocument& document = read.value();
  const JsonValue tree = document.to_value();
  const std::string full_text = to_json_text(tree);

  Schema record(SchemaKind::Object);
  record.fields.insert("name", std::make_unique<Schema>(SchemaKind::String));
  Schema schema(SchemaKind::Array);
  schema.items = std::make_unique<Schema>(std::move(record));
  auto coerced_without = validate_and_coerce(schema, tree);
  REQUIRE(coerced_without.ok());

  {
    CountingHook hook;
    CHECK(std::string_view(to_json_text(document, hook.poll())) == full_text);
    CHECK(to_json_text(tree, hook.poll()) == full_text);
    CHECK(to_json_text(document.to_value(hook.poll())) == full_text);
    auto coerced = validate_and_coerce(schema, tree, hook.poll());
    REQUIRE(coerced.ok());
    CHECK(to_json_text(coerced.value()) == to_json_text(coerced_without.value()));
    CHECK(hook.asks >= 4);
  }
  {
    CountingHook hook;
    hook.stop_at = 1;
    CHECK(std::string_view(to_json_text(document, hook.poll())).size() < full_text.size());
    CHECK(hook.asks == 1);
    CHECK(to_json_text(tree, hook.poll()).size() < full_text.size());
    CHECK(to_json_text(document.to_value(hook.poll())).size() < full_text.size());
    CHECK_FALSE(validate_and_coerce(schema, tree, hook.poll()).ok());
  }
  {
    // Small values never ask.
    CountingHook hook;
    hook.stop_at = 1;
    auto small = read_json_document(valid_text(1000));
    REQUIRE(small.ok());
    CHECK(to_json_text(small.value().to_value(hook.poll()), hook.poll()).size() > 900);
    CHECK(validate_and_coerce(schema, small.value().to_value(), hook.poll()).ok());
    CHECK(hook.asks == 0);
  }
}

TEST_CASE("the thorough repair asks the hook on its own road and stops when it says so") {
  RepairOptions thorough;
  thorough.mode = RepairMode::thorough;
  // Damaged records built directly; the same records nested too deep at the
  // end, where the build gives up and the text road runs and reads.
  const std::string damaged = damaged_text(kLarge);
  std::string too_deep = damaged;
  too_deep.pop_back();
  too_deep += repeat("[", 200);
  for (const std::string& text : {damaged, too_deep, "['" + repeat("ab\\\"", kLarge / 4) + "'"}) {
    CountingHook never;
    RepairOptions with = thorough;
    with.interrupt_poll = never.poll();
    auto asked = repair_text_document(text, with);
    auto unasked = repair_text_document(text, thorough);
    CHECK(never.asks >= 5);
    REQUIRE(asked.ok() == unasked.ok());
    if (asked.ok()) {
      CHECK(to_json_text(asked.value()) == to_json_text(unasked.value()));
    } else {
      CHECK(asked.error().display() == unasked.error().display());
    }
    for (int stop_at : {1, never.asks}) {
      CAPTURE(stop_at);
      CountingHook hook;
      hook.stop_at = stop_at;
      with.interrupt_poll = hook.poll();
      auto result = repair_text_document(text, with);
      REQUIRE_FALSE(result.ok());
      CHECK(result.error().kind == RepairError::Kind::Interrupted);
      CHECK(hook.asks == stop_at);
    }
  }
}
