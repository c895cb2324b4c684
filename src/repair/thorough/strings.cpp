// The thorough parser's quoted strings: which quote closes a string and
// which is a character of it, line breaks and control characters inside
// strings, escapes JSON does not define, strings whose closing quote is
// missing, and strings joined with "+".
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "repair/text/ascii.h"
#include "repair/text/byte_scan.h"
#include "repair/thorough/parser.h"

namespace mendora {

namespace {

// The quote that opened a string, which decides what may close it.
enum class QuoteKind { double_quote, single_quote, typographic_double, typographic_single };

QuoteKind quote_kind(char32_t c) {
  if (c == '"') return QuoteKind::double_quote;
  if (c == '\'') return QuoteKind::single_quote;
  return is_typographic_double_quote(c) ? QuoteKind::typographic_double : QuoteKind::typographic_single;
}

// Whether a quote character met inside the string is one that may close it.
// A string opened with a plain double quote may end with a typographic
// closing one (what follows decides, as for any quote); other typographic
// quotes close only strings they opened, where either form of the pair, or
// the plain quote of the same kind, closes.
bool may_close(QuoteKind opened, char32_t c) {
  switch (opened) {
    case QuoteKind::double_quote: return c == '"' || c == 0x201D;
    case QuoteKind::single_quote: return c == '\'';
    case QuoteKind::typographic_double: return c == '"' || is_typographic_double_quote(c);
    case QuoteKind::typographic_single: return c == '\'' || is_typographic_single_quote(c);
  }
  return false;
}

// Where a quoted string's run of text to copy as it stands ends: at a double
// quote, backslash, comma or control character, at `also` (the apostrophe,
// or the first byte of a typographic quote), at an opening bracket or brace
// (and at closing ones too where asked: see count_bracket) and where asked
// at non-ASCII bytes. '[' and ']' are '{' and '}' without the bit 0x20.
std::size_t string_run_end(std::string_view text, std::size_t from, unsigned char also, bool stop_at_closers,
                           bool stop_at_non_ascii) {
  std::size_t i = from;
#ifdef MENDORA_BYTE_SCAN_BLOCKS
  // Sixteen bytes at a time where the instructions are there for it.
  const __m128i apostrophe = _mm_set1_epi8(static_cast<char>(also));
  const __m128i closers = _mm_set1_epi8(stop_at_closers ? '}' : '{');
  const int non_ascii_bits = stop_at_non_ascii ? 0xFFFF : 0;
  while (text.size() - i >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
    const __m128i folded = _mm_or_si128(v, _mm_set1_epi8(0x20));
    const __m128i brackets = _mm_or_si128(_mm_cmpeq_epi8(folded, _mm_set1_epi8('{')),
                                          _mm_cmpeq_epi8(folded, closers));
    const __m128i marks = _mm_or_si128(
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))),
                     _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(',')), _mm_cmpeq_epi8(v, apostrophe))),
        brackets);
    // A signed comparison flags control characters and non-ASCII bytes
    // alike; the latter are kept only where asked for.
    const int below_space = _mm_movemask_epi8(_mm_cmplt_epi8(v, _mm_set1_epi8(0x20)));
    const int non_ascii = _mm_movemask_epi8(v);
    const int stops = _mm_movemask_epi8(marks) | (below_space & ~non_ascii) | (non_ascii & non_ascii_bits);
    if (stops != 0) return i + byte_scan::first_flagged(static_cast<unsigned>(stops));
    i += 16;
  }
#endif
  const unsigned char closer = stop_at_closers ? '}' : '{';
  auto word_mask = [stop_at_non_ascii, also, closer](std::uint64_t w) {
    using namespace byte_scan;
    const std::uint64_t folded = w | (kOnes * 0x20);
    return below_mask(w, 0x20) | equal_mask(w, '"') | equal_mask(w, '\\') | equal_mask(w, ',') |
           equal_mask(w, also) | equal_mask(folded, '{') | equal_mask(folded, closer) |
           (stop_at_non_ascii ? non_ascii_mask(w) : 0);
  };
  auto is_stop = [stop_at_non_ascii, also, closer](unsigned char b) {
    return b < 0x20 || b == '"' || b == '\\' || b == ',' || b == also || (b | 0x20) == '{' || (b | 0x20) == closer ||
           (stop_at_non_ascii && b >= 0x80);
  };
  return byte_scan::find_stop(text.data(), i, text.size(), word_mask, is_stop);
}

}  // namespace

void ThoroughParser::parse_quoted_string(Slot slot) {
  out_.open_string();
  // Most strings do not begin with two quotes, which rules out three.
  const bool two_quotes = pos_ + 1 < text_.size() && text_[pos_ + 1] == text_[pos_];
  if (!two_quotes || !parse_triple_quoted_body(slot)) {
    while (parse_string_body(slot) == StringEnd::closing_quote && skip_concatenation()) {
    }
  }
  out_.close_string();
}

// Python's """...""" and '''...''': everything up to the same three quotes
// is the text, quotes and line breaks included. Taken only when the three
// closing quotes are there; the search for them fails at most once for
// each kind of quote.
bool ThoroughParser::parse_triple_quoted_body(Slot slot) {
  const char q = text_[pos_];
  if ((q != '"' && q != '\'') || pos_ + 2 >= text_.size() || text_[pos_ + 1] != q || text_[pos_ + 2] != q) {
    return false;
  }
  std::size_t& no_close_from = q == '"' ? no_triple_double_from_ : no_triple_single_from_;
  if (pos_ + 3 >= no_close_from) return false;
  const std::size_t close = text_.find(q == '"' ? "\"\"\"" : "'''", pos_ + 3);
  if (close == std::string_view::npos) {
    no_close_from = pos_ + 3;
    return false;
  }
  pos_ += 3;
  while (pos_ < close) {
    if (byte_at(pos_) == '\\') {
      parse_escape(slot);
      continue;
    }
    const Utf8CodePoint c = code_point_at(pos_);
    out_.string_char(c.code_point);
    pos_ += c.length;
  }
  // A quote just before the closing three belongs to the text ("a""""):
  // the last three close.
  std::size_t end = close + 3;
  while (end < text_.size() && text_[end] == q) {
    out_.string_char(static_cast<unsigned char>(q));
    ++end;
  }
  pos_ = end;
  return true;
}

// "ab" + "cd": the position moves to the second opening quote.
bool ThoroughParser::skip_concatenation() {
  const std::size_t plus = blank_run(pos_).end;
  if (plus >= text_.size() || byte_at(plus) != '+') return false;
  const std::size_t next = blank_run(plus + 1).end;
  if (next >= text_.size() || quote_length_at(next) == 0) return false;
  pos_ = next;
  return true;
}

// The body of one quoted string, from its opening quote; the caller writes
// the JSON quotes around it.
ThoroughParser::StringEnd ThoroughParser::parse_string_body(Slot slot) {
  const std::size_t opening_length = quote_length_at(pos_);
  const QuoteKind opened = quote_kind(code_point_at(pos_).code_point);
  pos_ += opening_length;
  const bool stop_at_non_ascii = out_.escapes_non_ascii() || opened == QuoteKind::typographic_double ||
                                 opened == QuoteKind::typographic_single;
  const bool stop_at_apostrophe = opened != QuoteKind::double_quote && opened != QuoteKind::typographic_double;
  // Every typographic quote begins with the byte 0xE2.
  const unsigned char also = stop_at_apostrophe ? '\'' : opened == QuoteKind::double_quote ? 0xE2 : '"';
  StringMarks marks;

  // Ends the string at the comma where the next member or element began.
  auto end_at_comma = [this](std::size_t comma, std::size_t written) {
    out_.cut_string(written);
    pos_ = comma;
    return StringEnd::next_member;
  };

  string_brackets_ = 0;
  for (;;) {
    if (interrupted_here()) {
      pos_ = text_.size();
      return StringEnd::end_of_text;
    }
    if (pos_ == closers_tail_ && string_brackets_ == 0 && closers_tail_closes_containers()) {
      return StringEnd::end_of_text;
    }
    std::size_t run_end = string_run_end(text_, pos_, also, string_brackets_ > 0, stop_at_non_ascii);
    // The run stops where the closers that end the text begin, to see
    // whether the string ends there.
    const bool at_closers_tail = pos_ < closers_tail_ && run_end >= closers_tail_;
    if (at_closers_tail) run_end = closers_tail_;
    out_.string_run(text_.data() + pos_, run_end - pos_, text_.size() - pos_);
    pos_ = run_end;
    if (at_end()) return StringEnd::end_of_text;
    if (at_closers_tail) continue;
    const unsigned char b = byte_at(pos_);
    if ((b | 0x20) == '{' || (b | 0x20) == '}') {
      count_bracket(b);
      out_.string_char(b);
      ++pos_;
      continue;
    }
    if (b == '\\') {
      parse_escape(slot);
      continue;
    }
    if (b == ',') {
      if (!inside_embedded_brackets(pos_) && next_item_after_comma(pos_ + 1, slot)) return StringEnd::next_member;
      marks.comma_at = pos_;
      marks.comma_written = out_.string_mark();
      out_.string_char(',');
      ++pos_;
      continue;
    }
    if (b == '\n' || b == '\r') {
      const bool comma_ends_line = comma_just_before(marks, pos_);
      if (!inside_embedded_brackets(pos_) && next_line_begins_item(pos_, slot, comma_ends_line)) {
        // The blanks before the line break go, and a comma there, which
        // separated this string from what follows.
        if (comma_ends_line) return end_at_comma(marks.comma_at, marks.comma_written);
        out_.trim_string_spaces();
        return StringEnd::line_end;
      }
      copy_blank_run_into_string(blank_run(pos_, false).end);
      continue;
    }
    if (b < 0x20) {
      out_.string_char(b);
      ++pos_;
      continue;
    }
    const Utf8CodePoint c = code_point_at(pos_);
    const bool after_comma = comma_just_before(marks, pos_);
    if (!may_close(opened, c.code_point)) {
      out_.string_char(c.code_point);
      pos_ += c.length;
      continue;
    }
    const QuoteRole role =
        inside_embedded_brackets(pos_) ? QuoteRole::inner : role_of_quote(pos_ + c.length, slot);
    if (role == QuoteRole::closes_a_key && marks.member_at != std::string_view::npos) {
      return end_at_comma(marks.member_at, marks.member_written);
    }
    if (role != QuoteRole::inner) {
      pos_ += c.length;
      return StringEnd::closing_quote;
    }
    if (after_comma) {
      marks.member_at = marks.comma_at;
      marks.member_written = marks.comma_written;
    }
    out_.string_char(c.code_point);
    pos_ += c.length;
  }
}

// Brackets and braces the string's own text opens and closes: code, markup
// or JSON written inside a value. The runs of text stop at every opening
// bracket, and at closing ones only while some are open, which keeps the
// common string a single run.
void ThoroughParser::count_bracket(unsigned char b) {
  if ((b | 0x20) == '{') {
    ++string_brackets_;
  } else if (string_brackets_ > 0) {
    --string_brackets_;
  }
}

// Whether the mark at i (a quote, comma or line break that would end the
// string) belongs to code or JSON inside the string: the string has opened
// brackets of its own, they all close later, and after that a quote can
// close the string. One scan serves every mark up to the last of those
// brackets; a failed one every mark up to where it stopped, so that no text
// is scanned twice. The scan gives up after kLongestEmbedded bytes.
bool ThoroughParser::embedded_brackets_close(std::size_t i) const {
  if (i < embedded_until_) return true;
  if (i < embedded_fails_until_) return false;
  constexpr std::size_t kLongestEmbedded = std::size_t{1} << 16;
  const std::size_t limit = std::min(text_.size(), i + kLongestEmbedded);
  int depth = string_brackets_;
  std::size_t j = i;
  for (; j < limit; ++j) {
    const char ch = text_[j];
    if (ch == '{' || ch == '[') {
      ++depth;
    } else if ((ch == '}' || ch == ']') && --depth == 0) {
      break;
    }
  }
  if (j >= limit || closing_quote_from(j + 1, after_embedded_) == std::string_view::npos) {
    embedded_fails_until_ = j + 1;
    return false;
  }
  embedded_until_ = j + 1;
  return true;
}

// The first double quote at or after i that what follows lets close a
// string inside the structure (a comma or closer, past blanks), or npos: a
// quote at the very end may close prose after the value. Searches go
// forward with the parser and reuse the last answer where it holds; each
// caller keeps its own, so that one's searches never undo the other's.
std::size_t ThoroughParser::closing_quote_from(std::size_t i, QuoteSearch& search) const {
  if (search.from <= i && i <= search.found) return search.found;
  std::size_t q = i;
  for (;;) {
    const void* hit = q < text_.size() ? std::memchr(text_.data() + q, '"', text_.size() - q) : nullptr;
    if (hit == nullptr) {
      q = std::string_view::npos;
      break;
    }
    q = static_cast<std::size_t>(static_cast<const char*>(hit) - text_.data());
    const std::size_t next = blank_run(q + 1).end;
    if (next < text_.size() && is_closer(byte_at(next))) break;
    ++q;
  }
  search.from = i;
  search.found = q;
  return q;
}

// After a quote and the closers that follow it on its line: more text of
// the value (a word, punctuation) rather than what goes on after a value.
bool ThoroughParser::text_goes_on_after_closers(std::size_t i) const {
  BlankRun run = blank_run(i);
  while (run.end < text_.size() && !run.has_line_break && (byte_at(run.end) == '}' || byte_at(run.end) == ']')) {
    run = blank_run(run.end + 1);
  }
  if (run.end >= text_.size() || run.has_line_break) return false;
  const unsigned char c = byte_at(run.end);
  if (c == ',') {
    const BlankRun after = blank_run(run.end + 1);
    if (after.end >= text_.size() || after.has_line_break) return false;
    return !value_begins_at(after.end) && quote_length_at(after.end) == 0 && !is_closer(byte_at(after.end)) &&
           !comment_at(after.end) && !bare_word_then_at(after.end, ":");
  }
  // The next item, its comma missing: a quote, a value, a bare key and its
  // colon.
  return quote_length_at(run.end) == 0 && !value_begins_at(run.end) && !bare_word_then_at(run.end, ":") &&
         !comment_at(run.end) && placeholder_end(run.end) == std::string_view::npos;
}

// Where the text ends with a run of closers (and blanks), its start; else
// the end of the text. Set once, at the start.
std::size_t ThoroughParser::find_closers_tail() const {
  std::size_t i = text_.size();
  bool any_closer = false;
  while (i > 0) {
    const unsigned char b = byte_at(i - 1);
    if (b == '}' || b == ']') {
      any_closer = true;
    } else if (b >= 0x80 || !is_whitespace(b)) {  // bytes, not code points
      break;
    }
    --i;
  }
  return any_closer ? i : text_.size();
}

// Whether the closers that end the text close the containers open now,
// innermost first: then a string reaching them lost its closing quote
// there ("reason": 'ok}]}).
bool ThoroughParser::closers_tail_closes_containers() const {
  std::size_t open = open_kinds_.size();
  for (std::size_t i = closers_tail_; i < text_.size(); ++i) {
    const unsigned char b = byte_at(i);
    if (b != '}' && b != ']') continue;
    if (open == 0) return false;
    const char kind = open_kinds_[--open];
    if (kind != kObjectInBrackets && kind != (b == '}' ? '{' : '[')) return false;
  }
  return true;
}

// Only blanks stand between the last comma of the string and i.
bool ThoroughParser::comma_just_before(const StringMarks& marks, std::size_t i) const {
  return marks.comma_at != std::string_view::npos && blank_run(marks.comma_at + 1).end >= i;
}

// After a comma inside a string: the next member or element begins on this
// line (a quoted key and its colon, a key that lost its opening quote, a
// quoted element), or the comma ends the line, a comment aside, and the next
// line begins what comes after the string.
bool ThoroughParser::next_item_after_comma(std::size_t after, Slot slot) const {
  if (slot != Slot::member_value && slot != Slot::element) return false;
  const BlankRun run = blank_run(after);
  if (run.has_line_break || run.end >= text_.size()) return false;
  const std::size_t quote = quote_length_at(run.end);
  if (quote > 0) return quoted_item_follows(run.end + quote, slot);
  if (text_[run.end] == '/' && run.end + 1 < text_.size() && text_[run.end + 1] == '/') {
    const void* line_feed = std::memchr(text_.data() + run.end, '\n', text_.size() - run.end);
    if (line_feed == nullptr) return false;
    return next_line_begins_item(static_cast<std::size_t>(static_cast<const char*>(line_feed) - text_.data()), slot,
                                 true);
  }
  return slot == Slot::member_value && quoted_item_follows(run.end, slot);
}

// After a quote that follows a comma: a short quoted key and its colon (in
// an object) or a short quoted element and its comma or bracket (in an
// array), all on this line.
bool ThoroughParser::quoted_item_follows(std::size_t after, Slot slot) const {
  if (slot != Slot::member_value && slot != Slot::element) return false;
  constexpr std::size_t kLongestItem = 64;
  std::size_t i = after;
  while (i < text_.size() && i - after <= kLongestItem) {
    const unsigned char b = byte_at(i);
    if (b == '\n' || b == '\r' || b == ',' || b == ':') return false;
    const std::size_t quote = quote_length_at(i);
    if (quote > 0) {
      const BlankRun run = blank_run(i + quote);
      if (run.has_line_break || run.end >= text_.size()) return false;
      const unsigned char next = byte_at(run.end);
      return slot == Slot::member_value ? next == ':' : (next == ',' || next == ']');
    }
    i += char_length_at(i);
  }
  return false;
}

// What a quote that may close the string is, judged by what follows it
// (from `after`, the first byte past it): the usual followers of a string
// close it; anything else makes it a character of the text.
ThoroughParser::QuoteRole ThoroughParser::role_of_quote(std::size_t after, Slot slot) const {
  const BlankRun run = blank_run(after);
  if (run.end >= text_.size()) return QuoteRole::closes;
  const unsigned char c = byte_at(run.end);
  if (c == '}' || c == ']') {
    // "see "docs"} for more": text goes on after the closer, and a later
    // quote can close the string.
    const bool text_goes_on =
        text_goes_on_after_closers(run.end) && closing_quote_from(run.end, after_closers_) != std::string_view::npos;
    return text_goes_on ? QuoteRole::inner : QuoteRole::closes;
  }
  if (c == ',') return comma_leads_to_structure(run.end + 1, slot) ? QuoteRole::closes : QuoteRole::inner;
  if (c == ':') return slot == Slot::member_value ? QuoteRole::closes_a_key : QuoteRole::closes;
  const std::size_t quote = quote_length_at(run.end);
  if (quote > 0) {
    // Two quotes in a row before a closer: the second one closes (13"").
    if (run.end == after) {
      const BlankRun next = blank_run(after + quote);
      if (next.end >= text_.size() || is_closer(byte_at(next.end)) || byte_at(next.end) == ':') {
        return QuoteRole::inner;
      }
    }
    return QuoteRole::closes;
  }
  if (comment_at(run.end) || placeholder_end(run.end) != std::string_view::npos) return QuoteRole::closes;
  if (c == '+') {
    const std::size_t next = blank_run(run.end + 1).end;
    return next < text_.size() && quote_length_at(next) > 0 ? QuoteRole::closes : QuoteRole::inner;
  }
  // A key whose colon is missing: after a blank, what begins a value.
  if (slot == Slot::key && run.end > after && value_begins_at(run.end)) return QuoteRole::closes;
  if (c == '{' || c == '[') {
    // A container after the quote: the next element of an array around.
    const bool in_array = slot == Slot::element || (slot == Slot::member_value && parent_is_array());
    return in_array || run.has_line_break ? QuoteRole::closes : QuoteRole::inner;
  }
  // A bare key and its colon after a blank: the next member, its comma
  // missing ("a" b: 1).
  if (slot == Slot::member_value && run.end > after && bare_word_then_at(run.end, ":")) return QuoteRole::closes;
  // On the next line, a number in an array.
  if (run.has_line_break && slot == Slot::element && (c == '-' || is_ascii_digit(c))) return QuoteRole::closes;
  return QuoteRole::inner;
}

// A number, container or literal word at i, standing as a whole value.
bool ThoroughParser::value_begins_at(std::size_t i) const {
  const unsigned char c = byte_at(i);
  if (c == '{' || c == '[' || is_ascii_digit(c)) return true;
  if (c == '-') return i + 1 < text_.size() && (is_ascii_digit(byte_at(i + 1)) || byte_at(i + 1) == '.');
  std::size_t end = 0;
  std::string_view literal;
  return literal_word_at(i, end, literal) && value_complete_at(end, Slot::member_value);
}

// After a comma that follows a quote: does the JSON go on (a quote, a
// closer, a container, a new line, a comment, or what can start the next
// element or member), or does the text?
bool ThoroughParser::comma_leads_to_structure(std::size_t after, Slot slot) const {
  const BlankRun run = blank_run(after);
  if (run.end >= text_.size() || run.has_line_break) return true;
  const unsigned char c = byte_at(run.end);
  if (is_closer(c) || c == '{' || c == '[' || quote_length_at(run.end) > 0 || comment_at(run.end)) return true;
  if (slot == Slot::element) {
    std::size_t end = 0;
    std::string_view literal;
    return c == '-' || is_ascii_digit(c) ||
           (literal_word_at(run.end, end, literal) && value_complete_at(end, Slot::element)) ||
           bare_word_then_at(run.end, ",]");
  }
  return bare_word_then_at(run.end, ":");
}

// At a raw line break inside a string: true when the next line begins what
// comes after the string (a closer, or a quote that opens the next member or
// element rather than closing this string), so that the string ends with
// its line.
bool ThoroughParser::next_line_begins_item(std::size_t line_break, Slot slot, bool comma_ends_line) const {
  const BlankRun run = blank_run(line_break);
  if (run.end >= text_.size()) return true;
  const unsigned char c = byte_at(run.end);
  if (c == '}' || c == ']') return true;
  if (slot == Slot::element && (c == '{' || c == '[')) return true;
  const std::size_t quote = quote_length_at(run.end);
  if (quote == 0) {
    // A line that ends in a comma, and a bare key on the next.
    return slot == Slot::member_value && comma_ends_line && bare_word_then_at(run.end, ":");
  }
  // A quote followed by what follows a string closes this one: the line
  // break belongs to the text.
  const BlankRun after = blank_run(run.end + quote);
  if (after.end >= text_.size()) return false;
  const unsigned char next = byte_at(after.end);
  return !(is_closer(next) || next == ':');
}

// Copies blanks that belong to the text, escaping line breaks and tabs.
void ThoroughParser::copy_blank_run_into_string(std::size_t end) {
  while (pos_ < end) {
    const Utf8CodePoint c = code_point_at(pos_);
    out_.string_char(c.code_point);
    pos_ += c.length;
  }
}

std::size_t ThoroughParser::hex_digits_at(std::size_t i, std::size_t most) const {
  std::size_t n = 0;
  while (n < most && i + n < text_.size() && is_ascii_hex_digit(text_[i + n])) ++n;
  return n;
}

// A backslash. JSON's escapes are kept, except that \b and \f before a
// letter are the start of a LaTeX command or a path (\frac, C:\files),
// never a backspace or form feed a model meant. Of the escapes JSON does not
// define, one rule each:
// - before an apostrophe the backslash is the escape of JavaScript and
//   Python (it\'s) and is dropped;
// - in a key, before other ASCII punctuation it is a Markdown escape
//   (first\_name) and is dropped;
// - anywhere else it is content (\alpha, \(x\), C:\Users, \d+) and is
//   kept as a backslash;
// and a backslash at the very end is dropped.
void ThoroughParser::parse_escape(Slot slot) {
  if (pos_ + 1 >= text_.size()) {
    pos_ = text_.size();
    return;
  }
  const unsigned char next = byte_at(pos_ + 1);
  const bool letter_follows = pos_ + 2 < text_.size() && is_ascii_letter(byte_at(pos_ + 2));
  switch (next) {
    case 'b': case 'f':
      if (letter_follows) break;
      [[fallthrough]];
    case '"': case '\\': case '/': case 'n': case 'r': case 't':
      out_.json_escape(text_.substr(pos_, 2));
      pos_ += 2;
      return;
    case 'u':
      return parse_unicode_escape();
    default:
      break;
  }
  ++pos_;
  const bool markdown_escape = slot == Slot::key && next < 0x80 && is_ascii_punctuation(next);
  if (next != '\'' && !markdown_escape) out_.string_char('\\');
  const Utf8CodePoint c = code_point_at(pos_);
  out_.string_char(c.code_point);
  pos_ += c.length;
}

// \uXXXX: kept when it is a character or a whole surrogate pair; a surrogate
// without its partner becomes U+FFFD; an escape cut off by the end of the
// text is dropped; one with too few digits before other text stands for the
// letter u.
void ThoroughParser::parse_unicode_escape() {
  const std::size_t digits = hex_digits_at(pos_ + 2, 4);
  if (digits < 4) {
    if (pos_ + 2 + digits >= text_.size()) {
      pos_ = text_.size();
      return;
    }
    out_.string_char('u');
    pos_ += 2;
    return;
  }
  const long unit = hex4_at(text_, pos_ + 2);
  if (unit >= 0xDC00 && unit < 0xE000) {
    out_.replacement_char();
    pos_ += 6;
    return;
  }
  if (unit < 0xD800 || unit >= 0xDC00) {
    out_.json_escape(text_.substr(pos_, 6));
    pos_ += 6;
    return;
  }
  const std::size_t second = pos_ + 6;
  const bool has_second = second + 1 < text_.size() && text_[second] == '\\' && text_[second + 1] == 'u';
  if (has_second && hex_digits_at(second + 2, 4) == 4) {
    const long low = hex4_at(text_, second + 2);
    if (low >= 0xDC00 && low < 0xE000) {
      out_.json_escape(text_.substr(pos_, 12));
      pos_ += 12;
      return;
    }
  } else if (has_second && second + 2 + hex_digits_at(second + 2, 4) >= text_.size()) {
    pos_ = text_.size();  // the pair was cut off by the end
    return;
  }
  out_.replacement_char();
  pos_ += 6;
}

}  // namespace mendora
