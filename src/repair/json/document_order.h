// A JsonDocument seen with its object members in the order the text wrote
// them, for readers of documents whose member order carries meaning (the
// properties of a JSON Schema are the fields, in that order). A key written
// twice keeps the place where it first appeared and the value written last,
// so the values are those of the key-ordered iteration. It offers the tree
// interface of repair/json/json_tree.h and borrows the document, which must
// outlive it.
#pragma once

#include <string_view>
#include <unordered_map>
#include <vector>

#include "repair/json/json_document.h"

namespace mendora {

class DocumentOrderView {
 public:
  using Ref = JsonDocument::Index;

  // One pass over the document; only objects with a repeated key get a table.
  explicit DocumentOrderView(const JsonDocument& document);

  Ref root() const { return document_.root(); }
  JsonKind kind(Ref r) const { return document_.kind(r); }
  bool as_bool(Ref r) const { return document_.as_bool(r); }
  JsonNumber as_number(Ref r) const { return document_.as_number(r); }
  std::string_view number_text(Ref r) const { return document_.number_text(r); }
  std::string_view as_string(Ref r) const { return document_.as_string(r); }
  std::size_t array_size(Ref r) const { return document_.array_size(r); }
  Ref first_element(Ref r) const { return document_.first_element(r); }
  template <typename F>
  void for_each_element(Ref r, F&& f) const {
    document_.for_each_element(r, f);
  }

  std::size_t object_size(Ref r) const { return document_.object_size(r); }
  // Calls f(key, value index) for each member in the order written.
  template <typename F>
  void for_each_member(Ref r, F&& f) const {
    const auto table = repeated_key_members_.find(r);
    if (table == repeated_key_members_.end()) {
      const Ref end = document_.next(r);
      for (Ref key = r + 1; key < end; key = document_.next(key + 1)) f(document_.as_string(key), key + 1);
      return;
    }
    for (const Member& member : table->second) f(document_.as_string(member.key), member.value);
  }

 private:
  struct Member {
    Ref key;
    Ref value;
  };

  std::vector<Member> members_without_repeats(Ref object) const;

  const JsonDocument& document_;
  std::unordered_map<Ref, std::vector<Member>> repeated_key_members_;
};

}  // namespace mendora
