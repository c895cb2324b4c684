// The walks behind first_r_string_refusal: an explicit stack, so a deeply
// nested value cannot exhaust the C++ stack.
#include "json_to_r/r_string_limits.h"

#include <vector>

namespace mendora {

// Pops one value at a time from a stack of pointers into the caller's tree, which must stay
// unchanged during the walk. Returns at the first refusal; an empty result means the whole tree
// was visited.
std::string_view first_r_string_refusal(const JsonValue& value) {
  std::vector<const JsonValue*> pending{&value};
  while (!pending.empty()) {
    const JsonValue& v = *pending.back();
    pending.pop_back();
    switch (v.kind()) {
      case JsonKind::String: {
        const std::string_view refusal = r_string_refusal(v.as_string());
        if (!refusal.empty()) return refusal;
        break;
      }
      case JsonKind::Array:
        // Pushed in reverse because the stack gives back the last entry first: for ["a", "b"], "b"
        // goes in before "a", so "a" is tested first.
        for (auto e = v.as_array().rbegin(); e != v.as_array().rend(); ++e) pending.push_back(&*e);
        break;
      case JsonKind::Object:
        // An object's own keys are all tested before its values are popped, so a bad second key is
        // reported ahead of a bad first value.
        for (const JsonMember& member : v.as_object()) {
          const std::string_view refusal = r_string_refusal(member.key, true);
          if (!refusal.empty()) return refusal;
        }
        for (auto m = v.as_object().rbegin(); m != v.as_object().rend(); ++m) pending.push_back(&m->value);
        break;
      default: break;
    }
  }
  return {};
}

std::string_view first_r_string_refusal(const JsonDocument& document) {
  using Index = JsonDocument::Index;
  std::vector<Index> pending{document.root()};
  std::vector<Index> children;
  while (!pending.empty()) {
    const Index at = pending.back();
    pending.pop_back();
    std::string_view refusal;
    children.clear();
    switch (document.kind(at)) {
      case JsonKind::String: refusal = r_string_refusal(document.as_string(at)); break;
      case JsonKind::Array: document.for_each_element(at, [&](Index e) { children.push_back(e); }); break;
      case JsonKind::Object:
        document.for_each_member(at, [&](std::string_view key, Index value) {
          // The callback cannot end the member walk, so this test keeps the first refusal from
          // being overwritten by a later key.
          if (refusal.empty()) refusal = r_string_refusal(key, true);
          children.push_back(value);
        });
        break;
      default: break;
    }
    if (!refusal.empty()) return refusal;
    pending.insert(pending.end(), children.rbegin(), children.rend());
  }
  return {};
}

}  // namespace mendora
