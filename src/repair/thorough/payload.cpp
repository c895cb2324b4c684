// Where the thorough repair finds the value in a reply. The frame goes
// first (chat template turns, reasoning blocks: thorough/reply_frame.cpp);
// then a code block that holds JSON wins over the prose around it, unless
// the reply itself begins with a value or the block lies inside one; in
// prose, the first opening that is introduced (at the start of a line, after
// a colon) and stands alone on its line, else the first that looks like
// JSON, a plain one ("format {key: value}") only when nothing better does,
// and never a reference mark inside a sentence ("see [3]"). The
// value found is read by the thorough parser; a document written as an
// escaped string ({\"a\": 1}) is unescaped first, and one written with
// template braces ({{ "a": 1 }}) has them halved.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "repair/text/byte_scan.h"
#include "repair/thorough/parser.h"
#include "repair/thorough/reply_frame.h"

namespace mendora {

namespace {

constexpr std::size_t kLongestKey = 64;
// How far a bracket's content is read to tell a sentence from a list.
constexpr std::size_t kLongestSentenceLook = 512;

unsigned char byte_of(std::string_view text, std::size_t i) { return static_cast<unsigned char>(text[i]); }

// The first bracket or brace from `from`, opening ones only unless asked:
// text.size() when there is none.
std::size_t bracket_from(std::string_view text, std::size_t from, bool closing) {
  if (from >= text.size()) return text.size();
  const auto word_mask = [closing](std::uint64_t w) { return byte_scan::bracket_mask(w, closing); };
  const auto is_stop = [closing](unsigned char b) { return (b | 0x20) == '{' || (closing && (b | 0x20) == '}'); };
  return byte_scan::find_stop(text.data(), from, text.size(), word_mask, is_stop);
}

std::size_t first_bracket_from(std::string_view text, std::size_t from) {
  const std::size_t i = bracket_from(text, from, false);
  return i < text.size() ? i : std::string_view::npos;
}

// Past blanks, invisible characters and the two-character escapes of line
// breaks and tabs (which an escaped document holds instead of blanks).
std::size_t skip_blanks(std::string_view text, std::size_t i) {
  while (i < text.size()) {
    const unsigned char b = byte_of(text, i);
    if (b < 0x80) {
      if (is_whitespace(b)) {
        ++i;
      } else if (b == '\\' && i + 1 < text.size() && (text[i + 1] == 'n' || text[i + 1] == 't' || text[i + 1] == 'r')) {
        i += 2;
      } else {
        break;
      }
    } else {
      const Utf8CodePoint c = decode_utf8_at(text.data() + i, text.size() - i);
      if (!is_blank_or_invisible(c.code_point)) break;
      i += c.length;
    }
  }
  return i;
}

bool literal_begins(std::string_view text, std::size_t i) {
  for (std::string_view word : {"true", "false", "null", "none"}) {
    if (text.size() - i < word.size()) continue;
    bool same = true;
    for (std::size_t k = 0; k < word.size() && same; ++k) {
      same = (byte_of(text, i + k) | 0x20) == static_cast<unsigned char>(word[k]);
    }
    if (same && (i + word.size() == text.size() || !is_ascii_letter(byte_of(text, i + word.size())))) return true;
  }
  return false;
}

// A double, single or typographic quote at i.
bool quote_at(std::string_view text, std::size_t i) {
  const unsigned char b = byte_of(text, i);
  if (b == '"' || b == '\'') return true;
  if (b != 0xE2) return false;
  const char32_t c = decode_utf8_at(text.data() + i, text.size() - i).code_point;
  return is_typographic_double_quote(c) || is_typographic_single_quote(c);
}

bool letter_at(std::string_view text, std::size_t i) {
  const unsigned char b = byte_of(text, i);
  if (b < 0x80) return is_ascii_letter(b);
  return is_letter(decode_utf8_at(text.data() + i, text.size() - i).code_point);
}

bool is_key_char(unsigned char b) {
  return is_ascii_letter(b) || is_ascii_digit(b) || b == '_' || b == '$' || b == '-' || b == '.' || b >= 0x80;
}

// A key without quotes and its colon from i: words of key characters
// (blanks between them) on one line, as in {first name: "Ann"}, or a key
// that lost its opening quote only ({city": "Oslo"}, escaped or not).
bool bare_key_then_colon(std::string_view text, std::size_t i) {
  const std::size_t begin = i;
  while (i < text.size() && i - begin <= kLongestKey) {
    const unsigned char b = byte_of(text, i);
    if (b == ':') return i > begin;
    const bool escaped_quote = b == '\\' && i + 1 < text.size() && text[i + 1] == '"';
    if ((b == '"' || b == '\'' || escaped_quote) && i > begin) {
      i += escaped_quote ? 2 : 1;
      while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
      return i < text.size() && text[i] == ':';
    }
    if (!is_key_char(b) && !((b == ' ' || b == '\t') && i > begin)) return false;
    ++i;
  }
  return false;
}

// A number as JSON writes it from i, then what may follow an element: a
// comma, the closing bracket, a line break, the end or another number
// after blanks. "[1-3]" and "[2024-01-01]" are prose, "[1, 2]" is not.
bool number_element_at(std::string_view text, std::size_t i) {
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  const std::size_t digits = i;
  while (i < text.size() && (is_ascii_digit(byte_of(text, i)) || text[i] == '.')) ++i;
  if (i == digits) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    while (i < text.size() && is_ascii_digit(byte_of(text, i))) ++i;
  }
  const std::size_t end = i;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  if (i >= text.size() || text[i] == ',' || text[i] == ']' || text[i] == '\n' || text[i] == '\r') return true;
  // [1 2 3]: the next number, its comma missing.
  return i > end && (is_ascii_digit(byte_of(text, i)) || text[i] == '-');
}

// How much an opening bracket looks like the start of JSON: strong when a
// quoted key or string, or a container, comes first; plain for what JSON
// also allows (a bare key and its colon, numbers, literals, comments, an
// empty container); prose otherwise ({id}, [1-3], [x], {I'm sorry}).
enum class Opening { prose, plain, strong };

Opening opening_at(std::string_view text, std::size_t bracket, int depth = 0) {
  constexpr int kDeepestLook = 4;
  const std::size_t i = skip_blanks(text, bracket + 1);
  if (i >= text.size()) return Opening::plain;
  const unsigned char c = byte_of(text, i);
  if (quote_at(text, i) || (c == '\\' && i + 1 < text.size() && text[i + 1] == '"')) return Opening::strong;
  if (c == '/' && i + 1 < text.size() && (text[i + 1] == '/' || text[i + 1] == '*')) return Opening::plain;
  if (c == '#' && i + 1 < text.size() && (text[i + 1] == ' ' || text[i + 1] == '\t')) return Opening::plain;
  if (c == '{' || c == '[') {
    if (depth >= kDeepestLook) return Opening::plain;
    return opening_at(text, i, depth + 1) == Opening::prose ? Opening::prose : Opening::strong;
  }
  if (text[bracket] == '{') {
    if (c == '}') return Opening::plain;
    return bare_key_then_colon(text, i) ? Opening::plain : Opening::prose;
  }
  if (c == ']' || literal_begins(text, i) || number_element_at(text, i)) return Opening::plain;
  return Opening::prose;
}

// Whether a bracket's content, up to its first closer or line break, reads
// as a sentence: a word with an apostrophe inside (can't, I'm), a sentence
// mark before the closer, or an item of four words or more.
bool bracketed_sentence(std::string_view text, std::size_t i) {
  constexpr int kSentenceWords = 4;
  const std::size_t begin = i;
  int words = 0;
  bool in_word = false;
  std::size_t last = std::string_view::npos;  // the last non-blank byte
  for (; i < text.size() && i - begin < kLongestSentenceLook; ++i) {
    const unsigned char b = byte_of(text, i);
    if (b == ']' || b == '}' || b == '\n') break;
    if (b == ',') {
      words = 0;
      in_word = false;
    } else if (b == ' ' || b == '\t') {
      in_word = false;
      continue;
    } else if (!in_word) {
      in_word = true;
      if (++words >= kSentenceWords) return true;
    }
    const bool apostrophe = b == '\'' || (b == 0xE2 && i + 2 < text.size() && byte_of(text, i + 1) == 0x80 &&
                                          byte_of(text, i + 2) == 0x99);
    if (apostrophe && i > begin && is_ascii_letter(byte_of(text, i - 1)) && i + 3 < text.size() &&
        is_ascii_letter(byte_of(text, i + (b == '\'' ? 1 : 3)))) {
      return true;
    }
    last = i;
  }
  return last != std::string_view::npos && (text[last] == '.' || text[last] == '!' || text[last] == '?');
}

// A reply that begins with a bracket is JSON however odd its content,
// unless the content is prose: a word after a brace that no colon follows,
// or a sentence in brackets ({I'm sorry, I cannot do that.}).
bool begins_json(std::string_view text, std::size_t bracket) {
  if (opening_at(text, bracket) != Opening::prose) return true;
  const std::size_t i = skip_blanks(text, bracket + 1);
  if (text[bracket] == '{') return !letter_at(text, i);
  return !bracketed_sentence(text, i);
}

// An opening at the start of a line, or after a colon, an equals sign or a
// tag, is introduced as a value; one in the middle of a sentence is not.
bool introduced(std::string_view text, std::size_t bracket) {
  std::size_t j = bracket;
  while (j > 0 && (text[j - 1] == ' ' || text[j - 1] == '\t' || text[j - 1] == '*')) --j;
  return j == 0 || text[j - 1] == '\n' || text[j - 1] == ':' || text[j - 1] == '=' || text[j - 1] == '>';
}

// Where the value beginning at the bracket ends, by bracket depth alone:
// quotes are what damaged JSON gets wrong most, brackets inside strings are
// mostly in pairs. npos when it never closes.
std::size_t value_close_end(std::string_view text, std::size_t bracket) {
  std::size_t depth = 0;
  for (std::size_t i = bracket_from(text, bracket, true); i < text.size(); i = bracket_from(text, i + 1, true)) {
    if ((text[i] | 0x20) == '{') {
      ++depth;
    } else if (--depth == 0) {
      return i + 1;
    }
  }
  return std::string_view::npos;
}

// The same, with the end of the text for a value that never closes.
std::size_t value_extent_end(std::string_view text, std::size_t bracket) {
  return std::min(value_close_end(text, bracket), text.size());
}

// A number alone in brackets ("[3]"): inside a sentence, a reference mark.
bool is_reference_mark(std::string_view text, std::size_t bracket) {
  if (text[bracket] != '[') return false;
  std::size_t i = bracket + 1;
  while (i < text.size() && text[i] == ' ') ++i;
  const std::size_t digits = i;
  while (i < text.size() && is_ascii_digit(byte_of(text, i))) ++i;
  while (i < text.size() && text[i] == ' ') ++i;
  return i > digits && i < text.size() && text[i] == ']';
}

// Whether nothing but blanks, or the mark that ends a sentence, follows the
// value that ends at `end` on its line: a value standing on its own.
bool stands_alone(std::string_view text, std::size_t end) {
  std::size_t i = end;
  if (i < text.size() && (text[i] == '.' || text[i] == ',' || text[i] == ';')) ++i;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r')) ++i;
  return i >= text.size() || text[i] == '\n';
}

// Whether the reply's first bracket begins its value: a strong opening, a
// plain brace ({name: "x"}), or a plain bracket that stands alone ("[1]
// Smith et al." is a reference).
bool begins_value(std::string_view text, std::size_t first) {
  const Opening opening = opening_at(text, first);
  if (opening == Opening::prose) return false;
  return opening == Opening::strong || text[first] == '{' || stands_alone(text, value_extent_end(text, first));
}

// The bracket where the value begins, or npos. A reply that begins with a
// value starts there. Otherwise the first opening that is
// introduced and stands alone ("Output:\n{...}\n"); else the first strong
// one, else the first plain one ("format {key: value}" only when nothing
// better follows); openings inside one of these are part of it. Last, a
// reply's first bracket whose content is no sentence ([apple, banana]).
std::size_t value_start(std::string_view payload) {
  const std::size_t first = skip_blanks(payload, 0);
  const bool bracket_first = first < payload.size() && (payload[first] == '{' || payload[first] == '[');
  if (bracket_first && begins_value(payload, first)) return first;
  std::size_t strong = std::string_view::npos;
  std::size_t plain = std::string_view::npos;
  std::size_t from = first;
  for (std::size_t at = first_bracket_from(payload, from); at != std::string_view::npos;
       at = first_bracket_from(payload, from)) {
    const Opening opening = opening_at(payload, at);
    if (opening == Opening::prose) {
      from = at + 1;
      continue;
    }
    const bool introduced_here = introduced(payload, at);
    if (opening == Opening::plain && !introduced_here && is_reference_mark(payload, at)) {
      from = at + 1;
      continue;
    }
    const std::size_t end = value_extent_end(payload, at);
    if (introduced_here && stands_alone(payload, end)) return at;
    if (opening == Opening::strong && strong == std::string_view::npos) strong = at;
    if (opening == Opening::plain && plain == std::string_view::npos) plain = at;
    from = end;
  }
  if (strong != std::string_view::npos) return strong;
  if (plain != std::string_view::npos) return plain;
  return bracket_first && begins_json(payload, first) ? first : std::string_view::npos;
}

// Whether a code block's content is a value: any content of a block tagged
// json, else content that begins with a value (a number or literal too).
bool block_holds_json(std::string_view text, const FencedBlock& block) {
  const std::string_view content = text.substr(block.content_begin, block.content_end - block.content_begin);
  const std::size_t i = skip_blanks(content, 0);
  if (i >= content.size()) return false;
  if (block.json_tag) return true;
  const char c = content[i];
  if (c == '{' || c == '[') return begins_json(content, i);
  return quote_at(content, i) || is_ascii_digit(static_cast<unsigned char>(c)) || c == '-' || c == '.' ||
         literal_begins(content, i);
}

// The code block of the reply's JSON: the first tagged json that holds a
// value, else the first block that holds one.
bool block_of_json(std::string_view text, FencedBlock& chosen) {
  bool found = false;
  FencedBlock block;
  for (std::size_t from = 0; next_fenced_block(text, from, block); from = block.after) {
    if (!block_holds_json(text, block)) continue;
    if (block.json_tag) {
      chosen = block;
      return true;
    }
    if (!found) chosen = block;
    found = true;
  }
  return found;
}

// Whether the escaped quote at `quote` (its backslash just before) stands
// where a key or value begins: after a bracket, comma or colon, past blanks
// and escaped line breaks.
bool escaped_quote_begins_item(std::string_view value, std::size_t quote) {
  std::size_t i = quote - 1;
  while (i > 0) {
    const char c = value[i - 1];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      --i;
    } else if ((c == 'n' || c == 't' || c == 'r') && i >= 2 && value[i - 2] == '\\') {
      i -= 2;
    } else {
      break;
    }
  }
  return i > 0 && (value[i - 1] == '{' || value[i - 1] == '[' || value[i - 1] == ',' || value[i - 1] == ':');
}

// {\"a\": 1}: an escaped quote begins a key or value before any plain quote
// does.
bool is_escaped_document(std::string_view value) {
  for (std::size_t quote = value.find('"'); quote != std::string_view::npos; quote = value.find('"', quote + 1)) {
    if (quote == 0 || value[quote - 1] != '\\') return false;
    if (escaped_quote_begins_item(value, quote)) return true;
  }
  return false;
}

// One level of string escapes undone; \u escapes stay for the strings they
// stand in.
std::string unescape_document(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (c != '\\' || i + 1 >= value.size()) {
      out.push_back(c);
      continue;
    }
    const char next = value[i + 1];
    switch (next) {
      case '"': case '\\': case '/': out.push_back(next); break;
      case 'n': out.push_back('\n'); break;
      case 't': out.push_back('\t'); break;
      case 'r': out.push_back('\r'); break;
      case 'b': out.push_back('\b'); break;
      case 'f': out.push_back('\f'); break;
      default: out.push_back(c); out.push_back(next); break;
    }
    ++i;
  }
  return out;
}

// {{ "a": 1 }} or [{{ "a": 1 }}]: a document written inside a template,
// where every brace is doubled.
bool has_template_braces(std::string_view value) {
  std::size_t i = skip_blanks(value, 0);
  if (i < value.size() && value[i] == '[') i = skip_blanks(value, i + 1);
  return i + 1 < value.size() && value[i] == '{' && value[i + 1] == '{';
}

// Doubled braces halved outside strings; single ones stay.
std::string halve_template_braces(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  bool in_string = false;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    out.push_back(c);
    if (in_string) {
      if (c == '\\' && i + 1 < value.size()) {
        out.push_back(value[++i]);
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if ((c == '{' || c == '}') && i + 1 < value.size() && value[i + 1] == c) {
      ++i;
    }
  }
  return out;
}

// How members written without their opening brace begin (a bare key is
// read as a quoted one; bare_key is only a step of members_start).
enum class MembersStart { none, quoted_key, key_missing_quote, bare_key };

// "name": ... or name": ... at the start; a bare name: ... too when the
// reply closes more braces than it opens (its opening one went missing),
// so that "Answer: {...}" stays prose before a value.
MembersStart members_start(std::string_view payload, std::size_t start) {
  if (start >= payload.size()) return MembersStart::none;
  const char first = payload[start];
  std::size_t colon = 0;
  MembersStart kind = MembersStart::none;
  if (first == '"' || first == '\'') {
    const std::size_t close = payload.find(first, start + 1);
    if (close == std::string_view::npos || close - start > kLongestKey) return MembersStart::none;
    if (payload.substr(start, close - start).find('\n') != std::string_view::npos) return MembersStart::none;
    colon = close + 1;
    kind = MembersStart::quoted_key;
  } else if (is_ascii_letter(static_cast<unsigned char>(first)) || first == '_') {
    std::size_t end = start;
    while (end < payload.size() && end - start <= kLongestKey &&
           (is_ascii_letter(byte_of(payload, end)) || is_ascii_digit(byte_of(payload, end)) || payload[end] == '_')) {
      ++end;
    }
    if (end < payload.size() && (payload[end] == '"' || payload[end] == '\'')) {
      colon = end + 1;
      kind = MembersStart::key_missing_quote;
    } else {
      colon = end;
      kind = MembersStart::bare_key;
    }
  } else {
    return MembersStart::none;
  }
  while (colon < payload.size() && (payload[colon] == ' ' || payload[colon] == '\t')) ++colon;
  if (colon >= payload.size() || payload[colon] != ':') return MembersStart::none;
  if (kind != MembersStart::bare_key) return kind;
  // The braces are counted only once a key and colon stand first: most
  // replies that begin with a word begin with prose.
  std::size_t opened = 0;
  std::size_t closed = 0;
  for (char c : payload) {
    opened += c == '{';
    closed += c == '}';
  }
  return closed > opened ? MembersStart::quoted_key : MembersStart::none;
}

// Members written without braces end before prose that follows them after
// a blank line, outside strings ("Let me know if you need more.").
std::size_t members_end(std::string_view payload) {
  bool in_string = false;
  for (std::size_t i = 0; i < payload.size(); ++i) {
    const char c = payload[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
      continue;
    }
    if (c != '\n') continue;
    std::size_t j = i + 1;
    while (j < payload.size() && (payload[j] == ' ' || payload[j] == '\t' || payload[j] == '\r')) ++j;
    if (j >= payload.size() || payload[j] != '\n') continue;
    const std::size_t next = skip_blanks(payload, j);
    if (next < payload.size() && letter_at(payload, next) && !literal_begins(payload, next) &&
        !bare_key_then_colon(payload, next)) {
      return i;
    }
  }
  return payload.size();
}

// A value in an inline code span (`{"a": 1`) that never closes ends with
// the span; one that closes holds any backtick before its end as text.
std::size_t inline_code_end(std::string_view text, std::size_t start) {
  if (start == 0 || text[start - 1] != '`') return text.size();
  const std::size_t backtick = text.find('`', start);
  if (backtick == std::string_view::npos || value_close_end(text, start) != std::string_view::npos) return text.size();
  return backtick;
}

// How the value found in a payload is read.
enum class Entry { members, document, lone_scalar };

// Runs the thorough parser over one value's text into a fresh output; the
// target (text or document) decides which (see ThoroughText and
// ThoroughDocument below).
template <typename Target>
ThoroughRepair parse_entry(std::string_view value, Entry entry, Target& target) {
  return target.parse(value, [entry](ThoroughParser& parser) {
    switch (entry) {
      case Entry::members: parser.parse_members_without_braces(); return true;
      case Entry::document: parser.parse_document(); return true;
      case Entry::lone_scalar: return parser.parse_lone_scalar();
    }
    return false;
  });
}

// The value from its start: unescaped or with halved braces when written so.
template <typename Target>
ThoroughRepair parse_value_text(std::string_view value, Target& target) {
  std::string rewritten;
  if (is_escaped_document(value)) {
    rewritten = unescape_document(value);
    value = rewritten;
  }
  if (has_template_braces(value)) {
    rewritten = halve_template_braces(value);
    value = rewritten;
  }
  return parse_entry(value, Entry::document, target);
}

// The value in a payload (a code block's content or the reply's text):
// members without braces, a value from its bracket (bounded by a wrapper
// tag around it), or a lone scalar.
template <typename Target>
ThoroughRepair repair_payload(std::string_view payload, Target& target) {
  const std::size_t begin = skip_opening_tags(payload, 0);
  const MembersStart members = members_start(payload, begin);
  if (members != MembersStart::none) {
    std::string_view text = payload.substr(begin, wrapper_end(payload, begin) - begin);
    text = text.substr(0, members_end(text));
    if (members == MembersStart::key_missing_quote) {
      const char quote = text[text.find_first_of("\"'")];
      std::string restored(1, quote);
      restored.append(text);
      return parse_entry(restored, Entry::members, target);
    }
    return parse_entry(text, Entry::members, target);
  }
  const std::size_t start = value_start(payload);
  if (start == std::string_view::npos) {
    return parse_entry(payload.substr(begin, wrapper_end(payload, begin) - begin), Entry::lone_scalar, target);
  }
  const std::size_t end = std::min(wrapper_end(payload, start), inline_code_end(payload, start));
  return parse_value_text(payload.substr(start, end - start), target);
}

// Where a code block's content ends: at its closing fence, or, when the
// value it holds is still open there and closes before a later closing
// fence, at that fence (the value's strings held a code block of their own).
std::size_t block_value_end(std::string_view text, const FencedBlock& block) {
  // Without a later fence there is nothing to look for (most replies).
  if (next_closing_fence(text, block.content_end + 1) == std::string_view::npos) return block.content_end;
  const std::size_t value = skip_blanks(text, block.content_begin);
  if (value >= block.content_end || (text[value] != '{' && text[value] != '[')) return block.content_end;
  const std::size_t value_end = value_close_end(text, value);
  if (value_end <= block.content_end || value_end == std::string_view::npos) return block.content_end;
  const std::size_t closing = next_closing_fence(text, value_end);
  return closing == std::string_view::npos ? block.content_end : closing;
}

// The reply's text when it holds its JSON itself; a code block's content
// when one holds JSON, unless the reply begins with a value or the block
// lies inside a value that began before it (a fence in a string's text).
std::string_view payload_of(std::string_view reply) {
  FencedBlock block;
  if (!block_of_json(reply, block)) return reply;
  const std::size_t begin = skip_opening_tags(reply, 0);
  if (members_start(reply, begin) != MembersStart::none) return reply;
  const std::size_t first = skip_blanks(reply, 0);
  if (first < block.opening && (reply[first] == '{' || reply[first] == '[') && begins_value(reply, first)) return reply;
  const std::size_t start = value_start(reply.substr(0, block.opening));
  if (start != std::string_view::npos && value_extent_end(reply, start) > block.opening) return reply;
  return reply.substr(block.content_begin, block_value_end(reply, block) - block.content_begin);
}

}  // namespace

// Whether what follows a bracket reads as JSON content rather than prose.
bool bracket_opens_json(std::string_view text, std::size_t bracket) {
  return opening_at(text, bracket) != Opening::prose;
}

namespace {

// The first key of the object at `brace` as written (quotes aside), "" for
// an empty object; false when no key stands first.
bool first_key_of(std::string_view text, std::size_t brace, std::string_view& key) {
  const std::size_t i = skip_blanks(text, brace + 1);
  if (i >= text.size()) return false;
  if (text[i] == '}') {
    key = {};
    return true;
  }
  if (quote_at(text, i)) {
    const std::size_t quote = byte_of(text, i) < 0x80 ? 1 : 3;
    std::size_t j = i + quote;
    while (j < text.size() && j - i <= kLongestKey && !quote_at(text, j) && text[j] != '\n') ++j;
    if (j >= text.size() || !quote_at(text, j)) return false;
    key = text.substr(i + quote, j - i - quote);
    return true;
  }
  if (!bare_key_then_colon(text, i)) return false;
  std::size_t j = i;
  while (text[j] != ':') ++j;
  while (j > i && (text[j - 1] == ' ' || text[j - 1] == '\t')) --j;
  key = text.substr(i, j - i);
  return true;
}

}  // namespace

// Values in a row make one array when they are records of one kind: arrays
// that open as JSON, or objects whose first key is the same (JSON Lines); a
// value of another kind after a complete one is text after the reply.
bool same_kind_value_follows(std::string_view text, std::size_t first, std::size_t next) {
  if (text[first] != text[next] || !bracket_opens_json(text, next)) return false;
  if (text[first] == '[') return true;
  std::string_view first_key;
  std::string_view next_key;
  return first_key_of(text, first, first_key) && first_key_of(text, next, next_key) && first_key == next_key;
}

// A reply that is one JSON string holding a whole object or array (a
// document encoded twice) stands for that document: its text, else empty.
std::string_view document_in_string(std::string_view content) {
  const std::size_t begin = skip_blanks(content, 0);
  std::size_t end = content.size();
  while (end > begin && byte_of(content, end - 1) < 0x80 && is_whitespace(byte_of(content, end - 1))) --end;
  if (end - begin < 2) return {};
  const char open = content[begin];
  const char close = content[end - 1];
  if (!((open == '{' && close == '}') || (open == '[' && close == ']'))) return {};
  if (opening_at(content, begin) == Opening::prose) return {};
  return content.substr(begin, end - begin);
}

namespace {

// The reply's value found and repaired into the target.
template <typename Target>
ThoroughRepair repair_reply(std::string_view text, Target& target) {
  const std::string_view reply = reply_after_reasoning(reply_between_chat_tokens(text));
  const std::string_view payload = payload_of(reply);
  const ThoroughRepair repaired = repair_payload(payload, target);
  // A code block that held no value after all: the reply's text is next.
  if (repaired != ThoroughRepair::no_value || payload.data() == reply.data()) return repaired;
  return repair_payload(reply, target);
}

// The text form: each run appends to out where the first began.
struct ThoroughText {
  bool ensure_ascii;
  const InterruptPoll& poll;
  RepairedText& out;
  std::size_t mark = out.size();

  template <typename Run>
  ThoroughRepair parse(std::string_view value, Run run) {
    out.resize(mark);
    ThoroughOutput output(out, value.size(), ensure_ascii);
    ThoroughParser parser(value, output, poll);
    const bool found = run(parser);
    output.finish();
    if (parser.interrupted()) return ThoroughRepair::interrupted;
    return found ? ThoroughRepair::built : ThoroughRepair::no_value;
  }
};

// The document form: a run that meets several root values runs again with
// the root array opened first. Strings hold decoded bytes, so ensure_ascii,
// which only changes how the text spells them, does not matter here.
struct ThoroughDocument {
  const InterruptPoll& poll;
  JsonDocument& document;
  KeyOrderCache* key_orders;

  template <typename Run>
  ThoroughRepair parse(std::string_view value, Run run) {
    for (const bool wrapped_root : {false, true}) {
      document = JsonDocument();
      ThoroughOutput output(document, value.size(), wrapped_root, key_orders);
      ThoroughParser parser(value, output, poll);
      const bool found = run(parser);
      if (parser.interrupted()) return ThoroughRepair::interrupted;
      if (!found) return ThoroughRepair::no_value;
      if (output.needs_wrapped_root() && !wrapped_root) continue;
      if (output.gave_up() || parser.stopped()) return ThoroughRepair::gave_up;
      output.finish();
      return ThoroughRepair::built;
    }
    return ThoroughRepair::gave_up;
  }
};

}  // namespace

ThoroughRepair thorough_repair_text(std::string_view text, bool ensure_ascii, const InterruptPoll& poll,
                                    RepairedText& out) {
  ThoroughText target{ensure_ascii, poll, out};
  return repair_reply(text, target);
}

ThoroughRepair thorough_repair_document(std::string_view text, const InterruptPoll& poll, JsonDocument& document,
                                        KeyOrderCache* key_orders) {
  ThoroughDocument target{poll, document, key_orders};
  return repair_reply(text, target);
}

}  // namespace mendora
