// Argument conversion: the type, length and NA tests, in the order that
// decides which refusal a user sees when several apply.
#include "rhost/args.h"

#include <optional>
#include <string>

#include "repair/text/utf8.h"
#include "rhost/boundary.h"
#include "rhost/describe.h"
#include "rhost/elements.h"
#include "rhost/messages.h"
#include "rhost/unwind.h"

namespace mendora::rhost {

namespace {

bool is_length_one_na(SEXP x) {
  if (!Rf_isVectorAtomic(x) || XLENGTH(x) != 1) return false;
  switch (TYPEOF(x)) {
    case LGLSXP: return first_logical(x) == NA_LOGICAL;
    case INTSXP: return first_integer(x) == NA_INTEGER;
    case REALSXP: return R_IsNA(first_real(x));
    case CPLXSXP: {
      Rcomplex value = first_complex(x);
      return R_IsNA(value.r) || R_IsNA(value.i);
    }
    case STRSXP: return first_string(x) == R_NaString;
    default: return false;
  }
}

void refuse_na(SEXP x) {
  if (is_length_one_na(x)) throw_r_error(ErrorKind::Argument, kMustNotBeNa);
}

// Vectors (and NULL) have their own length; anything else, a symbol or a
// function or an environment, is one value.
R_xlen_t value_length(SEXP x) {
  if (Rf_isNull(x)) return 0;
  if (Rf_isVector(x)) return XLENGTH(x);
  return 1;
}

void refuse_length(SEXP x, R_xlen_t length) {
  if (length == 0) throw_r_error(ErrorKind::Argument, kExpectedNonZeroLength);
  if (length > 1) throw_r_error(ErrorKind::Argument, kExpectedSingleValue + describe_r_value(x));
}

[[noreturn]] void refuse_encoding(const char* argument_name) {
  throw_r_error(ErrorKind::Argument, std::string(kInvalidUtf8Prefix) + argument_name + kInvalidUtf8Suffix);
}

// R keeps the translation until the .Call returns; translating may raise an
// R error (allocation), hence unwind_protect.
std::string_view translated_to_utf8(SEXP c) {
  const char* translated = nullptr;
  unwind_protect([&] {
    translated = Rf_translateCharUTF8(c);
    return R_NilValue;
  });
  return std::string_view(translated);
}

// Native text that is not UTF-8, converted from the session's encoding, or
// nullopt where the bytes are not valid in it either. R's own translation
// would write unconvertible bytes as <xx> and pass them on; iconv refuses.
// The result lives in R's transient memory until the .Call returns.
std::optional<std::string_view> converted_from_native(std::string_view bytes) {
  // Four output bytes per input byte cover every encoding's worst case.
  std::size_t capacity = bytes.size() * 4 + 16;
  char* buffer = nullptr;
  unwind_protect([&] {
    buffer = R_alloc(capacity, 1);
    return R_NilValue;
  });
  void* converter = Riconv_open("UTF-8", "");
  if (converter == reinterpret_cast<void*>(-1)) return std::nullopt;
  const char* in = bytes.data();
  std::size_t in_left = bytes.size();
  char* out = buffer;
  std::size_t out_left = capacity;
  std::size_t converted = Riconv(converter, &in, &in_left, &out, &out_left);
  Riconv_close(converter);
  if (converted == static_cast<std::size_t>(-1) || in_left != 0) return std::nullopt;
  return std::string_view(buffer, capacity - out_left);
}

std::string_view stored_bytes(SEXP c) { return std::string_view(R_CHAR(c), static_cast<std::size_t>(LENGTH(c))); }

// The bytes of a string element as UTF-8, or a refusal. Strings marked UTF-8
// are taken as stored, latin1 strings are translated, strings marked "bytes"
// are refused. Native strings are taken as stored when they are UTF-8 (in a
// UTF-8 session they must be) and converted from the native encoding
// otherwise. Each road checks the bytes it returns once: the check is a pass
// over the whole text, which counts on long inputs.
std::string_view utf8_text(SEXP c, const char* argument_name) {
  std::string_view text;
  switch (Rf_getCharCE(c)) {
    case CE_BYTES:
      refuse_encoding(argument_name);
    case CE_LATIN1:
      text = translated_to_utf8(c);
      break;
    case CE_UTF8:
      text = stored_bytes(c);
      break;
    default: {
      text = stored_bytes(c);
      if (is_valid_utf8(text)) return text;
      std::optional<std::string_view> converted = converted_from_native(text);
      if (!converted) refuse_encoding(argument_name);
      text = *converted;
      break;
    }
  }
  if (!is_valid_utf8(text)) refuse_encoding(argument_name);
  return text;
}

}  // namespace

std::string_view text_argument(SEXP x, const char* argument_name) {
  refuse_na(x);
  refuse_length(x, value_length(x));
  switch (TYPEOF(x)) {
    case STRSXP: return utf8_text(first_string(x), argument_name);
    case SYMSXP: return utf8_text(PRINTNAME(x), argument_name);
    default: throw_r_error(ErrorKind::Argument, kExpectedCharacter + describe_r_value(x));
  }
}

std::string_view utf8_string_element(SEXP element, const char* argument_name) {
  return utf8_text(element, argument_name);
}

bool logical_argument(SEXP x) {
  refuse_na(x);
  if (TYPEOF(x) != LGLSXP) throw_r_error(ErrorKind::Argument, kExpectedLogical + describe_r_value(x));
  refuse_length(x, XLENGTH(x));
  return first_logical(x) != 0;
}

std::string_view raw_argument(SEXP x) {
  if (TYPEOF(x) != RAWSXP) throw_r_error(ErrorKind::Argument, kExpectedRaw + describe_r_value(x));
  R_xlen_t n = XLENGTH(x);
  if (n == 0) return std::string_view();
  // An ALTREP raw vector may allocate to expose its bytes.
  const Rbyte* bytes = read_altrep_safely<const Rbyte*>(x, [](SEXP v) { return RAW_RO(v); });
  return std::string_view(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(n));
}

}  // namespace mendora::rhost
