// Date and date-time values under a schema: JSON numbers taken as day or
// second counts, texts read by R itself with the node's format list and
// zone, and the R Date and POSIXct objects made from them.
//
// Every R object returned here is unprotected: protect it before the next R
// allocation. Failures are message texts; R's own errors while reading or
// making become part of those messages. Only an interrupt or a failed
// allocation leaves as rhost::RUnwind.
//
// A date-time text is read whole: a fraction of a second and a UTC offset at
// its end are applied, anything else left over fails the format. A local
// time is resolved in the node's zone by the rule of schema/local_time.h.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "repair/json/json_value.h"
#include "repair/base/result.h"
#include "rhost/r.h"
#include "schema/model.h"

namespace mendora {

// A non-null value under a date node: a Date object, or why not.
Result<SEXP, std::string> date_value_to_r(const Schema& node, const JsonValue& value);

// A non-null value under a timestamp node: a POSIXct object, or why not.
Result<SEXP, std::string> timestamp_value_to_r(const Schema& node, const JsonValue& value);

// The first value in order that could not be converted.
struct DatedValueFailure {
  std::size_t position;
  std::string message;
};

// Non-null values under one date or timestamp node, converted as by the two
// functions above, value by value: a list of the objects in order, or the
// first failure. Texts are read by R a format at a time for all values still
// unread, so a long array costs a few R evaluations rather than two per
// value; the objects are the same as one value at a time gives, in whatever
// order or company the values come.
Result<SEXP, DatedValueFailure> dated_values_to_r(const Schema& node, const std::vector<const JsonValue*>& values);

// What one value under a date or timestamp node reads as: a day or second
// count, or the message the conversion of that value alone gives.
struct DatedReading {
  bool counted = false;
  double count = 0;
  std::string message;
};

// Every value's reading, in one search of the node's formats: each format is
// tried once on all texts still unread, so the cost grows with the number of
// values, however many fail.
std::vector<DatedReading> read_dated_values(const Schema& node, const std::vector<const JsonValue*>& values);

// The object a missing required date or timestamp field gets: its default
// made into a Date (read with "%Y-%m-%d", whatever the node's formats) or a
// POSIXct in the node's zone; R's NULL without a default or when it cannot
// be made.
SEXP date_default_to_r(const Schema& node);
SEXP timestamp_default_to_r(const Schema& node);

// The day count R reads from the text with the pattern, or why not.
Result<double, std::string> parse_date_text(std::string_view text, std::string_view pattern);

// A Date of the day count, a POSIXct of the second count in the zone.
Result<SEXP, std::string> make_date(double days);
Result<SEXP, std::string> make_posixct(double seconds, std::string_view tz);

}  // namespace mendora
