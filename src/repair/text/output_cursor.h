// The cursor both repair parsers write their JSON text through.
//
// The buffer is kept larger than what was written, so that a write is a
// bounds check and a store; finish() cuts it to the written length.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "repair/text/repaired_text.h"

namespace mendora {

class OutputCursor {
 public:
  // Appends to out. expected_size: the text's length, which the usual
  // repair about matches.
  OutputCursor(RepairedText& out, std::size_t expected_size) : out_(out) {
    const std::size_t start = out_.size();
    out_.resize(start + expected_size + kSlack);
    cursor_ = out_.data() + start;
    limit_ = out_.data() + out_.size();
  }

  // Cuts out down to what was written.
  void finish() { out_.resize(written()); }

  // Offsets count from the start of out, what it held before included.
  std::size_t written() const { return static_cast<std::size_t>(cursor_ - out_.data()); }
  char last() const { return written() == 0 ? '\0' : cursor_[-1]; }
  // Drops what was written after the first `mark` bytes.
  void cut(std::size_t mark) { cursor_ = out_.data() + mark; }
  void drop_last() { --cursor_; }

  // Room for n more bytes at room(); advance() marks m <= n of them written.
  char* room(std::size_t n) {
    if (static_cast<std::size_t>(limit_ - cursor_) < n) grow(n);
    return cursor_;
  }
  void advance_to(char* end) { cursor_ = end; }

  void put(char c) { *room(1) = c, ++cursor_; }
  void put(std::string_view s) {
    std::memcpy(room(s.size()), s.data(), s.size());
    cursor_ += s.size();
  }
  // n bytes at run, with `readable` bytes readable from run on. Most runs
  // are short: a fixed block is copied, which needs no call, and only its
  // first n bytes kept.
  void put_run(const char* run, std::size_t n, std::size_t readable) {
    if (n <= kShortRun && readable >= kShortRun) {
      std::memcpy(room(kShortRun), run, kShortRun);
      cursor_ += n;
    } else {
      put(std::string_view(run, n));
    }
  }
  // What append_utf8 writes to.
  void push_back(char c) { put(c); }
  void append(const char* s, std::size_t n) { put(std::string_view(s, n)); }
  // Puts c at offset `at`, moving what was written after it.
  void insert(std::size_t at, char c) {
    room(1);
    char* data = out_.data();
    std::memmove(data + at + 1, data + at, written() - at);
    data[at] = c;
    ++cursor_;
  }

 private:
  static constexpr std::size_t kSlack = 64;
  static constexpr std::size_t kShortRun = 16;

  void grow(std::size_t n) {
    const std::size_t used = written();
    out_.resize(std::max(used + n, 2 * out_.size()));
    cursor_ = out_.data() + used;
    limit_ = out_.data() + out_.size();
  }

  RepairedText& out_;
  char* cursor_ = nullptr;
  char* limit_ = nullptr;
};

}  // namespace mendora
