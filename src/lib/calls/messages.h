// The fixed texts of the repair entry points' errors. {path} is the path
// argument as passed, {error} the display text of the repair error.
#pragma once

namespace mendora {

// "Failed to repair JSON: {error}"
inline constexpr const char* kRepairFailedPrefix = "Failed to repair JSON: ";
// "File not found: '{path}'. Please check the file path."
inline constexpr const char* kFileNotFoundPrefix = "File not found: '";
inline constexpr const char* kFileNotFoundSuffix = "'. Please check the file path.";
// "Permission denied reading file '{path}'"
inline constexpr const char* kPermissionDeniedPrefix = "Permission denied reading file '";
// "'{path}' is a directory, not a file"
inline constexpr const char* kIsDirectorySuffix = "' is a directory, not a file";
// "Failed to repair JSON from file '{path}': {error}"
inline constexpr const char* kFileRepairFailedPrefix = "Failed to repair JSON from file '";
inline constexpr const char* kEmptyRawVector = "Empty raw vector provided. Please provide valid JSON bytes.";
// "Invalid UTF-8 data in raw bytes: {error}"
inline constexpr const char* kRawInvalidUtf8Prefix = "Invalid UTF-8 data in raw bytes: ";
// "Failed to repair JSON from raw bytes: {error}"
inline constexpr const char* kRawRepairFailedPrefix = "Failed to repair JSON from raw bytes: ";
inline constexpr const char* kRepairModeRefused = "`repair` must be one of \"standard\", \"thorough\".";
// Only the generated wrappers call the mode routine, each naming its source.
inline constexpr const char* kInputSourceRefused = "`source` must be one of \"string\", \"file\", \"raw\".";

// The second lines of the invalid-UTF-8 errors when the input is compressed:
// "The file is {format}-compressed: ..." and "The bytes are {format}-compressed: ...".
inline constexpr const char* kCompressedFileHintSuffix =
    "-compressed: read it through a connection, as in repair_json_conn(gzfile(path)).";
inline constexpr const char* kZipFileHint =
    "The file is a zip archive: read the member through a connection, as in repair_json_conn(unz(path, member)).";
inline constexpr const char* kCompressedRawHintSuffix =
    "-compressed: decompress them first, as in repair_json_raw(memDecompress(bytes, \"unknown\")).";
inline constexpr const char* kZipRawHint =
    "The bytes are a zip archive: write them to a file and read the member with repair_json_conn(unz(path, member)).";

}  // namespace mendora
