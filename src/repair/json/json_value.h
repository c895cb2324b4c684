// The value tree every part of the library exchanges: what the strict reader
// yields, what the writer prints and what the R conversions walk.
//
// Objects keep their members sorted by key in ascending byte order, each key
// once, so iteration order, the written text and binary-search lookup agree.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace mendora {

enum class JsonKind : std::uint8_t { Null, Bool, Number, String, Array, Object };

class JsonNumber {
 public:
  enum class Kind : std::uint8_t { Unsigned, Signed, Float };

  static JsonNumber from_unsigned(std::uint64_t v) { JsonNumber n(Kind::Unsigned); n.u_ = v; return n; }
  // Only negative values are held as Signed; non-negative integers are Unsigned.
  static JsonNumber from_signed(std::int64_t v) { JsonNumber n(Kind::Signed); n.i_ = v; return n; }
  static JsonNumber from_float(double v) { JsonNumber n(Kind::Float); n.f_ = v; return n; }

  Kind kind() const { return kind_; }
  bool is_integer() const { return kind_ != Kind::Float; }
  std::uint64_t as_unsigned() const { return u_; }
  std::int64_t as_signed() const { return i_; }
  double as_float() const { return f_; }

  // Numeric conversion to the nearest double, whatever the kind.
  double to_double() const {
    switch (kind_) {
      case Kind::Unsigned: return static_cast<double>(u_);
      case Kind::Signed: return static_cast<double>(i_);
      case Kind::Float: break;
    }
    return f_;
  }

  friend bool operator==(const JsonNumber& a, const JsonNumber& b) {
    if (a.kind_ != b.kind_) return false;
    switch (a.kind_) {
      case Kind::Unsigned: return a.u_ == b.u_;
      case Kind::Signed: return a.i_ == b.i_;
      case Kind::Float: break;
    }
    return a.f_ == b.f_;
  }

 private:
  explicit JsonNumber(Kind k) : kind_(k), u_(0) {}
  Kind kind_;
  union {
    std::uint64_t u_;
    std::int64_t i_;
    double f_;
  };
};

class JsonValue;
struct JsonMember;
using JsonArray = std::vector<JsonValue>;
using JsonObject = std::vector<JsonMember>;  // sorted by key, keys unique

class JsonValue {
 public:
  JsonValue() = default;  // null
  static JsonValue null() { return JsonValue(); }
  static JsonValue boolean(bool b) { return JsonValue(Storage(std::in_place_index<1>, b)); }
  static JsonValue number(JsonNumber n) { return JsonValue(Storage(std::in_place_index<2>, n)); }
  static JsonValue string(std::string s) { return JsonValue(Storage(std::in_place_index<3>, std::move(s))); }
  static JsonValue array(JsonArray a) { return JsonValue(Storage(std::in_place_index<4>, std::move(a))); }
  // Sorts the members by key; of equal keys the one that came last wins.
  static JsonValue object(JsonObject members);
  // For members already sorted with unique keys (a walk over another object).
  static JsonValue object_from_sorted(JsonObject members) {
    return JsonValue(Storage(std::in_place_index<5>, std::move(members)));
  }

  JsonKind kind() const { return static_cast<JsonKind>(v_.index()); }
  bool is_null() const { return kind() == JsonKind::Null; }

  // Accessors assume the matching kind.
  bool as_bool() const { return *std::get_if<1>(&v_); }
  const JsonNumber& as_number() const { return *std::get_if<2>(&v_); }
  const std::string& as_string() const { return *std::get_if<3>(&v_); }
  const JsonArray& as_array() const { return *std::get_if<4>(&v_); }
  const JsonObject& as_object() const { return *std::get_if<5>(&v_); }

  // The member with this key, or nullptr (objects only).
  const JsonValue* find(std::string_view key) const;

  friend bool operator==(const JsonValue& a, const JsonValue& b);
  friend bool operator!=(const JsonValue& a, const JsonValue& b) { return !(a == b); }

 private:
  using Storage = std::variant<std::monostate, bool, JsonNumber, std::string, JsonArray, JsonObject>;
  explicit JsonValue(Storage v) : v_(std::move(v)) {}
  Storage v_;
};

struct JsonMember {
  std::string key;
  JsonValue value;
};

}  // namespace mendora
