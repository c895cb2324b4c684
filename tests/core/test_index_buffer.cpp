#include <doctest/doctest.h>

#include <cstdint>
#include <vector>

#include "repair/json/index_buffer.h"

using namespace mendora;

TEST_CASE("an index buffer keeps its elements as it grows past its inline room, and shrinks without losing room") {
  // Sizes on either side of the inline room and of each doubling after it.
  for (std::size_t n : {std::size_t{0}, std::size_t{1}, IndexBuffer::kInlineIndices - 1, IndexBuffer::kInlineIndices,
                        IndexBuffer::kInlineIndices + 1, 2 * IndexBuffer::kInlineIndices + 1, std::size_t{1000}}) {
    INFO("size: " << n);
    IndexBuffer buffer;
    std::vector<std::uint32_t> expected;
    for (std::size_t i = 0; i < n; ++i) {
      const auto v = static_cast<std::uint32_t>(i * 7 + 3);
      if (i % 3 == 0) {
        buffer.push_back(v);
      } else {
        buffer.append(&v, &v + 1);
      }
      expected.push_back(v);
    }
    REQUIRE(buffer.size() == n);
    CHECK(std::vector<std::uint32_t>(buffer.begin(), buffer.end()) == expected);

    // Cut to half and grown again past the old end: the kept half stays.
    buffer.resize(n / 2);
    buffer.resize(n + 5);
    for (std::size_t i = n / 2; i < n + 5; ++i) buffer[i] = 1;
    CHECK(std::vector<std::uint32_t>(buffer.begin(), buffer.begin() + n / 2) ==
          std::vector<std::uint32_t>(expected.begin(), expected.begin() + n / 2));
  }
}
