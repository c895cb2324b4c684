// Dates and date-times: the format-name tables, the fixed R expressions that
// read texts and make the classed objects, the format search and its
// messages.
//
// A text is read by R with each format of the node in turn until one yields
// a number. For many values under one node the search runs a format at a
// time over every text still unread. One R call then reads them all, but
// only when the expressions reach R's own date functions, which read each
// element on its own, so the numbers are those that one call per text would
// give; otherwise, or when that call fails, each text is read by a call of
// its own, which is how a single value is always read. The objects are made
// the same way. A message is built only for the value that ends the walk.
//
// R work runs inside unwind_protect or in rhost functions that use it; the
// C++ objects alive here (states, messages) are never jumped over.
#include "schema/dates.h"

#include <algorithm>
#include <climits>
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
#include "schema/messages.h"

namespace mendora {

namespace {

namespace msg = schema_messages;

// ---------------------------------------------------------------------------
// The fixed R expressions. The text, the pattern and the zone are bound as
// param.0, param.1 and param.2, never pasted into the source.

rhost::FixedRSource read_date_source("as.numeric(as.Date( param.0 , format= param.1 , tz='UTC'))");
rhost::FixedRSource read_datetime_source("as.numeric(as.POSIXct( param.0 , format= param.1 , tz= param.2 ))");
rhost::FixedRSource make_date_source("structure( param.0 , class='Date')");
rhost::FixedRSource make_posixct_source("structure( param.0 , class=c('POSIXct', 'POSIXt'), tzone= param.1 )");

// The functions those expressions reach by name from the evaluation
// environment, directly or through S3 dispatch (which looks in the calling
// environment first). While every one of them is R's own, reading or making
// many values in one call gives the same objects as one call per value.
constexpr const char* kDateFunctions[] = {
    "as.numeric", "as.double", "as.Date", "as.Date.character", "as.Date.default",
    "as.double.Date", "as.numeric.Date", "structure",
};
constexpr const char* kTimestampFunctions[] = {
    "as.numeric", "as.double", "as.POSIXct", "as.POSIXct.character", "as.POSIXct.default",
    "as.double.POSIXct", "as.numeric.POSIXct", "structure", "c",
};

// ---------------------------------------------------------------------------
// Format names.

enum class Reading : std::uint8_t { Pattern, EpochSeconds, EpochMilliseconds };

struct Format {
  Reading reading;
  std::string_view pattern;  // for Reading::Pattern
};

struct NamedFormat {
  std::string_view name;
  Format format;
};

constexpr NamedFormat kDateFormatNames[] = {
    {"iso8601", {Reading::Pattern, "%Y-%m-%d"}},
    {"us_date", {Reading::Pattern, "%m/%d/%Y"}},
    {"eu_date", {Reading::Pattern, "%d/%m/%Y"}},
};

constexpr NamedFormat kTimestampFormatNames[] = {
    {"unix", {Reading::EpochSeconds, {}}},
    {"epoch", {Reading::EpochSeconds, {}}},
    {"unix_ms", {Reading::EpochMilliseconds, {}}},
    {"iso8601", {Reading::Pattern, "%Y-%m-%dT%H:%M:%S"}},
    {"iso8601z", {Reading::Pattern, "%Y-%m-%dT%H:%M:%SZ"}},
    {"iso8601_ms", {Reading::Pattern, "%Y-%m-%dT%H:%M:%S%.3f"}},
    {"rfc822", {Reading::Pattern, "%a, %d %b %Y %H:%M:%S"}},
    {"rfc3339", {Reading::Pattern, "%Y-%m-%dT%H:%M:%S%:z"}},
    {"us_datetime", {Reading::Pattern, "%m/%d/%Y %H:%M:%S"}},
    {"eu_datetime", {Reading::Pattern, "%d/%m/%Y %H:%M:%S"}},
};

// The formats tried when a node has no format list.
constexpr std::string_view kDefaultDatePattern = "%Y-%m-%d";
constexpr std::string_view kDefaultTimestampPattern = "%Y-%m-%dT%H:%M:%S";

template <std::size_t N>
Format format_of(std::string_view entry, const NamedFormat (&names)[N]) {
  for (const NamedFormat& named : names) {
    if (named.name == entry) return named.format;
  }
  return Format{Reading::Pattern, entry};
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
  std::string_view default_pattern;
  rhost::FixedRSource* read_source;
  rhost::FixedRSource* make_source;
  const char* const* functions;
  std::size_t function_count;
};

const DatedKind kDate{
    false,
    "Date",
    "date",
    "Error parsing date: ",
    "Error creating Date object: ",
    kDefaultDatePattern,
    &read_date_source,
    &make_date_source,
    kDateFunctions,
    std::size(kDateFunctions),
};

const DatedKind kTimestamp{
    true,
    "POSIXct",
    "datetime",
    "Error parsing datetime: ",
    "Error creating POSIXct object: ",
    kDefaultTimestampPattern,
    &read_datetime_source,
    &make_posixct_source,
    kTimestampFunctions,
    std::size(kTimestampFunctions),
};

Format format_of(const DatedKind& kind, std::string_view entry) {
  return kind.timestamp ? format_of(entry, kTimestampFormatNames) : format_of(entry, kDateFormatNames);
}

// "Could not parse '{text}' as {noun}: {last}"
std::string could_not_parse(const DatedKind& kind, std::string_view text, std::string_view last) {
  std::string out = "Could not parse '";
  out.append(text).append("' as ").append(kind.noun).append(": ").append(last);
  return out;
}

// "Failed to parse {noun} '{text}' with format '{pattern}'"
std::string failed_to_parse(const DatedKind& kind, std::string_view text, std::string_view pattern) {
  std::string out = "Failed to parse ";
  out.append(kind.noun).append(" '").append(text).append("' with format '").append(pattern).append("'");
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
  if (text.size() > static_cast<std::size_t>(INT_MAX)) return kTextTooLong;
  if (std::memchr(text.data(), '\0', text.size()) != nullptr) return kTextHoldsNul;
  return nullptr;
}

SEXP make_double(double value) {
  return rhost::unwind_protect([&] { return Rf_ScalarReal(value); });
}

Result<SEXP, std::string> evaluate(rhost::FixedRSource& source, std::initializer_list<SEXP> params) {
  Result<SEXP, std::string> expressions = source.expressions();
  if (!expressions) return expressions;
  return rhost::eval_parsed_with_params(expressions.value(), params);
}

// Binds the zone only for date-times.
Result<SEXP, std::string> evaluate_read(const DatedKind& kind, SEXP texts, SEXP pattern, SEXP tz) {
  if (kind.timestamp) return evaluate(*kind.read_source, {texts, pattern, tz});
  return evaluate(*kind.read_source, {texts, pattern});
}

Result<SEXP, std::string> evaluate_make(const DatedKind& kind, SEXP counts, SEXP tz) {
  if (kind.timestamp) return evaluate(*kind.make_source, {counts, tz});
  return evaluate(*kind.make_source, {counts});
}

// Whether each function the kind's expressions reach is R's own: the
// binding seen from the global environment and any S3 method registered for
// base's generics are those of base (or absent from both). Looking a name up
// may run an active binding, hence unwind_protect.
bool reaches_only_base_functions(const DatedKind& kind) {
  SEXP verdict = rhost::unwind_protect([&] {
    SEXP registry = Rf_findVarInFrame(R_BaseNamespace, Rf_install(".__S3MethodsTable__."));
    for (std::size_t i = 0; i < kind.function_count; ++i) {
      SEXP symbol = Rf_install(kind.functions[i]);
      SEXP own = Rf_findVarInFrame(R_BaseEnv, symbol);
      if (Rf_findVar(symbol, R_GlobalEnv) != own) return R_NilValue;
      if (TYPEOF(registry) == ENVSXP) {
        SEXP registered = Rf_findVarInFrame3(registry, symbol, TRUE);
        if (registered != R_UnboundValue && registered != own) return R_NilValue;
      }
    }
    return R_GlobalEnv;
  });
  return verdict == R_GlobalEnv;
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

TextReading read_one_text(const DatedKind& kind, std::string_view text, SEXP pattern, SEXP tz) {
  if (const char* refusal = unbindable(text)) return TextReading::host_error(refusal);
  rhost::Protected r_text(rhost::make_utf8_scalar(text));
  Result<SEXP, std::string> result = evaluate_read(kind, r_text, pattern, tz);
  if (!result) return TextReading::host_error(result.error());
  SEXP value = result.value();
  if (TYPEOF(value) != REALSXP || XLENGTH(value) != 1) return TextReading::no_number();
  return number_or_nothing(REAL(value)[0]);
}

Result<SEXP, std::string> make_one(const DatedKind& kind, double count, SEXP tz) {
  rhost::Protected r_count(make_double(count));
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

// The texts of the values at `positions` as one character vector.
SEXP texts_to_r(const std::vector<const JsonValue*>& values, const std::vector<std::size_t>& positions) {
  return rhost::unwind_protect([&] {
    const R_xlen_t count = static_cast<R_xlen_t>(positions.size());
    SEXP texts = Rf_protect(Rf_allocVector(STRSXP, count));
    for (R_xlen_t k = 0; k < count; ++k) {
      const std::string& text = values[positions[static_cast<std::size_t>(k)]]->as_string();
      SET_STRING_ELT(texts, k, Rf_mkCharLenCE(text.data(), static_cast<int>(text.size()), CE_UTF8));
    }
    Rf_unprotect(1);
    return texts;
  });
}

// Reads every text at `positions` (all bindable) with one R call. False,
// with nothing recorded, when the call failed or gave no vector of one
// number per text.
bool read_together(const DatedKind& kind, const std::vector<const JsonValue*>& values,
                   const std::vector<std::size_t>& positions, SEXP pattern, std::string_view pattern_text,
                   SEXP tz, std::vector<ValueState>& states) {
  rhost::Protected texts(texts_to_r(values, positions));
  Result<SEXP, std::string> result = evaluate_read(kind, texts, pattern, tz);
  if (!result) return false;
  SEXP numbers = result.value();
  if (TYPEOF(numbers) != REALSXP || XLENGTH(numbers) != static_cast<R_xlen_t>(positions.size())) return false;
  const double* cells = REAL(numbers);
  for (std::size_t k = 0; k < positions.size(); ++k) {
    record(states[positions[k]], number_or_nothing(cells[k]), pattern_text);
  }
  return true;
}

void read_with_pattern(const DatedKind& kind, const std::vector<const JsonValue*>& values,
                       const std::vector<std::size_t>& unread, std::string_view pattern_text, SEXP tz,
                       bool together, std::vector<ValueState>& states) {
  rhost::Protected pattern(rhost::make_utf8_scalar(pattern_text));
  std::vector<std::size_t> bindable;
  bindable.reserve(unread.size());
  for (std::size_t position : unread) {
    const std::string& text = values[position]->as_string();
    if (const char* refusal = unbindable(text)) {
      record(states[position], TextReading::host_error(refusal), pattern_text);
    } else {
      bindable.push_back(position);
    }
  }
  if (together && bindable.size() > 1 &&
      read_together(kind, values, bindable, pattern, pattern_text, tz, states)) {
    return;
  }
  for (std::size_t position : bindable) {
    record(states[position], read_one_text(kind, values[position]->as_string(), pattern, tz), pattern_text);
  }
}

void read_epoch(const std::vector<const JsonValue*>& values, const std::vector<std::size_t>& unread,
                Reading reading, std::vector<ValueState>& states) {
  for (std::size_t position : unread) {
    std::optional<double> number = parse_float_literal(values[position]->as_string());
    // A text that is no number leaves the last failure as it was.
    if (!number) continue;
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
                    std::vector<std::size_t> unread, SEXP tz, bool together, std::vector<ValueState>& states) {
  for (const std::string& entry : formats_in_effect(kind, node)) {
    if (unread.empty()) break;
    const Format format = format_of(kind, entry);
    if (format.reading == Reading::Pattern) {
      read_with_pattern(kind, values, unread, format.pattern, tz, together, states);
    } else {
      read_epoch(values, unread, format.reading, states);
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
  rhost::Protected r_counts(rhost::unwind_protect([&] {
    SEXP out = Rf_allocVector(REALSXP, static_cast<R_xlen_t>(counts.size()));
    std::copy(counts.begin(), counts.end(), REAL(out));
    return out;
  }));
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
                                              std::size_t count, SEXP tz, bool together) {
  if (together && count > 1) {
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

Result<SEXP, DatedValueFailure> dated_values(const DatedKind& kind, const Schema& node,
                                              const std::vector<const JsonValue*>& values) {
  std::vector<ValueState> states(values.size());
  std::vector<std::size_t> unread;
  // Values after one that cannot be read at all are never reached.
  std::size_t reached = values.size();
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
      reached = p + 1;
      break;
    }
  }
  rhost::Protected tz(zone_of(kind, node));
  const bool together = values.size() > 1 && reaches_only_base_functions(kind);
  search_formats(kind, node, values, std::move(unread), tz, together, states);

  std::size_t first_failure = reached;
  for (std::size_t p = 0; p < reached; ++p) {
    if (states[p].stage != ValueState::Stage::Counted) {
      first_failure = p;
      break;
    }
  }
  // Values before the first failure are made first: failing to make one of
  // them would come before it.
  Result<SEXP, DatedValueFailure> objects = make_objects(kind, states, first_failure, tz, together);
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

Result<double, std::string> parse_date_text(std::string_view text, std::string_view pattern) {
  rhost::Protected r_pattern(rhost::make_utf8_scalar(pattern));
  TextReading reading = read_one_text(kDate, text, r_pattern, R_NilValue);
  switch (reading.kind) {
    case TextReading::Kind::Number: return reading.value;
    case TextReading::Kind::HostError: return fail(prefixed(kDate.parse_error_prefix, reading.description));
    case TextReading::Kind::NoNumber: break;
  }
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
