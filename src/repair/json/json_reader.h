// The strict JSON reader (RFC 8259): the repair engine's fast path and the
// final judge of every repaired text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "repair/base/interrupt_poll.h"
#include "repair/json/json_document.h"
#include "repair/json/json_value.h"
#include "repair/json/key_order_cache.h"
#include "repair/base/result.h"

namespace mendora {

// Lines count from 1 and break at line feeds only; the column is the 1-based
// byte offset in its line of the byte the reader stopped at (at the end of
// the text, the length of the last line). A number out of range is reported
// at its last character. Both are worked out only once an error happens.
struct JsonReadError {
  std::string message;  // e.g. "trailing comma"
  std::size_t line = 1;
  std::size_t column = 0;
  // The caller's poll hook stopped the read: not a verdict on the text.
  bool interrupted = false;

  // "{message} at line {line} column {column}"
  std::string display() const;
};

inline constexpr int kMaxJsonDepth = 127;

// The longest text the reader takes (4 GiB less one byte), so that every
// count and index of a JsonDocument fits 32 bits; a longer one fails with
// "document too large".
inline constexpr std::size_t kMaxDocumentBytes = 0xFFFFFFFEu;

// Whether the reader checks the UTF-8 of string contents. Callers that have
// validated the whole text already (the repair driver's contract) skip the
// second check, which costs most on text rich in non-ASCII characters.
enum class Utf8Check { Check, AlreadyValid };

// Reads exactly one value from the whole text (JSON whitespace around it).
// The text must be UTF-8; invalid UTF-8 inside a string is refused unless
// the caller vouches for the text with Utf8Check::AlreadyValid. With a poll
// hook, a long read may end early with an error marked interrupted. A cache
// of key orders, where given, is shared with the reads before and after
// (see key_order_cache.h).
Result<JsonDocument, JsonReadError> read_json_document(std::string_view text,
                                                       Utf8Check utf8 = Utf8Check::Check,
                                                       const InterruptPoll& poll = {},
                                                       KeyOrderCache* key_orders = nullptr);

// Whether the poll hook stopped a refused read: all that a caller which only
// needs a verdict learns of a refusal.
struct JsonRefusal {
  bool interrupted = false;
};

// The same read for callers that only need to know whether the text is
// strict JSON (the repair's first attempt, most often refused): it stops at
// the first fault without working out the message, line or column.
Result<JsonDocument, JsonRefusal> try_read_json_document(std::string_view text, Utf8Check utf8 = Utf8Check::Check,
                                                         const InterruptPoll& poll = {},
                                                         KeyOrderCache* key_orders = nullptr);

// The same, as a JsonValue tree.
Result<JsonValue, JsonReadError> read_json(std::string_view text);

}  // namespace mendora
