// The public JSON parsing test suite against the strict reader and writer.
#include <doctest/doctest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "repair/json/json_reader.h"
#include "repair/json/json_writer.h"
#include "shared_data.h"

using namespace mendora;
using mendora_test::shared_present;
namespace fs = std::filesystem;

namespace {

// Runs the suite's files through the strict reader, choosing them by name prefix: y_ files must be
// accepted, n_ files rejected, and i_ files must give the outcome pinned in a table. The loader
// returns name and bytes of each matching file, and an outcome is reduced to one string, either
// the compact JSON or the error message, so that a table can hold both. The first three cases also
// hold the two document readers against each other on each file, and the last pins the written
// form of selected y_ files.
struct SuiteFile {
  std::string name;
  std::string text;
};

// The skip decorators are evaluated while the test cases are being registered, before main runs. A
// pointer to a literal is initialised at compile time, so the path is ready by then.
const char* const kSuiteDir = "conformance/JSONTestSuite/test_parsing";

// Whether the suite is laid out; the cases below are skipped where it is not.
bool suite_absent() { return !shared_present(kSuiteDir); }

// The suite's files whose names start with `prefix`, in name order; a suite
// that holds none fails the case rather than let it pass with no assertion.
std::vector<SuiteFile> suite_files(const std::string& prefix) {
  std::vector<SuiteFile> files;
  const fs::path dir = mendora_test::shared_path(kSuiteDir);
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    // Keeps names that begin with the prefix; a name shorter than the prefix compares unequal and
    // is passed over.
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    // Binary mode hands the reader the exact bytes. Several files hold UTF-16 or malformed UTF-8,
    // and a newline translation would change what is tested.
    std::ifstream in(entry.path(), std::ios::binary);
    files.push_back({name, std::string(std::istreambuf_iterator<char>(in), {})});
  }
  // A directory iterator promises no order, so sorting makes runs and their failure reports
  // repeatable.
  std::sort(files.begin(), files.end(), [](const SuiteFile& a, const SuiteFile& b) { return a.name < b.name; });
  REQUIRE_MESSAGE(!files.empty(), "no " << prefix << " files in " << dir.string());
  return files;
}

// The "error: " prefix cannot be mistaken for a success, because no JSON text starts with a bare
// e. Only the message is kept, so the tables don't pin anything else the error carries.
std::string outcome(const std::string& text) {
  auto r = read_json(text);
  return r.ok() ? to_json_text(r.value()) : "error: " + r.error().message;
}

// The verdict-only read must take exactly what the full read takes, and
// build the same document.
void check_verdict_read_agrees(const std::string& text) {
  auto full = read_json_document(text);
  auto verdict = try_read_json_document(text);
  // REQUIRE rather than CHECK: the next line takes the value of both results, which is only right
  // once they are known to agree. When both fail, their error messages are not compared.
  REQUIRE(verdict.ok() == full.ok());
  if (full.ok()) CHECK(to_json_text(verdict.value()) == to_json_text(full.value()));
}

}  // namespace

TEST_CASE("every y_ file is accepted and survives a write and a second read" * doctest::skip(suite_absent())) {
  for (const SuiteFile& f : suite_files("y_")) {
    INFO("file: " << f.name);
    auto first = read_json(f.text);
    REQUIRE_MESSAGE(first.ok(), first.error().display());
    const std::string written = to_json_text(first.value());
    // The second read starts from the library's own output. Equal values show that writing lost
    // nothing, and equal texts show that the written form is stable after one round.
    auto second = read_json(written);
    REQUIRE_MESSAGE(second.ok(), written);
    CHECK(second.value() == first.value());
    CHECK(to_json_text(second.value()) == written);
    check_verdict_read_agrees(f.text);
  }
}

TEST_CASE("every n_ file is rejected" * doctest::skip(suite_absent())) {
  for (const SuiteFile& f : suite_files("n_")) {
    INFO("file: " << f.name);
    // CHECK_FALSE lets the loop go on, so one run can report several wrongly accepted files.
    CHECK_FALSE(read_json(f.text).ok());
    check_verdict_read_agrees(f.text);
  }
}

TEST_CASE("i_ files: the library's choices" * doctest::skip(suite_absent())) {
  // The table fixes choices the JSON standard leaves open. A number that overflows is an error,
  // while one that underflows becomes 0.0; an integer too big for the integer kinds is kept as a
  // double, as in 1e+20. A byte order mark is not skipped, malformed UTF-8 is refused, and 500
  // nested arrays exceed the depth limit.
  const std::map<std::string, std::string> expected = {
      {"i_number_double_huge_neg_exp.json", "[0.0]"},
      {"i_number_huge_exp.json", "error: number out of range"},
      {"i_number_neg_int_huge_exp.json", "error: number out of range"},
      {"i_number_pos_double_huge_exp.json", "error: number out of range"},
      {"i_number_real_neg_overflow.json", "error: number out of range"},
      {"i_number_real_pos_overflow.json", "error: number out of range"},
      {"i_number_real_underflow.json", "[0.0]"},
      {"i_number_too_big_neg_int.json", "[-1.2312312312312312e+29]"},
      {"i_number_too_big_pos_int.json", "[1e+20]"},
      {"i_number_very_big_negative_int.json", "[-2.374623746732769e+47]"},
      {"i_object_key_lone_2nd_surrogate.json", "error: lone leading surrogate in hex escape"},
      {"i_string_1st_surrogate_but_2nd_missing.json", "error: unexpected end of hex escape"},
      {"i_string_1st_valid_surrogate_2nd_invalid.json", "error: lone leading surrogate in hex escape"},
      {"i_string_UTF-16LE_with_BOM.json", "error: expected value"},
      {"i_string_UTF-8_invalid_sequence.json", "error: invalid UTF-8"},
      {"i_string_UTF8_surrogate_U+D800.json", "error: invalid UTF-8"},
      {"i_string_incomplete_surrogate_and_escape_valid.json", "error: unexpected end of hex escape"},
      {"i_string_incomplete_surrogate_pair.json", "error: lone leading surrogate in hex escape"},
      {"i_string_incomplete_surrogates_escape_valid.json", "error: lone leading surrogate in hex escape"},
      {"i_string_invalid_lonely_surrogate.json", "error: unexpected end of hex escape"},
      {"i_string_invalid_surrogate.json", "error: unexpected end of hex escape"},
      {"i_string_invalid_utf-8.json", "error: invalid UTF-8"},
      {"i_string_inverted_surrogates_U+1D11E.json", "error: lone leading surrogate in hex escape"},
      {"i_string_iso_latin_1.json", "error: invalid UTF-8"},
      {"i_string_lone_second_surrogate.json", "error: lone leading surrogate in hex escape"},
      {"i_string_lone_utf8_continuation_byte.json", "error: invalid UTF-8"},
      {"i_string_not_in_unicode_range.json", "error: invalid UTF-8"},
      {"i_string_overlong_sequence_2_bytes.json", "error: invalid UTF-8"},
      {"i_string_overlong_sequence_6_bytes.json", "error: invalid UTF-8"},
      {"i_string_overlong_sequence_6_bytes_null.json", "error: invalid UTF-8"},
      {"i_string_truncated-utf-8.json", "error: invalid UTF-8"},
      {"i_string_utf16BE_no_BOM.json", "error: expected value"},
      {"i_string_utf16LE_no_BOM.json", "error: expected value"},
      {"i_structure_500_nested_arrays.json", "error: recursion limit exceeded"},
      {"i_structure_UTF-8_BOM_empty_object.json", "error: expected value"},
  };
  const std::vector<SuiteFile> files = suite_files("i_");
  for (const SuiteFile& f : files) {
    INFO("file: " << f.name);
    auto it = expected.find(f.name);
    // A file without an entry stops the case, and this must come before the iterator is
    // dereferenced below.
    REQUIRE_MESSAGE(it != expected.end(), "no expectation for this file");
    CHECK(outcome(f.text) == it->second);
    check_verdict_read_agrees(f.text);
  }
  // Names within a directory are unique and each was found in the table, so equal counts also
  // prove that no entry lacks its file.
  CHECK(files.size() == expected.size());
}

TEST_CASE("values of a few y_ files" * doctest::skip(suite_absent())) {
  const std::map<std::string, std::string> expected = {
      {"y_number.json", "[1.23e+67]"},
      {"y_number_0e+1.json", "[0.0]"},
      {"y_number_minus_zero.json", "[-0.0]"},
      {"y_number_negative_int.json", "[-123]"},
      {"y_number_negative_zero.json", "[-0.0]"},
      {"y_number_real_capital_e_neg_exp.json", "[0.01]"},
      {"y_number_real_fraction_exponent.json", "[1.23456e+80]"},
      {"y_number_simple_int.json", "[123]"},
      {"y_number_simple_real.json", "[123.456789]"},
      {"y_number_int_with_exp.json", "[200.0]"},
      {"y_number_after_space.json", "[4]"},
      {"y_object_duplicated_key.json", "{\"a\":\"c\"}"},
      {"y_object_duplicated_key_and_value.json", "{\"a\":\"b\"}"},
      {"y_string_accepted_surrogate_pair.json", "[\"\xf0\x90\x90\xb7\"]"},
      {"y_string_unicode.json", "[\"\xea\x99\xad\"]"},
      {"y_string_unicode_U+10FFFE_nonchar.json", "[\"\xf4\x8f\xbf\xbe\"]"},
      {"y_string_escaped_control_character.json", "[\"\\u0012\"]"},
      {"y_string_null_escape.json", "[\"\\u0000\"]"},
      {"y_string_allowed_escapes.json", "[\"\\\"\\\\/\\b\\f\\n\\r\\t\"]"},
      {"y_string_utf8.json", "[\"\xe2\x82\xac\xf0\x9d\x84\x9e\"]"},
  };
  std::size_t seen = 0;
  for (const SuiteFile& f : suite_files("y_")) {
    auto it = expected.find(f.name);
    // This table covers only a selection, so a file without an entry is passed over here, unlike
    // in the i_ case.
    if (it == expected.end()) continue;
    ++seen;
    INFO("file: " << f.name);
    CHECK(outcome(f.text) == it->second);
  }
  // Since unlisted files are skipped silently, this count is what catches an entry whose name is
  // misspelled or whose file is gone.
  CHECK(seen == expected.size());
}
