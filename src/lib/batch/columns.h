// Typed columns of a batch data frame, gathered in C++ a round at a time and
// made into R vectors once at the end, through a row map that lets failed
// and missing replies stand as all-NA rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "rhost/r.h"

namespace mendora {

// For each row of the result: the gathered row it shows, or kNaRow.
inline constexpr std::size_t kNaRow = static_cast<std::size_t>(-1);
using RowMap = std::vector<std::size_t>;

// Texts held back to back; NA rows hold no bytes.
class TextColumn {
 public:
  void push(std::string_view text);
  void push_na();
  std::size_t size() const { return na_.size(); }
  bool is_na(std::size_t row) const { return na_[row]; }
  std::string_view view(std::size_t row) const {
    const std::size_t begin = row == 0 ? 0 : ends_[row - 1];
    return std::string_view(bytes_).substr(begin, ends_[row] - begin);
  }
  // A character vector of the mapped rows. Allocates: call under
  // unwind_protect.
  SEXP to_r(const RowMap& rows) const;

 private:
  std::string bytes_;
  std::vector<std::size_t> ends_;
  std::vector<bool> na_;
};

// Integers, logicals (0/1) and factor codes (1-based) with R's integer NA.
SEXP integers_to_r(SEXPTYPE type, const std::vector<std::int32_t>& values, const RowMap& rows);
// Doubles; missing cells hold R's NA already.
SEXP doubles_to_r(const std::vector<double>& values, const RowMap& rows);
// A list of the mapped elements of a list R holds (R_NilValue for NA rows).
SEXP list_to_r(SEXP gathered, const RowMap& rows);

// The 1-based position in x of each row's reply, as an integer vector.
// Allocates.
SEXP reply_column(const std::vector<std::int32_t>& reply_of_row);

// A data frame of the columns (protected by the caller) with these names.
// Allocates: call under unwind_protect.
SEXP make_data_frame(SEXP columns, SEXP names, std::size_t row_count);

// A character vector of UTF-8 names. Allocates: call under unwind_protect.
SEXP utf8_names(const std::vector<std::string>& names);

}  // namespace mendora
