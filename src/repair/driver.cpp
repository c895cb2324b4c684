// The repair engine's entry: the blank-input shortcut, the strict attempt,
// payload preparation, and the repair parser building the document (or, where
// that gives up, writing the text that the final strict read judges); plus
// the byte and file front doors that check UTF-8 first.
#include "repair/driver.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "repair/json/json_reader.h"
#include "repair/standard/parser.h"
#include "repair/payload.h"
#include "repair/thorough/parser.h"
#include "repair/text/unicode.h"
#include "repair/text/utf8.h"

namespace mendora {

namespace {

constexpr const char* kOutOfMemoryMessage = "out of memory";
// What a blank text stands for.
constexpr std::string_view kEmptyObjectText = "{}";

// True when the text holds whitespace only (the empty text included).
bool is_blank(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    if (p[i] < 0x80) {
      if (!is_whitespace(p[i])) return false;
      ++i;
      continue;
    }
    const Utf8CodePoint c = decode_utf8_at(text.data() + i, n - i);
    if (!is_whitespace(c.code_point)) return false;
    i += c.length;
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

enum class ReadOutcome { Done, Failed, Interrupted };

// Reads the whole stream (errno set by a failed read). Reads at most one poll
// interval at a time, so that the checkpoint sees a large file go by.
ReadOutcome read_all(std::FILE* file, std::string& text, InterruptCheckpoint& checkpoint) {
  constexpr std::size_t kFirstChunk = 1 << 16;
  std::size_t used = 0;
  for (;;) {
    if (checkpoint.stop_at(used)) return ReadOutcome::Interrupted;
    if (used == text.size()) text.resize(text.empty() ? kFirstChunk : 2 * text.size());
    const std::size_t wanted = std::min(text.size() - used, kInterruptPollBytes);
    const std::size_t got = std::fread(&text[used], 1, wanted, file);
    used += got;
    if (got < wanted) break;  // the end, or a failure
  }
  text.resize(used);
  return std::ferror(file) == 0 ? ReadOutcome::Done : ReadOutcome::Failed;
}

std::string_view payload_of(std::string_view text) {
  const std::string_view payload = cut_code_fence(text);
  return payload.substr(find_payload_start(payload));
}

// The repair stage as text, stopped early when the options' poll hook asks.
Result<RepairedText, RepairError> run_repair_stage(std::string_view payload, const RepairOptions& options) {
  RepairedText out;
  RepairTextOutput output(out, payload.size(), options.ensure_ascii);
  RepairParser<RepairTextOutput> parser(payload, output, options.interrupt_poll);
  parser.parse_value();
  if (parser.interrupted()) return fail(RepairError::interrupted());
  output.finish();
  return out;
}

// The repair stage as text and its final strict read.
RepairDocumentResult repair_through_text(std::string_view payload, const RepairOptions& options) {
  const auto repaired_text = run_repair_stage(payload, options);
  if (!repaired_text.ok()) return fail(repaired_text.error());
  const RepairedText& repaired_bytes = repaired_text.value();
  auto repaired = read_json_document(std::string_view(repaired_bytes.data(), repaired_bytes.size()),
                                     Utf8Check::AlreadyValid, options.interrupt_poll, options.key_orders);
  if (!repaired.ok()) return fail(RepairError::from_read(repaired.error()));
  return std::move(repaired).value();
}

}  // namespace

RepairedText repaired_json_buffer(std::string_view text, const RepairOptions& options) {
  return repair_to_buffer(payload_of(text), options.ensure_ascii);
}

namespace {

// The longest reply the thorough road builds directly: its repaired text,
// at most a small multiple of it, stays within what the strict reader takes.
constexpr std::size_t kMaxDirectThoroughBytes = kMaxDocumentBytes / 16;

// The thorough road after a failed strict attempt. Most repairs build their
// document directly; where that gives up the repaired text is written and
// read, which fails only beyond the nesting limit.
RepairDocumentResult repair_thorough(std::string_view text, const RepairOptions& options) {
  if (text.size() <= kMaxDirectThoroughBytes) {
    JsonDocument document;
    switch (thorough_repair_document(text, options.interrupt_poll, document, options.key_orders)) {
      case ThoroughRepair::built: return document;
      case ThoroughRepair::no_value: return fail(RepairError::no_value());
      case ThoroughRepair::interrupted: return fail(RepairError::interrupted());
      case ThoroughRepair::gave_up: break;
    }
  }
  RepairedText repaired_text;
  switch (thorough_repair_text(text, options.ensure_ascii, options.interrupt_poll, repaired_text)) {
    case ThoroughRepair::built: break;
    case ThoroughRepair::no_value: return fail(RepairError::no_value());
    case ThoroughRepair::interrupted: return fail(RepairError::interrupted());
    case ThoroughRepair::gave_up: break;  // only the document form gives up
  }
  auto repaired = read_json_document(std::string_view(repaired_text.data(), repaired_text.size()),
                                     Utf8Check::AlreadyValid, options.interrupt_poll, options.key_orders);
  if (!repaired.ok()) return fail(RepairError::from_read(repaired.error()));
  return std::move(repaired).value();
}

// A reply that is one JSON string whose content is a whole object or array
// was encoded twice: the thorough repair gives the document it holds (when
// that repairs to a value), the standard one the string.
RepairDocumentResult unwrap_document_in_string(JsonDocument strict, const RepairOptions& options) {
  if (strict.kind(JsonDocument::kRoot) != JsonKind::String) return strict;
  const std::string_view inner = document_in_string(strict.as_string(JsonDocument::kRoot));
  if (inner.empty()) return strict;
  auto unwrapped = repair_text_document(inner, options);
  if (!unwrapped.ok() && unwrapped.error().kind != RepairError::Kind::Interrupted) return strict;
  return unwrapped;
}

}  // namespace

RepairDocumentResult repair_text_document(std::string_view text, const RepairOptions& options) {
  const bool thorough = options.mode == RepairMode::thorough;
  // A blank reply holds no value; only the standard repair reads it as {}.
  if (!thorough && is_blank(text)) return read_json_document(kEmptyObjectText).value();
  // The text is valid UTF-8 by this function's contract, and the repair
  // copies its characters whole, so the repaired text is valid UTF-8 too.
  if (may_begin_json(text)) {
    auto strict = try_read_json_document(text, Utf8Check::AlreadyValid, options.interrupt_poll, options.key_orders);
    if (strict.ok()) {
      if (thorough) return unwrap_document_in_string(std::move(strict).value(), options);
      return std::move(strict).value();
    }
    if (strict.error().interrupted) return fail(RepairError::interrupted());
  }
  if (thorough) return repair_thorough(text, options);
  const std::string_view payload = payload_of(text);
  // Most repairs build their document directly. That build gives up on a
  // text too long for it and wherever the final read of the repaired text
  // might refuse or decode otherwise: the text road then runs from scratch,
  // so every fault is reported as that read finds it.
  {
    JsonDocument document;
    switch (repair_to_document(payload, document, options.interrupt_poll, options.key_orders)) {
      case DocumentBuild::Built: return document;
      case DocumentBuild::Interrupted: return fail(RepairError::interrupted());
      case DocumentBuild::GaveUp: break;
    }
  }
  return repair_through_text(payload, options);
}

RepairDocumentResult repair_bytes_document(std::string_view bytes, const RepairOptions& options) {
  if (!is_valid_utf8(bytes)) return fail(RepairError::io(kInvalidUtf8Message, RepairError::IoCause::InvalidUtf8));
  return repair_text_document(bytes, options);
}

RepairDocumentResult repair_file_document(const std::string& path, const RepairOptions& options) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return fail(RepairError::system(errno));
  std::string text;
  InterruptCheckpoint checkpoint(options.interrupt_poll);
  ReadOutcome read = ReadOutcome::Failed;
  int read_errno = 0;
  try {
    errno = 0;
    read = read_all(file, text, checkpoint);
    read_errno = errno;
  } catch (const std::bad_alloc&) {
    std::fclose(file);
    return fail(RepairError::io(kOutOfMemoryMessage));
  }
  std::fclose(file);
  if (read == ReadOutcome::Interrupted) return fail(RepairError::interrupted());
  if (read == ReadOutcome::Failed) return fail(RepairError::system(read_errno != 0 ? read_errno : EIO));
  return repair_bytes_document(text, options);
}

}  // namespace mendora
