// QR codes scanned in the real window: an authenticator address shown as a QR code in another window is read
// from the screen, the same code from an image file, and a screen without a code fails with a clear warning.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { join } from 'node:path';
import { Server, Window, cli, exists, scratch, sleep, waitFor } from './harness.mjs';

// The window speaks the language the page chose (known once it is open).
let t = (source) => source;

const EMAIL = 'quinn@example.org';
const PASSWORD = 'a long enough test passphrase 7';
const ADDRESS = 'otpauth://totp/Test:a%40b.c?secret=JBSWY3DPEHPK3PXP&issuer=Test';
const SECRET = 'JBSWY3DPEHPK3PXP';
// A second window that shows the image: the web engine's own small browser, present wherever the window
// runs.
const VIEWER = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';

/** The value input of the i-th field row of the item view. */
function fieldInput(win, index) {
  return win.script((i) => {
    const view = document.querySelector('zb-app').shadowRoot.querySelector('zb-items').shadowRoot.querySelector('zb-item-view');
    const row = view.shadowRoot.querySelectorAll('zb-field')[i];
    return row?.shadowRoot.querySelector('zb-field-input')?.shadowRoot.querySelector('input, textarea') ?? null;
  }, index);
}

/** Adds a one-time password field as the i-th row. */
async function addOtpField(win, index) {
  await win.click('zb-button', t('Field'));
  await win.click('button[role=menuitem]', t('One-Time Password'));
  await waitFor('the new one-time password field', () => fieldInput(win, index));
}

/** Presses the QR button of the i-th field and waits for the scan dialog. */
async function openScanner(win, index) {
  await win.script((i) => {
    const view = document.querySelector('zb-app').shadowRoot.querySelector('zb-items').shadowRoot.querySelector('zb-item-view');
    const input = view.shadowRoot.querySelectorAll('zb-field')[i].shadowRoot.querySelector('zb-field-input');
    input.shadowRoot.querySelector('button.tool').click();
  }, index);
  await win.find('zb-qr-dialog[open]');
}

const valueOf = async (win, index) => win.script((el) => el.value, await fieldInput(win, index));

test('a QR code is scanned from the screen and from an image file into a one-time password field', { skip: !exists(VIEWER) && 'no image viewer' }, async () => {
  const dir = scratch('qr');
  const image = join(dir, 'code.png');
  execFileSync('qrencode', ['-o', image, '-s', '6', '-m', '4', ADDRESS]);
  const server = new Server(dir);
  await server.start();
  const dataDir = join(dir, 'device');
  await cli(server, dataDir, ['signup', EMAIL, '--name', 'Quinn'], [PASSWORD, PASSWORD], EMAIL);
  // The file chooser cannot be driven from here: under automation it answers with this image.
  process.env.QUORVANE_AUTOMATION_IMAGE = image;
  const win = new Window(server, dataDir);
  let viewer = null;
  try {
    t = await win.openUnlocked(PASSWORD);

    await win.click('zb-button', t('New Vault Item'));
    await win.click('zb-button.confirm', t('Create'), 'zb-create-item-dialog');
    const path = await waitFor('the new item in edit mode', async () => {
      const p = await win.path();
      return /^items\/[0-9a-f-]{36}\/new$/.test(p) && p;
    });
    const id = path.split('/')[1];
    await win.fill(await win.find('input.name'), 'Two-factor');
    const rows = await win.script(() => {
      const view = document.querySelector('zb-app').shadowRoot.querySelector('zb-items').shadowRoot.querySelector('zb-item-view');
      return view.shadowRoot.querySelectorAll('zb-field').length;
    });

    // The dialog: three choices, the camera one disabled without a camera; closing it changes nothing.
    await addOtpField(win, rows);
    await openScanner(win, rows);
    const camera = await win.find('button.choice[data-source=camera]');
    assert.equal(await win.script((el) => el.disabled, camera), !exists('/dev/video0'));
    await win.screens('qr-dialog');
    await win.click('zb-button.close', null, 'zb-qr-dialog');
    await waitFor('the dialog closed', async () => !(await win.shown('zb-qr-dialog[open]')));
    assert.equal(await valueOf(win, rows), '');

    // Nothing on the screen but the window: the scan fails with the reason.
    await openScanner(win, rows);
    await win.click('button.choice[data-source=screen]');
    await win.find('zb-alert-dialog[open]', 'No QR code found on the screen.');
    assert.match(await win.text(), new RegExp(t('Failed to scan QR code. Error: ').replace(/[.?]/g, '\\$&')));
    await win.click('zb-button', t('OK'), 'zb-alert-dialog');

    // The code shown in another window, on top of this one.
    // Scanned again until the viewer has drawn the code.
    viewer = spawn(VIEWER, [`file://${image}`], { stdio: 'ignore' });
    await waitFor('the secret read from the screen', async () => {
      await openScanner(win, rows);
      await win.click('button.choice[data-source=screen]');
      const outcome = await waitFor('the scan', async () =>
        (await valueOf(win, rows)) === SECRET ? 'read' : (await win.shown('zb-alert-dialog[open]')) && 'failed');
      if (outcome === 'read') return true;
      await win.click('zb-button', t('OK'), 'zb-alert-dialog');
      await sleep(1000);
      return false;
    }, 60000);
    viewer.kill('SIGTERM');
    viewer = null;

    // The same code from the image file, into a second field.
    await addOtpField(win, rows + 1);
    await openScanner(win, rows + 1);
    await win.click('button.choice[data-source=file]');
    await waitFor('the secret read from the file', async () => (await valueOf(win, rows + 1)) === SECRET);

    await win.click('footer zb-button', t('Save'));
    await win.waitForPath(`items/${id}`);
    const item = (await win.call('getItem', { id })).ok;
    assert.deepEqual(item.fields.filter((f) => f.type === 'totp').map((f) => f.value), [SECRET, SECRET]);
  } finally {
    viewer?.kill('SIGTERM');
    delete process.env.QUORVANE_AUTOMATION_IMAGE;
    await win.close();
    await server.stop();
  }
});
