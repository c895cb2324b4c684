// Entry of the repair engine: strict attempt, payload preparation, repair
// parse, final strict read.
#pragma once

#include <string>
#include <string_view>

#include "json_document.h"
#include "large_buffer.h"
#include "interrupt_poll.h"
#include "json_value.h"
#include "parser.h"
#include "repair_error.h"
#include "result.h"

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
};

using RepairResult = Result<JsonValue, RepairError>;
using RepairDocumentResult = Result<JsonDocument, RepairError>;

// text must be valid UTF-8 (the entry points and repair_bytes make sure).
RepairResult repair_text(std::string_view text, const RepairOptions& options);
RepairResult repair_bytes(std::string_view bytes, const RepairOptions& options);
RepairResult repair_file(const std::string& path, const RepairOptions& options);

// The same three, giving the value as the flat JsonDocument the reader
// builds, which the finishing steps without a schema walk directly.
RepairDocumentResult repair_text_document(std::string_view text, const RepairOptions& options);
RepairDocumentResult repair_bytes_document(std::string_view bytes, const RepairOptions& options);
RepairDocumentResult repair_file_document(const std::string& path, const RepairOptions& options);

// The repair stage alone, for text the strict attempt refused: the payload of
// the text (fence cut, start of the value) run through the repair parser.
// Returns the repaired JSON text, before the final strict read. Runs to the
// end: the poll hook is not asked.
std::string repaired_json_text(std::string_view text, const RepairOptions& options);
RepairedText repaired_json_buffer(std::string_view text, const RepairOptions& options);

}  // namespace mendora
