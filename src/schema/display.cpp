// format_schema: the display text of a schema. The tree is walked with an
// explicit stack, so depth costs heap, not C++ stack.
#include "schema/display.h"

#include <charconv>
#include <cmath>
#include <string_view>
#include <vector>

namespace mendora {

namespace {

// One walker, render, draws the tree and hands each piece of text to a sink. StringSink keeps the
// pieces and SizeSink only adds up their lengths, so the text and its size come from the same
// steps and agree as long as both sinks treat a piece alike. Arrays and objects become frames on a
// heap stack, while each other node is a single line made by scalar_line. A block's closing
// bracket is written without a newline or comma, and whoever draws next adds the separator.
constexpr std::size_t kEnumListBudget = 60;
// At most five values are listed, and fewer when their text would pass the byte budget above.
constexpr std::size_t kEnumListMaxItems = 5;

// The shortest digits that read back to |v|, laid out without an exponent
// and without a decimal point when the value is integral.
void append_positional(std::string& out, double v) {
  if (std::isnan(v)) {
    out += "NaN";
    return;
  }
  if (std::signbit(v)) {
    out.push_back('-');
    v = -v;
  }
  if (std::isinf(v)) {
    out += "inf";
    return;
  }
  if (v == 0.0) {
    out.push_back('0');
    return;
  }
  char buf[64];
  // The shortest scientific form of a double takes far fewer than 64 characters, so the result's
  // error code needs no check.
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  std::size_t e_pos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e_pos)) {
    if (c != '.') digits.push_back(c);
  }
  int exponent = 0;
  std::string_view exp_text = sci.substr(e_pos + 1);
  // from_chars takes a leading minus but no plus, so with the plus left in, the exponent would
  // stay 0.
  if (!exp_text.empty() && exp_text[0] == '+') exp_text.remove_prefix(1);
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);
  const int n = static_cast<int>(digits.size());
  // The point falls at or after the last digit: 1500 is 1.5e+03, digits "15" and exponent 3, so
  // two zeros are added.
  if (exponent >= n - 1) {
    out += digits;
    out.append(static_cast<std::size_t>(exponent - n + 1), '0');
  } else if (exponent >= 0) {
    // The point falls inside the digits: 1234.5 has digits "12345" and exponent 3, so four digits
    // go before it.
    out.append(digits, 0, static_cast<std::size_t>(exponent + 1));
    out.push_back('.');
    out.append(digits, static_cast<std::size_t>(exponent + 1), std::string::npos);
  } else {
    out += "0.";
    // 0.00125 has digits "125" and exponent -3, so two zeros follow the point.
    out.append(static_cast<std::size_t>(-exponent - 1), '0');
    out += digits;
  }
}

void append_quoted_raw(std::string& out, std::string_view text) {
  out.push_back('"');
  out += text;
  out.push_back('"');
}

// Six values a to f give ["a", "b", "c", "d", "e", ... 1 more]. The budget counts the opening
// bracket, quotes and separators, but not the closing bracket or the "more" note.
void append_enum_list(std::string& out, const std::vector<std::string>& values) {
  std::string list = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    std::string item = i > 0 ? ", \"" : "\"";
    item += values[i];
    item.push_back('"');
    if (i == kEnumListMaxItems || list.size() + item.size() > kEnumListBudget) {
      list += ", ... ";
      // Value i itself was left out, so it belongs to the count.
      list += std::to_string(values.size() - i);
      list += " more";
      break;
    }
    list += item;
  }
  list.push_back(']');
  out += list;
}

// The default is dereferenced unchecked, so call this only after has_default(), as scalar_line
// does.
void append_default_text(std::string& out, const Schema& s) {
  switch (s.kind) {
    case SchemaKind::Integer: out += std::to_string(*s.integer_default); break;
    case SchemaKind::Number:
    case SchemaKind::Timestamp: append_positional(out, *s.number_default); break;
    case SchemaKind::Boolean: out += *s.boolean_default ? "true" : "false"; break;
    case SchemaKind::String:
    case SchemaKind::Enum:
    case SchemaKind::Date: append_quoted_raw(out, *s.text_default); break;
    case SchemaKind::Array:
    case SchemaKind::Object:
    case SchemaKind::Any: break;
  }
}

// Blocks never come through here, so a required array or object shows no mark.
std::string scalar_line(const Schema& s) {
  std::string line;
  append_quoted_raw(line, schema_kind_name(s.kind));
  if (s.kind == SchemaKind::Enum) {
    line.push_back(' ');
    append_enum_list(line, s.values);
  }
  if (s.required) line += " (required)";
  if (s.has_default()) {
    line += " [default: ";
    append_default_text(line, s);
    line.push_back(']');
  }
  return line;
}

// render draws each block that is not an array as an object, so another kind added here needs its
// own drawing there.
bool is_block(const Schema& s) { return s.kind == SchemaKind::Array || s.kind == SchemaKind::Object; }

// Builds the text into a std::string.
struct StringSink {
  std::string out;
  void text(std::string_view t) { out += t; }
  void indent(unsigned level) { out.append(2 * static_cast<std::size_t>(level), ' '); }
};

// Counts the bytes only.
struct SizeSink {
  std::uint64_t size = 0;
  void text(std::string_view t) { size += t.size(); }
  // Widened before doubling, so the product cannot wrap in unsigned.
  void indent(unsigned level) { size += 2 * static_cast<std::uint64_t>(level); }
};

// One array or object being drawn; `next` is the next field to draw (for an
// array, 1 once its items are drawn) and `child_open` tells that a nested
// block of the field before `next` is being drawn above this frame.
struct Frame {
  const Schema* schema;
  unsigned indent;
  std::size_t next;
  bool child_open;
};

template <typename Sink>
void render(const Schema& root, unsigned root_indent, Sink& sink) {
  if (!is_block(root)) {
    sink.indent(root_indent);
    sink.text(scalar_line(root));
    return;
  }
  std::vector<Frame> stack;
  const auto open_block = [&](const Schema& s, unsigned level) {
    sink.indent(level);
    sink.text(s.kind == SchemaKind::Array ? "[\n" : "{\n");
    // The push may reallocate the stack, so callers must update their frame before calling and not
    // touch it afterwards.
    stack.push_back(Frame{&s, level, 0, false});
  };
  open_block(root, root_indent);
  while (!stack.empty()) {
    Frame& frame = stack.back();
    // This refers to the schema tree, not to the stack, so it stays valid when a push moves the
    // frames.
    const Schema& s = *frame.schema;
    const unsigned level = frame.indent;
    if (s.kind == SchemaKind::Array) {
      // An array with block items is visited twice: first to open the items, then, with next at 1,
      // to close the bracket. Scalar items are drawn and closed in one visit.
      if (frame.next == 0) {
        frame.next = 1;
        const Schema& items = *s.items;
        if (is_block(items)) {
          open_block(items, level + 1);  // invalidates `frame`
          continue;
        }
        sink.indent(level + 1);
        sink.text(scalar_line(items));
      }
      sink.text("\n");
      sink.indent(level);
      sink.text("]");
      stack.pop_back();
      continue;
    }
    const std::size_t count = s.fields.size();
    // The nested block has just been closed above this frame. Its separator is written now because
    // only this frame knows whether another field follows.
    if (frame.child_open) {
      frame.child_open = false;
      sink.text(frame.next < count ? ",\n" : "\n");
    }
    bool descended = false;
    while (frame.next < count) {
      const SchemaFields::Field& field = s.fields[frame.next++];
      sink.indent(level + 1);
      sink.text("\"");
      sink.text(field.name);
      sink.text("\": ");
      if (is_block(*field.schema)) {
        sink.text("\n");
        frame.child_open = true;
        descended = true;
        open_block(*field.schema, level + 1);  // invalidates `frame`
        break;
      }
      sink.text(scalar_line(*field.schema));
      sink.text(frame.next < count ? ",\n" : "\n");
    }
    if (descended) continue;
    sink.indent(level);
    sink.text("}");
    stack.pop_back();
  }
}

}  // namespace

std::string format_schema(const Schema& schema, unsigned indent) {
  StringSink sink;
  render(schema, indent, sink);
  // A member of a local is not moved on return by itself; the explicit move spares a copy of the
  // text.
  return std::move(sink.out);
}

std::uint64_t format_schema_size(const Schema& schema, unsigned indent) {
  SizeSink sink;
  render(schema, indent, sink);
  return sink.size;
}

}  // namespace mendora
