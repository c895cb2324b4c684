// Long test texts made of one piece written many times.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace mendora_test {

inline std::string repeat(std::string_view piece, std::size_t n) {
  std::string out;
  out.reserve(piece.size() * n);
  for (std::size_t i = 0; i < n; ++i) out.append(piece);
  return out;
}

}  // namespace mendora_test
