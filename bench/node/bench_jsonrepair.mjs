// The JavaScript side of the damaged-JSON comparison: jsonrepair (text out)
// and jsonrepair followed by JSON.parse (objects out), timed in node on the
// same inputs as the R side.
//
//   node bench_jsonrepair.mjs DATA_DIR [--quick]
//
// Prints one tab-separated line per measurement after a header: comparison,
// input, system, bytes, calls, median seconds per sample. A sample is one
// pass over the input (one call for a large text, 2,000 calls for
// small.jsonl); the median of several passes after warm-up passes, so that
// the JIT has compiled the hot code as it would in a long-running process.
//
// jsonrepair's time grows with the square of the size of large_malformed.json
// (one call on the whole 5 MB file runs for many minutes), so it is timed on
// leading parts of that file: the first 1/32, 1/16 and 1/8 of its bytes, cut
// back to the last line end. bench.R times mendora on the same parts.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { jsonrepair } from "jsonrepair";

const dir = process.argv[2];
const quick = process.argv[3] === "--quick";

function medianSeconds(run, samples = quick ? 3 : 9, warmups = 3) {
  for (let i = 0; i < warmups; i++) run();
  const times = [];
  for (let i = 0; i < samples; i++) {
    const start = process.hrtime.bigint();
    run();
    times.push(Number(process.hrtime.bigint() - start) / 1e9);
  }
  times.sort((a, b) => a - b);
  return times[Math.floor(times.length / 2)];
}

function report(comparison, input, system, bytes, calls, seconds) {
  console.log([comparison, input, system, bytes, calls, seconds.toFixed(9)].join("\t"));
}

// Keeps the results alive so that no work is optimised away.
let sink = 0;

console.log(["comparison", "input", "system", "bytes", "calls", "seconds"].join("\t"));

// The first bytes/denominator bytes of the file, cut back to the last line
// end; bench.R cuts the same way.
function leadingPart(bytes, denominator) {
  const cut = bytes.lastIndexOf(10, Math.floor(bytes.length / denominator) - 1);
  return bytes.subarray(0, cut + 1).toString("utf8");
}

const largeBytes = readFileSync(join(dir, "large_malformed.json"));
for (const denominator of quick ? [32] : [32, 16, 8]) {
  const part = leadingPart(largeBytes, denominator);
  const input = `large_malformed.json, first 1/${denominator}`;
  const bytes = Buffer.byteLength(part, "utf8");
  const samples = denominator >= 32 ? 3 : 1;
  report("damaged", input, "jsonrepair (text)", bytes, 1,
    medianSeconds(() => { sink += jsonrepair(part).length; }, samples, 1));
  report("damaged", input, "jsonrepair + JSON.parse (objects)", bytes, 1,
    medianSeconds(() => { sink += JSON.parse(jsonrepair(part)) ? 1 : 0; }, samples, 0));
}

// Each line of small.jsonl is a JSON string literal holding one input text.
const small = readFileSync(join(dir, "small.jsonl"), "utf8")
  .split("\n").filter((line) => line.length > 0).map((line) => JSON.parse(line));
const smallBytes = small.reduce((n, t) => n + Buffer.byteLength(t, "utf8"), 0);

// jsonrepair throws on the few texts it gives up on; those calls still count.
function repairOrNull(text) {
  try { return jsonrepair(text); } catch { return null; }
}
function repairAndParseOrNull(text) {
  try { return JSON.parse(jsonrepair(text)); } catch { return null; }
}

report("damaged", "small.jsonl", "jsonrepair (text)", smallBytes, small.length,
  medianSeconds(() => { for (const t of small) { const r = repairOrNull(t); sink += r ? r.length : 0; } }));
report("damaged", "small.jsonl", "jsonrepair + JSON.parse (objects)", smallBytes, small.length,
  medianSeconds(() => { for (const t of small) { sink += repairAndParseOrNull(t) ? 1 : 0; } }));

let failures = 0;
for (const t of small) if (repairOrNull(t) === null) failures++;
console.error(`jsonrepair gave up on ${failures} of ${small.length} texts of small.jsonl (sink ${sink > 0})`);
