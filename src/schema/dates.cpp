// Dates and date-times: the format-name tables, the fixed R expressions that
// read texts and make the classed objects, the format search and its
// messages.
//
// A text is read by R with each format of the node in turn until one yields
// a number. The search runs a format at a time over every text still unread,
// and one R call reads them all: R's date functions read each element on its
// own, and the expressions are evaluated where only base R is visible, so
// the numbers are those one call per text would give. A single value is the
// same search over one text. When R refuses a call, the texts are split in
// halves until the ones it refuses stand alone, so a few bad texts cost a
// few calls and never one call per text. A message is built only for the
// value that ends the walk.
//
// Date texts are read as R reads them, a date at the start of a longer text
// included. A date-time pattern must read the whole text, apart from a
// fraction of a second and a UTC offset at its end, which are applied here;
// R reads the wall clock as if in UTC, and the instant it names in the
// node's zone is chosen by the rule of schema/local_time.h, the same for
// every text whatever was read before.
//
// R work runs inside unwind_protect or in rhost functions that use it; the
// C++ objects alive here (states, messages) are never jumped over.
#include "schema/dates.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <optional>

#include "rhost/eval.h"
#include "rhost/protect.h"
#include "rhost/strings.h"
#include "rhost/unwind.h"
#include "schema/literals.h"
#include "schema/local_time.h"
#include "schema/message_text.h"
#include "schema/messages.h"
#include "schema/timestamp_suffix.h"

namespace mendora {

namespace {

namespace msg = schema_messages;

// ---------------------------------------------------------------------------
// The fixed R expressions. The texts, the pattern, the zone and the counts
// are bound as param.0, param.1 and param.2, never pasted into the source.
// unclass() rather than as.numeric(): a classed result would be dispatched on,
// and a method for it could come from outside base R.

rhost::FixedRSource read_date_source("unclass(as.Date( param.0 , format= param.1 , tz='UTC'))");
rhost::FixedRSource read_datetime_source("unclass(as.POSIXct( param.0 , format= param.1 , tz='UTC'))");
rhost::FixedRSource make_date_source("structure( param.0 , class='Date')");
rhost::FixedRSource make_posixct_source("structure( param.0 , class=c('POSIXct', 'POSIXt'), tzone= param.1 )");
// The wall clocks of instants in a zone, counted as if the zone were UTC.
rhost::FixedRSource wall_clock_source(
    "{ lt <- as.POSIXlt(.POSIXct( param.0 ), tz= param.1 ); days <- unclass(as.Date(lt)); lt <- unclass(lt);"
    " days * 86400 + lt$hour * 3600 + lt$min * 60 + floor(lt$sec) }");

// Ends both the text and the pattern of a date-time reading: R matches it
// only if the pattern has read the text up to it, so a reading that leaves
// text over fails instead of ignoring it.
constexpr char kEndMark = '\x01';

// The zone whose wall clocks are instants.
constexpr std::string_view kUtc = "UTC";

// ---------------------------------------------------------------------------
// Format names.

enum class Reading : std::uint8_t { Pattern, EpochSeconds, EpochMilliseconds };

struct Format {
  Reading reading;
  std::string_view pattern;  // handed to R (Reading::Pattern)
  std::string_view shown;    // in messages; empty: the pattern
  SuffixRule suffix = SuffixRule::Optional;

  std::string_view shown_pattern() const { return shown.empty() ? pattern : shown; }
};

struct NamedFormat {
  std::string_view name;
  Format format;
};

constexpr std::string_view kIsoDateTime = "%Y-%m-%dT%H:%M:%S";

constexpr NamedFormat kDateFormatNames[] = {
    {"iso8601", {Reading::Pattern, "%Y-%m-%d", {}}},
    {"us_date", {Reading::Pattern, "%m/%d/%Y", {}}},
    {"eu_date", {Reading::Pattern, "%d/%m/%Y", {}}},
};

// The names that promise a zone or milliseconds read the date and time with
// the plain pattern and require that end; R reads neither "%.3f" nor "%:z".
constexpr NamedFormat kTimestampFormatNames[] = {
    {"unix", {Reading::EpochSeconds, {}, {}}},
    {"epoch", {Reading::EpochSeconds, {}, {}}},
    {"unix_ms", {Reading::EpochMilliseconds, {}, {}}},
    {"iso8601", {Reading::Pattern, kIsoDateTime, {}}},
    {"iso8601z", {Reading::Pattern, kIsoDateTime, "%Y-%m-%dT%H:%M:%SZ", SuffixRule::ZuluOffset}},
    {"iso8601_ms", {Reading::Pattern, kIsoDateTime, "%Y-%m-%dT%H:%M:%S%.3f", SuffixRule::Milliseconds}},
    {"rfc822", {Reading::Pattern, "%a, %d %b %Y %H:%M:%S", {}}},
    {"rfc3339", {Reading::Pattern, kIsoDateTime, "%Y-%m-%dT%H:%M:%S%:z", SuffixRule::InternetOffset}},
    // RFC 3339 lets a space stand for the "T", as many writers do.
    {"rfc3339_space", {Reading::Pattern, "%Y-%m-%d %H:%M:%S", "%Y-%m-%d %H:%M:%S%:z", SuffixRule::InternetOffset}},
    {"us_datetime", {Reading::Pattern, "%m/%d/%Y %H:%M:%S", {}}},
    {"eu_datetime", {Reading::Pattern, "%d/%m/%Y %H:%M:%S", {}}},
};

// The formats tried when a node has no format list.
constexpr std::string_view kDefaultDatePattern = "%Y-%m-%d";
constexpr std::string_view kDefaultTimestampPattern = kIsoDateTime;

template <std::size_t N>
Format format_of(std::string_view entry, const NamedFormat (&names)[N]) {
  for (const NamedFormat& named : names) {
    if (named.name == entry) return named.format;
  }
  return Format{Reading::Pattern, entry, {}};
}

// ---------------------------------------------------------------------------
// Messages.

// Why a text never reached R.
constexpr char kTextHoldsNul[] = "the text holds a NUL character, which an R string cannot hold";
constexpr char kTextTooLong[] = "the text is too long for an R string";

// The two kinds differ only in their words, expressions and defaults.
struct DatedKind {
  bool timestamp;
  std::string_view class_name;          // "Cannot convert {debug} to {class_name}"
  std::string_view noun;                // "Could not parse '{text}' as {noun}: {last}"
  std::string_view parse_error_prefix;  // + {description}
  std::string_view make_error_prefix;   // + {description}
  rhost::FixedRSource* read_source;
  rhost::FixedRSource* make_source;
};

const DatedKind kDate{
    false, "Date", "date", "Error parsing date: ", "Error creating Date object: ", &read_date_source, &make_date_source,
};

const DatedKind kTimestamp{
    true,
    "POSIXct",
    "datetime",
    "Error parsing datetime: ",
    "Error creating POSIXct object: ",
    &read_datetime_source,
    &make_posixct_source,
};

Format format_of(const DatedKind& kind, std::string_view entry) {
  return kind.timestamp ? format_of(entry, kTimestampFormatNames) : format_of(entry, kDateFormatNames);
}

// "Could not parse '{text}' as {noun}: {last}"
std::string could_not_parse(const DatedKind& kind, std::string_view text, std::string_view last) {
  std::string out = "Could not parse '";
  append_message_text(out, text);
  out.append("' as ").append(kind.noun).append(": ").append(last);
  return out;
}

// "Failed to parse {noun} '{text}' with format '{pattern}'"
std::string failed_to_parse(const DatedKind& kind, std::string_view text, std::string_view pattern) {
  std::string out = "Failed to parse ";
  out.append(kind.noun).append(" '");
  append_message_text(out, text);
  out.append("' with format '");
  append_message_text(out, pattern);
  out.push_back('\'');
  return out;
}

std::string prefixed(std::string_view prefix, std::string_view description) {
  std::string out(prefix);
  out.append(description);
  return out;
}

// ---------------------------------------------------------------------------
// Talking to R.

// Why the text cannot be bound as an R string, or nullptr.
const char* unbindable(std::string_view text) {
  switch (rhost::r_string_obstacle(text)) {
    case rhost::RStringObstacle::TooLong: return kTextTooLong;
    case rhost::RStringObstacle::HoldsNul: return kTextHoldsNul;
    case rhost::RStringObstacle::None: break;
  }
  return nullptr;
}

SEXP make_doubles(const std::vector<double>& values) {
  return rhost::unwind_protect([&] {
    SEXP out = Rf_allocVector(REALSXP, static_cast<R_xlen_t>(values.size()));
    std::copy(values.begin(), values.end(), REAL(out));
    return out;
  });
}

Result<SEXP, std::string> evaluate(rhost::FixedRSource& source, std::initializer_list<SEXP> params) {
  Result<SEXP, std::string> expressions = source.expressions();
  if (!expressions) return expressions;
  return rhost::eval_parsed_with_params(expressions.value(), params);
}

// Binds the zone only for date-times.
Result<SEXP, std::string> evaluate_make(const DatedKind& kind, SEXP counts, SEXP tz) {
  if (kind.timestamp) return evaluate(*kind.make_source, {counts, tz});
  return evaluate(*kind.make_source, {counts});
}

// What reading one text with one format gave.
struct TextReading {
  enum class Kind : std::uint8_t { Number, NoNumber, HostError } kind;
  double value = 0;
  std::string description;  // HostError

  static TextReading number(double v) { return {Kind::Number, v, std::string()}; }
  static TextReading no_number() { return {Kind::NoNumber, 0, std::string()}; }
  static TextReading host_error(std::string why) { return {Kind::HostError, 0, std::move(why)}; }
};

TextReading number_or_nothing(double value) {
  // ISNAN holds for R's NA as well as for NaN.
  if (ISNAN(value)) return TextReading::no_number();
  return TextReading::number(value);
}

// The start of a value's text that R is to read.
struct TextSlice {
  std::size_t position;  // of the value
  std::size_t length;    // bytes from the start of its text
};

// Reads text slices with one pattern, as few R calls as R allows. A call R
// refuses is split in halves down to single texts; if R also refuses the
// pattern with an empty text, the pattern is at fault and every text gets
// that reason, one text or many alike.
class SliceReader {
 public:
  SliceReader(const DatedKind& kind, const std::vector<const JsonValue*>& values, std::string_view pattern,
              bool whole_text)
      : kind_(kind), values_(values), pattern_text_(pattern), whole_text_(whole_text) {}

  std::vector<TextReading> read(const std::vector<TextSlice>& slices) {
    std::vector<TextReading> readings(slices.size(), TextReading::no_number());
    std::vector<std::size_t> sent;  // indices into slices
    sent.reserve(slices.size());
    for (std::size_t k = 0; k < slices.size(); ++k) {
      const std::string_view text = slice_text(slices[k]);
      if (const char* refusal = unbindable(text)) {
        readings[k] = TextReading::host_error(refusal);
      } else if (!(whole_text_ && text.find(kEndMark) != std::string_view::npos)) {
        // A text holding the end mark could seem read to its end when it is not.
        sent.push_back(k);
      }
    }
    if (sent.empty()) return readings;
    std::string pattern(pattern_text_);
    if (whole_text_) pattern.push_back(kEndMark);
    rhost::Protected r_pattern(rhost::make_utf8_scalar(pattern));
    pattern_ = r_pattern;
    read_range(slices, sent, 0, sent.size(), readings);
    return readings;
  }

 private:
  std::string_view slice_text(const TextSlice& slice) const {
    return std::string_view(values_[slice.position]->as_string()).substr(0, slice.length);
  }

  SEXP texts_to_r(const std::vector<TextSlice>& slices, const std::vector<std::size_t>& sent, std::size_t begin,
                  std::size_t end) {
    std::string& buffer = buffer_;
    return rhost::unwind_protect([&] {
      SEXP texts = Rf_protect(Rf_allocVector(STRSXP, static_cast<R_xlen_t>(end - begin)));
      for (std::size_t k = begin; k < end; ++k) {
        buffer.assign(slice_text(slices[sent[k]]));
        if (whole_text_) buffer.push_back(kEndMark);
        SET_STRING_ELT(texts, static_cast<R_xlen_t>(k - begin),
                       Rf_mkCharLenCE(buffer.data(), static_cast<int>(buffer.size()), CE_UTF8));
      }
      Rf_unprotect(1);
      return texts;
    });
  }

  Result<SEXP, std::string> evaluate_read(SEXP texts) { return evaluate(*kind_.read_source, {texts, pattern_}); }

  // Whether R refuses the pattern whatever the text; remembered once known.
  const std::optional<std::string>& pattern_refusal() {
    if (!pattern_checked_) {
      pattern_checked_ = true;
      std::string empty;
      if (whole_text_) empty.push_back(kEndMark);
      rhost::Protected probe(rhost::make_utf8_scalar(empty));
      Result<SEXP, std::string> result = evaluate_read(probe);
      if (!result) pattern_refusal_ = result.error();
    }
    return pattern_refusal_;
  }

  void read_range(const std::vector<TextSlice>& slices, const std::vector<std::size_t>& sent, std::size_t begin,
                  std::size_t end, std::vector<TextReading>& readings) {
    rhost::Protected texts(texts_to_r(slices, sent, begin, end));
    Result<SEXP, std::string> result = evaluate_read(texts);
    if (result) {
      SEXP numbers = result.value();
      if (TYPEOF(numbers) == REALSXP && XLENGTH(numbers) == static_cast<R_xlen_t>(end - begin)) {
        const double* cells = REAL(numbers);
        for (std::size_t k = begin; k < end; ++k) readings[sent[k]] = number_or_nothing(cells[k - begin]);
        return;
      }
      if (end - begin == 1) return;  // no number: already so
    } else {
      const std::optional<std::string>& refusal = pattern_refusal();
      if (refusal || end - begin == 1) {
        const std::string& why = refusal ? *refusal : result.error();
        for (std::size_t k = begin; k < end; ++k) readings[sent[k]] = TextReading::host_error(why);
        return;
      }
    }
    const std::size_t middle = begin + (end - begin) / 2;
    read_range(slices, sent, begin, middle, readings);
    read_range(slices, sent, middle, end, readings);
  }

  const DatedKind& kind_;
  const std::vector<const JsonValue*>& values_;
  std::string_view pattern_text_;
  bool whole_text_;
  SEXP pattern_ = R_NilValue;
  std::string buffer_;
  bool pattern_checked_ = false;
  std::optional<std::string> pattern_refusal_;
};

// The wall clocks of instants in a zone, or why R could not tell them.
Result<std::vector<double>, std::string> wall_clocks(const std::vector<double>& instants, SEXP tz) {
  rhost::Protected r_instants(make_doubles(instants));
  Result<SEXP, std::string> result = evaluate(wall_clock_source, {r_instants, tz});
  if (!result) return fail(result.error());
  SEXP walls = result.value();
  std::vector<double> out(instants.size(), NAN);
  if (TYPEOF(walls) == REALSXP && XLENGTH(walls) == static_cast<R_xlen_t>(instants.size())) {
    std::copy(REAL(walls), REAL(walls) + instants.size(), out.begin());
  }
  return out;
}

// The instants that wall clocks name in the zone, by the rule of
// schema/local_time.h: one R call for the offsets a day either side, and one
// for the candidates of the few wall clocks near a change of offset (where
// the two differ). Fractions of a second ride along unchanged.
Result<std::vector<double>, std::string> resolve_wall_clocks(const std::vector<double>& walls, SEXP tz,
                                                             std::string_view tz_text) {
  if (tz_text == kUtc) return walls;
  const std::size_t n = walls.size();
  std::vector<double> whole(n);
  std::vector<double> probes(2 * n);
  for (std::size_t k = 0; k < n; ++k) {
    whole[k] = std::floor(walls[k]);
    probes[2 * k] = probe_before(whole[k]);
    probes[2 * k + 1] = probe_after(whole[k]);
  }
  Result<std::vector<double>, std::string> probe_walls = wall_clocks(probes, tz);
  if (!probe_walls) return probe_walls;
  std::vector<ZoneOffsets> offsets(n);
  std::vector<double> instants(n);
  std::vector<std::size_t> near_change;
  std::vector<double> candidates;
  for (std::size_t k = 0; k < n; ++k) {
    offsets[k] = offsets_around(whole[k], probe_walls.value()[2 * k], probe_walls.value()[2 * k + 1]);
    if (offsets[k].before == offsets[k].after) {
      // One offset all around: the wall clock names one instant.
      instants[k] = candidate_before(whole[k], offsets[k]);
    } else {
      near_change.push_back(k);
      candidates.push_back(candidate_before(whole[k], offsets[k]));
      candidates.push_back(candidate_after(whole[k], offsets[k]));
    }
  }
  if (!near_change.empty()) {
    Result<std::vector<double>, std::string> candidate_walls = wall_clocks(candidates, tz);
    if (!candidate_walls) return candidate_walls;
    for (std::size_t j = 0; j < near_change.size(); ++j) {
      const std::size_t k = near_change[j];
      instants[k] = resolve_wall_clock(whole[k], offsets[k], candidate_walls.value()[2 * j],
                                       candidate_walls.value()[2 * j + 1]);
    }
  }
  for (std::size_t k = 0; k < n; ++k) instants[k] += walls[k] - whole[k];
  return instants;
}

Result<SEXP, std::string> make_one(const DatedKind& kind, double count, SEXP tz) {
  rhost::Protected r_count(make_doubles({count}));
  Result<SEXP, std::string> made = evaluate_make(kind, r_count, tz);
  if (!made) return fail(prefixed(kind.make_error_prefix, made.error()));
  return made.value();
}

SEXP zone_of(const DatedKind& kind, const Schema& node) {
  return kind.timestamp ? rhost::make_utf8_scalar(node.tz) : R_NilValue;
}

// ---------------------------------------------------------------------------
// The format search over many values.

// Where one value stands. A value no format could read keeps what its
// message needs; the message itself is built only for the first failure.
struct ValueState {
  enum class Stage : std::uint8_t {
    Unread,    // a text, formats still to try
    Counted,   // a day or second count
    Unparsed,  // a text no format could read
    Refused,   // a value of the wrong kind; `detail` holds its message
  } stage = Stage::Unread;
  double count = 0;
  // The last failure of the search, the {last} of its message.
  enum class Last : std::uint8_t { Nothing, NoNumber, HostError } last = Last::Nothing;
  std::string_view last_pattern;  // NoNumber: points into the node or a constant
  std::string detail;             // HostError: the description
};

void record(ValueState& state, TextReading&& reading, std::string_view pattern) {
  switch (reading.kind) {
    case TextReading::Kind::Number:
      state.stage = ValueState::Stage::Counted;
      state.count = reading.value;
      return;
    case TextReading::Kind::NoNumber:
      state.last = ValueState::Last::NoNumber;
      state.last_pattern = pattern;
      return;
    case TextReading::Kind::HostError:
      state.last = ValueState::Last::HostError;
      state.detail = std::move(reading.description);
      return;
  }
}

std::string last_failure_text(const DatedKind& kind, const ValueState& state, std::string_view text) {
  switch (state.last) {
    case ValueState::Last::NoNumber: return failed_to_parse(kind, text, state.last_pattern);
    case ValueState::Last::HostError: return prefixed(kind.parse_error_prefix, state.detail);
    case ValueState::Last::Nothing: break;
  }
  return std::string();
}

const std::string& text_at(const std::vector<const JsonValue*>& values, std::size_t position) {
  return values[position]->as_string();
}

void read_date_pattern(const std::vector<const JsonValue*>& values, const std::vector<std::size_t>& unread,
                       std::string_view pattern, std::vector<ValueState>& states) {
  std::vector<TextSlice> slices;
  slices.reserve(unread.size());
  for (std::size_t position : unread) slices.push_back({position, text_at(values, position).size()});
  std::vector<TextReading> readings = SliceReader(kDate, values, pattern, false).read(slices);
  for (std::size_t k = 0; k < slices.size(); ++k) record(states[slices[k].position], std::move(readings[k]), pattern);
}

// A date-time text on its way through one pattern.
struct TimedText {
  std::size_t position;
  TimestampSuffix suffix;
  bool suffix_applied = false;  // the wall clock was read from the text before the suffix
  double wall = 0;              // what R read, fraction added
};

// Whether the text before the suffix is worth a reading: the suffix holds
// something, the format accepts it, and a pattern that reads its own offset
// is not given a second one.
bool suffix_readable(const TimestampSuffix& suffix, const Format& format, bool pattern_has_offset) {
  if (suffix.empty() || !suffix_meets(suffix, format.suffix)) return false;
  return !(pattern_has_offset && suffix.offset_form != UtcOffsetForm::None);
}

// Reads the texts with a date-time pattern: the whole text first (only for
// formats that require no suffix), then the text before its suffix. What
// R gives is a wall clock, or an instant when the pattern or the suffix
// gives an offset.
void read_timestamp_pattern(const std::vector<const JsonValue*>& values, const std::vector<std::size_t>& unread,
                            const Format& format, SEXP tz, std::string_view tz_text,
                            std::vector<ValueState>& states) {
  const std::string_view pattern = format.pattern;
  const std::string_view shown = format.shown_pattern();
  const bool pattern_has_offset = pattern_reads_offset(pattern);
  SliceReader reader(kTimestamp, values, pattern, true);

  std::vector<TimedText> pending;
  pending.reserve(unread.size());
  for (std::size_t position : unread) pending.push_back({position, split_timestamp_suffix(text_at(values, position))});

  std::vector<TimedText> read;          // R gave a number
  std::vector<TimedText> before_suffix;  // to read again without the suffix
  if (format.suffix == SuffixRule::Optional) {
    std::vector<TextSlice> slices;
    slices.reserve(pending.size());
    for (const TimedText& t : pending) slices.push_back({t.position, text_at(values, t.position).size()});
    std::vector<TextReading> readings = reader.read(slices);
    for (std::size_t k = 0; k < pending.size(); ++k) {
      TimedText& t = pending[k];
      if (readings[k].kind == TextReading::Kind::Number) {
        t.wall = readings[k].value;
        read.push_back(t);
      } else if (suffix_readable(t.suffix, format, pattern_has_offset)) {
        before_suffix.push_back(t);
      } else {
        record(states[t.position], std::move(readings[k]), shown);
      }
    }
  } else {
    for (const TimedText& t : pending) {
      if (suffix_readable(t.suffix, format, pattern_has_offset)) {
        before_suffix.push_back(t);
      } else {
        record(states[t.position], TextReading::no_number(), shown);
      }
    }
  }
  if (!before_suffix.empty()) {
    std::vector<TextSlice> slices;
    slices.reserve(before_suffix.size());
    for (const TimedText& t : before_suffix) slices.push_back({t.position, t.suffix.core_length});
    std::vector<TextReading> readings = reader.read(slices);
    for (std::size_t k = 0; k < before_suffix.size(); ++k) {
      TimedText& t = before_suffix[k];
      if (readings[k].kind == TextReading::Kind::Number) {
        t.wall = readings[k].value + t.suffix.fraction;
        t.suffix_applied = true;
        read.push_back(t);
      } else {
        record(states[t.position], std::move(readings[k]), shown);
      }
    }
  }

  // Offsets given by the text make instants at once; the rest are local.
  std::vector<std::size_t> local;  // indices into read
  for (std::size_t k = 0; k < read.size(); ++k) {
    const TimedText& t = read[k];
    if (t.suffix_applied && t.suffix.offset_form != UtcOffsetForm::None) {
      record(states[t.position], number_or_nothing(t.wall - t.suffix.offset_seconds), shown);
    } else if (pattern_has_offset) {
      record(states[t.position], number_or_nothing(t.wall), shown);
    } else {
      local.push_back(k);
    }
  }
  if (local.empty()) return;
  std::vector<double> walls(local.size());
  for (std::size_t k = 0; k < local.size(); ++k) walls[k] = read[local[k]].wall;
  Result<std::vector<double>, std::string> instants = resolve_wall_clocks(walls, tz, tz_text);
  for (std::size_t k = 0; k < local.size(); ++k) {
    ValueState& state = states[read[local[k]].position];
    if (instants) {
      record(state, number_or_nothing(instants.value()[k]), shown);
    } else {
      record(state, TextReading::host_error(instants.error()), shown);
    }
  }
}

// Only a finite count names an instant.
void read_epoch(const std::vector<const JsonValue*>& values, const std::vector<std::size_t>& unread,
                Reading reading, std::vector<ValueState>& states) {
  for (std::size_t position : unread) {
    std::optional<double> number = parse_float_literal(text_at(values, position));
    // A text that is no number leaves the last failure as it was.
    if (!number || !std::isfinite(*number)) continue;
    states[position].stage = ValueState::Stage::Counted;
    states[position].count = reading == Reading::EpochMilliseconds ? *number / 1000.0 : *number;
  }
}

// The formats tried on a node's texts: its list, or the kind's default.
const std::vector<std::string>& formats_in_effect(const DatedKind& kind, const Schema& node) {
  static const std::vector<std::string> date_defaults{std::string(kDefaultDatePattern)};
  static const std::vector<std::string> timestamp_defaults{std::string(kDefaultTimestampPattern)};
  if (node.format) return *node.format;
  return kind.timestamp ? timestamp_defaults : date_defaults;
}

// Tries the node's formats in order on the texts at `unread` until each has
// a count or the list is exhausted.
void search_formats(const DatedKind& kind, const Schema& node, const std::vector<const JsonValue*>& values,
                    std::vector<std::size_t> unread, SEXP tz, std::vector<ValueState>& states) {
  for (const std::string& entry : formats_in_effect(kind, node)) {
    if (unread.empty()) break;
    const Format format = format_of(kind, entry);
    if (format.reading != Reading::Pattern) {
      read_epoch(values, unread, format.reading, states);
    } else if (kind.timestamp) {
      read_timestamp_pattern(values, unread, format, tz, node.tz, states);
    } else {
      read_date_pattern(values, unread, format.pattern, states);
    }
    unread.erase(std::remove_if(unread.begin(), unread.end(),
                                [&](std::size_t p) { return states[p].stage == ValueState::Stage::Counted; }),
                 unread.end());
  }
  for (std::size_t position : unread) states[position].stage = ValueState::Stage::Unparsed;
}

std::string failure_message(const DatedKind& kind, const ValueState& state, const JsonValue& value) {
  if (state.stage == ValueState::Stage::Refused) return state.detail;
  const std::string& text = value.as_string();
  return could_not_parse(kind, text, last_failure_text(kind, state, text));
}

// ---------------------------------------------------------------------------
// Making the objects.

// Splits one classed double vector into classed scalars with its attributes.
SEXP split_made(SEXP made) {
  return rhost::unwind_protect([&] {
    const R_xlen_t count = XLENGTH(made);
    SEXP objects = Rf_protect(Rf_allocVector(VECSXP, count));
    for (R_xlen_t k = 0; k < count; ++k) {
      SEXP one = Rf_allocVector(REALSXP, 1);
      SET_VECTOR_ELT(objects, k, one);
      REAL(one)[0] = REAL(made)[k];
      SHALLOW_DUPLICATE_ATTRIB(one, made);
    }
    Rf_unprotect(1);
    return objects;
  });
}

// The objects of counts made by one R call, or R's NULL when that call
// failed or gave no classed double vector of the same length.
SEXP make_together(const DatedKind& kind, const std::vector<double>& counts, SEXP tz) {
  rhost::Protected r_counts(make_doubles(counts));
  Result<SEXP, std::string> made = evaluate_make(kind, r_counts, tz);
  if (!made) return R_NilValue;
  SEXP vector = made.value();
  if (TYPEOF(vector) != REALSXP || XLENGTH(vector) != static_cast<R_xlen_t>(counts.size())) return R_NilValue;
  rhost::Protected held(vector);
  return split_made(vector);
}

// A list of the objects of the first `count` values (all counted), or the
// first that could not be made.
Result<SEXP, DatedValueFailure> make_objects(const DatedKind& kind, const std::vector<ValueState>& states,
                                              std::size_t count, SEXP tz) {
  if (count > 1) {
    std::vector<double> counts(count);
    for (std::size_t p = 0; p < count; ++p) counts[p] = states[p].count;
    SEXP objects = make_together(kind, counts, tz);
    if (objects != R_NilValue) return objects;
  }
  rhost::Protected objects(rhost::unwind_protect([&] { return Rf_allocVector(VECSXP, static_cast<R_xlen_t>(count)); }));
  for (std::size_t p = 0; p < count; ++p) {
    Result<SEXP, std::string> made = make_one(kind, states[p].count, tz);
    if (!made) return fail(DatedValueFailure{p, made.error()});
    SET_VECTOR_ELT(objects, static_cast<R_xlen_t>(p), made.value());
  }
  return objects.get();
}

// Sorts the values into those already counted (numbers), those still to
// read (texts) and those refused outright. With stop_at_refusal the sorting
// ends at the first refused value, which the single-value readings never
// get past; returns how many values were reached.
std::size_t sort_dated_values(const DatedKind& kind, const std::vector<const JsonValue*>& values,
                              std::vector<ValueState>& states, std::vector<std::size_t>& unread,
                              bool stop_at_refusal) {
  for (std::size_t p = 0; p < values.size(); ++p) {
    const JsonValue& value = *values[p];
    if (value.kind() == JsonKind::Number) {
      states[p].stage = ValueState::Stage::Counted;
      states[p].count = value.as_number().to_double();
    } else if (value.kind() == JsonKind::String) {
      unread.push_back(p);
    } else {
      states[p].stage = ValueState::Stage::Refused;
      states[p].detail = msg::cannot_convert(value, kind.class_name);
      if (stop_at_refusal) return p + 1;
    }
  }
  return values.size();
}

Result<SEXP, DatedValueFailure> dated_values(const DatedKind& kind, const Schema& node,
                                              const std::vector<const JsonValue*>& values) {
  std::vector<ValueState> states(values.size());
  std::vector<std::size_t> unread;
  // Values after one that cannot be read at all are never reached.
  const std::size_t reached = sort_dated_values(kind, values, states, unread, true);
  rhost::Protected tz(zone_of(kind, node));
  search_formats(kind, node, values, std::move(unread), tz, states);

  std::size_t first_failure = reached;
  for (std::size_t p = 0; p < reached; ++p) {
    if (states[p].stage != ValueState::Stage::Counted) {
      first_failure = p;
      break;
    }
  }
  // Values before the first failure are made first: failing to make one of
  // them would come before it.
  Result<SEXP, DatedValueFailure> objects = make_objects(kind, states, first_failure, tz);
  if (!objects || first_failure == values.size()) return objects;
  return fail(DatedValueFailure{first_failure, failure_message(kind, states[first_failure], *values[first_failure])});
}

Result<SEXP, std::string> dated_value_to_r(const DatedKind& kind, const Schema& node, const JsonValue& value) {
  std::vector<const JsonValue*> one{&value};
  Result<SEXP, DatedValueFailure> objects = dated_values(kind, node, one);
  if (!objects) return fail(objects.error().message);
  return VECTOR_ELT(objects.value(), 0);
}

}  // namespace

Result<SEXP, std::string> date_value_to_r(const Schema& node, const JsonValue& value) {
  return dated_value_to_r(kDate, node, value);
}

Result<SEXP, std::string> timestamp_value_to_r(const Schema& node, const JsonValue& value) {
  return dated_value_to_r(kTimestamp, node, value);
}

Result<SEXP, DatedValueFailure> dated_values_to_r(const Schema& node, const std::vector<const JsonValue*>& values) {
  return dated_values(node.kind == SchemaKind::Timestamp ? kTimestamp : kDate, node, values);
}

std::vector<DatedReading> read_dated_values(const Schema& node, const std::vector<const JsonValue*>& values) {
  const DatedKind& kind = node.kind == SchemaKind::Timestamp ? kTimestamp : kDate;
  std::vector<ValueState> states(values.size());
  std::vector<std::size_t> unread;
  sort_dated_values(kind, values, states, unread, false);
  rhost::Protected tz(zone_of(kind, node));
  search_formats(kind, node, values, std::move(unread), tz, states);
  std::vector<DatedReading> readings(values.size());
  for (std::size_t p = 0; p < values.size(); ++p) {
    if (states[p].stage == ValueState::Stage::Counted) {
      readings[p].counted = true;
      readings[p].count = states[p].count;
    } else {
      readings[p].message = failure_message(kind, states[p], *values[p]);
    }
  }
  return readings;
}

Result<double, std::string> parse_date_text(std::string_view text, std::string_view pattern) {
  const JsonValue value = JsonValue::string(std::string(text));
  std::vector<const JsonValue*> one{&value};
  std::vector<ValueState> states(1);
  read_date_pattern(one, {0}, pattern, states);
  if (states[0].stage == ValueState::Stage::Counted) return states[0].count;
  if (states[0].last == ValueState::Last::HostError) return fail(prefixed(kDate.parse_error_prefix, states[0].detail));
  return fail(failed_to_parse(kDate, text, pattern));
}

Result<SEXP, std::string> make_date(double days) { return make_one(kDate, days, R_NilValue); }

Result<SEXP, std::string> make_posixct(double seconds, std::string_view tz) {
  rhost::Protected zone(rhost::make_utf8_scalar(tz));
  return make_one(kTimestamp, seconds, zone);
}

SEXP date_default_to_r(const Schema& node) {
  if (!node.text_default) return R_NilValue;
  Result<double, std::string> days = parse_date_text(*node.text_default, kDefaultDatePattern);
  if (!days) return R_NilValue;
  Result<SEXP, std::string> made = make_date(days.value());
  return made ? made.value() : R_NilValue;
}

SEXP timestamp_default_to_r(const Schema& node) {
  if (!node.number_default) return R_NilValue;
  Result<SEXP, std::string> made = make_posixct(*node.number_default, node.tz);
  return made ? made.value() : R_NilValue;
}

}  // namespace mendora
