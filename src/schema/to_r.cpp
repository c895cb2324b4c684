// The walk that converts a repaired value straight to typed R objects under
// a schema: scalars of the node's kind, atomic vectors or lists for arrays,
// named lists in field order for objects, Date and POSIXct values through
// schema/dates.h.
//
// The walk carries C++ objects (messages, gathered scalars) in every frame,
// so each R allocation runs inside rhost::unwind_protect, whose callbacks
// hold only references, numbers and SEXPs. Every R object is protected until
// it is stored into its parent or returned. Arrays of integers, numbers,
// strings and booleans are coerced in C++ first and then written into one R
// vector, which keeps long arrays at one allocation. Every so many values R
// is asked whether the user interrupted; an interrupt leaves as RUnwind.
#include "schema/to_r.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <string_view>
#include <vector>

#include "json_to_r/json_to_r.h"
#include "rhost/interrupt.h"
#include "rhost/protect.h"
#include "rhost/strings.h"
#include "rhost/unwind.h"
#include "schema/dates.h"
#include "schema/messages.h"
#include "schema/scalars.h"
#include "schema/value_debug.h"

namespace mendora {

namespace {

namespace msg = schema_messages;

using Converted = Result<SEXP, std::string>;

// Values walked between two asks for an interrupt. The countdown is the only
// state here; it runs on R's main thread and means nothing between calls.
constexpr std::uint32_t kValuesPerInterruptCheck = 1u << 14;
std::uint32_t values_until_interrupt_check = kValuesPerInterruptCheck;

void count_value() {
  if (--values_until_interrupt_check != 0) return;
  values_until_interrupt_check = kValuesPerInterruptCheck;
  rhost::check_interrupt_unwinding();
}

// Texts that no R string can hold. The same words as the conversion without
// a schema, which raises them; here they are the node's failure.
constexpr char kStringHoldsNul[] =
    "String contains an embedded NUL character (\\u0000), which R strings cannot hold";
constexpr char kStringTooLong[] = "String is longer than the 2147483647 bytes an R string can hold";

// "Error at array index {i}: {message}"
std::string at_index(std::size_t index, const std::string& message) {
  std::string out(msg::kArrayIndexPrefix);
  out.append(std::to_string(index)).append(msg::kArrayIndexSeparator).append(message);
  return out;
}

std::string expected_got(std::string_view expected, const JsonValue& value) {
  std::string out(expected);
  append_value_debug_text(out, value);
  return out;
}

const char* unholdable(std::string_view text) {
  switch (rhost::r_string_obstacle(text)) {
    case rhost::RStringObstacle::TooLong: return kStringTooLong;
    case rhost::RStringObstacle::HoldsNul: return kStringHoldsNul;
    case rhost::RStringObstacle::None: break;
  }
  return nullptr;
}

// A CHARSXP of UTF-8 text already checked by unholdable(). Allocates.
SEXP utf8_charsxp(std::string_view text) {
  return Rf_mkCharLenCE(text.data(), static_cast<int>(text.size()), CE_UTF8);
}

SEXP allocate(SEXPTYPE type, std::size_t length) {
  return rhost::unwind_protect([&] { return Rf_allocVector(type, static_cast<R_xlen_t>(length)); });
}

// ---------------------------------------------------------------------------
// Scalars.

SEXP integer_to_r(int value) {
  return rhost::unwind_protect([&] { return Rf_ScalarInteger(value); });
}

SEXP double_to_r(double value) {
  return rhost::unwind_protect([&] { return Rf_ScalarReal(value); });
}

SEXP logical_to_r(bool value) {
  return rhost::unwind_protect([&] { return Rf_ScalarLogical(value ? 1 : 0); });
}

Converted text_to_r(std::string_view text) {
  if (const char* refusal = unholdable(text)) return fail(std::string(refusal));
  return rhost::unwind_protect([&] { return Rf_ScalarString(utf8_charsxp(text)); });
}

Converted string_node(const JsonValue& value) {
  if (value.kind() == JsonKind::String) return text_to_r(value.as_string());
  return text_to_r(coerce_string_scalar(value));
}

Converted integer_node(const JsonValue& value, const Schema& schema) {
  Result<std::int32_t, std::string> n = coerce_integer_value(value, schema);
  if (!n) return fail(n.error());
  return integer_to_r(n.value());
}

Converted number_node(const JsonValue& value, const Schema& schema) {
  Result<double, std::string> x = coerce_number_value(value, schema, NonFiniteLiterals::Accept);
  if (!x) return fail(x.error());
  return double_to_r(x.value());
}

Converted boolean_node(const JsonValue& value) {
  Result<bool, std::string> b = coerce_boolean_scalar(value);
  if (!b) return fail(b.error());
  return logical_to_r(b.value());
}

Converted enum_node(const JsonValue& value, const Schema& schema) {
  Result<std::string, std::string> candidate = coerce_to_enum(value, schema);
  if (!candidate) return fail(candidate.error());
  return text_to_r(candidate.value());
}

Converted any_node(const JsonValue& value) {
  return rhost::unwind_protect([&] { return json_value_to_r(value, Int64Policy::Double); });
}

// ---------------------------------------------------------------------------
// Arrays of the four atomic kinds: every element is coerced before any R
// object is made; null elements (under an items node that allows them) are
// marked, and turn the result into a list.

template <typename T>
struct Gathered {
  std::vector<T> values;
  std::vector<bool> is_null;
  bool any_null = false;
};

// Coerce: const JsonValue& -> Result<T, std::string>, never given null.
template <typename T, typename Coerce>
Result<Gathered<T>, std::string> gather(const Schema& items, const JsonArray& elements, Coerce coerce) {
  Gathered<T> out;
  out.values.resize(elements.size());
  out.is_null.resize(elements.size(), false);
  for (std::size_t i = 0; i < elements.size(); ++i) {
    count_value();
    const JsonValue& element = elements[i];
    if (element.is_null()) {
      if (items.required) return fail(at_index(i, std::string(msg::kNullNotAllowed)));
      out.is_null[i] = true;
      out.any_null = true;
      continue;
    }
    Result<T, std::string> coerced = coerce(element);
    if (!coerced) return fail(at_index(i, coerced.error()));
    out.values[i] = std::move(coerced).value();
  }
  return out;
}

// A list of scalars made by make_scalar (which allocates), R's NULL where an
// element was null.
template <typename T, typename MakeScalar>
SEXP scalars_as_list(const Gathered<T>& gathered, MakeScalar make_scalar) {
  return rhost::unwind_protect([&] {
    const std::size_t count = gathered.values.size();
    SEXP list = Rf_protect(Rf_allocVector(VECSXP, static_cast<R_xlen_t>(count)));
    for (std::size_t i = 0; i < count; ++i) {
      if (!gathered.is_null[i]) SET_VECTOR_ELT(list, static_cast<R_xlen_t>(i), make_scalar(gathered.values[i]));
    }
    Rf_unprotect(1);
    return list;
  });
}

Converted integer_array(const Schema& items, const JsonArray& elements) {
  Result<Gathered<std::int32_t>, std::string> gathered =
      gather<std::int32_t>(items, elements, [&](const JsonValue& v) { return coerce_integer_value(v, items); });
  if (!gathered) return fail(gathered.error());
  const Gathered<std::int32_t>& g = gathered.value();
  bool atomic = !g.any_null;
  // R's integer NA has no place in an integer vector of values.
  for (std::size_t i = 0; atomic && i < g.values.size(); ++i) atomic = g.values[i] != NA_INTEGER;
  if (!atomic) return scalars_as_list(g, [](std::int32_t v) { return Rf_ScalarInteger(v); });
  SEXP out = allocate(INTSXP, g.values.size());
  std::copy(g.values.begin(), g.values.end(), INTEGER(out));
  return out;
}

Converted number_array(const Schema& items, const JsonArray& elements) {
  Result<Gathered<double>, std::string> gathered = gather<double>(
      items, elements, [&](const JsonValue& v) { return coerce_number_value(v, items, NonFiniteLiterals::Accept); });
  if (!gathered) return fail(gathered.error());
  const Gathered<double>& g = gathered.value();
  bool atomic = !g.any_null;
  // NaN and infinities are values; only R's own NA is not.
  for (std::size_t i = 0; atomic && i < g.values.size(); ++i) atomic = !R_IsNA(g.values[i]);
  if (!atomic) return scalars_as_list(g, [](double v) { return Rf_ScalarReal(v); });
  SEXP out = allocate(REALSXP, g.values.size());
  std::copy(g.values.begin(), g.values.end(), REAL(out));
  return out;
}

Converted boolean_array(const Schema& items, const JsonArray& elements) {
  Result<Gathered<bool>, std::string> gathered =
      gather<bool>(items, elements, [](const JsonValue& v) { return coerce_boolean_scalar(v); });
  if (!gathered) return fail(gathered.error());
  const Gathered<bool>& g = gathered.value();
  if (g.any_null) return scalars_as_list(g, [](bool v) { return Rf_ScalarLogical(v ? 1 : 0); });
  SEXP out = allocate(LGLSXP, g.values.size());
  int* cells = LOGICAL(out);
  for (std::size_t i = 0; i < g.values.size(); ++i) cells[i] = g.values[i] ? 1 : 0;
  return out;
}

// Texts of string elements are viewed in place; the others are made once
// and kept in `made`, whose elements never move.
Converted string_array(const Schema& items, const JsonArray& elements) {
  std::deque<std::string> made;
  auto coerce = [&made](const JsonValue& v) -> Result<std::string_view, std::string> {
    std::string_view text;
    if (v.kind() == JsonKind::String) {
      text = v.as_string();
    } else {
      made.push_back(coerce_string_scalar(v));
      text = made.back();
    }
    if (const char* refusal = unholdable(text)) return fail(std::string(refusal));
    return text;
  };
  Result<Gathered<std::string_view>, std::string> gathered = gather<std::string_view>(items, elements, coerce);
  if (!gathered) return fail(gathered.error());
  const Gathered<std::string_view>& g = gathered.value();
  if (g.any_null) {
    return scalars_as_list(g, [](std::string_view text) { return Rf_ScalarString(utf8_charsxp(text)); });
  }
  return rhost::unwind_protect([&] {
    const std::size_t count = g.values.size();
    SEXP out = Rf_protect(Rf_allocVector(STRSXP, static_cast<R_xlen_t>(count)));
    for (std::size_t i = 0; i < count; ++i) SET_STRING_ELT(out, static_cast<R_xlen_t>(i), utf8_charsxp(g.values[i]));
    Rf_unprotect(1);
    return out;
  });
}

// ---------------------------------------------------------------------------
// Arrays that are always lists.

Converted convert(const Schema& schema, const JsonValue& value);

Converted list_array(const Schema& items, const JsonArray& elements) {
  rhost::Protected list(allocate(VECSXP, elements.size()));
  for (std::size_t i = 0; i < elements.size(); ++i) {
    Converted element = convert(items, elements[i]);
    if (!element) return fail(at_index(i, element.error()));
    SET_VECTOR_ELT(list, static_cast<R_xlen_t>(i), element.value());
  }
  return list.get();
}

// Dates and date-times are read together (schema/dates.h); nulls are settled
// here, and the first failure in element order wins.
Converted dated_array(const Schema& items, const JsonArray& elements) {
  std::vector<const JsonValue*> values;
  std::vector<std::size_t> indices;
  values.reserve(elements.size());
  indices.reserve(elements.size());
  std::size_t required_null = elements.size();
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (!elements[i].is_null()) {
      values.push_back(&elements[i]);
      indices.push_back(i);
    } else if (items.required) {
      required_null = i;
      break;
    }
  }
  Result<SEXP, DatedValueFailure> objects = dated_values_to_r(items, values);
  if (!objects) return fail(at_index(indices[objects.error().position], objects.error().message));
  if (required_null < elements.size()) return fail(at_index(required_null, std::string(msg::kNullNotAllowed)));
  rhost::Protected made(objects.value());
  rhost::Protected list(allocate(VECSXP, elements.size()));
  for (std::size_t k = 0; k < indices.size(); ++k) {
    SET_VECTOR_ELT(list, static_cast<R_xlen_t>(indices[k]), VECTOR_ELT(made, static_cast<R_xlen_t>(k)));
  }
  return list.get();
}

Converted array_node(const Schema& schema, const JsonValue& value) {
  if (value.kind() != JsonKind::Array) return fail(expected_got(msg::kExpectedArrayGot, value));
  const JsonArray& elements = value.as_array();
  if (elements.empty()) return allocate(VECSXP, 0);
  const Schema& items = *schema.items;
  switch (items.kind) {
    case SchemaKind::Integer: return integer_array(items, elements);
    case SchemaKind::Number: return number_array(items, elements);
    case SchemaKind::String: return string_array(items, elements);
    case SchemaKind::Boolean: return boolean_array(items, elements);
    case SchemaKind::Date:
    case SchemaKind::Timestamp: return dated_array(items, elements);
    case SchemaKind::Enum:
    case SchemaKind::Array:
    case SchemaKind::Object:
    case SchemaKind::Any: break;
  }
  return list_array(items, elements);
}

// ---------------------------------------------------------------------------
// Objects.

// What a missing required field gets.
SEXP default_to_r(const Schema& field) {
  switch (field.kind) {
    case SchemaKind::Integer:
      return field.integer_default ? integer_to_r(*field.integer_default) : R_NilValue;
    case SchemaKind::Number:
      return field.number_default ? double_to_r(*field.number_default) : R_NilValue;
    case SchemaKind::String:
    case SchemaKind::Enum: {
      if (!field.text_default) return R_NilValue;
      Converted text = text_to_r(*field.text_default);
      return text ? text.value() : R_NilValue;
    }
    case SchemaKind::Boolean:
      return field.boolean_default ? logical_to_r(*field.boolean_default) : R_NilValue;
    case SchemaKind::Date: return date_default_to_r(field);
    case SchemaKind::Timestamp: return timestamp_default_to_r(field);
    case SchemaKind::Array:
    case SchemaKind::Object:
    case SchemaKind::Any: break;
  }
  return R_NilValue;
}

Converted object_node(const Schema& schema, const JsonValue& value) {
  if (value.kind() != JsonKind::Object) return fail(expected_got(msg::kExpectedObjectGot, value));
  const SchemaFields& fields = schema.fields;
  // The member of each field, and which fields the result holds: those
  // present, and those missing but required.
  std::vector<const JsonValue*> members(fields.size());
  std::vector<std::size_t> shown;
  shown.reserve(fields.size());
  for (std::size_t f = 0; f < fields.size(); ++f) {
    members[f] = value.find(fields[f].name);
    if (members[f] != nullptr || fields[f].schema->required) shown.push_back(f);
  }
  rhost::Protected list(allocate(VECSXP, shown.size()));
  rhost::Protected names(rhost::unwind_protect([&] {
    SEXP out = Rf_protect(Rf_allocVector(STRSXP, static_cast<R_xlen_t>(shown.size())));
    for (std::size_t k = 0; k < shown.size(); ++k) {
      SET_STRING_ELT(out, static_cast<R_xlen_t>(k), utf8_charsxp(fields[shown[k]].name));
    }
    Rf_unprotect(1);
    return out;
  }));
  for (std::size_t k = 0; k < shown.size(); ++k) {
    const SchemaFields::Field& field = fields[shown[k]];
    const JsonValue* member = members[shown[k]];
    SEXP element = R_NilValue;
    if (member != nullptr) {
      Converted converted = convert(*field.schema, *member);
      if (!converted) return fail(converted.error());
      element = converted.value();
    } else {
      element = default_to_r(*field.schema);
    }
    SET_VECTOR_ELT(list, static_cast<R_xlen_t>(k), element);
  }
  // Also with no field shown: an empty named list.
  rhost::unwind_protect([&] {
    Rf_setAttrib(list, R_NamesSymbol, names);
    return R_NilValue;
  });
  return list.get();
}

// ---------------------------------------------------------------------------

Converted convert(const Schema& schema, const JsonValue& value) {
  count_value();
  // Null is settled before the kind, for every kind: no default applies.
  if (value.is_null()) {
    if (schema.required) return fail(std::string(msg::kNullNotAllowed));
    return R_NilValue;
  }
  switch (schema.kind) {
    case SchemaKind::Integer: return integer_node(value, schema);
    case SchemaKind::Number: return number_node(value, schema);
    case SchemaKind::String: return string_node(value);
    case SchemaKind::Boolean: return boolean_node(value);
    case SchemaKind::Enum: return enum_node(value, schema);
    case SchemaKind::Date: return date_value_to_r(schema, value);
    case SchemaKind::Timestamp: return timestamp_value_to_r(schema, value);
    case SchemaKind::Array: return array_node(schema, value);
    case SchemaKind::Object: return object_node(schema, value);
    case SchemaKind::Any: break;
  }
  return any_node(value);
}

}  // namespace

Result<SEXP, std::string> schema_value_to_r(const Schema& schema, const JsonValue& value) {
  return convert(schema, value);
}

}  // namespace mendora
