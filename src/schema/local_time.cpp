// Local wall-clock times resolved to instants.
#include "schema/local_time.h"

#include <algorithm>
#include <cmath>

namespace mendora {

ZoneOffsets offsets_around(double wall, double wall_of_probe_before, double wall_of_probe_after) {
  return {wall_of_probe_before - probe_before(wall), wall_of_probe_after - probe_after(wall)};
}

double resolve_wall_clock(double wall, const ZoneOffsets& offsets, double wall_of_candidate_before,
                          double wall_of_candidate_after) {
  const double before = candidate_before(wall, offsets);
  const double after = candidate_after(wall, offsets);
  // NaN compares unequal, so an instant R could not place is never valid.
  const bool before_holds = wall_of_candidate_before == wall;
  const bool after_holds = wall_of_candidate_after == wall;
  if (before_holds && after_holds) return std::min(before, after);
  if (before_holds) return before;
  if (after_holds) return after;
  // In a gap; NaN stays NaN.
  return before;
}

}  // namespace mendora
