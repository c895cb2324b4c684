// The instant a local wall-clock time names in a time zone, chosen the same
// way whatever was converted before.
//
// A wall clock is counted in seconds since 1970-01-01 00:00:00 as if the
// zone were UTC; an offset is the wall clock of an instant minus the instant.
// The zone itself is R's: the caller asks R for the wall clocks of the
// probe instants and of the candidates, and this file decides.
//
// The rule: a wall clock that names one instant gives that instant. One that
// names two, in the hour a zone sets its clocks back, gives the earlier one
// (the first time the clock shows it, still on the offset in force before
// the change). One that names none, in the gap a zone skips when it sets its
// clocks forward, is read with the offset in force before the gap, which
// moves it forward by the length of the gap (02:30 becomes 03:30).
#pragma once

namespace mendora {

// A zone changes its offset at most once within a day of any wall clock it
// is asked about; the probes sit a day either side. When both give the same
// offset, the wall clock names the one instant under it and needs no
// candidates.
inline constexpr double kOffsetProbeDistance = 86400;

inline double probe_before(double wall) { return wall - kOffsetProbeDistance; }
inline double probe_after(double wall) { return wall + kOffsetProbeDistance; }

struct ZoneOffsets {
  double before;  // in force a day before
  double after;   // in force a day after
};

// The offsets from the wall clocks R gave for the two probes.
ZoneOffsets offsets_around(double wall, double wall_of_probe_before, double wall_of_probe_after);

// The instants the wall clock names under each offset, if that offset is in
// force there.
inline double candidate_before(double wall, const ZoneOffsets& offsets) { return wall - offsets.before; }
inline double candidate_after(double wall, const ZoneOffsets& offsets) { return wall - offsets.after; }

// The instant chosen by the rule above, from the wall clocks R gave for the
// two candidates. NaN when R gave none (an instant out of R's range).
double resolve_wall_clock(double wall, const ZoneOffsets& offsets, double wall_of_candidate_before,
                          double wall_of_candidate_after);

}  // namespace mendora
