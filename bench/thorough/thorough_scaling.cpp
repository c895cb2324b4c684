// Linearity of the thorough repair: inputs built to stress each of its rules
// at 1 MB and 10 MB. Time per byte must stay flat: the 10 MB input may take
// at most 11 times as long as the 1 MB one. Timed: the thorough repair stage
// alone (payload and parser, text in, repaired text out), which is where the
// rules run; and the whole repair in both modes (text in, value out), which
// adds the strict reader, whose sorting of an object's keys grows a little
// faster than the input when one object holds hundreds of thousands of them.
//
//   thorough_scaling [--quick] [NAME]  (--quick: 100 KB and 1 MB; NAME: only
//                                      the inputs whose name holds it)
//
// Prints a Markdown table: input, what is timed, seconds at each size, and
// the ratio.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "repair/driver.h"
#include "repair/thorough/parser.h"

namespace {

// Processor time used by the whole process, in seconds. Time spent waiting or taken by other
// processes does not count, and only the difference between two calls has a meaning.
double cpu_seconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  // Whole seconds and nanoseconds are joined into one number: 2 s and 500,000,000 ns give 2.5.
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// The median of five runs.
double median_seconds(const std::function<void()>& run) {
  std::vector<double> runs;
  for (int i = 0; i < 5; ++i) {
    const double start = cpu_seconds();
    run();
    // The clock is read before push_back runs, so growing the vector stays outside the measured
    // time.
    runs.push_back(cpu_seconds() - start);
  }
  // Index 2 is the median only once the five times are sorted, and up to two unusually slow runs
  // cannot move it. The run count and the index must change together.
  std::sort(runs.begin(), runs.end());
  return runs[2];
}

// Takes something from each timed result. Writes to a volatile object must be carried out, so the
// compiler cannot treat the results as unused; the sum itself is never printed.
volatile std::size_t g_sink = 0;

// Times text to value in the given mode. The options are made once outside the timed function,
// while the result is both made and destroyed inside it, so freeing the value counts too.
double whole_repair_seconds(const std::string& text, mendora::RepairMode mode) {
  mendora::RepairOptions options;
  options.mode = mode;
  return median_seconds([&] {
    auto result = mendora::repair_text_document(text, options);
    // Adds 1 for a repaired value and 0 for an error. An error does not stop the benchmark, and
    // its time is used like any other.
    g_sink = g_sink + result.ok();
  });
}

double thorough_stage_seconds(const std::string& text) {
  return median_seconds([&] {
    // A new output for each run, so no run can reuse memory grown by the one before and all five
    // do the same work.
    mendora::RepairedText out;
    const auto repaired = mendora::thorough_repair_text(text, true, {}, out);
    g_sink = g_sink + (repaired == mendora::ThoroughRepair::built) + out.size();
  });
}

// Repeats `unit` until the text reaches n bytes, between head and tail.
std::string build(const std::string& head, const std::string& unit, const std::string& tail, std::size_t n) {
  // Only whole units are added, so the result may pass n by less than one unit. With head "[",
  // unit "1, ", tail "2]" and n = 10, the text grows 1, 4, 7, 10 and the result has 12 bytes. The
  // unit must not be empty, or the loop would not end; if head and tail already fill n, no unit is
  // added.
  std::string text = head;
  while (text.size() + tail.size() < n) text += unit;
  return text + tail;
}

// One kind of input. The name is both the row label and the text that the NAME argument is
// searched in; make takes the wanted size in bytes and returns the input.
struct Shape {
  const char* name;
  std::function<std::string(std::size_t)> make;
};

const std::vector<Shape>& shapes() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. The order here is the order of the table rows.
  static const std::vector<Shape> all = {
      {"inner quotes in one string", [](std::size_t n) { return build("{\"q\": \"", "He said \"yes\" loudly, ", "\"}", n); }},
      {"strings with inner quotes", [](std::size_t n) { return build("[", "\"a \"b\" c\", ", "]", n); }},
      {"placeholders", [](std::size_t n) { return build("[", "1, ..., \xe2\x80\xa6, ", "2]", n); }},
      {"strings cut at their line", [](std::size_t n) { return build("{", "\"a\": \"x\n", "\"z\": 1}", n); }},
      {"one unclosed string of lines", [](std::size_t n) { return build("{\"a\": \"", "line of text\n", "", n); }},
      {"blank lines in a string", [](std::size_t n) { return build("{\"a\": \"x", "\n", "y\"}", n); }},
      {"missing end quotes", [](std::size_t n) { return build("{", "\"name\": \"Ann, ", "\"n\": 1}", n); }},
      {"commas in strings", [](std::size_t n) { return build("[\"", "a, b, ", "\"]", n); }},
      {"mismatched closers", [](std::size_t n) { return build("[", "{\"id\": 1{\"id\": [2}, ", "]", n); }},
      {"unclosed arrays before a brace", [](std::size_t n) { return build("[", "{\"k\": [1, 2}, ", "]", n); }},
      {"merged braces", [](std::size_t n) { return build("{\"a\": 1 ", "{", "}", n); }},
      {"comments", [](std::size_t n) { return build("[", "1, // note\n/* c */ ", "2]", n); }},
      {"unquoted values", [](std::size_t n) { return build("{", "\"t\": 2024-10-18T18:35:22Z, \"u\": https://x.org/a?b=1, ", "\"z\": 1}", n); }},
      {"blanks after quotes", [](std::size_t n) { return build("[\"", "a\"" + std::string(200, ' ') + "b ", "\"]", n); }},
      {"blanks in an unquoted value", [](std::size_t n) { return build("{\"a\": x", " ", "y}", n); }},
      {"numbers to repair", [](std::size_t n) { return build("[", "02139, .5, 2e, 1., -, ", "0]", n); }},
      {"raw control characters", [](std::size_t n) { return build("[\"", "a\tb\x01", "\"]", n); }},
      {"escaped document", [](std::size_t n) { return build("{\\\"a\\\": [", "\\\"x\\\", ", "1]}", n); }},
      {"typographic quotes", [](std::size_t n) { return build("{", "\xe2\x80\x9c" "k\xe2\x80\x9d: \xe2\x80\x9cv\xe2\x80\x9d, ", "\"z\": 1}", n); }},
      {"invisible blanks", [](std::size_t n) { return build("[", "1,\xe2\x80\x8b ", "2]", n); }},
      {"escapes to repair", [](std::size_t n) { return build("[\"", "it\\'s \\a \\u00e9 ", "\"]", n); }},
      {"concatenated strings", [](std::size_t n) { return build("[\"", "ab\" + \"", "cd\"]", n); }},
      {"objects in a row", [](std::size_t n) { return build("", "{\"a\": 1}\n", "", n); }},
      // Where the payload is: prose, code blocks, template turns and tags.
      {"brackets in prose", [](std::size_t n) { return build("", "Items [1-3] for {id} ", "{\"a\": 1}", n); }},
      {"plain openings in prose", [](std::size_t n) { return build("", "use {key: value} or [1] ", "{\"a\": 1}", n); }},
      {"references at line starts", [](std::size_t n) { return build("", "\n[1] Smith et al.", "\n{\"a\": 1}", n); }},
      {"openings nested in prose", [](std::size_t n) { return build("x ", "[[[[[[[[ ", "{\"a\": 1}", n); }},
      {"braced words", [](std::size_t n) { return build("", "{word word word word ", "{\"a\": 1}", n); }},
      {"code blocks without JSON", [](std::size_t n) { return build("", "```py\nx = 1\n```\n", "```json\n{}\n```", n); }},
      {"fences inside a string", [](std::size_t n) { return build("Here:\n```json\n{\"a\": \"", "x```y ", "\"}\n```", n); }},
      {"template turns", [](std::size_t n) {
         // The one JSON object sits in the last turn, behind user turns that each hold a bracketed
         // number, so the distance to it grows with n.
         return build("", "<|im_start|>user\nhi [1]<|im_end|>\n", "<|im_start|>assistant\n{\"a\": 1}<|im_end|>", n);
       }},
      {"template tokens in a string", [](std::size_t n) { return build("{\"p\": \"", "<|a|>x ", "\"}", n); }},
      {"angle brackets after a reasoning tag", [](std::size_t n) { return build("<think>", "<x </y <|a ", "", n); }},
      {"closing tags in a wrapper", [](std::size_t n) { return build("<json>{\"a\": \"", "</b> ", "\"}", n); }},
      {"members and blank lines", [](std::size_t n) { return build("\"a\": 1,\n", "\"b\": \"x\n\ny\",\n", "\"z\": 2", n); }},
      {"members after blank lines", [](std::size_t n) { return build("a: 1,\n", "\nkey: 1,\n", "}", n); }},
      {"template braces", [](std::size_t n) { return build("{{\"a\": [", "{{\"b\": 1}}, ", "]}}", n); }},
      {"object lines sharing a key", [](std::size_t n) { return build("", "{\"id\": 1, \"v\": \"x\"}\n", "", n); }},
      // Damage seen in the wild.
      {"code in one string", [](std::size_t n) { return build("{\"c\": \"", "f() {\n  return \"x\";\n}\n", "\"}", n); }},
      {"JSON in one string", [](std::size_t n) { return build("{\"c\": \"", "{\"a\": 1, \"b\": [\"x\"]} ", "\"}", n); }},
      {"strings opening brackets", [](std::size_t n) { return build("{", "\"a\": \"f {\", ", "\"z\": 1}", n); }},
      {"quotes before closers and text", [](std::size_t n) { return build("[", "\"see \"x\"] for more\", ", "1]", n); }},
      {"quotes that close no string", [](std::size_t n) { return build("{\"a\": \"x\"} ", "y \"q\" ", "", n); }},
      {"closers that end the reply", [](std::size_t n) { return build("{\"a\": \"x", "}", "", n); }},
      {"typographic closing quotes", [](std::size_t n) { return build("[", "\"a\xe2\x80\x9d, ", "1]", n); }},
      {"wrong opening brackets", [](std::size_t n) { return build("[", "[\"label\": \"cat\", \"n\": 1], ", "1]", n); }},
      {"missing colons", [](std::size_t n) { return build("{", "\"k\" 1, \"s\" \"v\", ", "\"z\": 1}", n); }},
      {"triple-quoted strings", [](std::size_t n) { return build("[", "\"\"\"a \"b\"\n c\"\"\", ", "1]", n); }},
      {"unclosed triple quotes", [](std::size_t n) { return build("[", "\"\"\"x\", ", "1]", n); }},
      {"escaped line breaks between tokens", [](std::size_t n) { return build("[", "1,\\n\\t", "2]", n); }},
      {"backslashes in strings", [](std::size_t n) { return build("[\"", "C:\\Users \\alpha \\frac{1} \\_ ", "\", ]", n); }},
  };
  return all;
}

}  // namespace

int main(int argc, char** argv) {
  // Recognised only as the first argument. As a number it is 0 or 1, which moves the place of
  // NAME: "--quick comments" reads the name from argv[2], "comments" alone from argv[1].
  const bool quick = argc > 1 && std::string(argv[1]) == "--quick";
  // An argument after the options: only the inputs whose name holds it.
  const std::string only = argc > 1 + quick ? argv[1 + quick] : "";
  const std::size_t small = quick ? 100000 : 1000000;
  // The factor gives the ratios their meaning: linear work comes out near 10, quadratic work near
  // 100, and the target of 11 leaves a tenth for noise.
  const std::size_t large = 10 * small;
  std::printf("| input | timed | %s | %s | ratio |\n|---|---|---:|---:|---:|\n", quick ? "100 KB (s)" : "1 MB (s)",
              quick ? "1 MB (s)" : "10 MB (s)");
  // Both maxima start at 0, so a NAME that matches no input ends with 0.0 for each.
  double worst_stage = 0;
  double worst_whole = 0;
  // Prints one table row and returns its ratio for the maxima. The ratio comes from the unrounded
  // seconds, so it can differ slightly from the quotient of the printed ones.
  auto row = [](const char* name, const char* timed, double ta, double tb) {
    std::printf("| %s | %s | %.4f | %.4f | %.1f |\n", name, timed, ta, tb, tb / ta);
    // Shows each row as soon as it is measured, also when the output goes to a pipe or a file.
    std::fflush(stdout);
    return tb / ta;
  };
  for (const Shape& shape : shapes()) {
    // A case-sensitive substring search; an empty name is found in every string, so without NAME
    // all inputs run.
    if (std::string(shape.name).find(only) == std::string::npos) continue;
    // Both texts are built before any clock is read and serve all three rows, so building them is
    // not timed.
    const std::string a = shape.make(small);
    const std::string b = shape.make(large);
    // C++ leaves open which of the two arguments is evaluated first, so neither measurement may
    // depend on the other having run.
    worst_stage = std::max(worst_stage, row(shape.name, "thorough repair stage", thorough_stage_seconds(a),
                                            thorough_stage_seconds(b)));
    worst_whole = std::max(worst_whole, row(shape.name, "whole repair, thorough",
                                            whole_repair_seconds(a, mendora::RepairMode::thorough),
                                            whole_repair_seconds(b, mendora::RepairMode::thorough)));
    // The returned ratio is dropped on purpose: standard mode is shown for comparison and does not
    // enter the worst ratios.
    row(shape.name, "whole repair, standard", whole_repair_seconds(a, mendora::RepairMode::standard),
        whole_repair_seconds(b, mendora::RepairMode::standard));
  }
  // The target is printed for the reader and compared with nothing here; the exit status is 0
  // whatever the ratios are.
  std::printf("\nworst ratio, thorough repair stage: %.1f; whole thorough repair: %.1f (target: at most 11)\n",
              worst_stage, worst_whole);
  return 0;
}
