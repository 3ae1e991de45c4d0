// Plays one half of the SRP-6a exchange with the engine's own big integers (BigInt), so that the core's
// half can be checked against an implementation that shares no code with it. The primes are the engine's
// own copies of the RFC 3526 MODP groups; H is SHA-256 (WebCrypto) over the concatenated big-endian forms
// of its arguments without leading zero bytes and without padding, read back as an integer.
//
// Usage:
//   node srp_exchange.mjs server <out.json> <length> <v> <A>
//     draws b, computes B, K, M1, M2 for the verifier v and the client's A
//   node srp_exchange.mjs client <out.json> <length> <x> <B>
//     draws a, computes A, v, K, M1, M2 for the secret x and the server's B
// Integers are passed and written as even-length lower-case hexadecimal; <out.json> receives an object
// with the computed values.

import { getDiffieHellman } from 'node:crypto';
import { writeFileSync } from 'node:fs';

const subtle = globalThis.crypto?.subtle;
if (!subtle) {
  console.error('WebCrypto (globalThis.crypto.subtle) is not available in this node');
  process.exit(2);
}

// Group length -> [the engine's name for the RFC 3526 group, generator].
const GROUPS = { 3072: ['modp15', 5n], 4096: ['modp16', 5n], 6144: ['modp17', 5n], 8192: ['modp18', 19n] };

const fromHex = (hex) => (hex.length ? BigInt('0x' + hex) : 0n);
const toHex = (n) => {
  const hex = n.toString(16);
  return hex.length % 2 ? '0' + hex : hex;
};
const toBytes = (n) => Buffer.from(toHex(n), 'hex');
const mod = (a, n) => ((a % n) + n) % n;
const randomInt = (bytes) => fromHex(Buffer.from(globalThis.crypto.getRandomValues(new Uint8Array(bytes))).toString('hex'));

function modPow(base, exponent, modulus) {
  let result = 1n;
  base = mod(base, modulus);
  while (exponent > 0n) {
    if (exponent & 1n) result = (result * base) % modulus;
    base = (base * base) % modulus;
    exponent >>= 1n;
  }
  return result;
}

async function H(...values) {
  const digest = await subtle.digest('SHA-256', Buffer.concat(values.map(toBytes)));
  return fromHex(Buffer.from(digest).toString('hex'));
}

const [role, outPath, lengthText, secretHex, peerHex] = process.argv.slice(2);
const group = GROUPS[lengthText];
if (!['server', 'client'].includes(role) || !group || secretHex === undefined || peerHex === undefined) {
  console.error('usage: srp_exchange.mjs server|client <out.json> <3072|4096|6144|8192> <v|x> <A|B>');
  process.exit(2);
}

const N = fromHex(getDiffieHellman(group[0]).getPrime('hex'));
const g = group[1];
const k = await H(N, g);
let out;

if (role === 'server') {
  const v = fromHex(secretHex);
  const A = fromHex(peerHex);
  const b = randomInt(32);
  const B = mod(k * v + modPow(g, b, N), N);
  const u = await H(A, B);
  const S = modPow(mod(A * modPow(v, u, N), N), b, N);
  const K = await H(S);
  const M1 = await H(A, B, K);
  const M2 = await H(A, M1, K);
  out = { B: toHex(B), K: toHex(K), M1: toHex(M1), M2: toHex(M2) };
} else {
  const x = fromHex(secretHex);
  const B = fromHex(peerHex);
  const a = randomInt(32);
  const A = modPow(g, a, N);
  const v = modPow(g, x, N);
  const u = await H(A, B);
  const S = modPow(mod(B - k * v, N), a + u * x, N);
  const K = await H(S);
  const M1 = await H(A, B, K);
  const M2 = await H(A, M1, K);
  out = { A: toHex(A), v: toHex(v), K: toHex(K), M1: toHex(M1), M2: toHex(M2) };
}
writeFileSync(outPath, JSON.stringify(out));
