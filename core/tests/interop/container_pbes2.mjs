// Makes and opens password-based containers with a browser engine's WebCrypto (globalThis.crypto.subtle):
// PBKDF2-SHA-256 to a 256-bit AES key, then AES-GCM with a 16-byte IV, 16 bytes of additional data and a
// 128-bit tag. Containers are read and written in their raw JSON form, byte strings in URL-safe base64
// without padding.
//
// Usage:
//   node container_pbes2.mjs seal <out.json> <password> <plaintext> <iterations>
//     writes a new container holding <plaintext>, keyed by <password>
//   node container_pbes2.mjs open <in.json> <password> <out.txt>
//     writes the plaintext of the container in <in.json>; exits 1 when it does not open
// <password> and <plaintext> are the bytes in URL-safe base64 (so that any UTF-8 survives the shell);
// the plaintext written by "open" is in the same form.

import { readFileSync, writeFileSync } from 'node:fs';

const subtle = globalThis.crypto?.subtle;
if (!subtle) {
  console.error('WebCrypto (globalThis.crypto.subtle) is not available in this node');
  process.exit(2);
}

const b64 = (bytes) => Buffer.from(bytes).toString('base64url');
const bytes = (text) => new Uint8Array(Buffer.from(text, 'base64url'));
const random = (n) => globalThis.crypto.getRandomValues(new Uint8Array(n));

async function deriveKey(password, keyParams) {
  if (keyParams.algorithm !== 'PBKDF2') throw new Error(`unexpected key derivation ${keyParams.algorithm}`);
  const base = await subtle.importKey('raw', password, 'PBKDF2', false, ['deriveKey']);
  return subtle.deriveKey(
    { name: 'PBKDF2', hash: keyParams.hash, salt: bytes(keyParams.salt), iterations: keyParams.iterations },
    base,
    { name: 'AES-GCM', length: keyParams.keySize },
    false,
    ['encrypt', 'decrypt'],
  );
}

async function seal(outPath, password, plaintext, iterations) {
  const keyParams = {
    algorithm: 'PBKDF2',
    hash: 'SHA-256',
    keySize: 256,
    iterations,
    salt: b64(random(16)),
    kind: 'pbkdf2params',
    version: '4.0.0',
  };
  const iv = random(16);
  const additionalData = random(16);
  const key = await deriveKey(password, keyParams);
  const ciphertext = await subtle.encrypt({ name: 'AES-GCM', iv, additionalData, tagLength: 128 }, key, plaintext);
  const container = {
    encryptionParams: {
      algorithm: 'AES-GCM',
      tagSize: 128,
      keySize: 256,
      iv: b64(iv),
      additionalData: b64(additionalData),
      kind: 'aesencryptionparams',
      version: '4.0.0',
    },
    keyParams,
    encryptedData: b64(new Uint8Array(ciphertext)),
    kind: 'pbes2container',
    version: '4.0.0',
  };
  writeFileSync(outPath, JSON.stringify(container));
}

async function open(inPath, password, outPath) {
  const container = JSON.parse(readFileSync(inPath, 'utf8'));
  if (container.kind !== 'pbes2container') throw new Error(`unexpected kind ${container.kind}`);
  const params = container.encryptionParams;
  if (params.algorithm !== 'AES-GCM') throw new Error(`unexpected algorithm ${params.algorithm}`);
  const key = await deriveKey(password, container.keyParams);
  let plaintext;
  try {
    plaintext = await subtle.decrypt(
      { name: 'AES-GCM', iv: bytes(params.iv), additionalData: bytes(params.additionalData), tagLength: params.tagSize },
      key,
      bytes(container.encryptedData),
    );
  } catch (e) {
    console.error(`does not open: ${e.name}`);
    process.exit(1);
  }
  writeFileSync(outPath, b64(new Uint8Array(plaintext)));
}

const [mode, path, password, ...rest] = process.argv.slice(2);
try {
  if (mode === 'seal' && rest.length === 2) {
    await seal(path, bytes(password), bytes(rest[0]), Number(rest[1]));
  } else if (mode === 'open' && rest.length === 1) {
    await open(path, bytes(password), rest[0]);
  } else {
    console.error('usage: container_pbes2.mjs seal <out.json> <password> <plaintext> <iterations>');
    console.error('       container_pbes2.mjs open <in.json> <password> <out.txt>');
    process.exit(2);
  }
} catch (e) {
  console.error(e.stack ?? String(e));
  process.exit(2);
}
