/*
 * Finds the objects that repeat a key while the view is being constructed and tabulates their
 * members, which for_each_member then reads instead of the stored nodes.
 */
#include "repair/json/document_order.h"

#include <unordered_set>

namespace mendora {

DocumentOrderView::DocumentOrderView(const JsonDocument& document) : document_(document) {
  // Nodes are stored in document order, so every index below the root's end
  // is a node of the document.
  const Ref end = document_.next(document_.root());
  for (Ref i = document_.root(); i < end; ++i) {
    if (document_.kind(i) != JsonKind::Object) continue;
    // The count as read exceeds the distinct keys only when a key repeats: a, b, a gives 3 against
    // 2.
    if (document_.node(i).count == document_.object_size(i)) continue;
    repeated_key_members_.emplace(i, members_without_repeats(i));
  }
}

std::vector<DocumentOrderView::Member> DocumentOrderView::members_without_repeats(Ref object) const {
  std::unordered_map<std::string_view, Ref> last_value;
  document_.for_each_member(object, [&](std::string_view key, Ref value) { last_value.emplace(key, value); });
  std::vector<Member> members;
  members.reserve(last_value.size());
  std::unordered_set<std::string_view> placed;
  const Ref end = document_.next(object);
  // A key's value starts at key + 1, so next(key + 1) skips whatever it nests.
  for (Ref key = object + 1; key < end; key = document_.next(key + 1)) {
    const std::string_view text = document_.as_string(key);
    if (placed.insert(text).second) members.push_back(Member{key, last_value.at(text)});
  }
  return members;
}

}  // namespace mendora
