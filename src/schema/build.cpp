// build_schema: the R definition read into a Schema.
//
// Reading only: every R access here is a non-allocating accessor, so no R
// error can interrupt the build and C++ objects may be alive throughout. The
// one exception, an element of an ALTREP character vector (which R may have
// to materialise), is read under unwind_protect.
//
// The definition tree is walked with an explicit stack in definition order
// (a node's own checks, then each child's subtree in turn), which gives the
// same first failure as a recursive walk without its stack depth.
#include "schema/build.h"

#include <cstring>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "repair/text/utf8.h"
#include "rhost/unwind.h"
#include "schema/messages.h"

namespace mendora {

namespace msg = schema_messages;

namespace {

// Element i of a character vector. An ALTREP vector may allocate the element
// on first access; R's error (memory exhausted) then leaves as RUnwind.
SEXP string_elt(SEXP x, R_xlen_t i) {
  if (!ALTREP(x)) return STRING_ELT(x, i);
  return rhost::unwind_protect([&] { return STRING_ELT(x, i); });
}

// Malformed bytes become U+FFFD: a schema's texts reach R strings marked
// UTF-8 and JSON text, neither of which may hold invalid UTF-8.
std::string valid_utf8_text(const char* bytes) {
  std::string text(bytes);
  if (is_valid_utf8(text)) return text;
  std::string repaired;
  for (char32_t c : decode_utf8(text)) append_utf8(repaired, c);
  return repaired;
}

// The text of a CHARSXP as UTF-8. Latin-1 marked strings are re-encoded;
// others (UTF-8, ASCII, native, bytes) pass as stored once valid UTF-8. NA
// reads as "NA".
std::string char_text(SEXP c) {
  if (c == R_NaString) return "NA";
  const char* bytes = R_CHAR(c);
  if (Rf_getCharCE(c) != CE_LATIN1) return valid_utf8_text(bytes);
  // Each Latin-1 byte is the code point of the same value.
  std::string out;
  for (const char* p = bytes; *p != '\0'; ++p) append_utf8(out, static_cast<unsigned char>(*p));
  return out;
}

// The names of a list's elements, or nullptr when it has none usable.
SEXP names_of(SEXP list) {
  SEXP names = Rf_getAttrib(list, R_NamesSymbol);
  if (TYPEOF(names) != STRSXP || Rf_xlength(names) != Rf_xlength(list)) return nullptr;
  return names;
}

// Element i's name: "NA" without names or for an NA name.
std::string element_name(SEXP names, R_xlen_t i) {
  if (names == nullptr) return "NA";
  return char_text(string_elt(names, i));
}

// The first element named exactly `key`, or nullptr when there is none.
SEXP lookup_entry(SEXP list, const char* key) {
  SEXP names = names_of(list);
  const R_xlen_t n = Rf_xlength(list);
  if (names == nullptr) {
    // Every element is named "NA".
    return (std::strcmp(key, "NA") == 0 && n > 0) ? VECTOR_ELT(list, 0) : nullptr;
  }
  for (R_xlen_t i = 0; i < n; ++i) {
    SEXP name = string_elt(names, i);
    const char* text = name == R_NaString ? "NA" : R_CHAR(name);
    if (std::strcmp(text, key) == 0) return VECTOR_ELT(list, i);
  }
  return nullptr;
}

// An integer vector whose class names "factor". Unlike Rf_isFactor this
// never computes an S4 class, which could allocate.
bool is_factor(SEXP x) {
  if (TYPEOF(x) != INTSXP) return false;
  SEXP klass = Rf_getAttrib(x, R_ClassSymbol);
  if (TYPEOF(klass) != STRSXP) return false;
  for (R_xlen_t i = 0; i < Rf_xlength(klass); ++i) {
    SEXP c = string_elt(klass, i);
    if (c != R_NaString && std::strcmp(R_CHAR(c), "factor") == 0) return true;
  }
  return false;
}

// The readers: a value of any other type, length or content is absent.

std::optional<std::string> read_single_text(SEXP x) {
  if (TYPEOF(x) == SYMSXP) return char_text(PRINTNAME(x));
  if (TYPEOF(x) != STRSXP || Rf_xlength(x) != 1) return std::nullopt;
  return char_text(string_elt(x, 0));
}

std::optional<bool> read_single_logical(SEXP x) {
  if (TYPEOF(x) != LGLSXP || Rf_xlength(x) != 1 || LOGICAL_ELT(x, 0) == NA_LOGICAL) return std::nullopt;
  return LOGICAL_ELT(x, 0) != 0;
}

std::optional<std::int32_t> read_single_integer(SEXP x) {
  if (TYPEOF(x) != INTSXP || Rf_xlength(x) != 1 || INTEGER_ELT(x, 0) == NA_INTEGER) return std::nullopt;
  return INTEGER_ELT(x, 0);
}

std::optional<double> read_single_double(SEXP x) {
  if (TYPEOF(x) != REALSXP || Rf_xlength(x) != 1 || R_IsNA(REAL_ELT(x, 0))) return std::nullopt;
  return REAL_ELT(x, 0);
}

std::optional<std::vector<std::string>> read_text_list(SEXP x) {
  if (TYPEOF(x) == STRSXP) {
    const R_xlen_t n = Rf_xlength(x);
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(n));
    for (R_xlen_t i = 0; i < n; ++i) out.push_back(char_text(string_elt(x, i)));
    return out;
  }
  if (is_factor(x)) {
    SEXP levels = Rf_getAttrib(x, R_LevelsSymbol);
    if (TYPEOF(levels) != STRSXP) return std::nullopt;
    const R_xlen_t n = Rf_xlength(x);
    const R_xlen_t level_count = Rf_xlength(levels);
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(n));
    for (R_xlen_t i = 0; i < n; ++i) {
      const int code = INTEGER_ELT(x, i);
      // NA, and a code naming no level, have no label.
      const bool labelled = code != NA_INTEGER && code >= 1 && code <= level_count;
      out.push_back(labelled ? char_text(string_elt(levels, code - 1)) : "NA");
    }
    return out;
  }
  return std::nullopt;
}

// A plain integer or double vector without NA (a factor's codes are no
// numbers).
std::optional<std::vector<double>> read_number_list(SEXP x) {
  if ((TYPEOF(x) != INTSXP && TYPEOF(x) != REALSXP) || is_factor(x)) return std::nullopt;
  const R_xlen_t n = Rf_xlength(x);
  std::vector<double> out;
  out.reserve(static_cast<std::size_t>(n));
  for (R_xlen_t i = 0; i < n; ++i) {
    if (TYPEOF(x) == INTSXP) {
      const int v = INTEGER_ELT(x, i);
      if (v == NA_INTEGER) return std::nullopt;
      out.push_back(v);
    } else {
      const double v = REAL_ELT(x, i);
      if (ISNAN(v)) return std::nullopt;
      out.push_back(v);
    }
  }
  return out;
}

// Where a definition's Schema is to be built.
struct Task {
  SEXP definition;
  Schema* target;
};

class Builder {
 public:
  Result<Schema, std::string> run(SEXP definition) {
    Schema root;
    pending_.push_back(Task{definition, &root});
    while (!pending_.empty()) {
      Task task = pending_.back();
      pending_.pop_back();
      std::optional<std::string> failure = build_node(task.definition, *task.target);
      if (failure) return fail(std::move(*failure));
    }
    return root;
  }

 private:
  // Reads one node; its children are queued, to be built before anything
  // queued earlier. Returns the failure text, if any.
  std::optional<std::string> build_node(SEXP def, Schema& node) {
    if (Rf_isNull(def)) return std::string(msg::kSchemaIsNull);
    if (TYPEOF(def) != VECSXP) return std::string(msg::kSchemaNotList);
    SEXP type_entry = lookup_entry(def, "type");
    if (type_entry == nullptr) return std::string(msg::kTypeMissing);
    std::optional<std::string> type = read_single_text(type_entry);
    if (!type) return std::string(msg::kTypeNotString);
    bool required = false;
    if (SEXP entry = lookup_entry(def, "required")) required = read_single_logical(entry).value_or(false);
    std::optional<SchemaKind> kind = schema_kind_from_name(*type);
    if (!kind) return msg::unknown_type(*type);

    node.kind = *kind;
    node.required = required;
    switch (*kind) {
      case SchemaKind::Integer:
        node.integer_default = read_entry(def, "default", read_single_integer);
        if (!read_allowed_numbers(def, node)) return std::string(msg::kNumberValuesNotNumbers);
        break;
      case SchemaKind::Number:
        node.number_default = read_entry(def, "default", read_single_double);
        if (!read_allowed_numbers(def, node)) return std::string(msg::kNumberValuesNotNumbers);
        break;
      case SchemaKind::String:
        node.text_default = read_entry(def, "default", read_single_text);
        break;
      case SchemaKind::Boolean:
        node.boolean_default = read_entry(def, "default", read_single_logical);
        break;
      case SchemaKind::Enum: {
        SEXP values = lookup_entry(def, "values");
        if (values == nullptr) return std::string(msg::kEnumValuesMissing);
        std::optional<std::vector<std::string>> texts = read_text_list(values);
        if (!texts) return std::string(msg::kEnumValuesNotText);
        node.values = std::move(*texts);
        node.text_default = read_entry(def, "default", read_single_text);
        break;
      }
      case SchemaKind::Date:
        node.text_default = read_entry(def, "default", read_single_text);
        node.format = read_format(def);
        break;
      case SchemaKind::Timestamp:
        node.number_default = read_entry(def, "default", read_single_double);
        node.format = read_format(def);
        node.tz = read_entry(def, "tz", read_single_text).value_or("UTC");
        break;
      case SchemaKind::Array: {
        SEXP items = lookup_entry(def, "items");
        if (items == nullptr) return std::string(msg::kArrayItemsMissing);
        node.items = std::make_unique<Schema>();
        pending_.push_back(Task{items, node.items.get()});
        break;
      }
      case SchemaKind::Object: {
        SEXP fields = lookup_entry(def, "fields");
        if (fields == nullptr) return std::string(msg::kObjectFieldsMissing);
        if (Rf_isNull(fields)) break;
        if (TYPEOF(fields) != VECSXP) return std::string(msg::kObjectFieldsNotList);
        queue_fields(fields, node);
        break;
      }
      case SchemaKind::Any:
        break;
    }
    return std::nullopt;
  }

  template <typename Reader>
  static auto read_entry(SEXP def, const char* key, Reader reader) -> decltype(reader(def)) {
    SEXP entry = lookup_entry(def, key);
    if (entry == nullptr) return std::nullopt;
    return reader(entry);
  }

  // The numbers an integer or number node allows, when it names them (an
  // enum of numbers). False when 'values' is there but no numbers.
  static bool read_allowed_numbers(SEXP def, Schema& node) {
    SEXP entry = lookup_entry(def, "values");
    if (entry == nullptr || Rf_isNull(entry)) return true;
    std::optional<std::vector<double>> numbers = read_number_list(entry);
    if (!numbers || numbers->empty()) return false;
    node.numbers = std::move(*numbers);
    return true;
  }

  static std::optional<std::vector<std::string>> read_format(SEXP def) {
    SEXP entry = lookup_entry(def, "format");
    if (entry == nullptr || Rf_isNull(entry)) return std::nullopt;
    return read_text_list(entry);
  }

  // A repeated name keeps the position of its first element and the schema
  // of its last. Every element is still built (it may fail); those whose
  // schema is superseded are built into scratch nodes.
  void queue_fields(SEXP fields, Schema& node) {
    SEXP names = names_of(fields);
    const R_xlen_t n = Rf_xlength(fields);
    std::vector<std::string> element_names;
    element_names.reserve(static_cast<std::size_t>(n));
    std::unordered_map<std::string, R_xlen_t> last_index;
    last_index.reserve(static_cast<std::size_t>(n));
    for (R_xlen_t i = 0; i < n; ++i) {
      element_names.push_back(element_name(names, i));
      last_index[element_names.back()] = i;
    }
    node.fields.reserve(last_index.size());
    std::vector<Task> tasks;
    tasks.reserve(static_cast<std::size_t>(n));
    for (R_xlen_t i = 0; i < n; ++i) {
      std::string& name = element_names[static_cast<std::size_t>(i)];
      const bool is_last = last_index[name] == i;
      const bool is_first = node.fields.find(name) == nullptr;
      Schema* target;
      if (is_last) {
        target = &node.fields.insert(std::move(name), std::make_unique<Schema>());
      } else {
        if (is_first) node.fields.insert(name, std::make_unique<Schema>());
        scratch_.push_back(std::make_unique<Schema>());
        target = scratch_.back().get();
      }
      tasks.push_back(Task{VECTOR_ELT(fields, i), target});
    }
    // The stack pops last-in first: queue the first field last.
    pending_.insert(pending_.end(), tasks.rbegin(), tasks.rend());
  }

  std::vector<Task> pending_;
  std::vector<std::unique_ptr<Schema>> scratch_;
};

}  // namespace

Result<Schema, std::string> build_schema(SEXP definition) {
  return Builder().run(definition);
}

}  // namespace mendora
