/*
 * Regroups the leaves of many replies by schema node, so that each node's values go to
 * read_dated_values in one call, then maps failures back to their lists and keeps the earliest in
 * each.
 */
#include "lib/batch/dated.h"

#include <map>
#include <utility>

#include "schema/dates.h"

namespace mendora {

std::vector<std::optional<DatedFailure>> first_dated_failures(const std::vector<const std::vector<DatedLeaf>*>& lists) {
  // Where each leaf stands: its list and its place there, by node.
  std::map<const Schema*, std::vector<std::pair<std::size_t, std::size_t>>> by_node;
  for (std::size_t l = 0; l < lists.size(); ++l) {
    for (std::size_t k = 0; k < lists[l]->size(); ++k) by_node[(*lists[l])[k].node].emplace_back(l, k);
  }
  std::vector<std::optional<std::size_t>> first(lists.size());
  std::vector<std::optional<DatedFailure>> out(lists.size());
  for (const auto& [node, places] : by_node) {
    std::vector<const JsonValue*> values;
    values.reserve(places.size());
    for (const auto& [l, k] : places) values.push_back(&(*lists[l])[k].value);
    std::vector<DatedReading> readings = read_dated_values(*node, values);
    for (std::size_t p = 0; p < places.size(); ++p) {
      const auto [l, k] = places[p];
      // Nodes come in pointer order, not leaf order, so a later node may hold an earlier leaf:
      // after leaf 3 fails, a failing leaf 1 replaces it but leaf 5 does not.
      if (readings[p].counted || (first[l] && *first[l] < k)) continue;
      first[l] = k;
      out[l] = DatedFailure{(*lists[l])[k].path, std::move(readings[p].message)};
    }
  }
  return out;
}

}  // namespace mendora
