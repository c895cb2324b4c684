// The repair engine's entry: the blank-input shortcut, the strict attempt,
// payload preparation, one run of the repair parser and the final strict
// read; plus the byte and file front doors that check UTF-8 first.
#include "repair/driver.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "repair/json_reader.h"
#include "repair/parser.h"
#include "repair/payload.h"
#include "repair/unicode.h"
#include "repair/utf8.h"

namespace mendora {

namespace {

constexpr const char* kOutOfMemoryMessage = "out of memory";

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

std::string repaired_json_text(std::string_view text, const RepairOptions& options) {
  const std::vector<char32_t> working = decode_utf8(text);
  const std::u32string_view payload = cut_code_fence(std::u32string_view(working.data(), working.size()));
  return repair_to_text(payload.substr(find_payload_start(payload)), options.ensure_ascii);
}

RepairResult repair_text(std::string_view text, const RepairOptions& options) {
  if (is_blank(text)) return JsonValue::object({});
  auto strict = read_json(text);
  if (strict.ok()) return std::move(strict).value();
  auto repaired = read_json(repaired_json_text(text, options));
  if (!repaired.ok()) return fail(RepairError::reader(repaired.error()));
  return std::move(repaired).value();
}

RepairResult repair_bytes(std::string_view bytes, const RepairOptions& options) {
  if (!is_valid_utf8(bytes)) return fail(RepairError::io(kInvalidUtf8Message));
  return repair_text(bytes, options);
}

RepairResult repair_file(const std::string& path, const RepairOptions& options) {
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
  return repair_bytes(text, options);
}

}  // namespace mendora
