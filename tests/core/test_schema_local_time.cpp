#include <doctest/doctest.h>

#include <cmath>

#include "schema/local_time.h"

using namespace mendora;

namespace {

// A zone on offset `before` until `change` (an instant), then on `after`.
struct OneChangeZone {
  double change, before, after;
  double offset_at(double instant) const { return instant < change ? before : after; }
  double wall_of(double instant) const { return instant + offset_at(instant); }

  double resolve(double wall) const {
    const ZoneOffsets offsets = offsets_around(wall, wall_of(probe_before(wall)), wall_of(probe_after(wall)));
    return resolve_wall_clock(wall, offsets, wall_of(candidate_before(wall, offsets)),
                              wall_of(candidate_after(wall, offsets)));
  }
};

constexpr double kHour = 3600;

}  // namespace

TEST_CASE("local times: one instant, two (the earlier), or none (moved on by the gap)") {
  // Clocks set back an hour at 06:00 UTC, from -5 h to -6 h: 00:00-01:00 local shows twice.
  const OneChangeZone back{6 * kHour, -5 * kHour, -6 * kHour};
  // Clocks set forward an hour at 07:00 UTC, from -5 h to -4 h: 02:00-03:00 local never shows.
  const OneChangeZone forward{7 * kHour, -5 * kHour, -4 * kHour};
  struct Case {
    const OneChangeZone* zone;
    double wall, instant;
  };
  const Case cases[] = {
      {&back, -1 * kHour, 4 * kHour},           // before the change
      {&back, 0.5 * kHour, 5.5 * kHour},        // twice: the first, on -5 h
      {&back, 0, 5 * kHour},                    // the first instant of the repeated hour
      {&back, 1 * kHour, 7 * kHour},            // once more, after
      {&back, 3 * kHour, 9 * kHour},
      {&forward, 1.5 * kHour, 6.5 * kHour},     // before the gap
      {&forward, 2.5 * kHour, 7.5 * kHour},     // in the gap: shows as 03:30
      {&forward, 2 * kHour, 7 * kHour},         // the first missing instant: shows as 03:00
      {&forward, 3 * kHour, 7 * kHour},         // 03:00 itself
      {&forward, 4 * kHour, 8 * kHour},
  };
  for (const Case& c : cases) {
    CAPTURE(c.wall);
    CHECK(c.zone->resolve(c.wall) == c.instant);
  }
}

TEST_CASE("local times: a zone R cannot place gives NaN") {
  const ZoneOffsets unknown = offsets_around(0, NAN, NAN);
  CHECK(std::isnan(resolve_wall_clock(0, unknown, NAN, NAN)));
  const ZoneOffsets utc = offsets_around(100, probe_before(100), probe_after(100));
  CHECK(resolve_wall_clock(100, utc, 100, 100) == 100);
}
