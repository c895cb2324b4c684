// Schema-less conversion of a JsonValue to R objects, and the Int64Policy
// that decides what integers beyond R's 32-bit range become.
//
// Runs inside rhost::unwind_protect with R allocating all along, so R may
// leave any frame here by longjmp: these functions hold only references,
// plain numbers and SEXPs, never a C++ object with a destructor. Arrays are
// scanned first and then filled straight into an R vector of their final
// length, which needs no native buffer. Each R object is protected from its
// allocation until it is stored into its parent or returned; protection is
// per nesting level, so the depth of the value, not its size, bounds the
// protection stack.
#include "json_to_r/json_to_r.h"

#include <charconv>
#include <climits>
#include <cstdint>
#include <cstring>
#include <limits>

namespace mendora {

namespace {

constexpr char kStringHoldsNul[] =
    "String contains an embedded NUL character (\\u0000), which R strings cannot hold";
constexpr char kKeyHoldsNul[] =
    "Key contains an embedded NUL character (\\u0000), which R strings cannot hold";
constexpr char kStringTooLong[] =
    "String is longer than the 2147483647 bytes an R string can hold";
constexpr char kKeyTooLong[] =
    "Key is longer than the 2147483647 bytes an R string can hold";
constexpr char kInteger64Class[] = "integer64";

// Which message a string that R cannot hold reports: a value or a key.
struct StringRole {
  const char* holds_nul;
  const char* too_long;
};
constexpr StringRole kValueString{kStringHoldsNul, kStringTooLong};
constexpr StringRole kKeyString{kKeyHoldsNul, kKeyTooLong};

// The settings of one conversion. integer64_class is made once per call under
// the bit64 policy and shared by every integer64 scalar (R copies attribute
// values on write, so sharing is safe); R_NilValue otherwise.
struct Conversion {
  Int64Policy policy;
  SEXP integer64_class;
};

// Where an integer number lies with respect to R's 32-bit integers.
enum class NumberRange : std::uint8_t {
  Float,    // not an integer number
  InRange,  // -2147483648..2147483647 (the lower end is R's integer NA)
  Large,    // signed 64-bit, outside the 32-bit range
  Huge,     // unsigned above the signed 64-bit range
};

NumberRange range_of(const JsonNumber& n) {
  switch (n.kind()) {
    case JsonNumber::Kind::Unsigned: {
      const std::uint64_t u = n.as_unsigned();
      if (u <= static_cast<std::uint64_t>(INT32_MAX)) return NumberRange::InRange;
      if (u <= static_cast<std::uint64_t>(INT64_MAX)) return NumberRange::Large;
      return NumberRange::Huge;
    }
    case JsonNumber::Kind::Signed:
      return n.as_signed() >= INT32_MIN ? NumberRange::InRange : NumberRange::Large;
    case JsonNumber::Kind::Float:
      break;
  }
  return NumberRange::Float;
}

// The value of a signed-representable integer number (InRange or Large).
std::int64_t signed_value(const JsonNumber& n) {
  return n.kind() == JsonNumber::Kind::Signed ? n.as_signed()
                                              : static_cast<std::int64_t>(n.as_unsigned());
}

// An R string from UTF-8 bytes. R strings end at a NUL byte and count their
// length in an int, so other strings raise an R error rather than be cut.
SEXP utf8_charsxp(const std::string& s, const StringRole& role) {
  if (s.empty()) return R_BlankString;
  if (s.size() > static_cast<std::size_t>(INT_MAX)) Rf_error("%s", role.too_long);
  if (std::memchr(s.data(), '\0', s.size()) != nullptr) Rf_error("%s", role.holds_nul);
  return Rf_mkCharLenCE(s.data(), static_cast<int>(s.size()), CE_UTF8);
}

// A character scalar with the decimal digits of an integer number.
SEXP decimal_text_to_r(const JsonNumber& n) {
  char digits[24];  // 20 digits of the largest uint64, a sign, spare
  const std::to_chars_result written =
      n.kind() == JsonNumber::Kind::Unsigned
          ? std::to_chars(digits, digits + sizeof digits, n.as_unsigned())
          : std::to_chars(digits, digits + sizeof digits, n.as_signed());
  const int length = static_cast<int>(written.ptr - digits);
  return Rf_ScalarString(Rf_mkCharLenCE(digits, length, CE_UTF8));
}

// bit64's representation: the two's-complement bits of the int64 stored in a
// double's 8 bytes, classed "integer64".
SEXP integer64_to_r(std::int64_t value, const Conversion& conversion) {
  static_assert(sizeof(double) == sizeof(std::int64_t), "integer64 needs 8-byte doubles");
  SEXP out = PROTECT(Rf_allocVector(REALSXP, 1));
  std::memcpy(REAL(out), &value, sizeof value);
  Rf_setAttrib(out, R_ClassSymbol, conversion.integer64_class);
  UNPROTECT(1);
  return out;
}

SEXP number_to_r(const JsonNumber& n, const Conversion& conversion) {
  switch (range_of(n)) {
    case NumberRange::Float:
      return Rf_ScalarReal(n.as_float());
    case NumberRange::Huge:
      // Never integer64: bit64 cannot hold it.
      if (conversion.policy == Int64Policy::String) return decimal_text_to_r(n);
      return Rf_ScalarReal(n.to_double());
    case NumberRange::InRange:
      return Rf_ScalarInteger(static_cast<int>(signed_value(n)));
    case NumberRange::Large:
      break;
  }
  switch (conversion.policy) {
    case Int64Policy::String: return decimal_text_to_r(n);
    case Int64Policy::Bit64: return integer64_to_r(signed_value(n), conversion);
    case Int64Policy::Double: break;
  }
  return Rf_ScalarReal(n.to_double());
}

SEXP convert(const JsonValue& value, const Conversion& conversion);

// A list of the elements converted one by one.
SEXP list_of_elements(const JsonArray& elements, const Conversion& conversion) {
  const R_xlen_t count = static_cast<R_xlen_t>(elements.size());
  SEXP out = PROTECT(Rf_allocVector(VECSXP, count));
  for (R_xlen_t i = 0; i < count; ++i) {
    SET_VECTOR_ELT(out, i, convert(elements[static_cast<std::size_t>(i)], conversion));
  }
  UNPROTECT(1);
  return out;
}

bool all_of_kind(const JsonArray& elements, JsonKind kind) {
  for (const JsonValue& element : elements) {
    if (element.kind() != kind) return false;
  }
  return true;
}

SEXP logical_vector(const JsonArray& elements) {
  const R_xlen_t count = static_cast<R_xlen_t>(elements.size());
  SEXP out = Rf_allocVector(LGLSXP, count);
  int* cells = LOGICAL(out);
  for (R_xlen_t i = 0; i < count; ++i) cells[i] = elements[static_cast<std::size_t>(i)].as_bool() ? 1 : 0;
  return out;
}

SEXP character_vector(const JsonArray& elements) {
  const R_xlen_t count = static_cast<R_xlen_t>(elements.size());
  SEXP out = PROTECT(Rf_allocVector(STRSXP, count));
  for (R_xlen_t i = 0; i < count; ++i) {
    SET_STRING_ELT(out, i, utf8_charsxp(elements[static_cast<std::size_t>(i)].as_string(), kValueString));
  }
  UNPROTECT(1);
  return out;
}

bool any_large(const JsonArray& numbers) {
  for (const JsonValue& element : numbers) {
    if (range_of(element.as_number()) == NumberRange::Large) return true;
  }
  return false;
}

bool all_in_range(const JsonArray& numbers) {
  for (const JsonValue& element : numbers) {
    if (range_of(element.as_number()) != NumberRange::InRange) return false;
  }
  return true;
}

SEXP integer_vector(const JsonArray& numbers) {
  const R_xlen_t count = static_cast<R_xlen_t>(numbers.size());
  SEXP out = Rf_allocVector(INTSXP, count);
  int* cells = INTEGER(out);
  for (R_xlen_t i = 0; i < count; ++i) {
    cells[i] = static_cast<int>(signed_value(numbers[static_cast<std::size_t>(i)].as_number()));
  }
  return out;
}

SEXP double_vector(const JsonArray& numbers) {
  const R_xlen_t count = static_cast<R_xlen_t>(numbers.size());
  SEXP out = Rf_allocVector(REALSXP, count);
  double* cells = REAL(out);
  for (R_xlen_t i = 0; i < count; ++i) cells[i] = numbers[static_cast<std::size_t>(i)].as_number().to_double();
  return out;
}

SEXP number_array_to_r(const JsonArray& numbers, const Conversion& conversion) {
  // A large integer keeps its exact value only as a scalar of its own, so
  // the text and bit64 policies give up the atomic vector for it. Huge
  // values cannot be kept exactly under bit64 anyway and stay doubles.
  if (conversion.policy != Int64Policy::Double && any_large(numbers)) {
    return list_of_elements(numbers, conversion);
  }
  if (all_in_range(numbers)) return integer_vector(numbers);
  return double_vector(numbers);
}

SEXP array_to_r(const JsonArray& elements, const Conversion& conversion) {
  if (elements.empty()) return Rf_allocVector(VECSXP, 0);
  const JsonKind kind = elements.front().kind();
  if (!all_of_kind(elements, kind)) return list_of_elements(elements, conversion);
  switch (kind) {
    case JsonKind::Null:
      // A fresh list already holds NULL in every cell.
      return Rf_allocVector(VECSXP, static_cast<R_xlen_t>(elements.size()));
    case JsonKind::Bool: return logical_vector(elements);
    case JsonKind::String: return character_vector(elements);
    case JsonKind::Number: return number_array_to_r(elements, conversion);
    case JsonKind::Array:
    case JsonKind::Object: break;
  }
  return list_of_elements(elements, conversion);
}

SEXP object_to_r(const JsonObject& members, const Conversion& conversion) {
  const R_xlen_t count = static_cast<R_xlen_t>(members.size());
  SEXP out = PROTECT(Rf_allocVector(VECSXP, count));
  SEXP names = PROTECT(Rf_allocVector(STRSXP, count));
  for (R_xlen_t i = 0; i < count; ++i) {
    const JsonMember& member = members[static_cast<std::size_t>(i)];
    SET_STRING_ELT(names, i, utf8_charsxp(member.key, kKeyString));
    SET_VECTOR_ELT(out, i, convert(member.value, conversion));
  }
  // Also for no members: a zero-length names attribute is what tells the
  // empty object apart from the empty array.
  Rf_setAttrib(out, R_NamesSymbol, names);
  UNPROTECT(2);
  return out;
}

SEXP convert(const JsonValue& value, const Conversion& conversion) {
  switch (value.kind()) {
    case JsonKind::Null: return R_NilValue;
    case JsonKind::Bool: return Rf_ScalarLogical(value.as_bool() ? 1 : 0);
    case JsonKind::Number: return number_to_r(value.as_number(), conversion);
    case JsonKind::String: return Rf_ScalarString(utf8_charsxp(value.as_string(), kValueString));
    case JsonKind::Array: return array_to_r(value.as_array(), conversion);
    case JsonKind::Object: break;
  }
  return object_to_r(value.as_object(), conversion);
}

}  // namespace

Int64Policy int64_policy_from_text(std::string_view text) {
  if (text == "string") return Int64Policy::String;
  if (text == "bit64") return Int64Policy::Bit64;
  return Int64Policy::Double;
}

SEXP json_value_to_r(const JsonValue& value, Int64Policy policy) {
  if (policy != Int64Policy::Bit64) return convert(value, Conversion{policy, R_NilValue});
  SEXP integer64_class = PROTECT(Rf_mkString(kInteger64Class));
  SEXP out = convert(value, Conversion{policy, integer64_class});
  UNPROTECT(1);
  return out;
}

}  // namespace mendora
