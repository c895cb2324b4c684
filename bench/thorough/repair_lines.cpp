// Repairs every reply of a file in one mode, for score.py: the input holds
// one JSON string literal per line (the reply, as damaged_replies.py and
// wild_replies.py write them); the output one line per reply, the repaired
// value's compact JSON text or ERROR and the error's text.
//
//   repair_lines standard|thorough REPLIES.jsonl > OUT
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "../../tests/core/repair_for_tests.h"
#include "repair/json/json_writer.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: repair_lines standard|thorough REPLIES.jsonl\n");
    return 2;
  }
  mendora::RepairOptions options;
  options.mode = std::string(argv[1]) == "thorough" ? mendora::RepairMode::thorough : mendora::RepairMode::standard;
  const mendora::RepairOptions literal_options;
  std::ifstream in(argv[2], std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    const auto literal = mendora_test::repair_text(line, literal_options);
    if (!literal.ok() || literal.value().kind() != mendora::JsonKind::String) {
      std::fprintf(stderr, "not a JSON string literal: %s\n", line.c_str());
      return 1;
    }
    const auto result = mendora_test::repair_text(literal.value().as_string(), options);
    std::cout << (result.ok() ? mendora::to_json_text(result.value()) : "ERROR " + result.error().display()) << '\n';
  }
  return 0;
}
