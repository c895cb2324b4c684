// The hidden routines that expose the package metadata to R: the metadata as
// a nested list, and the R source of the wrappers.
//
// The list layout: list(name, functions, classes); each function is
// list(name, routine, doc, args, hidden, invisible, mode) with args a list of
// list(name, default), default NULL when there is none, and mode NULL or
// list(routine, source, plain_value) for a function whose last argument is
// its mode argument; each class is list(name, doc, methods), its methods
// laid out like functions.
#include <cstddef>

#include "lib/registration/metadata.h"
#include "lib/registration/routines.h"
#include "lib/registration/wrapper_text.h"
#include "rhost/args.h"
#include "rhost/boundary.h"
#include "rhost/strings.h"
#include "rhost/unwind.h"

namespace mendora {

namespace {

// The builders below allocate R objects and own no C++ object, so an R error
// in them (out of memory) leaves nothing behind when it jumps out.

SEXP text_or_null(const char* text) {
  if (text == nullptr) return R_NilValue;
  SEXP c = Rf_protect(Rf_mkCharCE(text, CE_UTF8));
  SEXP result = Rf_ScalarString(c);
  Rf_unprotect(1);
  return result;
}

SEXP new_named_list(int size, const char* const names[]) {
  SEXP list = Rf_protect(Rf_allocVector(VECSXP, size));
  SEXP list_names = Rf_protect(Rf_allocVector(STRSXP, size));
  for (int i = 0; i < size; ++i) SET_STRING_ELT(list_names, i, Rf_mkCharCE(names[i], CE_UTF8));
  Rf_setAttrib(list, R_NamesSymbol, list_names);
  Rf_unprotect(2);
  return list;
}

SEXP argument_to_r(const ArgumentInfo& argument) {
  static const char* const names[] = {"name", "default"};
  SEXP out = Rf_protect(new_named_list(2, names));
  SET_VECTOR_ELT(out, 0, text_or_null(argument.name));
  SET_VECTOR_ELT(out, 1, text_or_null(argument.default_expression));
  Rf_unprotect(1);
  return out;
}

SEXP mode_to_r(const ModeArgument& mode) {
  static const char* const names[] = {"routine", "source", "plain_value"};
  SEXP out = Rf_protect(new_named_list(3, names));
  SET_VECTOR_ELT(out, 0, text_or_null(mode.routine));
  SET_VECTOR_ELT(out, 1, text_or_null(mode.source));
  SET_VECTOR_ELT(out, 2, text_or_null(mode.plain_value));
  Rf_unprotect(1);
  return out;
}

SEXP function_to_r(const FunctionInfo& function) {
  static const char* const names[] = {"name", "routine", "doc", "args", "hidden", "invisible", "mode"};
  SEXP out = Rf_protect(new_named_list(7, names));
  SET_VECTOR_ELT(out, 0, text_or_null(function.r_name));
  SET_VECTOR_ELT(out, 1, text_or_null(function.routine));
  SET_VECTOR_ELT(out, 2, text_or_null(function.documentation));
  std::size_t count = function.arguments.size();
  SEXP arguments = Rf_allocVector(VECSXP, static_cast<R_xlen_t>(count));
  SET_VECTOR_ELT(out, 3, arguments);
  for (std::size_t i = 0; i < count; ++i) {
    SET_VECTOR_ELT(arguments, static_cast<R_xlen_t>(i), argument_to_r(function.arguments[i]));
  }
  SET_VECTOR_ELT(out, 4, Rf_ScalarLogical(function.hidden ? TRUE : FALSE));
  SET_VECTOR_ELT(out, 5, Rf_ScalarLogical(function.invisible ? TRUE : FALSE));
  if (has_mode_argument(function)) SET_VECTOR_ELT(out, 6, mode_to_r(function.mode));
  Rf_unprotect(1);
  return out;
}

SEXP functions_to_r(const std::vector<FunctionInfo>& functions) {
  std::size_t count = functions.size();
  SEXP out = Rf_protect(Rf_allocVector(VECSXP, static_cast<R_xlen_t>(count)));
  for (std::size_t i = 0; i < count; ++i) SET_VECTOR_ELT(out, static_cast<R_xlen_t>(i), function_to_r(functions[i]));
  Rf_unprotect(1);
  return out;
}

SEXP class_to_r(const ClassInfo& klass) {
  static const char* const names[] = {"name", "doc", "methods"};
  SEXP out = Rf_protect(new_named_list(3, names));
  SET_VECTOR_ELT(out, 0, text_or_null(klass.name));
  SET_VECTOR_ELT(out, 1, text_or_null(klass.documentation));
  SET_VECTOR_ELT(out, 2, functions_to_r(klass.methods));
  Rf_unprotect(1);
  return out;
}

SEXP module_to_r(const ModuleInfo& module) {
  static const char* const names[] = {"name", "functions", "classes"};
  SEXP out = Rf_protect(new_named_list(3, names));
  SET_VECTOR_ELT(out, 0, text_or_null(module.name));
  SET_VECTOR_ELT(out, 1, functions_to_r(module.functions));
  std::size_t count = module.classes.size();
  SEXP classes = Rf_allocVector(VECSXP, static_cast<R_xlen_t>(count));
  SET_VECTOR_ELT(out, 2, classes);
  for (std::size_t i = 0; i < count; ++i) SET_VECTOR_ELT(classes, static_cast<R_xlen_t>(i), class_to_r(module.classes[i]));
  Rf_unprotect(1);
  return out;
}

SEXP metadata_of(const ModuleInfo& module) {
  return rhost::unwind_protect([&] { return module_to_r(module); });
}

SEXP wrappers_of(const ModuleInfo& module, SEXP use_symbols, SEXP package_name) {
  bool symbols = rhost::logical_argument(use_symbols);
  std::string_view package = rhost::text_argument(package_name, "package_name");
  return rhost::make_utf8_scalar(make_wrapper_text(module, symbols, package));
}

}  // namespace

}  // namespace mendora

extern "C" SEXP wrap__get_schema_metadata(void) {
  return mendora::rhost::call_boundary("get_schema_metadata",
                                       [] { return mendora::metadata_of(mendora::schema_module()); });
}

extern "C" SEXP wrap__make_schema_wrappers(SEXP use_symbols, SEXP package_name) {
  return mendora::rhost::call_boundary("make_schema_wrappers", [&] {
    return mendora::wrappers_of(mendora::schema_module(), use_symbols, package_name);
  });
}

extern "C" SEXP wrap__get_mendora_metadata(void) {
  return mendora::rhost::call_boundary("get_mendora_metadata",
                                       [] { return mendora::metadata_of(mendora::mendora_module()); });
}

extern "C" SEXP wrap__make_mendora_wrappers(SEXP use_symbols, SEXP package_name) {
  return mendora::rhost::call_boundary("make_mendora_wrappers", [&] {
    return mendora::wrappers_of(mendora::mendora_module(), use_symbols, package_name);
  });
}
