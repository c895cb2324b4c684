// Schema-less conversion of a JsonValue to R objects, and the Int64Policy
// that decides what integers beyond R's 32-bit range become.
//
// Runs inside rhost::unwind_protect with R allocating all along, so R may
// leave any frame here by longjmp: these functions hold only references,
// plain numbers and SEXPs, never a C++ object with a destructor. One
// conversion serves both forms of a read value (a JsonValue, or the flat
// JsonDocument the entry points convert directly). Arrays are scanned first
// and then filled straight into an R vector of their final length, which
// needs no native buffer. Each R object is protected from its
// allocation until it is stored into its parent or returned; protection is
// per nesting level, so the depth of the value, not its size, bounds the
// protection stack. Every so many values R is asked whether the user
// interrupted; R may jump from there as from an allocation. In a large
// document a repeated integer or short string is one R object shared
// by its cells, and a repeated key sequence one names vector (ScalarCache,
// object_to_r): R copies a shared object before changing it.
#include "json_to_r/json_to_r.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>

#include "json_to_r/r_string_limits.h"
#include "json_to_r/scalar_cache.h"
#include "repair/json/json_tree.h"
#include "rhost/boundary.h"
#include "rhost/interrupt.h"
#include "rhost/strings.h"

namespace mendora {

namespace {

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
// values on write, so sharing is safe); R_NilValue otherwise. names_cache is
// a protected list of recently made names vectors (see object_to_r).
struct Conversion {
  Int64Policy policy;
  SEXP integer64_class;
  SEXP names_cache;
};

// Entries of the table of names vectors (see object_to_r): a power of two.
// A small document gets a table small enough to come from R's pools of small
// vectors rather than the allocator behind large ones, which costs a short
// call a noticeable share of its time; it has few key sequences anyway.
constexpr R_xlen_t kNamesCacheSlots = 256;
constexpr R_xlen_t kSmallNamesCacheSlots = 16;
constexpr std::size_t kSmallDocumentValues = 1024;
// Most entries of the table of shared scalars (see ScalarCache).
constexpr R_xlen_t kScalarCacheSlotsBound = 4096;

// Values converted between two asks for an interrupt: well under a
// millisecond of work, and an ask costs far less than one value.
constexpr std::uint32_t kValuesPerInterruptCheck = 1u << 16;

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
SEXP utf8_charsxp(std::string_view s, const StringRole& role) {
  if (s.empty()) return R_BlankString;
  switch (rhost::r_string_obstacle(s)) {
    case rhost::RStringObstacle::TooLong: rhost::raise_r_error(rhost::ErrorKind::Conversion, role.too_long);
    case rhost::RStringObstacle::HoldsNul: rhost::raise_r_error(rhost::ErrorKind::Conversion, role.holds_nul);
    case rhost::RStringObstacle::None: break;
  }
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

// The conversion of one tree (a JsonValue or a JsonDocument, see
// repair/json/json_tree.h); Ref names a value in it.
template <typename Tree>
class Converter {
 public:
  using Ref = typename Tree::Ref;

  Converter(const Tree& tree, const Conversion& conversion, ScalarCache scalars)
      : tree_(tree), conversion_(conversion), scalars_(scalars) {}

  SEXP convert(Ref value) const {
    tick();
    switch (tree_.kind(value)) {
      case JsonKind::Null: return R_NilValue;
      case JsonKind::Bool: return Rf_ScalarLogical(tree_.as_bool(value) ? 1 : 0);
      case JsonKind::Number: return number_to_r(tree_.as_number(value));
      case JsonKind::String: return scalar_string(tree_.as_string(value));
      case JsonKind::Array: return array_to_r(value);
      case JsonKind::Object: break;
    }
    return object_to_r(value);
  }

 private:
  SEXP number_to_r(const JsonNumber& n) const {
    switch (range_of(n)) {
      case NumberRange::Float:
        return scalar_real(n.as_float());
      case NumberRange::Huge:
        // Never integer64: bit64 cannot hold it.
        if (conversion_.policy == Int64Policy::String) return decimal_text_to_r(n);
        return scalar_real(n.to_double());
      case NumberRange::InRange:
        return scalar_integer(static_cast<int>(signed_value(n)));
      case NumberRange::Large:
        break;
    }
    switch (conversion_.policy) {
      case Int64Policy::String: return decimal_text_to_r(n);
      case Int64Policy::Bit64: return integer64_to_r(signed_value(n), conversion_);
      case Int64Policy::Double: break;
    }
    return scalar_real(n.to_double());
  }

  // Scalars through the cache of this conversion; a new one is kept in the
  // cache's protected list before anything else allocates.
  SEXP scalar_integer(int value) const {
    if (!scalars_.active()) return Rf_ScalarInteger(value);
    R_xlen_t slot;
    const SEXP held = scalars_.find_integer(value, slot);
    if (held != R_NilValue) return held;
    const SEXP made = Rf_ScalarInteger(value);
    scalars_.remember(slot, made);
    return made;
  }

  // Doubles are made anew: fractions seldom repeat exactly, and the lookups
  // cost a document of many distinct ones more than the repeats save.
  SEXP scalar_real(double value) const { return Rf_ScalarReal(value); }

  SEXP scalar_string(std::string_view text) const {
    if (!scalars_.active() || !ScalarCache::cacheable(text)) return Rf_ScalarString(utf8_charsxp(text, kValueString));
    R_xlen_t slot;
    const SEXP held = scalars_.find_string(text, slot);
    if (held != R_NilValue) return held;
    const SEXP made = Rf_ScalarString(utf8_charsxp(text, kValueString));
    scalars_.remember(slot, made);
    return made;
  }

  R_xlen_t length_of(Ref array) const { return static_cast<R_xlen_t>(tree_.array_size(array)); }

  // Counts one value; asks R for an interrupt once per interval.
  void tick() const {
    if (--values_until_check_ != 0) return;
    values_until_check_ = kValuesPerInterruptCheck;
    rhost::check_interrupt_now();
  }

  // A list of the elements converted one by one.
  SEXP list_of_elements(Ref array) const {
    SEXP out = PROTECT(Rf_allocVector(VECSXP, length_of(array)));
    R_xlen_t i = 0;
    tree_.for_each_element(array, [&](Ref element) { SET_VECTOR_ELT(out, i++, convert(element)); });
    UNPROTECT(1);
    return out;
  }

  bool all_of_kind(Ref array, JsonKind kind) const {
    bool all = true;
    tree_.for_each_element(array, [&](Ref element) {
      tick();
      all = all && tree_.kind(element) == kind;
    });
    return all;
  }

  SEXP logical_vector(Ref array) const {
    SEXP out = Rf_allocVector(LGLSXP, length_of(array));
    int* cells = LOGICAL(out);
    tree_.for_each_element(array, [&](Ref element) {
      tick();
      *cells++ = tree_.as_bool(element) ? 1 : 0;
    });
    return out;
  }

  SEXP character_vector(Ref array) const {
    SEXP out = PROTECT(Rf_allocVector(STRSXP, length_of(array)));
    R_xlen_t i = 0;
    tree_.for_each_element(array, [&](Ref element) {
      tick();
      SET_STRING_ELT(out, i++, utf8_charsxp(tree_.as_string(element), kValueString));
    });
    UNPROTECT(1);
    return out;
  }

  bool any_in_range_class(Ref numbers, NumberRange range) const {
    bool any = false;
    tree_.for_each_element(numbers, [&](Ref element) { any = any || range_of(tree_.as_number(element)) == range; });
    return any;
  }

  bool all_in_range(Ref numbers) const {
    bool all = true;
    tree_.for_each_element(numbers, [&](Ref element) {
      all = all && range_of(tree_.as_number(element)) == NumberRange::InRange;
    });
    return all;
  }

  SEXP integer_vector(Ref numbers) const {
    SEXP out = Rf_allocVector(INTSXP, length_of(numbers));
    int* cells = INTEGER(out);
    tree_.for_each_element(numbers, [&](Ref element) {
      tick();
      *cells++ = static_cast<int>(signed_value(tree_.as_number(element)));
    });
    return out;
  }

  SEXP double_vector(Ref numbers) const {
    SEXP out = Rf_allocVector(REALSXP, length_of(numbers));
    double* cells = REAL(out);
    tree_.for_each_element(numbers, [&](Ref element) {
      tick();
      *cells++ = tree_.as_number(element).to_double();
    });
    return out;
  }

  SEXP number_array_to_r(Ref numbers) const {
    // A large integer keeps its exact value only as a scalar of its own, so
    // the text and bit64 policies give up the atomic vector for it. Huge
    // values cannot be kept exactly under bit64 anyway and stay doubles.
    if (conversion_.policy != Int64Policy::Double && any_in_range_class(numbers, NumberRange::Large)) {
      return list_of_elements(numbers);
    }
    if (all_in_range(numbers)) return integer_vector(numbers);
    return double_vector(numbers);
  }

  SEXP array_to_r(Ref array) const {
    if (tree_.array_size(array) == 0) return Rf_allocVector(VECSXP, 0);
    const JsonKind kind = tree_.kind(tree_.first_element(array));
    if (!all_of_kind(array, kind)) return list_of_elements(array);
    switch (kind) {
      case JsonKind::Null:
        // A fresh list already holds NULL in every cell.
        return Rf_allocVector(VECSXP, length_of(array));
      case JsonKind::Bool: return logical_vector(array);
      case JsonKind::String: return character_vector(array);
      case JsonKind::Number: return number_array_to_r(array);
      case JsonKind::Array:
      case JsonKind::Object: break;
    }
    return list_of_elements(array);
  }

  // Documents repeat a few key sequences (records of one kind, nested
  // objects of a few kinds), so the names vector of each sequence met is
  // remembered in a small table indexed by a hash of the keys: an object
  // whose keys equal those of the entry shares that names vector (R copies
  // it before any change), and the keys are not made again through R's
  // global string cache, which would hash each of them anew.
  SEXP object_to_r(Ref object) const {
    const R_xlen_t count = static_cast<R_xlen_t>(tree_.object_size(object));
    SEXP out = PROTECT(Rf_allocVector(VECSXP, count));
    SEXP names = PROTECT(names_for(object, count));
    R_xlen_t i = 0;
    tree_.for_each_member(object, [&](std::string_view, Ref value) { SET_VECTOR_ELT(out, i++, convert(value)); });
    // Also for no members: a zero-length names attribute is what tells the
    // empty object apart from the empty array.
    Rf_setAttrib(out, R_NamesSymbol, names);
    UNPROTECT(2);
    return out;
  }

  static bool same_text(SEXP charsxp, std::string_view key) {
    return static_cast<std::size_t>(LENGTH(charsxp)) == key.size() &&
           std::memcmp(CHAR(charsxp), key.data(), key.size()) == 0;
  }

  // From the keys' lengths and first bytes; a match is confirmed key by key.
  std::uint64_t keys_hash(Ref object) const {
    constexpr std::uint64_t kPrime = 0x100000001b3ULL;
    std::uint64_t h = 0xcbf29ce484222325ULL;
    tree_.for_each_member(object, [&](std::string_view key, Ref) {
      std::uint64_t head = 0;
      std::memcpy(&head, key.data(), std::min<std::size_t>(key.size(), sizeof head));
      h = (h ^ key.size()) * kPrime;
      h = (h ^ head) * kPrime;
    });
    return h;
  }

  SEXP names_for(Ref object, R_xlen_t count) const {
    const std::uint64_t slots = static_cast<std::uint64_t>(XLENGTH(conversion_.names_cache));
    const R_xlen_t slot = static_cast<R_xlen_t>(keys_hash(object) & (slots - 1));
    const SEXP cached = VECTOR_ELT(conversion_.names_cache, slot);
    if (cached != R_NilValue && XLENGTH(cached) == count) {
      bool same = true;
      R_xlen_t i = 0;
      tree_.for_each_member(object, [&](std::string_view key, Ref) {
        same = same && same_text(STRING_ELT(cached, i++), key);
      });
      if (same) return cached;
    }
    SEXP names = PROTECT(Rf_allocVector(STRSXP, count));
    R_xlen_t i = 0;
    tree_.for_each_member(object, [&](std::string_view key, Ref) {
      SET_STRING_ELT(names, i++, utf8_charsxp(key, kKeyString));
    });
    SET_VECTOR_ELT(conversion_.names_cache, slot, names);
    UNPROTECT(1);
    return names;
  }

  const Tree& tree_;
  const Conversion& conversion_;
  const ScalarCache scalars_;
  mutable std::uint32_t values_until_check_ = kValuesPerInterruptCheck;
};

// The table size for a tree; only the flat document tells its size cheaply.
template <typename Tree>
R_xlen_t names_cache_slots(const Tree&) {
  return kNamesCacheSlots;
}

// Whether a JsonValue tree holds more than `budget` values, counting no
// further than that.
bool holds_more_values_than(const JsonValue& value, std::size_t& budget) {
  if (budget == 0) return true;
  --budget;
  if (value.kind() == JsonKind::Array) {
    for (const JsonValue& element : value.as_array()) {
      if (holds_more_values_than(element, budget)) return true;
    }
  } else if (value.kind() == JsonKind::Object) {
    for (const JsonMember& member : value.as_object()) {
      if (holds_more_values_than(member.value, budget)) return true;
    }
  }
  return false;
}

// The table size for a tree. A schema's "any" node or a batch record is
// converted alone, often holding a handful of values: a large table for
// each would cost more than the whole conversion.
R_xlen_t names_cache_slots(const JsonValueTree& tree) {
  std::size_t budget = kSmallDocumentValues;
  return holds_more_values_than(*tree.root(), budget) ? kNamesCacheSlots : kSmallNamesCacheSlots;
}

R_xlen_t names_cache_slots(const JsonDocument& document) {
  const std::size_t values = document.next(document.root());
  return values <= kSmallDocumentValues ? kSmallNamesCacheSlots : kNamesCacheSlots;
}

// The size of the table of scalars, 0 for none: a small document has too
// few repeats to repay the lookups (and a tree of unknown size gets none),
// a larger one about a slot per four values, up to a bound.
template <typename Tree>
R_xlen_t scalar_cache_slots(const Tree&) {
  return 0;
}

R_xlen_t scalar_cache_slots(const JsonDocument& document) {
  const std::size_t values = document.next(document.root());
  if (values <= kSmallDocumentValues) return 0;
  R_xlen_t slots = kNamesCacheSlots;
  while (slots < kScalarCacheSlotsBound && static_cast<std::size_t>(slots) * 4 < values) slots *= 2;
  return slots;
}

template <typename Tree>
SEXP tree_to_r(const Tree& tree, Int64Policy policy) {
  SEXP names_cache = PROTECT(Rf_allocVector(VECSXP, names_cache_slots(tree)));
  SEXP integer64_class = policy == Int64Policy::Bit64 ? Rf_mkString(kInteger64Class) : R_NilValue;
  PROTECT(integer64_class);
  const R_xlen_t scalar_slot_count = scalar_cache_slots(tree);
  SEXP scalar_slots = scalar_slot_count == 0 ? R_NilValue : Rf_allocVector(VECSXP, scalar_slot_count);
  PROTECT(scalar_slots);
  const Conversion conversion{policy, integer64_class, names_cache};
  SEXP out = Converter<Tree>(tree, conversion, ScalarCache(scalar_slots)).convert(tree.root());
  UNPROTECT(3);
  return out;
}

}  // namespace

Int64Policy int64_policy_from_text(std::string_view text) {
  if (text == "string") return Int64Policy::String;
  if (text == "bit64") return Int64Policy::Bit64;
  return Int64Policy::Double;
}

SEXP json_value_to_r(const JsonValue& value, Int64Policy policy) {
  return tree_to_r(JsonValueTree(value), policy);
}

SEXP json_document_to_r(const JsonDocument& document, Int64Policy policy) {
  return tree_to_r(document, policy);
}

SEXP json_document_to_r(const DocumentOrderView& document, Int64Policy policy) {
  return tree_to_r(document, policy);
}

}  // namespace mendora
