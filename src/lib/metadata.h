// The package metadata: the functions and classes R sees, with their
// routines, arguments, defaults and documentation. The routine table, the
// metadata routines and the wrapper generator all read this one description.
#pragma once

#include <vector>

#include "rhost/r.h"

namespace mendora {

struct ArgumentInfo {
  const char* name;
  const char* default_expression;  // R source of the default, or nullptr
};

struct FunctionInfo {
  const char* r_name;
  const char* routine;  // "wrap__" + r_name, or "wrap__" + class + "__" + method
  const char* documentation;  // R documentation markup, one tag per line
  std::vector<ArgumentInfo> arguments;
  bool hidden;     // registered, but no R wrapper is written
  bool invisible;  // the wrapper returns its value invisibly
  DL_FUNC entry_point;
};

struct ClassInfo {
  const char* name;
  const char* documentation;
  std::vector<FunctionInfo> methods;  // a method's "self" argument is the object
};

struct ModuleInfo {
  const char* name;
  std::vector<FunctionInfo> functions;
  std::vector<ClassInfo> classes;
};

// The argument that stands for the object a method is called on.
inline constexpr const char* kSelfArgument = "self";

// The schema module alone: the MendoraSchemaBuilt class and its own pair of
// hidden metadata routines.
const ModuleInfo& schema_module();

// The whole package: the repair functions, then everything of the schema
// module, then the package's own pair of hidden metadata routines.
const ModuleInfo& mendora_module();

}  // namespace mendora
