// Baseline for BM_Import_CSV_100k: the same CSV file split into cells by papaparse (delimiter and
// line break detected, as the import reads it). Prints the median of several runs in milliseconds.
//   node csv-papaparse.mjs FILE [RUNS]
import { readFileSync } from "node:fs";
import Papa from "papaparse";

const [file, runsArg] = process.argv.slice(2);
if (!file) {
  console.error("usage: node csv-papaparse.mjs FILE [RUNS]");
  process.exit(2);
}
const runs = Number(runsArg ?? 7);
const text = readFileSync(file, "utf8");

const times = [];
let rows = 0;
for (let i = 0; i < runs + 1; i++) {
  const start = process.hrtime.bigint();
  const result = Papa.parse(text);
  const ms = Number(process.hrtime.bigint() - start) / 1e6;
  if (result.errors.length > 0) throw new Error(`papaparse: ${result.errors[0].message}`);
  rows = result.data.length;
  if (i > 0) times.push(ms); // the first run warms the engine up
}
times.sort((a, b) => a - b);
const median = times[Math.floor(times.length / 2)];
console.log(`csv_papaparse rows=${rows} bytes=${text.length} median_ms=${median.toFixed(1)} runs=${runs}`);
