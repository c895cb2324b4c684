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

// A trailing argument that chooses how a function runs, added after its
// routine was fixed. Left at its default, or given as `plain_value`, the
// wrapper calls the function's routine without it, so existing calls stay
// what they were; any other value goes to `routine` with `source` first and
// every argument after it, and that routine checks the value itself.
struct ModeArgument {
  const char* routine = nullptr;      // nullptr: the function has no mode argument
  const char* source = nullptr;       // names the function to the mode routine
  const char* plain_value = nullptr;  // R source of the value meaning the plain routine
};

struct FunctionInfo {
  const char* r_name;
  const char* routine;  // "wrap__" + r_name, or "wrap__" + class + "__" + method
  const char* documentation;  // R documentation markup, one tag per line
  std::vector<ArgumentInfo> arguments;
  bool hidden;     // registered, but no R wrapper is written
  bool invisible;  // the wrapper returns its value invisibly
  DL_FUNC entry_point;
  ModeArgument mode = {};  // when set, the last argument is the mode argument
};

inline bool has_mode_argument(const FunctionInfo& function) { return function.mode.routine != nullptr; }

// What the function's own routine takes: every argument but the mode argument.
inline int routine_arity(const FunctionInfo& function) {
  return static_cast<int>(function.arguments.size()) - (has_mode_argument(function) ? 1 : 0);
}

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
