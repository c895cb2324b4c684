// The date and date-time values of many replies, read by R together on the
// calling thread: the coercion on the workers only lists them (reading a
// date needs R), and reading them a node at a time across replies costs a
// few R evaluations instead of one per value.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "schema/coerce.h"

namespace mendora {

struct DatedFailure {
  std::string path;
  std::string message;
};

// For each list of leaves (one per reply), the first leaf in its order that
// R cannot read, if any. Calls R: calling thread only.
std::vector<std::optional<DatedFailure>> first_dated_failures(const std::vector<const std::vector<DatedLeaf>*>& lists);

}  // namespace mendora
