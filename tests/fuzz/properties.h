// The properties every fuzz input must keep, shared by the libFuzzer
// targets, their replay main and the core tests that replay saved inputs.
// Each check returns an empty string when the input behaves, otherwise a
// description of the broken property. Header-only so that each consumer
// compiles it against the core library it links.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "../core/repair_for_tests.h"
#include "repair/driver.h"
#include "repair/json/json_reader.h"
#include "repair/json/json_writer.h"
#include "repair/standard/parser.h"
#include "repair/thorough/parser.h"
#include "repair/text/utf8.h"
#include "schema/coerce.h"
#include "schema/display.h"
#include "schema/model.h"

namespace mendora_fuzz {

using namespace mendora;

inline RepairOptions ascii_option(bool ensure_ascii, RepairMode mode = RepairMode::standard) {
  RepairOptions options;
  options.ensure_ascii = ensure_ascii;
  options.mode = mode;
  return options;
}

// An error as far as it may not depend on ensure_ascii: the kind and the
// message. The position is left out because escaping changes the length
// of the repaired text the reader reports positions in. An escaped leading
// surrogate copied from the input is judged by what follows it: a raw
// character ends the hex escape, the same character escaped is a second
// escape that is no trailing surrogate; both say the surrogate stands alone.
inline std::string error_identity(const RepairError& e) {
  if (e.kind == RepairError::Kind::Io) return "io: " + e.io_message;
  const std::string& m = e.reader_error.message;
  if (m == "unexpected end of hex escape" || m == "lone leading surrogate in hex escape") {
    return "reader: unpaired leading surrogate";
  }
  return "reader: " + m;
}

// A value's text must read back strictly to the same text and value, and
// repairing that text must give the same value again.
inline std::string check_value_round_trip(const JsonValue& value) {
  const std::string text = to_json_text(value);
  if (!is_valid_utf8(text)) return "written text is not valid UTF-8: " + text;
  auto strict = read_json(text);
  if (!strict.ok()) return "written text does not read back (" + strict.error().display() + "): " + text;
  if (to_json_text(strict.value()) != text) return "text changes on a strict re-read: " + text;
  if (!(strict.value() == value)) return "value changes on a strict re-read: " + text;
  for (bool ensure_ascii : {true, false}) {
    auto again = mendora_test::repair_bytes(text, ascii_option(ensure_ascii));
    if (!again.ok()) return "written text fails a second repair (" + again.error().display() + "): " + text;
    if (!(again.value() == value)) return "value changes on a second repair: " + text;
  }
  return {};
}

inline std::string check_repair_properties(std::string_view bytes) {
  auto with_ascii = mendora_test::repair_bytes(bytes, ascii_option(true));
  auto without_ascii = mendora_test::repair_bytes(bytes, ascii_option(false));
  if (with_ascii.ok() != without_ascii.ok()) {
    return std::string("ensure_ascii decides between value and error: ") +
           (with_ascii.ok() ? without_ascii.error().display() : with_ascii.error().display());
  }
  if (!with_ascii.ok()) {
    const std::string a = error_identity(with_ascii.error());
    const std::string b = error_identity(without_ascii.error());
    if (a != b) return "ensure_ascii changes the error: " + a + " / " + b;
    if (a.size() <= 8) return "empty error message";
    return {};
  }
  if (!(with_ascii.value() == without_ascii.value())) {
    return "ensure_ascii changes the value: " + to_json_text(with_ascii.value()) + " / " +
           to_json_text(without_ascii.value());
  }
  return check_value_round_trip(with_ascii.value());
}

// Valid JSON is returned untouched by both repair modes: the value of the
// strict read, whatever the mode and ensure_ascii. The one exception is the
// thorough reading of a string that holds a whole document (a document
// encoded twice), which gives that document.
inline std::string check_valid_json_untouched(std::string_view bytes) {
  if (!is_valid_utf8(bytes)) return {};
  auto strict = read_json(bytes);
  if (!strict.ok()) return {};
  const bool double_encoded = strict.value().kind() == JsonKind::String &&
                              !document_in_string(strict.value().as_string()).empty();
  for (RepairMode mode : {RepairMode::standard, RepairMode::thorough}) {
    if (double_encoded && mode == RepairMode::thorough) continue;
    for (bool ensure_ascii : {true, false}) {
      auto repaired = mendora_test::repair_bytes(bytes, ascii_option(ensure_ascii, mode));
      if (!repaired.ok()) return "valid JSON fails a repair: " + repaired.error().display();
      if (!(repaired.value() == strict.value())) return "valid JSON changes in a repair: " + to_json_text(repaired.value());
    }
  }
  return {};
}

// The thorough repair always ends in strict JSON: its only failures are
// invalid UTF-8, a reply without JSON and nesting beyond the reader's limit;
// ensure_ascii changes nothing; its value round-trips like any other.
inline std::string check_thorough_properties(std::string_view bytes) {
  auto with_ascii = mendora_test::repair_bytes(bytes, ascii_option(true, RepairMode::thorough));
  auto without_ascii = mendora_test::repair_bytes(bytes, ascii_option(false, RepairMode::thorough));
  if (with_ascii.ok() != without_ascii.ok()) return "thorough: ensure_ascii decides between value and error";
  if (!with_ascii.ok()) {
    const RepairError& e = with_ascii.error();
    if (error_identity(e) != error_identity(without_ascii.error())) return "thorough: ensure_ascii changes the error";
    if (e.kind == RepairError::Kind::Io || e.kind == RepairError::Kind::NoValue) return {};
    if (e.reader_error.message == "recursion limit exceeded") return {};
    return "thorough repair wrote text the strict reader refuses: " + e.display();
  }
  if (!(with_ascii.value() == without_ascii.value())) {
    return "thorough: ensure_ascii changes the value: " + to_json_text(with_ascii.value()) + " / " +
           to_json_text(without_ascii.value());
  }
  return check_value_round_trip(with_ascii.value());
}

// Whether two documents hold the same nodes field by field (side-table
// offsets included, so the member orders too), strings by their text. Where
// a string lies in the buffer, and where a number's kept text lies, are not
// compared: a road that read `1.5E-300` keeps no text for it where one that
// read `1.5e-300` keeps the text, which moves the strings after it; both
// write the same, which the comparison of the texts below checks.
inline bool same_documents(const JsonDocument& a, const JsonDocument& b) {
  const JsonDocument::Index end = a.next(JsonDocument::kRoot);
  if (b.next(JsonDocument::kRoot) != end) return false;
  for (JsonDocument::Index i = 0; i < end; ++i) {
    const JsonDocument::Node& x = a.node(i);
    const JsonDocument::Node& y = b.node(i);
    const bool same_count = x.kind == JsonKind::Number || x.count == y.count;
    const bool same_payload = x.kind == JsonKind::String || x.payload == y.payload;
    if (x.kind != y.kind || x.number_kind != y.number_kind || x.keys_in_order != y.keys_in_order || !same_count ||
        !same_payload) {
      return false;
    }
    if (x.kind == JsonKind::String && a.as_string(i) != b.as_string(i)) return false;
  }
  return to_json_text(a) == to_json_text(b);
}

// The repair parser's direct build is exactly the strict read of its text,
// with either ensure_ascii; it gives up only where that read fails.
inline std::string check_direct_build(std::string_view bytes) {
  if (!is_valid_utf8(bytes)) return {};
  JsonDocument direct;
  const DocumentBuild build = repair_to_document(bytes, direct);
  for (bool ensure_ascii : {true, false}) {
    const std::string text = mendora_test::repair_to_text(bytes, ensure_ascii);
    auto read = read_json_document(text, Utf8Check::AlreadyValid);
    if (build == DocumentBuild::Built) {
      if (!read.ok()) return "built directly, but the repaired text does not read: " + read.error().display();
      if (!same_documents(direct, read.value())) return "the direct build differs from the read of: " + text;
    } else if (read.ok()) {
      return "the direct build gave up on a repaired text that reads: " + text;
    }
  }
  return {};
}

inline std::string check_all_repair_properties(std::string_view bytes) {
  std::string broken = check_repair_properties(bytes);
  if (broken.empty()) broken = check_direct_build(bytes);
  if (broken.empty()) broken = check_valid_json_untouched(bytes);
  if (broken.empty()) broken = check_thorough_properties(bytes);
  return broken;
}

// Reads schema-building decisions off the front of the input; once the
// bytes run out every decision is zero, so any input makes a schema.
class ByteSource {
 public:
  explicit ByteSource(std::string_view bytes) : bytes_(bytes) {}
  std::uint8_t byte() { return pos_ < bytes_.size() ? static_cast<std::uint8_t>(bytes_[pos_++]) : 0; }
  std::uint32_t u32() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | byte();
    return v;
  }
  double f64() {
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits = (bits << 8) | byte();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
  }
  std::string_view rest() const { return bytes_.substr(pos_ < bytes_.size() ? pos_ : bytes_.size()); }

 private:
  std::string_view bytes_;
  std::size_t pos_ = 0;
};

// Texts that an R definition can carry (always valid UTF-8): names, enum
// values, defaults, formats and zones, with quotes, escapes and non-ASCII.
inline std::string generated_text(ByteSource& src) {
  static const char* const kPieces[] = {
      "a", "b", "name", "", "\"", "'", "\\", "\n", "\t", "\x01", "\x7f", "é", "€", "😀", "true", "1",
      "-2", "1.5e3", "NaN", "Inf", "null", "%Y-%m-%d", "%H:%M", "iso8601", "UTC", "Europe/Paris", " ", "{", "]", ":",
  };
  constexpr std::size_t kCount = sizeof kPieces / sizeof kPieces[0];
  std::string out;
  const int pieces = src.byte() % 4;
  for (int i = 0; i < pieces; ++i) out += kPieces[src.byte() % kCount];
  return out;
}

constexpr int kMaxSchemaDepth = 6;

inline std::unique_ptr<Schema> generated_schema(ByteSource& src, int depth) {
  const std::uint8_t head = src.byte();
  SchemaKind kind = static_cast<SchemaKind>(head % 10);
  if (depth >= kMaxSchemaDepth && (kind == SchemaKind::Array || kind == SchemaKind::Object)) kind = SchemaKind::Any;
  auto schema = std::make_unique<Schema>(kind);
  schema->required = (head & 0x10) != 0;
  const bool with_default = (head & 0x20) != 0;
  switch (kind) {
    case SchemaKind::Integer:
      if (with_default) schema->integer_default = static_cast<std::int32_t>(src.u32());
      break;
    case SchemaKind::Number:
      if (with_default) schema->number_default = src.f64();
      break;
    case SchemaKind::String:
      if (with_default) schema->text_default = generated_text(src);
      break;
    case SchemaKind::Boolean:
      if (with_default) schema->boolean_default = (src.byte() & 1) != 0;
      break;
    case SchemaKind::Enum: {
      const int count = src.byte() % 5;
      for (int i = 0; i < count; ++i) schema->values.push_back(generated_text(src));
      if (with_default) schema->text_default = generated_text(src);
      break;
    }
    case SchemaKind::Date:
    case SchemaKind::Timestamp: {
      if (with_default) {
        if (kind == SchemaKind::Date) schema->text_default = generated_text(src);
        else schema->number_default = src.f64();
      }
      if (head & 0x40) {
        std::vector<std::string> formats;
        const int count = src.byte() % 3;
        for (int i = 0; i < count; ++i) formats.push_back(generated_text(src));
        schema->format = std::move(formats);
      }
      schema->tz = (head & 0x80) ? generated_text(src) : "UTC";
      break;
    }
    case SchemaKind::Array:
      schema->items = generated_schema(src, depth + 1);
      break;
    case SchemaKind::Object: {
      const int count = src.byte() % 5;
      for (int i = 0; i < count; ++i) {
        std::string name = generated_text(src);
        schema->fields.insert(std::move(name), generated_schema(src, depth + 1));
      }
      break;
    }
    case SchemaKind::Any:
      break;
  }
  return schema;
}

inline std::string check_schema_properties(std::string_view bytes) {
  ByteSource src(bytes);
  const std::unique_ptr<Schema> schema = generated_schema(src, 0);

  const std::string display = format_schema(*schema, 0);
  if (format_schema_size(*schema, 0) != display.size()) return "format_schema_size disagrees with the text:\n" + display;
  if (!is_valid_utf8(display)) return "schema display is not valid UTF-8";
  const Schema copy = deep_copy(*schema);
  if (format_schema(copy, 1) != format_schema(*schema, 1)) return "a deep copy displays differently:\n" + display;

  auto repaired = mendora_test::repair_bytes(src.rest(), ascii_option(true));
  if (!repaired.ok()) return {};
  auto coerced = validate_and_coerce(*schema, repaired.value());
  if (!coerced.ok()) {
    if (coerced.error().empty()) return "empty validation message";
    if (!is_valid_utf8(coerced.error())) return "validation message is not valid UTF-8: " + coerced.error();
    return {};
  }
  const std::string text = to_json_text(coerced.value());
  auto strict = read_json(text);
  if (!strict.ok()) return "coerced text does not read back (" + strict.error().display() + "): " + text;
  if (to_json_text(strict.value()) != text) return "coerced text changes on a strict re-read: " + text;
  return {};
}

}  // namespace mendora_fuzz
