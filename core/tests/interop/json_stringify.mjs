// Checks texts written by the core against this engine's JSON.stringify.
// Input (argv[2]): a JSON file {numbers: [[hexBits, text], ...], strings: [[[codePoints], text], ...], documents: [text, ...]}.
// Exit code 0 when every text matches; otherwise prints the first mismatches and exits 1.
import { readFileSync } from 'node:fs';

const input = JSON.parse(readFileSync(process.argv[2], 'utf8'));
const view = new DataView(new ArrayBuffer(8));
let bad = 0;
const report = (what, expected, actual) => {
  if (bad++ < 20) console.log(`${what}: expected ${JSON.stringify(expected)} got ${JSON.stringify(actual)}`);
};
for (const [hex, text] of input.numbers) {
  view.setBigUint64(0, BigInt('0x' + hex));
  const value = view.getFloat64(0);
  const expected = JSON.stringify(value);
  if (expected !== text) report(`number ${hex}`, expected, text);
}
for (const [codePoints, text] of input.strings) {
  const expected = JSON.stringify(String.fromCodePoint(...codePoints));
  if (expected !== text) report(`string ${codePoints.slice(0, 8)}`, expected, text);
}
for (const text of input.documents) {
  const expected = JSON.stringify(JSON.parse(text));
  if (expected !== text) report('document', expected.slice(0, 200), text.slice(0, 200));
}
console.log(`checked ${input.numbers.length} numbers, ${input.strings.length} strings, ${input.documents.length} documents; ${bad} mismatches`);
process.exit(bad ? 1 : 0);
