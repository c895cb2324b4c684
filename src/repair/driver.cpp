// The repair engine's entry: the blank-input shortcut, the strict attempt,
// payload preparation, one run of the repair parser and the final strict
// read; plus the byte and file front doors that check UTF-8 first.
#include "repair/driver.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "repair/json_reader.h"
#include "repair/parser.h"
#include "repair/payload.h"
#include "repair/thorough_parser.h"
#include "repair/unicode.h"
#include "repair/utf8.h"

namespace mendora {

namespace {

constexpr const char* kOutOfMemoryMessage = "out of memory";
// What a blank text stands for.
constexpr std::string_view kEmptyObjectText = "{}";

// True when the text holds whitespace only (the empty text included).
bool is_blank(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (p[i] < 0x80) {
      if (!is_whitespace(p[i])) return false;
      continue;
    }
    // Every non-ASCII whitespace code point is two or three bytes long;
    // decode just this one.
    if (p[i] >= 0xC0 && p[i] < 0xE0 && i + 1 < n) {
      if (!is_whitespace((char32_t(p[i] & 0x1F) << 6) | (p[i + 1] & 0x3F))) return false;
      i += 1;
    } else if (p[i] >= 0xE0 && p[i] < 0xF0 && i + 2 < n) {
      const char32_t c = (char32_t(p[i] & 0x0F) << 12) | (char32_t(p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F);
      if (!is_whitespace(c)) return false;
      i += 2;
    } else {
      return false;
    }
  }
  return true;
}

// False when the strict reader would refuse the text at its first value
// byte: a reply that opens with prose or a code fence skips the attempt.
bool may_begin_json(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
  if (i == text.size()) return true;
  const char c = text[i];
  return c == '{' || c == '[' || c == '"' || c == '-' || (c >= '0' && c <= '9') || c == 't' || c == 'f' ||
         c == 'n';
}

// Reads the whole stream; false (errno set by the failed read) on failure.
bool read_all(std::FILE* file, std::string& text) {
  constexpr std::size_t kFirstChunk = 1 << 16;
  std::size_t used = 0;
  for (;;) {
    if (used == text.size()) text.resize(text.empty() ? kFirstChunk : 2 * text.size());
    const std::size_t wanted = text.size() - used;
    const std::size_t got = std::fread(&text[used], 1, wanted, file);
    used += got;
    if (got < wanted) break;  // the end, or a failure
  }
  text.resize(used);
  return std::ferror(file) == 0;
}

}  // namespace

RepairedText repaired_json_buffer(std::string_view text, const RepairOptions& options) {
  const std::string_view payload = cut_code_fence(text);
  return repair_to_buffer(payload.substr(find_payload_start(payload)), options.ensure_ascii);
}

std::string repaired_json_text(std::string_view text, const RepairOptions& options) {
  const RepairedText repaired = repaired_json_buffer(text, options);
  return std::string(repaired.data(), repaired.size());
}

namespace {

// The thorough road after a failed strict attempt; its repaired text is
// strict JSON, so the read fails only beyond the nesting limit.
RepairDocumentResult repair_thorough(std::string_view text, const RepairOptions& options) {
  RepairedText repaired_text;
  if (!thorough_repaired_text(text, options.ensure_ascii, repaired_text)) return fail(RepairError::no_value());
  auto repaired = read_json_document(std::string_view(repaired_text.data(), repaired_text.size()),
                                     Utf8Check::AlreadyValid);
  if (!repaired.ok()) return fail(RepairError::reader(repaired.error()));
  return std::move(repaired).value();
}

}  // namespace

RepairDocumentResult repair_text_document(std::string_view text, const RepairOptions& options) {
  const bool thorough = options.mode == RepairMode::thorough;
  // A blank reply holds no value; only the standard repair reads it as {}.
  if (!thorough && is_blank(text)) return read_json_document(kEmptyObjectText).value();
  // The text is valid UTF-8 by this function's contract, and the repair
  // copies its characters whole, so the repaired text is valid UTF-8 too.
  if (may_begin_json(text)) {
    auto strict = read_json_document(text, Utf8Check::AlreadyValid);
    if (strict.ok()) return std::move(strict).value();
  }
  if (thorough) return repair_thorough(text, options);
  const RepairedText repaired_text = repaired_json_buffer(text, options);
  auto repaired = read_json_document(std::string_view(repaired_text.data(), repaired_text.size()),
                                     Utf8Check::AlreadyValid);
  if (!repaired.ok()) return fail(RepairError::reader(repaired.error()));
  return std::move(repaired).value();
}

RepairDocumentResult repair_bytes_document(std::string_view bytes, const RepairOptions& options) {
  if (!is_valid_utf8(bytes)) return fail(RepairError::io(kInvalidUtf8Message));
  return repair_text_document(bytes, options);
}

RepairDocumentResult repair_file_document(const std::string& path, const RepairOptions& options) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return fail(RepairError::io(std::strerror(errno)));
  std::string text;
  bool read_ok = false;
  int read_errno = 0;
  try {
    errno = 0;
    read_ok = read_all(file, text);
    read_errno = errno;
  } catch (const std::bad_alloc&) {
    std::fclose(file);
    return fail(RepairError::io(kOutOfMemoryMessage));
  }
  std::fclose(file);
  if (!read_ok) return fail(RepairError::io(std::strerror(read_errno != 0 ? read_errno : EIO)));
  return repair_bytes_document(text, options);
}

namespace {

RepairResult as_value(RepairDocumentResult document) {
  if (!document.ok()) return fail(document.error());
  return document.value().to_value();
}

}  // namespace

RepairResult repair_text(std::string_view text, const RepairOptions& options) {
  return as_value(repair_text_document(text, options));
}

RepairResult repair_bytes(std::string_view bytes, const RepairOptions& options) {
  return as_value(repair_bytes_document(bytes, options));
}

RepairResult repair_file(const std::string& path, const RepairOptions& options) {
  return as_value(repair_file_document(path, options));
}

}  // namespace mendora
