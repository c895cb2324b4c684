// Entry of the repair engine: strict attempt, payload preparation, repair
// parse building the document (or writing the text that a final strict read
// judges, where the direct build gives up).
#pragma once

#include <string>
#include <string_view>

#include "repair/base/interrupt_poll.h"
#include "repair/json/json_document.h"
#include "repair/json/json_value.h"
#include "repair/json/key_order_cache.h"
#include "repair/base/large_buffer.h"
#include "repair/standard/parser.h"
#include "repair/repair_error.h"
#include "repair/base/result.h"

namespace mendora {

// standard is the repair every single-call function gives and callers rely
// on byte for byte; thorough also mends damage standard refuses or misreads.
enum class RepairMode { standard, thorough };

struct RepairOptions {
  bool ensure_ascii = true;
  RepairMode mode = RepairMode::standard;
  // Asked now and then during a long repair (strict read, repair parse,
  // final read); the result is then RepairError::interrupted(). Only for the
  // thread that made the call: leave it empty for work on other threads.
  InterruptPoll interrupt_poll;
  // Member orders of key sequences shared with the repairs before and after
  // (see key_order_cache.h); a batch gives each worker its own. Null: each
  // repair works its orders out alone.
  KeyOrderCache* key_orders = nullptr;
};

using RepairDocumentResult = Result<JsonDocument, RepairError>;

// The repaired value as the flat JsonDocument the reader builds (its
// to_value() gives the JsonValue tree): from text, which must be valid UTF-8
// (the entry points and repair_bytes_document make sure), from bytes checked
// for UTF-8 first, and from a file's contents.
RepairDocumentResult repair_text_document(std::string_view text, const RepairOptions& options);
RepairDocumentResult repair_bytes_document(std::string_view bytes, const RepairOptions& options);
RepairDocumentResult repair_file_document(const std::string& path, const RepairOptions& options);

// The repair stage alone, for text the strict attempt refused: the payload of
// the text (fence cut, start of the value) run through the repair parser.
// Returns the repaired JSON text, before the final strict read.
RepairedText repaired_json_buffer(std::string_view text, const RepairOptions& options);

}  // namespace mendora
