// The wrapper generator's text: documentation comments, then the functions;
// then for each class its environment, methods and accessors.
#include "lib/registration/wrapper_text.h"

#include <cstdio>
#include <string>
#include <vector>

namespace mendora {

namespace {

struct CallStyle {
  bool use_symbols;
  std::string package_literal;  // R string literal of the package name
};

std::string r_string_literal(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02x", byte);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Each line of the text as an R documentation comment.
void append_doc_comment(std::string& out, std::string_view documentation, std::string_view prefix) {
  while (!documentation.empty()) {
    std::size_t end = documentation.find('\n');
    std::string_view line = documentation.substr(0, end);
    out.append(prefix);
    out.append(line);
    out += '\n';
    if (end == std::string_view::npos) break;
    documentation.remove_prefix(end + 1);
  }
}

bool is_self(const ArgumentInfo& argument) { return std::string_view(argument.name) == kSelfArgument; }

std::string formal_arguments(const FunctionInfo& function) {
  std::string out;
  for (const ArgumentInfo& argument : function.arguments) {
    if (is_self(argument)) continue;
    if (!out.empty()) out += ", ";
    out += argument.name;
    if (argument.default_expression != nullptr) {
      out += " = ";
      out += argument.default_expression;
    }
  }
  return out;
}

// A .Call of the routine with the given arguments, already R source.
std::string call_expression(const FunctionInfo& function, std::string_view routine,
                            const std::vector<std::string>& arguments, const CallStyle& style) {
  std::string out = ".Call(";
  out += style.use_symbols ? std::string(routine) : r_string_literal(routine);
  for (const std::string& argument : arguments) out += ", " + argument;
  if (!style.use_symbols) out += ", PACKAGE = " + style.package_literal;
  out += ")";
  if (function.invisible) out = "invisible(" + out + ")";
  return out;
}

// Every argument name in order; `self` comes from the environment the `$`
// method gives the function.
std::vector<std::string> argument_names(const FunctionInfo& function) {
  std::vector<std::string> names;
  for (const ArgumentInfo& argument : function.arguments) names.emplace_back(argument.name);
  return names;
}

// The mode argument at its default or its plain value calls the function's
// own routine exactly as before the argument existed; other values, the
// refused ones too, go to the mode routine, which converts them in argument
// order before it reads any input.
std::string mode_dispatch_body(const FunctionInfo& function, const CallStyle& style) {
  std::vector<std::string> names = argument_names(function);
  const ArgumentInfo& mode_argument = function.arguments.back();
  std::vector<std::string> plain_arguments(names.begin(), names.end() - 1);
  std::vector<std::string> mode_arguments{r_string_literal(function.mode.source)};
  mode_arguments.insert(mode_arguments.end(), names.begin(), names.end());

  std::string is_plain;
  if (mode_argument.default_expression != nullptr) {
    is_plain = "identical(" + names.back() + ", " + mode_argument.default_expression + ") || ";
  }
  is_plain += "identical(" + names.back() + ", " + function.mode.plain_value + ")";
  std::string out = "  if (" + is_plain + ") {\n";
  out += "    " + call_expression(function, function.routine, plain_arguments, style) + "\n";
  out += "  } else {\n";
  out += "    " + call_expression(function, function.mode.routine, mode_arguments, style) + "\n";
  out += "  }\n";
  return out;
}

std::string function_body(const FunctionInfo& function, const CallStyle& style) {
  if (has_mode_argument(function)) return mode_dispatch_body(function, style);
  return "  " + call_expression(function, function.routine, argument_names(function), style) + "\n";
}

void append_function_definition(std::string& out, std::string_view target, const FunctionInfo& function,
                                const CallStyle& style) {
  out.append(target);
  out += " <- function(" + formal_arguments(function) + ") {\n";
  out += function_body(function, style);
  out += "}\n\n";
}

void append_accessor(std::string& out, const ClassInfo& klass, const char* accessor) {
  const std::string name = klass.name;
  out += "#' @rdname " + name + "\n#' @usage NULL\n#' @export\n";
  out += "`" + std::string(accessor) + "." + name + "` <- function(self, name) {\n";
  out += "  func <- " + name + "[[name]]\n";
  out += "  if (!is.function(func)) return(NULL)\n";
  out += "  # Run the method in this call frame, where `self` is the object.\n";
  out += "  environment(func) <- environment()\n";
  out += "  func\n";
  out += "}\n\n";
}

void append_class(std::string& out, const ClassInfo& klass, const CallStyle& style) {
  const std::string name = klass.name;
  append_doc_comment(out, klass.documentation, "#'");
  out += name + " <- new.env(parent = emptyenv())\n\n";
  for (const FunctionInfo& method : klass.methods) {
    append_doc_comment(out, method.documentation, "#");
    append_function_definition(out, name + "$" + method.r_name, method, style);
  }
  append_accessor(out, klass, "$");
  append_accessor(out, klass, "[[");
}

}  // namespace

std::string make_wrapper_text(const ModuleInfo& module, bool use_symbols, std::string_view package_name) {
  CallStyle style{use_symbols, r_string_literal(package_name)};
  std::string out = "# Generated by the wrapper generator of module '";
  out += module.name;
  out += "' from the package metadata.\n\n";
  for (const FunctionInfo& function : module.functions) {
    if (function.hidden) continue;
    append_doc_comment(out, function.documentation, "#'");
    append_function_definition(out, function.r_name, function, style);
  }
  for (const ClassInfo& klass : module.classes) append_class(out, klass, style);
  // No final line break: writeLines() adds one when the text is saved.
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

}  // namespace mendora
