// Compression signatures and the hints that name R's readers for them.
// gzfile() reads gzip, bzip2 and xz alike, and memDecompress(type =
// "unknown") tells them apart itself, so one reader serves all three.
#include "lib/calls/compressed_input.h"

#include <cstdio>

#include "lib/calls/messages.h"

namespace mendora {

namespace {

bool starts_with(std::string_view bytes, std::string_view signature) {
  // substr stops at the end of the input, so bytes shorter than the signature, even none at all,
  // compare unequal instead of being read past their end.
  return bytes.substr(0, signature.size()) == signature;
}

const char* format_name(Compression compression) {
  switch (compression) {
    case Compression::gzip: return "gzip";
    case Compression::bzip2: return "bzip2";
    case Compression::xz: return "xz";
    case Compression::zip: return "zip";
    case Compression::none: break;
  }
  // Both hint functions return early for none, so this empty name never reaches a message.
  return "";
}

// Length of the xz signature, its final zero byte included; a longer signature added below must
// raise this, or files could never match it.
constexpr std::size_t kLongestSignature = 6;

}  // namespace

Compression compression_of(std::string_view leading_bytes) {
  using namespace std::string_view_literals;
  if (starts_with(leading_bytes, "\x1f\x8b"sv)) return Compression::gzip;
  if (starts_with(leading_bytes, "BZh"sv)) return Compression::bzip2;
  // The literal is split because \x would take the 7 as a third hex digit; the sv suffix counts
  // the \0, which a plain C string would drop.
  if (starts_with(leading_bytes, "\xfd" "7zXZ\0"sv)) return Compression::xz;
  if (starts_with(leading_bytes, "PK\x03\x04"sv)) return Compression::zip;
  return Compression::none;
}

Compression compression_of_file(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return Compression::none;
  char head[kLongestSignature];
  const std::size_t read = std::fread(head, 1, sizeof head, file);
  std::fclose(file);
  // Only the bytes read are viewed: a 3-byte file "BZh" still gives bzip2, an empty one none.
  return compression_of(std::string_view(head, read));
}

std::string compressed_file_hint(Compression compression) {
  if (compression == Compression::none) return {};
  if (compression == Compression::zip) return kZipFileHint;
  return std::string("The file is ") + format_name(compression) + kCompressedFileHintSuffix;
}

std::string compressed_raw_hint(Compression compression) {
  if (compression == Compression::none) return {};
  if (compression == Compression::zip) return kZipRawHint;
  return std::string("The bytes are ") + format_name(compression) + kCompressedRawHintSuffix;
}

}  // namespace mendora
