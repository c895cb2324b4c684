// Writes the R source of a module's wrappers from its metadata: one R
// function per visible function, one environment per class with its methods
// and the `$` and `[[` methods that find them.
#pragma once

#include <string>
#include <string_view>

#include "lib/registration/metadata.h"

namespace mendora {

// use_symbols TRUE: .Call names the routine by its registered symbol object;
// FALSE: by its name as a string, with PACKAGE = package_name.
std::string make_wrapper_text(const ModuleInfo& module, bool use_symbols, std::string_view package_name);

}  // namespace mendora
