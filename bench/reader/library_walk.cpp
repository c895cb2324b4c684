// What reading through an installed strict parser would cost at best: the
// time of simdjson's DOM parse alone, and of the same parse followed by a
// walk that fills a flat document of 16-byte nodes with every string copied
// out (keys only checked for order, never sorted or deduplicated: the walk
// does less than the package's reader must). Their ratio is the most such a
// design could reach against the DOM parse.
//
//   library_walk FILE...
//
// Prints, per file, the median CPU time of 41 runs of each.
#include <simdjson.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

double cpu_seconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

struct Node {
  std::uint8_t kind;
  std::uint8_t number_kind;
  bool keys_in_order;
  std::uint32_t count;
  std::uint64_t payload;
};

class FlatDocument {
 public:
  explicit FlatDocument(std::size_t text_bytes) : strings_(text_bytes) { nodes_.reserve(text_bytes / 8); }

  void add(simdjson::dom::element e) {
    using Type = simdjson::dom::element_type;
    switch (e.type()) {
      case Type::ARRAY: {
        const std::size_t self = open(4);
        simdjson::dom::array array = e.get_array().value_unsafe();
        std::uint32_t count = 0;
        for (simdjson::dom::element item : array) {
          add(item);
          ++count;
        }
        close(self, count, true);
        break;
      }
      case Type::OBJECT: {
        const std::size_t self = open(5);
        simdjson::dom::object object = e.get_object().value_unsafe();
        std::uint32_t count = 0;
        std::string_view previous;
        bool in_order = true;
        for (simdjson::dom::key_value_pair member : object) {
          if (count != 0 && !(previous < member.key)) in_order = false;
          previous = member.key;
          add_string(member.key);
          add(member.value);
          ++count;
        }
        close(self, count, in_order);
        break;
      }
      case Type::STRING: add_string(e.get_string().value_unsafe()); break;
      case Type::INT64: push(2, 1, static_cast<std::uint64_t>(e.get_int64().value_unsafe())); break;
      case Type::UINT64: push(2, 0, e.get_uint64().value_unsafe()); break;
      case Type::DOUBLE: {
        const double d = e.get_double().value_unsafe();
        std::uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        push(2, 2, bits);
        break;
      }
      case Type::BOOL: push(1, 0, e.get_bool().value_unsafe()); break;
      default: push(0, 0, 0); break;
    }
  }

 private:
  void push(std::uint8_t kind, std::uint8_t number_kind, std::uint64_t payload) {
    nodes_.push_back({kind, number_kind, false, 0, payload});
  }
  std::size_t open(std::uint8_t kind) {
    push(kind, 0, 0);
    return nodes_.size() - 1;
  }
  void close(std::size_t self, std::uint32_t count, bool in_order) {
    nodes_[self].count = count;
    nodes_[self].keys_in_order = in_order;
    nodes_[self].payload = nodes_.size();
  }
  void add_string(std::string_view s) {
    std::memcpy(strings_.data() + used_, s.data(), s.size());
    nodes_.push_back({3, 0, false, static_cast<std::uint32_t>(s.size()), used_});
    used_ += s.size();
  }

  std::vector<Node> nodes_;
  std::vector<char> strings_;
  std::size_t used_ = 0;
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  constexpr int kRuns = 41;
  for (int a = 1; a < argc; ++a) {
    std::ifstream in(argv[a], std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    const std::string text = content.str();
    const simdjson::padded_string padded(text);
    simdjson::dom::parser parser;
    std::vector<double> parse_only;
    std::vector<double> parse_and_walk;
    for (int r = 0; r < kRuns; ++r) {
      double start = cpu_seconds();
      if (parser.parse(padded).error()) return 1;
      parse_only.push_back(cpu_seconds() - start);

      start = cpu_seconds();
      simdjson::dom::element root = parser.parse(padded).value_unsafe();
      FlatDocument document(text.size());
      document.add(root);
      parse_and_walk.push_back(cpu_seconds() - start);
    }
    const double dom = median(parse_only);
    const double walk = median(parse_and_walk);
    std::printf("%s\tDOM %.3f ms\tDOM + walk %.3f ms\tratio %.2f\n", argv[a], 1e3 * dom, 1e3 * walk, dom / walk);
  }
  return 0;
}
