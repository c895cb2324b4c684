// The repair driver end to end: blank input, the strict attempt, payload
// preparation, the final strict read with its errors, and the byte and file
// front doors.
#include <doctest/doctest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "repair/driver.h"
#include "repair/json/json_writer.h"
#include "repair_for_tests.h"
#include "repeated_text.h"

using namespace mendora;
using namespace mendora_test;

namespace {

// Runs whole repairs through repair_text, repair_bytes and repair_file and compares the results
// with literals. outcome() folds a result into one string, so in a value table an unexpected
// failure shows its display text where the value should be. Tables go through check_values when
// the repair should succeed and through check_reader_errors when its last read should refuse the
// text; the latter also looks at the error's kind. One test compares the two ensure_ascii
// settings, and TempDir gives the file tests a directory that is removed with the object.
RepairOptions ascii(bool ensure_ascii) {
  RepairOptions options;
  options.ensure_ascii = ensure_ascii;
  return options;
}

// The repaired value in compact text, or the error's display text.
std::string outcome(const RepairResult& result) {
  return result.ok() ? to_json_text(result.value()) : result.error().display();
}

// The comparison is exact, so expected must be in the writer's own form: no spaces, object keys
// sorted, and floats as the writer prints them. For example 1e5 is expected as 100000.0 and -0 as
// -0.0.
struct Case {
  std::string input;
  std::string expected;  // compact value text
};

void check_values(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    CAPTURE(c.input);
    CHECK(outcome(repair_text(c.input, ascii(true))) == c.expected);
  }
}

struct ErrorCase {
  std::string input;
  std::string message;  // the strict reader's message, without position
};

// REQUIRE_FALSE ends the test case at a repair that succeeds, because the checks after it read
// error(), which belongs to a failed result.
void check_reader_errors(const std::vector<ErrorCase>& cases) {
  for (const ErrorCase& c : cases) {
    CAPTURE(c.input);
    const RepairResult result = repair_text(c.input, ascii(true));
    REQUIRE_FALSE(result.ok());
    CHECK(result.error().kind == RepairError::Kind::JsonReader);
    CHECK(result.error().reader_error.message == c.message);
    // rfind with position 0 can match only at the start, so this is a prefix test. The line and
    // column that follow are left unchecked.
    CHECK(result.error().display().rfind("JSON parse error: " + c.message + " at line ", 0) == 0);
  }
}

class TempDir {
 public:
  TempDir() {
    // The object's own address goes into the name, so two TempDir objects alive at once in a
    // process get different directories.
    path_ = std::filesystem::temp_directory_path() /
            ("mendora-driver-test-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    // The error_code overload reports a failed removal here instead of throwing filesystem_error,
    // which would end the program if it left a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::string write(const std::string& name, const std::string& bytes) const {
    const std::filesystem::path file = path_ / name;
    // The stream is a temporary, so it is closed and its bytes written out by the end of this
    // statement, before the caller gets the path. Binary mode keeps newlines and bytes such as
    // 0xFF unchanged.
    std::ofstream(file, std::ios::binary) << bytes;
    return file.string();
  }
  std::string path() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace

// The empty object comes from the driver: the repair parser on its own writes null for empty text
// or a lone U+3000. Blank therefore has to include Unicode whitespace, not just the four JSON
// blanks.
TEST_CASE("blank input is an empty object") {
  check_values({
      {"", "{}"},
      {" \t\n\r", "{}"},
      {"\xe3\x80\x80", "{}"},
      {" \xe3\x80\x80\t\xc2\xa0\xc2\x85\xe2\x80\xa8\xe1\x9a\x80\n", "{}"},
  });
}

TEST_CASE("standard JSON is taken by the strict attempt as it stands") {
  check_values({
      {"[1, 2]", "[1,2]"},
      {"  {\"a\": 1}\n", "{\"a\":1}"},
      {"{\"b\": 1, \"a\": [true, null]}", "{\"a\":[true,null],\"b\":1}"},
      // A JSON string that the repair stage would have cut down to [1].
      {"\"see [1]\"", "\"see [1]\""},
      {"\"```json [1] ```\"", "\"```json [1] ```\""},
  });
}

// A bracket beats an earlier value, so "1, [2]" gives [2], and "!!!" leaves an empty payload,
// which becomes null. Repeated keys collapse to the last one: for {"a": 1 2 3} the parser writes
// "unknown" twice, with 2 and then 3, and the value keeps 3.
TEST_CASE("prose, fences and extra text around the payload") {
  check_values({
      {"```json\n{\"a\": 1}\n```", "{\"a\":1}"},
      {"```json\n{\"a\": 1}\n", "{\"a\":1}"},
      {"```\n[1]\n```", "[1]"},
      {"Sure! Here it is:\n```json\n{name: 'Ann', tags: ['a', 'b',], age: 41}\n```",
       "{\"age\":41,\"name\":\"Ann\",\"tags\":[\"a\",\"b\"]}"},
      {"```json\n[1]\n```\nand\n```json\n[2]\n```", "[1]"},
      {"Here is the result: {\"a\": 1} Hope this helps!", "{\"a\":1}"},
      {"Voil\xc3\xa0 le r\xc3\xa9sultat : {\"a\": 1}", "{\"a\":1}"},
      {"{\"a\": 1} {\"b\": 2}", "{\"a\":1}"},
      {"[1] trailing", "[1]"},
      {"{\"a\": 1}}", "{\"a\":1}"},
      {"]} {\"a\": 1}", "{\"a\":1}"},
      {"hello world", "\"hello world\""},
      {"!!!", "null"},
      {"1, [2]", "[2]"},
      {"\"abc\"def", "\"abc\""},
      {"\xe3\x80\x80[1]", "[1]"},
      {"{\"a\": 1 2 3}", "{\"a\":1,\"unknown\":3}"},
      {"{\"time\": 12:30}", "{\"time\":12,\"unknown\":30}"},
      {"{\"a\": True, \"b\": FALSE, \"c\": None, \"d\": undefined}", "{\"a\":true,\"b\":false,\"c\":null,\"d\":null}"},
      {"[1, -12, 0, 1.5, 1e5, -0,]", "[1,-12,0,1.5,100000.0,-0.0]"},
  });
}

// The parser copies escapes and control characters unchanged, so \' and a raw newline reach the
// reader. In the last case the closing quote the parser adds lands right after the lone backslash
// and is read as an escaped quote, so the string never ends.
TEST_CASE("what the repair copies through and JSON forbids fails in the final read") {
  check_reader_errors({
      {"['it\\'s']", "invalid escape"},
      {"[\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string"},
      {"[\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string"},
      {"hello world\n", "control character (\\u0000-\\u001F) found while parsing a string"},
      {"[-.5]", "invalid number"},
      {"[-e5]", "invalid number"},
      {"[1e400]", "number out of range"},
      {"[1, /* c */ ]", "trailing comma"},
      {"[\"abc\\", "EOF while parsing a string"},
  });
}

// 127 levels are read and the 128th is refused. The inputs of a million brackets must end in the
// same error, which works because the parser stops writing at the bracket that goes too deep. A
// bad escape ahead of that point is met first by the reader, so it is the error reported.
TEST_CASE("nesting beyond the reader's limit ends in its recursion error") {
  check_values({{repeat("[", 127), repeat("[", 127) + repeat("]", 127)}});
  check_reader_errors({
      {repeat("[", 128), "recursion limit exceeded"},
      {repeat("[", 200), "recursion limit exceeded"},
      {repeat("[", 1'000'000), "recursion limit exceeded"},
      {repeat("{a: ", 1'000'000), "recursion limit exceeded"},
      // An earlier fault is still the one reported.
      {"['\\x', " + repeat("[", 1'000'000), "invalid escape"},
  });
}

TEST_CASE("ensure_ascii changes the repaired text, never the value") {
  const std::vector<std::string> inputs = {
      "['\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80']",
      "{cl\xc3\xa9: caf\xc3\xa9 cr\xc3\xa8me, '\xf0\x9f\x98\x80': [\"\xe2\x82\xac\"]}",
      "[a\xc2\xa0" "b, x\xc3\xa9]",
  };
  for (const std::string& input : inputs) {
    CAPTURE(input);
    // The texts must differ, or the equal values checked next would prove nothing about the
    // setting.
    CHECK(repaired_json_text(input, ascii(true)) != repaired_json_text(input, ascii(false)));
    CHECK(outcome(repair_text(input, ascii(true))) == outcome(repair_text(input, ascii(false))));
  }
  CHECK(repaired_json_text("['\xc3\xa9\xf0\x9f\x98\x80']", ascii(true)) == "[\"\\u00e9\\ud83d\\ude00\"]");
  // The value is printed as plain UTF-8 although ensure_ascii is on, since the setting shapes the
  // intermediate text and the reader decodes its escapes.
  CHECK(outcome(repair_text("['\xc3\xa9\xf0\x9f\x98\x80']", ascii(true))) == "[\"\xc3\xa9\xf0\x9f\x98\x80\"]");
}

TEST_CASE("repair_bytes checks UTF-8 before repairing") {
  // 0xC3 opens a two-byte character, but 0x28 is an ASCII parenthesis and no continuation byte.
  // The failure counts as Io, not JsonReader, because no JSON was looked at yet.
  const RepairResult bad = repair_bytes("\xc3\x28", ascii(true));
  REQUIRE_FALSE(bad.ok());
  CHECK(bad.error().kind == RepairError::Kind::Io);
  CHECK(bad.error().io_cause == RepairError::IoCause::InvalidUtf8);
  CHECK(bad.error().display() == "IO error: stream did not contain valid UTF-8");
  CHECK(outcome(repair_bytes("{'caf\xc3\xa9': 1,}", ascii(true))) == "{\"caf\xc3\xa9\":1}");
  CHECK(outcome(repair_bytes("", ascii(true))) == "{}");
}

TEST_CASE("repair_file reads the whole file or reports the system's error") {
  TempDir dir;
  CHECK(outcome(repair_file(dir.write("ok.txt", "Here:\n```json\n{a: [1, 2,]}\n```\n"), ascii(true))) ==
        "{\"a\":[1,2]}");
  // About 200 kB of input, so a read that stopped early would show up as missing elements. The
  // trailing comma goes, which leaves 99,999 times "1," and a last 1.
  const std::string big = "[" + repeat("1,", 100'000) + "]";
  CHECK(outcome(repair_file(dir.write("big.txt", big), ascii(true))) == "[" + repeat("1,", 99'999) + "1]");
  CHECK(outcome(repair_file(dir.write("empty.txt", ""), ascii(true))) == "{}");

  CHECK(outcome(repair_file(dir.write("bad.txt", "[\"\xff\"]"), ascii(true))) ==
        "IO error: stream did not contain valid UTF-8");
  CHECK(outcome(repair_file(dir.path() + "/missing.txt", ascii(true))) == "IO error: No such file or directory");
  const RepairResult directory = repair_file(dir.path(), ascii(true));
  REQUIRE_FALSE(directory.ok());
  CHECK(directory.error().kind == RepairError::Kind::Io);
  CHECK(directory.error().io_cause == RepairError::IoCause::IsDirectory);
  CHECK(directory.error().display().find("Is a directory") != std::string::npos);
}

TEST_CASE("an I/O failure carries its cause as a code, whatever the system calls it") {
  struct Case {
    int code;
    RepairError::IoCause cause;
  };
  // EPERM maps to Other although it resembles EACCES; only the latter is PermissionDenied. Callers
  // can branch on io_cause without matching the message, which is strerror's text.
  for (const Case& c : {Case{EACCES, RepairError::IoCause::PermissionDenied},
                        Case{EISDIR, RepairError::IoCause::IsDirectory}, Case{ENOENT, RepairError::IoCause::Other},
                        Case{EPERM, RepairError::IoCause::Other}, Case{EIO, RepairError::IoCause::Other}}) {
    const RepairError error = RepairError::system(c.code);
    CAPTURE(c.code);
    CHECK(error.kind == RepairError::Kind::Io);
    CHECK(error.io_cause == c.cause);
    CHECK(error.display() == std::string("IO error: ") + std::strerror(c.code));
  }
  // Invalid UTF-8 has a cause of its own although no system call failed. A parse failure must keep
  // the JsonReader kind.
  TempDir dir;
  const RepairResult bad = repair_file(dir.write("bad.txt", "[\"\xff\"]"), ascii(true));
  REQUIRE_FALSE(bad.ok());
  CHECK(bad.error().io_cause == RepairError::IoCause::InvalidUtf8);
  const RepairResult parse = repair_text("[1, /* c */ ]", ascii(true));
  REQUIRE_FALSE(parse.ok());
  CHECK(parse.error().kind == RepairError::Kind::JsonReader);
}
