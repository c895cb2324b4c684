// libFuzzer target for the repair engine: any bytes, both ensure_ascii
// settings, both repair modes, and the round-trip properties of every
// repaired value.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "properties.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string broken =
      mendora_fuzz::check_all_repair_properties(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!broken.empty()) {
    std::fprintf(stderr, "repair property broken: %s\n", broken.c_str());
    std::abort();
  }
  return 0;
}
