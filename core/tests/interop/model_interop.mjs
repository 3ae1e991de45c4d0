// Vault keys and organization member signatures with a browser engine's WebCrypto (globalThis.crypto.subtle).
// Vaults are read and written in their raw JSON form, byte strings in URL-safe base64 without padding.
//
// Usage: node model_interop.mjs <mode> <in.json> <out.json>
//   make-vault     in: {accessorId, itemName}   out: {vault: <raw vault>, privateKey: <pkcs8>}
//                  a vault whose shared key is wrapped with RSA-OAEP for a fresh WebCrypto key pair and whose
//                  data is an item collection holding one item named itemName
//   open-vault     in: {vault, accessorId, privateKey}   out: {collection: <plaintext JSON text>}
//                  exits 1 when the vault does not open
//   sign-member    in: {accountId, email, role, publicKey, updated}   out: {orgPublicKey, signature}
//                  RSA-PSS (SHA-256, salt 32) signature of the member's details under a fresh key pair
//   verify-member  in: {orgPublicKey, signature, accountId, email, role, publicKey, updated}   out: {valid}

import { readFileSync, writeFileSync } from 'node:fs';

const subtle = globalThis.crypto?.subtle;
if (!subtle) {
  console.error('WebCrypto (globalThis.crypto.subtle) is not available in this node');
  process.exit(2);
}

const b64 = (bytes) => Buffer.from(bytes).toString('base64url');
const bytes = (text) => new Uint8Array(Buffer.from(text, 'base64url'));
const random = (n) => globalThis.crypto.getRandomValues(new Uint8Array(n));
const utf8 = (text) => new TextEncoder().encode(text);
const rsa = (name) => ({ name, modulusLength: 2048, publicExponent: new Uint8Array([1, 0, 1]), hash: 'SHA-256' });

// Byte strings joined by single zero bytes.
function join(parts) {
  const size = parts.reduce((n, p) => n + p.length, 0) + parts.length - 1;
  const out = new Uint8Array(size);
  let at = 0;
  parts.forEach((p, i) => {
    if (i > 0) out[at++] = 0;
    out.set(p, at);
    at += p.length;
  });
  return out;
}

const memberMaterial = (m) =>
  join([utf8(m.accountId), utf8(m.email), new Uint8Array([m.role]), bytes(m.publicKey), utf8(m.updated)]);

async function makeVault({ accessorId, itemName }) {
  const pair = await subtle.generateKey(rsa('RSA-OAEP'), true, ['encrypt', 'decrypt']);
  const publicKey = new Uint8Array(await subtle.exportKey('spki', pair.publicKey));
  const privateKey = new Uint8Array(await subtle.exportKey('pkcs8', pair.privateKey));
  const sharedKey = random(32);
  const aes = await subtle.importKey('raw', sharedKey, 'AES-GCM', false, ['encrypt']);
  const collection = {
    items: [{ id: 'item-from-webcrypto', name: itemName, kind: 'vaultitem', version: '4.0.0' }],
    changes: [],
    kind: 'vaultitemcollection',
    version: '4.0.0',
  };
  const iv = random(16);
  const additionalData = random(16);
  const data = await subtle.encrypt({ name: 'AES-GCM', iv, additionalData, tagLength: 128 }, aes,
    utf8(JSON.stringify(collection)));
  const encryptedKey = await subtle.encrypt({ name: 'RSA-OAEP' }, pair.publicKey, sharedKey);
  const vault = {
    encryptionParams: {
      algorithm: 'AES-GCM', tagSize: 128, keySize: 256, iv: b64(iv), additionalData: b64(additionalData),
      kind: 'aesencryptionparams', version: '4.0.0',
    },
    keyParams: { algorithm: 'RSA-OAEP', hash: 'SHA-256', kind: 'rsaencryptionparams', version: '4.0.0' },
    accessors: [{ id: accessorId, encryptedKey: b64(new Uint8Array(encryptedKey)), publicKey: b64(publicKey),
      kind: 'accessor', version: '4.0.0' }],
    id: 'vault-webcrypto',
    name: 'From WebCrypto',
    owner: accessorId,
    created: '2024-01-02T03:04:05.006Z',
    updated: '2024-01-02T03:04:05.006Z',
    revision: 'r1',
    encryptedData: b64(new Uint8Array(data)),
    kind: 'vault',
    version: '4.0.0',
  };
  return { vault, privateKey: b64(privateKey) };
}

async function openVault({ vault, accessorId, privateKey }) {
  if (vault.kind !== 'vault') throw new Error(`unexpected kind ${vault.kind}`);
  const accessor = vault.accessors.find((a) => a.id === accessorId);
  if (!accessor) {
    console.error('no accessor');
    process.exit(1);
  }
  const key = await subtle.importKey('pkcs8', bytes(privateKey), { name: 'RSA-OAEP', hash: vault.keyParams.hash },
    false, ['decrypt']);
  try {
    const sharedKey = await subtle.decrypt({ name: 'RSA-OAEP' }, key, bytes(accessor.encryptedKey));
    const aes = await subtle.importKey('raw', sharedKey, 'AES-GCM', false, ['decrypt']);
    const p = vault.encryptionParams;
    const plain = await subtle.decrypt(
      { name: 'AES-GCM', iv: bytes(p.iv), additionalData: bytes(p.additionalData), tagLength: p.tagSize }, aes,
      bytes(vault.encryptedData));
    return { collection: new TextDecoder().decode(plain) };
  } catch (e) {
    console.error(`does not open: ${e.name}`);
    process.exit(1);
  }
}

async function signMember(member) {
  const pair = await subtle.generateKey(rsa('RSA-PSS'), true, ['sign', 'verify']);
  const signature = await subtle.sign({ name: 'RSA-PSS', saltLength: 32 }, pair.privateKey, memberMaterial(member));
  return {
    orgPublicKey: b64(new Uint8Array(await subtle.exportKey('spki', pair.publicKey))),
    signature: b64(new Uint8Array(signature)),
  };
}

async function verifyMember(input) {
  const key = await subtle.importKey('spki', bytes(input.orgPublicKey), { name: 'RSA-PSS', hash: 'SHA-256' }, false,
    ['verify']);
  const valid = await subtle.verify({ name: 'RSA-PSS', saltLength: 32 }, key, bytes(input.signature),
    memberMaterial(input));
  return { valid };
}

const modes = { 'make-vault': makeVault, 'open-vault': openVault, 'sign-member': signMember,
  'verify-member': verifyMember };
const [mode, inPath, outPath] = process.argv.slice(2);
try {
  if (!modes[mode] || !outPath) {
    console.error('usage: model_interop.mjs make-vault|open-vault|sign-member|verify-member <in.json> <out.json>');
    process.exit(2);
  }
  const result = await modes[mode](JSON.parse(readFileSync(inPath, 'utf8')));
  writeFileSync(outPath, JSON.stringify(result));
} catch (e) {
  console.error(e.stack ?? String(e));
  process.exit(2);
}
