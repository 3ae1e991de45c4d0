// The security page in the real window: the other device's session revoked and its trust removed, an
// authenticator app added through the QR prompt and then used to log in on a new device.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createHmac } from 'node:crypto';
import { join } from 'node:path';
import { Server, Window, cli, scratch, sleep, waitFor } from './harness.mjs';

let t = (source) => source;

const EMAIL = 'ines@example.org';
const PASSWORD = 'a long enough test passphrase 5';

/** The RFC 6238 code (SHA-1, 6 digits, 30 s) of a base32 secret for the given time step. */
function totp(secret, step) {
  const alphabet = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ234567';
  let bits = '';
  for (const c of secret.replace(/[\s=]/g, '').toUpperCase()) bits += alphabet.indexOf(c).toString(2).padStart(5, '0');
  const key = Buffer.from(bits.match(/.{8}/g).map((b) => parseInt(b, 2)));
  const counter = Buffer.alloc(8);
  counter.writeBigUInt64BE(BigInt(step));
  const mac = createHmac('sha1', key).update(counter).digest();
  const offset = mac[mac.length - 1] & 0xf;
  const value = (mac.readUInt32BE(offset) & 0x7fffffff) % 1e6;
  return String(value).padStart(6, '0');
}

const step = () => Math.floor(Date.now() / 30000);

/** The list entries of one box of the security page. */
const rows = (win, box) =>
  win.script((section) => {
    const page = document.querySelector('zb-app').shadowRoot.querySelector('zb-settings').shadowRoot
      .querySelector('zb-settings-security').shadowRoot.querySelector('zb-settings-authentication');
    return [...page.shadowRoot.querySelectorAll(`section.${section} li`)].map((li) => ({
      text: li.textContent.replace(/\s+/g, ' ').trim(),
      disabled: !!li.querySelector('zb-button.revoke')?.disabled,
    }));
  }, box);

test('sessions, trusted devices and an authenticator app from the security page', async () => {
  const dir = scratch('security');
  const server = new Server(dir);
  await server.start();
  const dataDir = join(dir, 'device');
  const other = join(dir, 'other');
  await cli(server, dataDir, ['signup', EMAIL, '--name', 'Ines'], [PASSWORD, PASSWORD], EMAIL);
  await cli(server, other, ['login', EMAIL, '--trust-device'], [PASSWORD], EMAIL);
  const win = new Window(server, dataDir);
  try {
    t = await win.openUnlocked(PASSWORD);
    await win.click('.row', t('Settings'), 'zb-menu');
    await win.click('button.entry[data-page=security]', null, 'zb-settings');
    await win.waitForPath('settings/security');

    // Two sessions; only the other device's can be revoked here.
    await waitFor('both sessions', async () => (await rows(win, 'sessions')).length === 2);
    const sessions = await rows(win, 'sessions');
    const own = sessions.filter((s) => s.text.includes(t('Current Session')));
    assert.equal(own.length, 1, JSON.stringify(sessions));
    assert.deepEqual(sessions.map((s) => s.disabled).sort(), [false, true]);
    assert.ok(own[0].disabled);
    await waitFor('the trusted device', async () => (await rows(win, 'trusted')).length === 1);
    await win.screens('settings-security-devices');

    // The other device loses its trust, then its session.
    await win.click('zb-button.remove', null, 'zb-settings-authentication');
    await win.click('zb-button', t('Remove'), 'zb-alert-dialog[open]');
    await win.find('p.empty', t("You don't have any trusted devices yet."), 20000, await win.find('zb-settings-authentication'));
    const revoke = (await win.script(() => {
      const page = document.querySelector('zb-app').shadowRoot.querySelector('zb-settings').shadowRoot
        .querySelector('zb-settings-security').shadowRoot.querySelector('zb-settings-authentication');
      return [...page.shadowRoot.querySelectorAll('section.sessions zb-button.revoke')].find((b) => !b.disabled);
    }));
    await win.script((el) => el.click(), revoke);
    await win.click('zb-button', t('Revoke'), 'zb-alert-dialog[open]');
    await waitFor('one session left', async () => (await rows(win, 'sessions')).length === 1);
    const ended = await cli(server, other, ['sync'], [PASSWORD]).catch((e) => e.message);
    assert.match(ended, /no longer accepts|session/i);

    // An authenticator app: the prompt shows its QR code and secret; the app's code completes it.
    await win.click('zb-button.add-mfa', null, 'zb-settings-authentication');
    await win.click('zb-button', 'TOTP', 'zb-alert-dialog[open]');
    const dialog = await win.find('zb-prompt-dialog[open]', null, 30000);
    await win.find('zb-qr-code', null, 20000, dialog);
    await waitFor('the QR code drawn', () =>
      win.script((d) => !!d.shadowRoot.querySelector('zb-qr-code').shadowRoot.querySelector('svg path'), dialog));
    const secret = await win.script((d) => d.shadowRoot.querySelector('dl.details dd').textContent.trim(), dialog);
    assert.match(secret, /^[A-Z2-7]+=*$/);
    await win.screenshot('settings-security-add-totp');
    const registeredAt = step();
    const input = await win.find('zb-input', null, 20000, dialog);
    await win.type(input, totp(secret, registeredAt));
    await win.click('zb-button.confirm', null, 'zb-prompt-dialog[open]');
    await waitFor('the authenticator listed', async () => (await rows(win, 'mfa')).length === 1, 60000);
    await win.screens('settings-security-mfa');

    // A new device logs in with the app's code (of a later time step: a code is good for one use).
    while (step() === registeredAt) await sleep(500);
    const third = join(dir, 'third');
    await cli(server, third, ['login', EMAIL], [totp(secret, step()), PASSWORD]);
    assert.match(await cli(server, third, ['status']), new RegExp(EMAIL));
  } finally {
    await win.close();
    await server.stop();
  }
});
