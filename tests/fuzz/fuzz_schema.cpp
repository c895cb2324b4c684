// libFuzzer target for schema coercion and display: the front of the input
// builds a schema (bounded depth), the rest is repaired into a value that is
// then validated and coerced against it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "properties.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string broken =
      mendora_fuzz::check_schema_properties(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!broken.empty()) {
    std::fprintf(stderr, "schema property broken: %s\n", broken.c_str());
    std::abort();
  }
  return 0;
}
