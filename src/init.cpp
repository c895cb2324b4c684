// The package initialiser: the failure handler, and the routine table built
// from the package metadata and handed to R. It sits at the top of src/
// because R looks there, not in subfolders, for the package's sources.
#include <vector>

#include "lib/registration/metadata.h"
#include "rhost/boundary.h"

namespace mendora {

namespace {

// Functions first, then each class's methods, then the end marker. The names
// point into the metadata; R copies them during registration.
std::vector<R_CallMethodDef> routine_table(const ModuleInfo& module) {
  std::vector<R_CallMethodDef> table;
  auto add = [&table](const FunctionInfo& f) {
    table.push_back({f.routine, f.entry_point, routine_arity(f)});
  };
  for (const FunctionInfo& function : module.functions) add(function);
  for (const ClassInfo& klass : module.classes) {
    for (const FunctionInfo& method : klass.methods) add(method);
  }
  table.push_back({nullptr, nullptr, 0});
  return table;
}

}  // namespace

}  // namespace mendora

// The one symbol the library exports; R finds the routines through the table.
extern "C" attribute_visible void R_init_mendora(DllInfo* dll) {
  mendora::rhost::install_failure_handler();
  // R would let no C++ exception through; without memory for the table the
  // routines stay unregistered and every call finds none, an R error.
  try {
    std::vector<R_CallMethodDef> table = mendora::routine_table(mendora::mendora_module());
    R_registerRoutines(dll, nullptr, table.data(), nullptr, nullptr);
  } catch (...) {
  }
  R_useDynamicSymbols(dll, FALSE);
  R_forceSymbols(dll, FALSE);
}
