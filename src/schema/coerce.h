// Validation and coercion of a repaired value against a schema, producing
// the value that is written back as JSON text. Pure: no R, no state.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "repair/base/interrupt_poll.h"
#include "repair/json/json_value.h"
#include "repair/base/result.h"
#include "schema/model.h"

namespace mendora {

// A new value in which every node has the kind its schema names, or the
// message of the first node (depth first, fields in schema order) that
// cannot be brought into shape. Objects keep only the schema's fields and
// get required missing fields filled with their defaults. With a poll hook a
// large value stops early when the hook asks, with an error the caller, which
// knows it asked, does not report.
Result<JsonValue, std::string> validate_and_coerce(const Schema& schema, const JsonValue& value,
                                                   const InterruptPoll& poll = {});

// repair_json's rule, one for its text, objects and data frames alike: a
// missing field takes its default where it has one; a missing required field
// without one, or a null under a required node, fails; a null elsewhere
// stays null; a string R cannot hold fails, also inside an `any` node. A
// failure carries the path of its value from the root (`reviewer.reviews`,
// `tags[3]`, 1-based; empty for the root itself). Date and date-time values
// are only checked for their kind here (a text or a count); reading them
// needs R, so they are listed for the caller, in walk order, with their
// paths. Messages are those of the conversion to R objects, without its
// array-index prefix, which the path replaces.
struct DatedLeaf {
  std::string path;
  const Schema* node;
  JsonValue value;
};

struct BatchCoercion {
  std::optional<JsonValue> value;  // empty when a node failed
  std::string failed_path;
  std::string failure;
  std::vector<DatedLeaf> dated;  // those met before a failure
};

BatchCoercion coerce_for_batch(const Schema& schema, const JsonValue& value);

// "Missing required field '{name}'"
std::string missing_required_field(std::string_view name);

// A path joined from its parent's and a step: "a" + "b" = "a.b",
// "a" + "[2]" = "a[2]". append_step extends the path in place, so that a
// walk over every reply of a batch builds no new string per field.
void append_step(std::string& path, std::string_view step);
std::string join_path(std::string_view parent, std::string_view step);
// "[{i + 1}]" for the 0-based position i.
std::string index_step(std::size_t position);

}  // namespace mendora
