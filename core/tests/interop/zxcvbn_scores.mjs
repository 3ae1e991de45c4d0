// Scores passwords with the zxcvbn 4.4.2 package, for the strength estimator's differential test.
// Input (argv[2]): a JSON file holding an array of passwords. Output (argv[3]): a JSON array with the
// score and the guesses of each. Exit code 2 when the package is not installed.
import { createRequire } from 'node:module';
import { readFileSync, writeFileSync } from 'node:fs';

const require = createRequire(import.meta.url);
let zxcvbn;
try {
  zxcvbn = require('zxcvbn');
} catch {
  console.log('the npm package zxcvbn is not installed: run `npm ci` in core/tests/interop (scripts/test_deps does)');
  process.exit(2);
}
const version = require('zxcvbn/package.json').version;
if (version !== '4.4.2') {
  console.log(`zxcvbn ${version} is installed, 4.4.2 is expected: run \`npm ci\` in core/tests/interop`);
  process.exit(2);
}
const passwords = JSON.parse(readFileSync(process.argv[2], 'utf8'));
const results = passwords.map((password) => {
  const result = zxcvbn(password);
  return [result.score, result.guesses];
});
writeFileSync(process.argv[3], JSON.stringify(results));
