// The frame of a reply around its payload: chat template tokens, reasoning
// blocks, wrapper tags and code fences. Each rule is stated where it is
// implemented; all of them scan forward, and a tag or token is recognised
// within a bounded number of bytes, so the time stays linear in the text.
#include "repair/thorough/reply_frame.h"

#include "repair/text/ascii.h"
#include "repair/text/unicode.h"
#include "repair/text/utf8.h"

namespace mendora {

namespace {

// The full-width bar of DeepSeek's template tokens (<｜Assistant｜>).
constexpr std::string_view kWideBar = "\xEF\xBD\x9C";
constexpr std::size_t kLongestTokenName = 48;
constexpr std::size_t kLongestTagName = 32;
constexpr std::size_t kLongestTag = 200;
constexpr std::size_t kLongestHeader = 64;

unsigned char byte_of(std::string_view text, std::size_t i) { return static_cast<unsigned char>(text[i]); }

bool is_line_blank(unsigned char b) { return b == ' ' || b == '\t' || b == '\r'; }

// Read backwards byte by byte, only ASCII blanks are whole characters.
bool is_ascii_blank(unsigned char b) { return b < 0x80 && is_whitespace(b); }

std::size_t skip_blanks(std::string_view text, std::size_t i) {
  while (i < text.size()) {
    const unsigned char b = byte_of(text, i);
    if (b < 0x80) {
      if (!is_whitespace(b)) break;
      ++i;
    } else {
      const Utf8CodePoint c = decode_utf8_at(text.data() + i, text.size() - i);
      if (!is_whitespace(c.code_point) && c.code_point != 0xFEFF && c.code_point != 0x200B) break;
      i += c.length;
    }
  }
  return i;
}

bool is_blank_text(std::string_view text) { return skip_blanks(text, 0) == text.size(); }

// The text without the blanks at its end (ASCII blanks: enough to tell an
// empty turn from one with content).
std::string_view trim_end(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && is_ascii_blank(byte_of(text, end - 1))) --end;
  return text.substr(0, end);
}

bool is_name_char(unsigned char b) { return is_ascii_letter(b) || is_ascii_digit(b) || b == '_' || b == '-'; }

// ---- Chat template tokens ----

// Who speaks in a turn, as its header or token names it.
enum class Turn { unnamed, answer, other };

// Turns that are not the model's answer: the prompt's (system, user,
// developer), tools', and reasoning channels ("analysis").
Turn turn_named(std::string_view name) {
  for (std::string_view word : {"assistant", "model", "final", "commentary", "bot", "gpt"}) {
    if (equals_ignoring_ascii_case(name, word)) return Turn::answer;
  }
  for (std::string_view word : {"system", "user", "developer", "tool", "ipython", "analysis", "human", "function"}) {
    if (equals_ignoring_ascii_case(name, word)) return Turn::other;
  }
  return Turn::unnamed;
}

struct ChatToken {
  std::size_t end = 0;
  std::string_view name;
};

// "<|name|>", DeepSeek's "<｜name｜>" or Gemma's <start_of_turn> and
// <end_of_turn>: a short name without blanks between the bars.
bool chat_token_at(std::string_view text, std::size_t i, ChatToken& token) {
  const std::string_view rest = text.substr(i);
  for (std::string_view plain : {"<start_of_turn>", "<end_of_turn>"}) {
    if (rest.substr(0, plain.size()) == plain) {
      token = {i + plain.size(), plain.substr(1, plain.size() - 2)};
      return true;
    }
  }
  std::string_view bar;
  if (rest.size() > 1 && rest[1] == '|') {
    bar = "|";
  } else if (rest.substr(1, kWideBar.size()) == kWideBar) {
    bar = kWideBar;
  } else {
    return false;
  }
  const std::size_t name_begin = i + 1 + bar.size();
  for (std::size_t j = name_begin; j < text.size() && j - name_begin <= kLongestTokenName; ++j) {
    if (text.compare(j, bar.size(), bar) == 0 && j + bar.size() < text.size() && text[j + bar.size()] == '>') {
      if (j == name_begin) return false;
      token = {j + bar.size() + 1, text.substr(name_begin, j - name_begin)};
      return true;
    }
    const unsigned char b = byte_of(text, j);
    if (b <= ' ' || b == '<' || b == '>' || b == '|') return false;
  }
  return false;
}

// The leading word of a turn's text (a role name such as "assistant").
std::string_view leading_word(std::string_view text) {
  std::size_t end = 0;
  while (end < text.size() && end < kLongestTagName && is_name_char(byte_of(text, end))) ++end;
  return text.substr(0, end);
}

// Reads the turns between template tokens in order and keeps the answer.
class TurnReader {
 public:
  explicit TurnReader(std::string_view text) : text_(text) {}

  // The text between two tokens. A turn's header is either a turn of its own
  // (one short line without brackets or quotes, as "assistant" between
  // <|start_header_id|> and <|end_header_id|>) or the first line of the turn
  // (<|im_start|>assistant followed by a line break).
  void take(std::size_t begin, std::size_t end) {
    begin = skip_blanks(text_, begin);
    if (begin >= end) return;
    std::string_view body = trim_end(text_.substr(begin, end - begin));
    if (body.empty()) return;
    if (fallback_.empty()) fallback_ = body;
    if (is_header(body)) {
      const Turn named = turn_named(leading_word(body));
      if (named != Turn::unnamed) pending_ = named;
      return;
    }
    Turn turn = pending_;
    const std::string_view word = leading_word(body);
    std::size_t after_word = word.size();
    while (after_word < body.size() && is_line_blank(byte_of(body, after_word))) ++after_word;
    if (!word.empty() && after_word < body.size() && body[after_word] == '\n' && turn_named(word) != Turn::unnamed) {
      turn = turn_named(word);
      body = body.substr(after_word + 1);
    }
    pending_ = Turn::unnamed;
    if (turn == Turn::other || is_blank_text(body)) return;
    answer_ = body;
    found_ = true;
  }

  void name_turn(std::string_view token_name) {
    const Turn named = turn_named(token_name);
    if (named != Turn::unnamed) pending_ = named;
  }

  bool found() const { return found_; }
  // The answer, else the first text between tokens.
  std::string_view reply() const { return found_ ? answer_ : fallback_; }

 private:
  static bool is_header(std::string_view body) {
    if (body.size() > kLongestHeader) return false;
    for (char c : body) {
      if (c == '\n' || c == '{' || c == '[' || c == '"' || c == '\'') return false;
    }
    return true;
  }

  std::string_view text_;
  Turn pending_ = Turn::unnamed;
  std::string_view answer_;
  std::string_view fallback_;
  bool found_ = false;
};

// ---- Tags ----

// Names of blocks in which a model reasons before it answers.
bool is_reasoning_name(std::string_view name) {
  for (std::string_view word :
       {"think", "thinking", "thought", "thoughts", "reasoning", "reflection", "scratchpad", "analysis"}) {
    if (equals_ignoring_ascii_case(name, word)) return true;
  }
  return false;
}

// A tag at i: "<name ...>" (or "</name>" when closing), on one line and of
// bounded length; the offset past its ">", or npos. The name is returned.
std::size_t tag_end(std::string_view text, std::size_t i, bool closing, std::string_view& name) {
  std::size_t j = i + 1;
  if (closing) {
    if (j >= text.size() || text[j] != '/') return std::string_view::npos;
    ++j;
  }
  if (j >= text.size() || !is_ascii_letter(byte_of(text, j))) return std::string_view::npos;
  const std::size_t name_begin = j;
  while (j < text.size() && j - name_begin < kLongestTagName && (is_name_char(byte_of(text, j)) || text[j] == ':')) ++j;
  name = text.substr(name_begin, j - name_begin);
  for (; j < text.size() && j - i < kLongestTag; ++j) {
    const char c = text[j];
    if (c == '>') return j + 1;
    if (c == '<' || c == '\n' || c == '{' || c == '[' || (closing && !is_line_blank(static_cast<unsigned char>(c)))) {
      return std::string_view::npos;
    }
  }
  return std::string_view::npos;
}

// The first closing tag from `from` whose name `wanted` accepts: its
// offset and the offset past it.
template <typename Wanted>
bool find_closing_tag(std::string_view text, std::size_t from, Wanted wanted, std::size_t& at, std::size_t& end) {
  for (std::size_t i = text.find("</", from); i != std::string_view::npos; i = text.find("</", i + 2)) {
    std::string_view name;
    const std::size_t past = tag_end(text, i, true, name);
    if (past != std::string_view::npos && wanted(name)) {
      at = i;
      end = past;
      return true;
    }
  }
  return false;
}

}  // namespace

// Whether template tokens stand inside a double-quoted string that goes on
// after them on their line (a prompt written as a JSON value), where they are
// text. Reads the text forward once, however many tokens it is asked about.
class TokensInStrings {
 public:
  explicit TokensInStrings(std::string_view text) : text_(text) {}

  bool is_text(std::size_t token, std::size_t token_end) {
    for (; scanned_ < token; ++scanned_) {
      if (text_[scanned_] == '\\') {
        ++scanned_;
      } else if (text_[scanned_] == '"') {
        inside_ = !inside_;
      }
    }
    if (!inside_) return false;
    if (stop_ < token_end) {
      stop_ = token_end;
      while (stop_ < text_.size() && text_[stop_] != '"' && text_[stop_] != '\n') {
        stop_ += text_[stop_] == '\\' ? 2 : 1;
      }
    }
    return stop_ < text_.size() && text_[stop_] == '"';
  }

 private:
  std::string_view text_;
  std::size_t scanned_ = 0;
  bool inside_ = false;
  std::size_t stop_ = 0;  // the first quote or line break after the last token asked about
};

// Template tokens split the text into turns; the reply is the first turn
// that belongs to the model's answer and holds more than a header, read up
// to the token that ends it. A reply that ran on into a new user turn (a
// missed stop token) keeps its first answer.
std::string_view reply_between_chat_tokens(std::string_view text) {
  TurnReader reader(text);
  TokensInStrings in_strings(text);
  std::size_t turn_begin = 0;
  bool any_token = false;
  for (std::size_t i = text.find('<'); i != std::string_view::npos; i = text.find('<', i + 1)) {
    ChatToken token;
    if (!chat_token_at(text, i, token) || in_strings.is_text(i, token.end)) continue;
    any_token = true;
    reader.take(turn_begin, i);
    if (reader.found()) break;
    reader.name_turn(token.name);
    turn_begin = token.end;
    i = token.end - 1;
  }
  if (!any_token) return text;
  if (!reader.found()) reader.take(turn_begin, text.size());
  return reader.reply();
}

// Reasoning is not the reply: blocks that open the reply are skipped (an
// unclosed one leaves what follows its opening tag), and when a closing tag
// comes without its opening (the template put that in the prompt) the reply
// is what follows it. A reply whose only text is inside the blocks keeps it.
std::string_view reply_after_reasoning(std::string_view text) {
  const auto reasoning = [](std::string_view name) { return is_reasoning_name(name); };
  std::size_t from = 0;
  for (;;) {
    const std::size_t i = skip_blanks(text, from);
    std::string_view name;
    if (i >= text.size() || text[i] != '<') break;
    const std::size_t opened = tag_end(text, i, false, name);
    if (opened == std::string_view::npos || !is_reasoning_name(name)) break;
    std::size_t close = 0;
    std::size_t closed = 0;
    if (!find_closing_tag(text, opened, reasoning, close, closed)) return text.substr(opened);
    from = closed;
  }
  if (from > 0) return is_blank_text(text.substr(from)) ? text : text.substr(from);
  std::size_t close = 0;
  std::size_t closed = 0;
  if (find_closing_tag(text, 0, reasoning, close, closed) && !is_blank_text(text.substr(closed))) {
    return text.substr(closed);
  }
  return text;
}

std::size_t skip_opening_tags(std::string_view text, std::size_t i) {
  constexpr int kMostTags = 8;
  i = skip_blanks(text, i);
  for (int n = 0; n < kMostTags && i < text.size() && text[i] == '<'; ++n) {
    std::string_view name;
    const std::size_t end = tag_end(text, i, false, name);
    if (end == std::string_view::npos || is_reasoning_name(name)) break;
    i = skip_blanks(text, end);
  }
  return i;
}

// A wrapper tag (<json>, <output>, <answer>...) right before the payload
// bounds it: the payload ends at the matching closing tag, so that the tag
// never becomes part of a value left open.
std::size_t wrapper_end(std::string_view text, std::size_t start) {
  std::size_t j = start;
  while (j > 0 && is_ascii_blank(byte_of(text, j - 1))) --j;
  if (j == 0 || text[j - 1] != '>') return text.size();
  std::size_t k = j - 1;
  while (k > 0 && j - k < kLongestTag && text[k] != '<' && text[k] != '\n') --k;
  if (text[k] != '<') return text.size();
  std::string_view name;
  if (tag_end(text, k, false, name) != j || is_reasoning_name(name)) return text.size();
  const auto same = [name](std::string_view closing) { return same_ignoring_ascii_case(closing, name); };
  std::size_t close = 0;
  std::size_t closed = 0;
  return find_closing_tag(text, start, same, close, closed) ? close : text.size();
}

}  // namespace mendora
