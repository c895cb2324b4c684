// Building the R vectors of a batch data frame from gathered columns.
#include "lib/batch/columns.h"

#include <algorithm>

namespace mendora {

void TextColumn::push(std::string_view text) {
  bytes_.append(text);
  // Each end is the offset just past its row's bytes: pushing "ab", NA, "c" gives ends 2, 2, 3, so
  // row 2 spans bytes 2 to 3.
  ends_.push_back(bytes_.size());
  na_.push_back(false);
}

void TextColumn::push_na() {
  // Repeating the current end keeps ends_ as long as na_ and lets the next row take its start from
  // this one.
  ends_.push_back(bytes_.size());
  na_.push_back(true);
}

SEXP TextColumn::to_r(const RowMap& rows) const {
  // Protected because each Rf_mkCharLenCE below may allocate, and so collect, while out is being
  // filled.
  SEXP out = Rf_protect(Rf_allocVector(STRSXP, static_cast<R_xlen_t>(rows.size())));
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const std::size_t row = rows[r];
    // kNaRow is tested first: as the largest size_t it would index na_ out of range.
    if (row == kNaRow || na_[row]) {
      SET_STRING_ELT(out, static_cast<R_xlen_t>(r), R_NaString);
      continue;
    }
    const std::size_t begin = row == 0 ? 0 : ends_[row - 1];
    SET_STRING_ELT(out, static_cast<R_xlen_t>(r),
                   Rf_mkCharLenCE(bytes_.data() + begin, static_cast<int>(ends_[row] - begin), CE_UTF8));
  }
  Rf_unprotect(1);
  return out;
}

SEXP integers_to_r(SEXPTYPE type, const std::vector<std::int32_t>& values, const RowMap& rows) {
  SEXP out = Rf_allocVector(type, static_cast<R_xlen_t>(rows.size()));
  int* cells = type == LGLSXP ? LOGICAL(out) : INTEGER(out);
  // R's logical NA has the same value as NA_INTEGER, so one loop serves both types. Nothing
  // allocates after out, so it needs no protection.
  for (std::size_t r = 0; r < rows.size(); ++r) cells[r] = rows[r] == kNaRow ? NA_INTEGER : values[rows[r]];
  return out;
}

SEXP doubles_to_r(const std::vector<double>& values, const RowMap& rows) {
  SEXP out = Rf_allocVector(REALSXP, static_cast<R_xlen_t>(rows.size()));
  double* cells = REAL(out);
  for (std::size_t r = 0; r < rows.size(); ++r) cells[r] = rows[r] == kNaRow ? NA_REAL : values[rows[r]];
  return out;
}

SEXP list_to_r(SEXP gathered, const RowMap& rows) {
  SEXP out = Rf_allocVector(VECSXP, static_cast<R_xlen_t>(rows.size()));
  for (std::size_t r = 0; r < rows.size(); ++r) {
    // A new VECSXP starts filled with R_NilValue, so the skipped rows stay NULL.
    if (rows[r] != kNaRow) SET_VECTOR_ELT(out, static_cast<R_xlen_t>(r), VECTOR_ELT(gathered, static_cast<R_xlen_t>(rows[r])));
  }
  return out;
}

SEXP reply_column(const std::vector<std::int32_t>& reply_of_row) {
  SEXP out = Rf_allocVector(INTSXP, static_cast<R_xlen_t>(reply_of_row.size()));
  std::copy(reply_of_row.begin(), reply_of_row.end(), INTEGER(out));
  return out;
}

SEXP utf8_names(const std::vector<std::string>& names) {
  SEXP out = Rf_protect(Rf_allocVector(STRSXP, static_cast<R_xlen_t>(names.size())));
  for (std::size_t k = 0; k < names.size(); ++k) {
    SET_STRING_ELT(out, static_cast<R_xlen_t>(k),
                   Rf_mkCharLenCE(names[k].data(), static_cast<int>(names[k].size()), CE_UTF8));
  }
  Rf_unprotect(1);
  return out;
}

SEXP make_data_frame(SEXP columns, SEXP names, std::size_t row_count) {
  // Names are attached before the next allocation, so from here they are reachable through
  // columns, which the caller protects.
  Rf_setAttrib(columns, R_NamesSymbol, names);
  // R's compact form of automatic row names: c(NA, -n).
  SEXP row_names = Rf_protect(Rf_allocVector(INTSXP, 2));
  INTEGER(row_names)[0] = NA_INTEGER;
  // The count is narrowed to int, so row_count must fit one; 3 rows store -3.
  INTEGER(row_names)[1] = -static_cast<int>(row_count);
  Rf_setAttrib(columns, R_RowNamesSymbol, row_names);
  Rf_setAttrib(columns, R_ClassSymbol, Rf_mkString("data.frame"));
  Rf_unprotect(1);
  return columns;
}

}  // namespace mendora
