// Cross-checks the core's primitives against a browser engine's WebCrypto (globalThis.crypto.subtle).
//
// Usage: node crypto_vectors.mjs <input.json> <output.json>
//
// The input holds what the core produced (AES-GCM ciphertext, HMAC, RSA-OAEP wrapped key with the core's
// key pair, RSA-PSS signature, PBKDF2 key). This script opens and verifies each one with WebCrypto, then
// produces the same kinds of output itself for the core to open. Byte strings are URL-safe base64 without
// padding. Exit code 0 means the output file was written; the verdicts inside it say what matched.

import { readFileSync, writeFileSync } from 'node:fs';

const subtle = globalThis.crypto?.subtle;
if (!subtle) {
  console.error('WebCrypto (globalThis.crypto.subtle) is not available in this node');
  process.exit(2);
}

const [inputPath, outputPath] = process.argv.slice(2);
if (!inputPath || !outputPath) {
  console.error('usage: node crypto_vectors.mjs <input.json> <output.json>');
  process.exit(2);
}

const b64 = (bytes) => Buffer.from(bytes).toString('base64url');
const bytes = (text) => new Uint8Array(Buffer.from(text, 'base64url'));
const equal = (a, b) => Buffer.from(a).equals(Buffer.from(b));
const random = (n) => globalThis.crypto.getRandomValues(new Uint8Array(n));

const core = JSON.parse(readFileSync(inputPath, 'utf8'));
const verdicts = {};

// Each check records true, false, or the failure text, so the C++ side can say which one broke.
async function check(name, fn) {
  try {
    verdicts[name] = (await fn()) === true;
  } catch (e) {
    verdicts[name] = `threw: ${e?.name ?? ''} ${e?.message ?? e}`;
  }
}

await check('aesGcm', async () => {
  const { key, iv, additionalData, plaintext, sealed, tagSize } = core.aesGcm;
  const k = await subtle.importKey('raw', bytes(key), 'AES-GCM', false, ['decrypt']);
  const opened = await subtle.decrypt(
    { name: 'AES-GCM', iv: bytes(iv), additionalData: bytes(additionalData), tagLength: tagSize }, k, bytes(sealed));
  return equal(new Uint8Array(opened), bytes(plaintext));
});

await check('hmac', async () => {
  const { key, data, mac } = core.hmac;
  const k = await subtle.importKey('raw', bytes(key), { name: 'HMAC', hash: 'SHA-256' }, false, ['verify']);
  return subtle.verify('HMAC', k, bytes(mac), bytes(data));
});

await check('rsaOaep', async () => {
  const { privateKey, wrapped, secret } = core.rsa;
  const k = await subtle.importKey('pkcs8', bytes(privateKey), { name: 'RSA-OAEP', hash: 'SHA-256' }, false,
    ['decrypt']);
  const opened = await subtle.decrypt({ name: 'RSA-OAEP' }, k, bytes(wrapped));
  return equal(new Uint8Array(opened), bytes(secret));
});

await check('rsaPss', async () => {
  const { publicKey, message, signature } = core.rsa;
  const k = await subtle.importKey('spki', bytes(publicKey), { name: 'RSA-PSS', hash: 'SHA-256' }, false, ['verify']);
  return subtle.verify({ name: 'RSA-PSS', saltLength: 32 }, k, bytes(signature), bytes(message));
});

await check('rsaSpkiExport', async () => {
  // The core's public key re-exported by WebCrypto is byte for byte the same.
  const k = await subtle.importKey('spki', bytes(core.rsa.publicKey), { name: 'RSA-OAEP', hash: 'SHA-256' }, true,
    ['encrypt']);
  return equal(new Uint8Array(await subtle.exportKey('spki', k)), bytes(core.rsa.publicKey));
});

await check('pbkdf2', async () => {
  const { password, salt, iterations, key } = core.pbkdf2;
  const base = await subtle.importKey('raw', bytes(password), 'PBKDF2', false, ['deriveBits']);
  const bits = await subtle.deriveBits(
    { name: 'PBKDF2', hash: 'SHA-256', salt: bytes(salt), iterations }, base, 256);
  return equal(new Uint8Array(bits), bytes(key));
});

// What WebCrypto produces for the core to open.
const web = {};

{
  const key = random(32);
  const iv = random(16);
  const additionalData = random(16);
  const plaintext = new TextEncoder().encode('{"name":"Büro-WLAN","password":"🔑 s3cret"}');
  const k = await subtle.importKey('raw', key, 'AES-GCM', false, ['encrypt']);
  const sealed = await subtle.encrypt({ name: 'AES-GCM', iv, additionalData, tagLength: 128 }, k, plaintext);
  web.aesGcm = { key: b64(key), iv: b64(iv), additionalData: b64(additionalData), tagSize: 128,
    plaintext: b64(plaintext), sealed: b64(new Uint8Array(sealed)) };
}

{
  const key = random(32);
  const data = new TextEncoder().encode('request to sign');
  const k = await subtle.importKey('raw', key, { name: 'HMAC', hash: 'SHA-256' }, false, ['sign']);
  web.hmac = { key: b64(key), data: b64(data), mac: b64(new Uint8Array(await subtle.sign('HMAC', k, data))) };
}

{
  const pair = await subtle.generateKey(
    { name: 'RSA-OAEP', modulusLength: 2048, publicExponent: new Uint8Array([1, 0, 1]), hash: 'SHA-256' }, true,
    ['encrypt', 'decrypt']);
  const pkcs8 = new Uint8Array(await subtle.exportKey('pkcs8', pair.privateKey));
  const spki = new Uint8Array(await subtle.exportKey('spki', pair.publicKey));
  const secret = random(32);
  const wrapped = new Uint8Array(await subtle.encrypt({ name: 'RSA-OAEP' }, pair.publicKey, secret));
  // The same key material signs with RSA-PSS, as an organization's key pair does.
  const signer = await subtle.importKey('pkcs8', pkcs8, { name: 'RSA-PSS', hash: 'SHA-256' }, false, ['sign']);
  const message = new Uint8Array([...new TextEncoder().encode('member@example.com'), 0, ...random(20)]);
  const signature = new Uint8Array(await subtle.sign({ name: 'RSA-PSS', saltLength: 32 }, signer, message));
  web.rsa = { privateKey: b64(pkcs8), publicKey: b64(spki), secret: b64(secret), wrapped: b64(wrapped),
    message: b64(message), signature: b64(signature) };
}

{
  const password = new TextEncoder().encode('correct horse battery staple ☃');
  const salt = random(16);
  const iterations = 2000;
  const base = await subtle.importKey('raw', password, 'PBKDF2', false, ['deriveBits']);
  const key = new Uint8Array(
    await subtle.deriveBits({ name: 'PBKDF2', hash: 'SHA-256', salt, iterations }, base, 256));
  web.pbkdf2 = { password: b64(password), salt: b64(salt), iterations, key: b64(key) };
}

{
  // A key of another type, which the core must refuse as an RSA key.
  const pair = await subtle.generateKey({ name: 'ECDSA', namedCurve: 'P-256' }, true, ['sign', 'verify']);
  web.ecKey = {
    privateKey: b64(new Uint8Array(await subtle.exportKey('pkcs8', pair.privateKey))),
    publicKey: b64(new Uint8Array(await subtle.exportKey('spki', pair.publicKey))),
  };
}

writeFileSync(outputPath, JSON.stringify({ verdicts, web }));
