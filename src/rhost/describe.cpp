// Renders R values for the refusal messages of the argument conversions.
#include "rhost/describe.h"

#include <cstdio>
#include <string_view>

#include "repair/text/utf8.h"
#include "rhost/elements.h"

namespace mendora::rhost {

namespace {

// Longest piece of user text (a string element, a class or symbol name)
// shown inside a description.
constexpr std::size_t kMaxShownText = 40;

// The bytes as valid UTF-8: malformed bytes become U+FFFD, and the text is
// cut at a character boundary once it would pass kMaxShownText bytes.
std::string shown_text(std::string_view bytes) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::size_t len =
        utf8_sequence_length(reinterpret_cast<const unsigned char*>(bytes.data()) + i, bytes.size() - i);
    std::string_view piece = kReplacement;
    std::size_t consumed = 1;
    if (len != 0) {
      piece = bytes.substr(i, len);
      consumed = len;
    }
    if (out.size() + piece.size() > kMaxShownText) return out + "...";
    out.append(piece);
    i += consumed;
  }
  return out;
}

std::string shown_charsxp(SEXP c) {
  if (c == R_NaString) return "NA";
  return shown_text(std::string_view(R_CHAR(c), static_cast<std::size_t>(LENGTH(c))));
}

std::string shown_string_element(SEXP c) {
  if (c == R_NaString) return "NA";
  return "\"" + shown_charsxp(c) + "\"";
}

std::string shown_double(double v) {
  if (R_IsNA(v)) return "NA";
  if (ISNAN(v)) return "NaN";
  if (v == R_PosInf) return "Inf";
  if (v == R_NegInf) return "-Inf";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.15g", v);
  return buf;
}

// The one element of a length-one atomic vector, as R would print it.
std::string shown_element(SEXP x) {
  switch (TYPEOF(x)) {
    case LGLSXP: {
      int v = first_logical(x);
      return v == NA_LOGICAL ? "NA" : (v != 0 ? "TRUE" : "FALSE");
    }
    case INTSXP: {
      int v = first_integer(x);
      return v == NA_INTEGER ? "NA" : std::to_string(v);
    }
    case REALSXP:
      return shown_double(first_real(x));
    case CPLXSXP: {
      Rcomplex v = first_complex(x);
      if (R_IsNA(v.r) || R_IsNA(v.i)) return "NA";
      std::string imaginary = shown_double(v.i);
      if (imaginary[0] != '-') imaginary.insert(0, "+");
      return shown_double(v.r) + imaginary + "i";
    }
    case STRSXP:
      return shown_string_element(first_string(x));
    case RAWSXP: {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%02x", first_raw(x));
      return buf;
    }
    default:
      return "";
  }
}

// "a double vector", "an integer vector"; empty for non-atomic types.
std::string atomic_vector_name(SEXPTYPE type) {
  switch (type) {
    case LGLSXP: return "a logical vector";
    case INTSXP: return "an integer vector";
    case REALSXP: return "a double vector";
    case CPLXSXP: return "a complex vector";
    case STRSXP: return "a character vector";
    case RAWSXP: return "a raw vector";
    default: return "";
  }
}

// The first class name of an object that has a class attribute, else empty.
// Reading the attribute allocates nothing.
std::string first_class_name(SEXP x) {
  if (!OBJECT(x)) return "";
  SEXP klass = Rf_getAttrib(x, R_ClassSymbol);
  if (TYPEOF(klass) != STRSXP || XLENGTH(klass) == 0) return "";
  return shown_charsxp(first_string(klass));
}

}  // namespace

std::string describe_r_value(SEXP x) {
  SEXPTYPE type = TYPEOF(x);
  if (type == NILSXP) return "NULL";
  std::string klass = first_class_name(x);
  if (!klass.empty()) return "an object of class '" + klass + "'";

  std::string vector_name = atomic_vector_name(type);
  if (!vector_name.empty()) {
    R_xlen_t n = XLENGTH(x);
    if (n == 1) return vector_name + ": " + shown_element(x);
    return vector_name + " of length " + std::to_string(n);
  }
  switch (type) {
    case VECSXP: return "a list of length " + std::to_string(XLENGTH(x));
    case EXPRSXP: return "an expression vector of length " + std::to_string(XLENGTH(x));
    case SYMSXP: return "a symbol: " + shown_charsxp(PRINTNAME(x));
    case CLOSXP:
    case BUILTINSXP:
    case SPECIALSXP: return "a function";
    case ENVSXP: return "an environment";
    case EXTPTRSXP: return "an external pointer";
    case S4SXP: return "an S4 object";
    case LANGSXP: return "a call";
    case LISTSXP: return "a pairlist";
    default: return std::string("an R object of type ") + Rf_type2char(type);
  }
}

}  // namespace mendora::rhost
