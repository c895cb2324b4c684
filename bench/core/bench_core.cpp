// The core micro-benchmark: throughput of the strict reader, the compact
// writer and the whole repair engine on the benchmark corpus, with no R in
// the way, beside simdjson's DOM parse of the same bytes when it is built in.
//
//   bench_core DATA_DIR [--quick] [--modes]
//
// Prints one tab-separated line per measurement (task, input, system, bytes,
// median CPU seconds per run, MB/s) after a header line; bench/run.sh folds them
// into bench/RESULTS.md. The repair stage is also timed phase by phase on
// large_malformed.json, since the end-to-end figure alone hides where the
// time goes; and the repair with text out is timed on inputs from 1 KB to
// 100 MB (1 MB with --quick), valid, damaged and pathological, to show that
// time per byte stays flat. The two repair modes are compared first;
// --modes stops after that comparison.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "repair/driver.h"
#include "repair/json/json_reader.h"
#include "repair/json/json_writer.h"
#include "repair/standard/parser.h"
#include "repair/payload.h"
#include "repair/text/utf8.h"

#ifdef MENDORA_BENCH_SIMDJSON
#include <simdjson.h>
#endif

namespace {

// CPU time of the process: on a shared machine wall time measures the other
// tenants as much as this code. Everything here runs on one thread.
double cpu_seconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

struct Settings {
  int samples = 9;
  double min_sample_seconds = 0.02;
};

// Alternating samples per side of a paired comparison.
constexpr int kPairedSamples = 21;

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// Median over the samples of the time per run; each sample repeats the run
// often enough to last min_sample_seconds, so that short runs are not lost in
// the clock's resolution.
double median_seconds(const std::function<void()>& run, const Settings& settings) {
  run();  // warm-up
  int repeats = 1;
  for (;;) {
    const double start = cpu_seconds();
    for (int i = 0; i < repeats; ++i) run();
    const double elapsed = cpu_seconds() - start;
    if (elapsed >= settings.min_sample_seconds || repeats >= (1 << 20)) break;
    repeats *= 2;
  }
  std::vector<double> per_run;
  for (int s = 0; s < settings.samples; ++s) {
    const double start = cpu_seconds();
    for (int i = 0; i < repeats; ++i) run();
    per_run.push_back((cpu_seconds() - start) / repeats);
  }
  std::nth_element(per_run.begin(), per_run.begin() + per_run.size() / 2, per_run.end());
  return per_run[per_run.size() / 2];
}

// Medians of two runs timed in alternating samples, for a ratio between
// them: on a shared machine the speed drifts, and timing one run's samples
// all before the other's would put a slow spell on one side only.
std::pair<double, double> paired_median_seconds(const std::function<void()>& run_a,
                                                const std::function<void()>& run_b, const Settings& settings) {
  auto repeats_for = [&](const std::function<void()>& run) {
    run();  // warm-up
    int repeats = 1;
    for (;;) {
      const double start = cpu_seconds();
      for (int i = 0; i < repeats; ++i) run();
      if (cpu_seconds() - start >= settings.min_sample_seconds || repeats >= (1 << 20)) return repeats;
      repeats *= 2;
    }
  };
  const int repeats_a = repeats_for(run_a);
  const int repeats_b = repeats_for(run_b);
  auto sample = [](const std::function<void()>& run, int repeats) {
    const double start = cpu_seconds();
    for (int i = 0; i < repeats; ++i) run();
    return (cpu_seconds() - start) / repeats;
  };
  std::vector<double> a;
  std::vector<double> b;
  for (int s = 0; s < kPairedSamples; ++s) {
    a.push_back(sample(run_a, repeats_a));
    b.push_back(sample(run_b, repeats_b));
  }
  auto median = [](std::vector<double>& v) {
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
  };
  return {median(a), median(b)};
}

void report(const std::string& task, const std::string& input, const std::string& system, std::size_t bytes,
            double seconds) {
  std::printf("%s\t%s\t%s\t%zu\t%.9f\t%.1f\n", task.c_str(), input.c_str(), system.c_str(), bytes, seconds,
              static_cast<double>(bytes) / seconds / 1e6);
  std::fflush(stdout);
}

// Keeps the optimiser from dropping work whose result is otherwise unused.
volatile std::size_t g_sink = 0;

struct Document {
  std::string name;
  std::string text;
};

// small.jsonl holds one JSON string literal per line; its value is the text.
std::vector<std::string> read_small_documents(const std::string& path) {
  std::vector<std::string> texts;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    auto decoded = mendora::read_json(line);
    if (decoded.ok() && decoded.value().kind() == mendora::JsonKind::String) {
      texts.push_back(decoded.value().as_string());
    }
  }
  return texts;
}

std::size_t total_bytes(const std::vector<std::string>& texts) {
  std::size_t n = 0;
  for (const auto& t : texts) n += t.size();
  return n;
}

void bench_valid_document(const Document& doc, const Settings& settings) {
  const mendora::RepairOptions options;
  const std::function<void()> read_mendora = [&] {
    auto d = mendora::read_json_document(doc.text);
    g_sink = g_sink + d.ok();
  };
#ifdef MENDORA_BENCH_SIMDJSON
  // simdjson's documented use: one parser kept across documents, its input
  // padded once. Its reads alternate with ours, so the ratio is of one spell.
  simdjson::dom::parser parser;
  const simdjson::padded_string padded(doc.text);
  const auto [mendora_read, simdjson_read] = paired_median_seconds(read_mendora, [&] {
    auto element = parser.parse(padded);
    g_sink = g_sink + (element.error() == simdjson::SUCCESS);
  }, settings);
  report("read", doc.name, "mendora", doc.text.size(), mendora_read);
  report("read", doc.name, "simdjson DOM", doc.text.size(), simdjson_read);
#else
  report("read", doc.name, "mendora", doc.text.size(), median_seconds(read_mendora, settings));
#endif
  // What the package does: the entry points check the UTF-8 of the whole
  // text once, and the reader then skips the check inside strings.
  report("read, UTF-8 checked first", doc.name, "mendora", doc.text.size(), median_seconds([&] {
           const bool valid = mendora::is_valid_utf8(doc.text);
           auto d = mendora::read_json_document(doc.text, mendora::Utf8Check::AlreadyValid);
           g_sink = g_sink + (valid && d.ok());
         }, settings));
  report("read into a JsonValue tree", doc.name, "mendora", doc.text.size(), median_seconds([&] {
           auto v = mendora::read_json(doc.text);
           g_sink = g_sink + v.ok();
         }, settings));
  const auto document = mendora::read_json_document(doc.text);
  if (!document.ok()) return;
  report("write", doc.name, "mendora", doc.text.size(), median_seconds([&] {
           g_sink = g_sink + mendora::to_json_text(document.value()).size();
         }, settings));
  report("read+write", doc.name, "mendora", doc.text.size(), median_seconds([&] {
           auto d = mendora::repair_text_document(doc.text, options);
           g_sink = g_sink + mendora::to_json_text(d.value()).size();
         }, settings));
}

// The repair parser's text copied out of its buffer, as the phase has
// always been timed.
std::string repair_parser_text(std::string_view text, bool ensure_ascii) {
  const mendora::RepairedText repaired = mendora::repair_to_buffer(text, ensure_ascii);
  return std::string(repaired.data(), repaired.size());
}

void bench_repair_phases(const Document& doc, const Settings& settings) {
  const mendora::RepairOptions options;
  const std::size_t n = doc.text.size();
  report("repair", doc.name, "mendora", n, median_seconds([&] {
           auto d = mendora::repair_text_document(doc.text, options);
           g_sink = g_sink + d.ok();
         }, settings));
  report("repair+write", doc.name, "mendora", n, median_seconds([&] {
           auto d = mendora::repair_text_document(doc.text, options);
           g_sink = g_sink + mendora::to_json_text(d.value()).size();
         }, settings));
  report("phase: failed strict attempt", doc.name, "mendora", n, median_seconds([&] {
           g_sink = g_sink + mendora::read_json_document(doc.text).ok();
         }, settings));
  report("phase: payload preparation", doc.name, "mendora", n, median_seconds([&] {
           const std::string_view payload = mendora::cut_code_fence(doc.text);
           g_sink = g_sink + mendora::find_payload_start(payload);
         }, settings));
  const std::string_view payload = mendora::cut_code_fence(doc.text);
  const std::string_view start = payload.substr(mendora::find_payload_start(payload));
  report("phase: repair parser", doc.name, "mendora", n, median_seconds([&] {
           g_sink = g_sink + repair_parser_text(start, options.ensure_ascii).size();
         }, settings));
  const std::string repaired = repair_parser_text(start, options.ensure_ascii);
  report("phase: final strict read", doc.name, "mendora", n, median_seconds([&] {
           g_sink = g_sink + mendora::read_json_document(repaired).ok();
         }, settings));
  report("phase: repair parser, document built directly", doc.name, "mendora", n, median_seconds([&] {
           mendora::JsonDocument document;
           g_sink = g_sink + (mendora::repair_to_document(start, document) == mendora::DocumentBuild::Built);
         }, settings));
}

// The phases of the repair over many small damaged texts: the repair parser
// writing text, the final read of that text, and the parser building the
// document directly instead (what the repair now does where it can).
void bench_small_phases(const std::vector<std::string>& texts, const std::string& name, const Settings& settings) {
  const mendora::RepairOptions options;
  std::vector<std::string_view> payloads;
  std::vector<std::string> repaired;
  for (const auto& t : texts) {
    const std::string_view payload = mendora::cut_code_fence(t);
    payloads.push_back(payload.substr(mendora::find_payload_start(payload)));
    repaired.push_back(repair_parser_text(payloads.back(), options.ensure_ascii));
  }
  const std::size_t n = total_bytes(texts);
  report("phase: repair parser", name, "mendora", n, median_seconds([&] {
           for (const auto p : payloads) g_sink = g_sink + repair_parser_text(p, options.ensure_ascii).size();
         }, settings));
  report("phase: final strict read", name, "mendora", n, median_seconds([&] {
           for (const auto& r : repaired) {
             g_sink = g_sink + mendora::read_json_document(r, mendora::Utf8Check::AlreadyValid).ok();
           }
         }, settings));
  report("phase: repair parser, document built directly", name, "mendora", n, median_seconds([&] {
           for (const auto p : payloads) {
             mendora::JsonDocument document;
             g_sink = g_sink + (mendora::repair_to_document(p, document) == mendora::DocumentBuild::Built);
           }
         }, settings));
}

void bench_small(const std::vector<std::string>& texts, const std::string& name, const Settings& settings) {
  const mendora::RepairOptions options;
  const std::size_t n = total_bytes(texts);
  report("repair", name, "mendora", n, median_seconds([&] {
           for (const auto& t : texts) g_sink = g_sink + mendora::repair_text_document(t, options).ok();
         }, settings));
  report("repair+write", name, "mendora", n, median_seconds([&] {
           for (const auto& t : texts) {
             auto d = mendora::repair_text_document(t, options);
             if (d.ok()) g_sink = g_sink + mendora::to_json_text(d.value()).size();
           }
         }, settings));
}

// The thorough repair against the standard one on the same texts, timed in
// alternating samples; its cost target is at most 1.3 times the standard
// time on small.jsonl and on large_malformed.json.
void bench_modes(const std::vector<std::string>& texts, const std::string& name, const Settings& settings) {
  mendora::RepairOptions standard;
  mendora::RepairOptions thorough;
  thorough.mode = mendora::RepairMode::thorough;
  auto run = [&texts](const mendora::RepairOptions& options) {
    return [&texts, options] {
      for (const auto& t : texts) {
        auto d = mendora::repair_text_document(t, options);
        if (d.ok()) g_sink = g_sink + mendora::to_json_text(d.value()).size();
      }
    };
  };
  const auto [standard_seconds, thorough_seconds] = paired_median_seconds(run(standard), run(thorough), settings);
  const std::size_t n = total_bytes(texts);
  report("repair+write, standard mode", name, "mendora", n, standard_seconds);
  report("repair+write, thorough mode", name, "mendora", n, thorough_seconds);
  std::printf("thorough/standard\t%s\tmendora\t%zu\t%.3f\t\n", name.c_str(), n, thorough_seconds / standard_seconds);
  std::fflush(stdout);
}

// Texts of about n bytes for the scaling runs. Damaged: the records of
// large_malformed.json (the lines inside its array) repeated inside prose
// and a fence, cut after the last whole record that fits, the array left
// open; valid: the compact repair of that. bench.R makes the same texts.
std::string damaged_text(const std::string& body, std::size_t n) {
  std::string text = "Here is the data:\n```json\n[\n";
  while (text.size() < n) text += body;
  std::size_t record_end = text.rfind("\n  }", n);
  if (record_end == std::string::npos) record_end = text.find("\n  }");
  text.resize(text.find('\n', record_end + 1) + 1);
  return text + "```\nDone.";
}

std::string pathological_text(const std::string& shape, std::size_t n) {
  if (shape == "blank run in a bare word") return "[a" + std::string(n, ' ') + "b]";
  if (shape == "unterminated string") return "[\"" + std::string(n, 'x');
  if (shape == "unterminated comment") return "[1 /*" + std::string(n, 'x');
  std::string text = "[";
  if (shape == "number fall-backs") {
    while (text.size() < n) text += "12abc,";
  } else {  // nesting at the limit, missing commas between the nests
    const std::string nest = std::string(126, '[') + "1" + std::string(126, ']') + " ";
    while (text.size() < n) text += nest;
  }
  return text + "]";
}

void bench_scaling(const std::string& malformed, std::size_t largest, const Settings& settings) {
  const mendora::RepairOptions options;
  std::vector<std::string> shapes = {"valid", "damaged", "blank run in a bare word", "unterminated string",
                                     "unterminated comment", "number fall-backs", "nesting at the limit"};
  // The records: from the line after the array's "[" to the line before its
  // closing "]", which stands on its own line just above the closing fence.
  const std::size_t open = malformed.find("```json");
  const std::size_t body_start = malformed.find('\n', malformed.find('[', open)) + 1;
  const std::size_t body_end = malformed.rfind("\n]", malformed.rfind("\n```")) + 1;
  const std::string body = open == std::string::npos || body_end <= body_start
                               ? std::string()
                               : malformed.substr(body_start, body_end - body_start);
  for (const auto& shape : shapes) {
    if ((shape == "valid" || shape == "damaged") && body.empty()) continue;
    // The pathological shapes stop at a tenth of the largest size: they are
    // slower per byte and the largest nests would take gigabytes of nodes.
    const bool pathological = shape != "valid" && shape != "damaged";
    for (std::size_t n = 1000; n <= (pathological ? largest / 10 : largest); n *= 10) {
      std::string text;
      if (shape == "damaged") {
        text = damaged_text(body, n);
      } else if (shape == "valid") {
        auto d = mendora::repair_text_document(damaged_text(body, n * 165 / 100), options);
        text = std::string(mendora::to_json_text(d.value()));
      } else {
        text = pathological_text(shape, n);
      }
      Settings s = settings;
      if (n >= 10000000) s.samples = 3;
      report("scaling: " + shape, std::to_string(text.size()) + " B", "mendora", text.size(), median_seconds([&] {
               auto d = mendora::repair_text_document(text, options);
               g_sink = g_sink + (d.ok() ? mendora::to_json_text(d.value()).size() : 1);
             }, s));
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_core DATA_DIR [--quick]\n");
    return 2;
  }
  const std::string dir = argv[1];
  Settings settings;
  const bool quick = argc > 2 && std::string_view(argv[2]) == "--quick";
  if (quick) settings.samples = 3;

  std::printf("task\tinput\tsystem\tbytes\tseconds\tMB/s\n");
  const bool modes_only = argc > 2 && std::string_view(argv[argc - 1]) == "--modes";
  Document malformed{"large_malformed.json", read_file(dir + "/large_malformed.json")};
  const std::vector<std::string> small = read_small_documents(dir + "/small.jsonl");
  if (!small.empty()) bench_modes(small, "small.jsonl (all)", settings);
  if (!malformed.text.empty()) bench_modes({malformed.text}, "large_malformed.json", settings);
  if (modes_only) return 0;
  for (const char* name : {"twitter.json", "citm_catalog.json", "canada.json", "large_valid.json"}) {
    Document doc{name, read_file(dir + "/" + name)};
    if (doc.text.empty()) {
      std::fprintf(stderr, "skipped (missing or empty): %s\n", name);
      continue;
    }
    bench_valid_document(doc, settings);
  }

  if (!malformed.text.empty()) bench_repair_phases(malformed, settings);

  if (!small.empty()) {
    std::vector<std::string> valid;
    std::vector<std::string> damaged;
    for (const auto& t : small) (mendora::read_json(t).ok() ? valid : damaged).push_back(t);
    bench_small(small, "small.jsonl (all)", settings);
    bench_small(valid, "small.jsonl (valid)", settings);
    bench_small(damaged, "small.jsonl (damaged)", settings);
    bench_small_phases(damaged, "small.jsonl (damaged)", settings);
  }

  bench_scaling(malformed.text, quick ? 1000000 : 100000000, settings);
  return 0;
}
