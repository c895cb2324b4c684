// Recognising compressed input by its first bytes, so that a file or raw
// vector that fails as invalid UTF-8 can say how to read it instead.
#pragma once

#include <string>
#include <string_view>

namespace mendora {

enum class Compression { none, gzip, bzip2, xz, zip };

// The format whose signature the bytes start with.
Compression compression_of(std::string_view leading_bytes);

// The same for a file's first bytes; none when it cannot be read.
Compression compression_of_file(const std::string& path);

// The second line of the invalid-UTF-8 error of each road, empty for none.
std::string compressed_file_hint(Compression compression);
std::string compressed_raw_hint(Compression compression);

}  // namespace mendora
