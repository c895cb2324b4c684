// Digest of the strict reader's outcomes, for proving that a change to the
// reader leaves every document and every error text as it was: build it
// against two source trees (MENDORA_SRC) and compare what they print.
//
//   reader_digest DATA_DIR CONFORMANCE_DIR [DOCUMENTS] [--each]
//
// The inputs: every text of small.jsonl, the large files of DATA_DIR, every
// file of CONFORMANCE_DIR (JSONTestSuite's test_parsing), then DOCUMENTS
// (default 1,000,000) texts from a fixed-seed generator: half of them valid
// documents built to reach every branch of a reader (escapes, surrogates,
// non-ASCII, numbers at every edge of their kinds, long blank runs, keys out
// of order and repeated, nesting near the limit), half damaged variants of
// those or of small.jsonl texts. Each text is read from a buffer of exactly
// its size, so that a read past its end shows under AddressSanitizer. The
// outcome is read twice, with and without the UTF-8 check (the latter only
// for valid UTF-8): the document's values in iteration order, or the error's
// display text.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "../common/digest_inputs.h"
#include "repair/json/json_reader.h"
#include "repair/text/utf8.h"

namespace {

using digest_inputs::Random;
using mendora::JsonDocument;
using mendora::JsonKind;

void dump(const JsonDocument& doc, JsonDocument::Index i, std::string& out) {
  char buf[48];
  switch (doc.kind(i)) {
    case JsonKind::Null: out += 'n'; return;
    case JsonKind::Bool: out += doc.as_bool(i) ? 't' : 'f'; return;
    case JsonKind::Number: {
      const mendora::JsonNumber n = doc.as_number(i);
      std::uint64_t bits = n.as_unsigned();
      if (n.kind() == mendora::JsonNumber::Kind::Float) {
        const double f = n.as_float();
        std::memcpy(&bits, &f, sizeof bits);
      }
      std::snprintf(buf, sizeof buf, "N%d:%016" PRIx64, static_cast<int>(n.kind()), bits);
      out += buf;
      return;
    }
    case JsonKind::String: {
      const std::string_view s = doc.as_string(i);
      out += 'S' + std::to_string(s.size()) + ':';
      out.append(s.data(), s.size());
      return;
    }
    case JsonKind::Array:
      out += '[' + std::to_string(doc.array_size(i)) + ':';
      doc.for_each_element(i, [&](JsonDocument::Index e) { dump(doc, e, out); });
      out += ']';
      return;
    case JsonKind::Object:
      out += '{' + std::to_string(doc.object_size(i)) + ':';
      doc.for_each_member(i, [&](std::string_view key, JsonDocument::Index v) {
        out += 'K' + std::to_string(key.size()) + ':';
        out.append(key.data(), key.size());
        dump(doc, v, out);
      });
      out += '}';
      return;
  }
}

std::string read_outcome(std::string_view text, mendora::Utf8Check utf8) {
  auto document = mendora::read_json_document(text, utf8);
  if (!document.ok()) return "E" + document.error().display();
  std::string out = "D";
  dump(document.value(), JsonDocument::kRoot, out);
  return out;
}

std::string outcome(const std::string& text) {
  // Exactly the text's bytes: no terminator or spare capacity after them.
  std::unique_ptr<char[]> exact(new char[text.size() == 0 ? 1 : text.size()]);
  std::memcpy(exact.get(), text.data(), text.size());
  const std::string_view view(exact.get(), text.size());
  std::string out = read_outcome(view, mendora::Utf8Check::Check);
  if (mendora::is_valid_utf8(view)) out += '\x01' + read_outcome(view, mendora::Utf8Check::AlreadyValid);
  return out;
}

// Valid documents (mostly: a few pieces are wrong on purpose, rarely).
class DocumentGenerator {
 public:
  explicit DocumentGenerator(Random& rng) : rng_(rng) {}

  std::string document() {
    out_.clear();
    max_depth_ = rng_.below(8) == 0 ? 140 : 1 + rng_.below(7);
    blank();
    value(0);
    blank();
    return out_;
  }

 private:
  void blank() {
    switch (rng_.below(6)) {
      case 0: out_ += ' '; break;
      case 1: out_ += "\n" + std::string(rng_.below(40), ' '); break;
      case 2: out_ += "\r\n\t"; break;
      case 3: if (rng_.below(50) == 0) out_ += "\x0b"; break;  // not JSON whitespace
      default: break;
    }
  }

  void value(std::size_t depth) {
    const std::size_t pick = depth >= max_depth_ ? 3 + rng_.below(5) : rng_.below(8);
    switch (pick) {
      case 0: case 1: array(depth + 1); return;
      case 2: object(depth + 1); return;
      case 3: case 4: string(); return;
      case 5: case 6: number(); return;
      default: {
        static const char* const kLiterals[] = {"true", "false", "null", "nul", "True"};
        out_ += kLiterals[rng_.below(rng_.below(40) == 0 ? 5 : 3)];
      }
    }
  }

  void array(std::size_t depth) {
    out_ += '[';
    const std::size_t n = depth > 100 ? 1 : rng_.below(6);
    for (std::size_t i = 0; i < n; ++i) {
      if (i) out_ += ',';
      blank();
      value(depth);
      blank();
    }
    if (rng_.below(200) == 0) out_ += ',';
    out_ += ']';
  }

  void object(std::size_t depth) {
    out_ += '{';
    const std::size_t n = depth > 100 ? 1 : rng_.below(7);
    for (std::size_t i = 0; i < n; ++i) {
      if (i) out_ += ',';
      blank();
      key();
      blank();
      out_ += ':';
      blank();
      value(depth);
    }
    out_ += '}';
  }

  // Few distinct keys, so that objects repeat key sequences, repeat keys and
  // list them out of order; some share long prefixes.
  void key() {
    static const char* const kKeys[] = {"id", "name", "a", "b", "", "z", "aaaaaaaa", "aaaaaaaab", "aaaaaaaaa",
                                        "created_at", "created_by", "\\u0041", "\\n", "caf\xc3\xa9", "A", "id"};
    if (rng_.below(4) == 0) {
      string();
    } else {
      out_ += '"';
      out_ += kKeys[rng_.below(sizeof kKeys / sizeof kKeys[0])];
      out_ += '"';
    }
  }

  void string() {
    static const char* const kPieces[] = {
        "a", "hello world", "0123456789abcdef", "\\\"", "\\\\", "\\/", "\\b\\f\\n\\r\\t", "\\u00e9", "\\u0000",
        "\\uD83D\\uDE00", "\\uDBFF\\uDFFF", "\xc3\xa9", "\xe6\x97\xa5\xe6\x9c\xac", "\xf0\x9f\x98\x80", "\xef\xbf\xbf",
        "\xed\x9f\xbf", " ", "\"", "quote\\\"d", "                                                                 x"};
    static const char* const kFaults[] = {"\\uD83D", "\\uDE00", "\\x", "\x01", "\xc3", "\xed\xa0\x80", "\xc0\xaf",
                                          "\\u12", "\xf4\x90\x80\x80", "\x7f"};
    out_ += '"';
    const std::size_t n = rng_.below(rng_.below(10) == 0 ? 40 : 5);
    for (std::size_t i = 0; i < n; ++i) {
      if (rng_.below(300) == 0) {
        out_ += kFaults[rng_.below(sizeof kFaults / sizeof kFaults[0])];
      } else {
        const char* piece = kPieces[rng_.below(sizeof kPieces / sizeof kPieces[0])];
        if (std::strcmp(piece, "\"") == 0) piece = "\\\"";
        out_ += piece;
      }
    }
    out_ += '"';
  }

  void digits(std::size_t n, bool leading_zero_ok) {
    for (std::size_t i = 0; i < n; ++i) {
      char d = static_cast<char>('0' + rng_.below(10));
      if (i == 0 && !leading_zero_ok && d == '0') d = '1';
      out_ += d;
    }
  }

  void number() {
    static const char* const kEdges[] = {
        "0", "-0", "-0.0", "18446744073709551615", "18446744073709551616", "-9223372036854775808",
        "-9223372036854775809", "9007199254740993", "1e308", "1.7976931348623157e308", "1.7976931348623159e308",
        "2e308", "-2e308", "4.9e-324", "2.4703282292062327e-324", "2.4703282292062328e-324", "1e-400", "-1e-400",
        "0.1", "1E+2", "1e-7", "123456789012345678901234567890", "0.30000000000000004", "9007199254740992.5",
        "1.00000000000000011102230246251565404236316680908203125", "01", "1.", ".5", "-", "1e", "1e+", "2.e3",
        "1e1000000000000000000", "0e-99999", "7.2057594037927933e16", "100000000000000000000000e-4"};
    if (rng_.below(4) == 0) {
      std::size_t count = sizeof kEdges / sizeof kEdges[0];
      if (rng_.below(20) != 0) count = 31;  // the first 31 are valid
      out_ += kEdges[rng_.below(count)];
      return;
    }
    if (rng_.below(3) == 0) out_ += '-';
    const std::size_t int_digits = 1 + rng_.below(rng_.below(4) == 0 ? 24 : 6);
    if (int_digits == 1 && rng_.below(5) == 0) {
      out_ += '0';
    } else {
      digits(int_digits, false);
    }
    if (rng_.below(2) == 0) {
      out_ += '.';
      digits(1 + rng_.below(rng_.below(3) == 0 ? 25 : 8), true);
    }
    if (rng_.below(3) == 0) {
      out_ += rng_.below(2) ? 'e' : 'E';
      const std::size_t sign = rng_.below(3);
      if (sign) out_ += sign == 1 ? '+' : '-';
      digits(1 + rng_.below(3), true);
    }
  }

  Random& rng_;
  std::string out_;
  std::size_t max_depth_ = 4;
};

std::vector<std::string> folder_files(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: reader_digest DATA_DIR CONFORMANCE_DIR [DOCUMENTS] [--each]\n");
    return 2;
  }
  using namespace digest_inputs;
  const std::string dir = argv[1];
  const std::string conformance = argv[2];
  const long documents = argc > 3 ? std::stol(argv[3]) : 1000000;
  const bool each = argc > 4 && std::string(argv[4]) == "--each";

  Digest total;
  Digest chunk;
  long count = 0;
  auto take = [&](const std::string& text) {
    Digest one;
    one.add(outcome(text));
    total.add(std::to_string(one.h));
    chunk.add(std::to_string(one.h));
    if (each) std::printf("%ld %016" PRIx64 "\n", count, one.h);
    if (++count % 10000 == 0) {
      std::printf("inputs %ld digest %016" PRIx64 "\n", count, chunk.h);
      chunk = Digest();
    }
  };

  const std::vector<std::string> texts = small_texts(dir);
  for (const std::string& t : texts) take(t);
  for (const char* name : kCorpusFiles) take(read_file(dir + "/" + name));
  for (const std::string& name : folder_files(conformance)) take(read_file(conformance + "/" + name));

  Random rng;
  DocumentGenerator generator(rng);
  for (long i = 0; i < documents; ++i) {
    switch (rng.below(4)) {
      case 0: case 1: take(generator.document()); break;
      case 2: take(mutate(generator.document(), rng)); break;
      default: take(mutate(texts[rng.below(texts.size())], rng)); break;
    }
  }
  std::printf("inputs %ld total digest %016" PRIx64 "\n", count, total.h);
  return 0;
}
