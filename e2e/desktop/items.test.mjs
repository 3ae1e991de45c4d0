// The item screens in the real window: a new item filled in and saved, copy, cancel of an edit, reordering
// and history restore, delete, and a new item that is cancelled (and so removed again).

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { createRequire } from 'node:module';
import { Server, Window, cli, scratch, sleep, waitFor } from './harness.mjs';

const { Key } = createRequire(join(process.env.QV_WEB_DIR, 'package.json'))('selenium-webdriver/lib/input');
// The window speaks the language the page chose (known once it is open).
let t = (source) => source;

const EMAIL = 'erin@example.org';
const PASSWORD = 'a long enough test passphrase 7';

/** The value input (input or text area) of the i-th field row of the item view. */
function fieldInput(win, index) {
  return win.script((i) => {
    const view = document.querySelector('zb-app').shadowRoot.querySelector('zb-items').shadowRoot.querySelector('zb-item-view');
    const row = view.shadowRoot.querySelectorAll('zb-field')[i];
    return row?.shadowRoot.querySelector('zb-field-input')?.shadowRoot.querySelector('input, textarea') ?? null;
  }, index);
}

/** What the list's rows show: per row its index, name and cells (the value's text, or the code of a one-time password). */
function listRows(win) {
  return win.script(() => {
    const list = document.querySelector('zb-app').shadowRoot.querySelector('zb-items').shadowRoot.querySelector('zb-items-list');
    return [...list.shadowRoot.querySelectorAll('.row:not(.placeholder)')]
      .sort((a, b) => a.dataset.index - b.dataset.index)
      .map((row) => ({
        index: Number(row.dataset.index),
        id: row.dataset.id,
        cells: [...row.querySelectorAll('.cell')].map((c) => ({ text: c.querySelector('.value').textContent.trim(), code: c.querySelector('zb-totp')?.token ?? null })),
      }));
  });
}

async function shownItem(win) {
  const id = (await win.path()).split('/')[1];
  return (await win.call('getItem', { id })).ok;
}

test('items are created, edited, reordered, restored from history and deleted in the window', async () => {
  const dir = scratch('items');
  const server = new Server(dir);
  await server.start();
  const dataDir = join(dir, 'device');
  await cli(server, dataDir, ['signup', EMAIL, '--name', 'Erin'], [PASSWORD, PASSWORD], EMAIL);
  const win = new Window(server, dataDir, ['--clipboard-seconds', '3']);
  try {
    t = await win.openUnlocked(PASSWORD);

    // A new item opens in edit mode; the name, user name, a suggested password and the address are filled in.
    await win.click('zb-button', t('New Vault Item'));
    await win.click('zb-button.confirm', t('Create'), 'zb-create-item-dialog');
    const path = await waitFor('the new item in edit mode', async () => {
      const p = await win.path();
      return /^items\/[0-9a-f-]{36}\/new$/.test(p) && p;
    });
    const id = path.split('/')[1];
    await win.find('footer zb-button', t('Save'));
    await win.fill(await win.find('input.name'), 'Mail');
    await win.fill(await waitFor('the user name input', () => fieldInput(win, 0)), 'erin');
    const password = await waitFor('the password input', () => fieldInput(win, 1));
    // focus() from a script sends no focus event while the window is not the active one: send it as well,
    // again until this field's suggestions are there (a stray blur closes them), then take the first one.
    await waitFor('a suggested password', () => win.script((el) => {
      el.focus();
      el.dispatchEvent(new FocusEvent('focus'));
      const suggestion = el.getRootNode().querySelector('.drawer button[role=option]');
      suggestion?.click();
      return !!suggestion;
    }, password));
    await win.fill(await fieldInput(win, 2), 'mail.example.org');
    await win.click('zb-button', t('Field'));
    await win.click('button[role=menuitem]', t('Plain Text'));
    await win.fill(await waitFor('the new text field', () => fieldInput(win, 3)), 'a line of text');
    await win.click('zb-button', t('Field'));
    await win.click('button[role=menuitem]', t('One-Time Password'));
    await win.fill(await waitFor('the new secret field', () => fieldInput(win, 4)), 'JBSWY3DPEHPK3PXP');
    // The note editor is loaded on first use (a chunk of its own).
    await win.click('zb-button', t('Field'));
    await win.click('button[role=menuitem]', t('Richtext / Markdown'));
    await win.find('zb-rich-input');
    const tagInput = await win.find('input[placeholder]', null, 20000, await win.find('zb-tags-input'));
    await win.fill(tagInput, 'work');
    await win.script((el) => el.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, composed: true })), tagInput);
    await win.screens('item-edit');
    await win.click('footer zb-button', t('Save'));
    await win.waitForPath(`items/${id}`);
    let item = await shownItem(win);
    assert.equal(item.name, 'Mail');
    assert.deepEqual(item.tags, ['work']);
    assert.deepEqual(item.fields.map((f) => f.type), ['username', 'password', 'url', 'text', 'totp', 'note']);
    assert.equal(item.fields[0].value, 'erin');
    assert.match(item.fields[1].value, /^[A-Za-z0-9]{16}$/);
    assert.equal(item.fields[2].value, 'mail.example.org');
    assert.equal(item.fields[3].value, 'a line of text');
    await win.find('zb-field');
    await win.find('zb-totp');
    await win.screens('item-view-filled');

    // Dragging the secret's row carries the code shown now, not the secret.
    const dragged = await win.script(() => {
      const view = document.querySelector('zb-app').shadowRoot.querySelector('zb-items').shadowRoot.querySelector('zb-item-view');
      const row = view.shadowRoot.querySelectorAll('zb-field')[4];
      const data = new DataTransfer();
      row.dispatchEvent(new DragEvent('dragstart', { dataTransfer: data, bubbles: true, composed: true }));
      return { text: data.getData('text/plain'), draggable: row.draggable };
    });
    const code = (await win.call('otpCode', { secret: 'JBSWY3DPEHPK3PXP', counter: Math.floor(Date.now() / 30000) })).ok.token;
    assert.ok(dragged.draggable);
    assert.match(dragged.text, /^\d{6}$/);
    assert.ok(dragged.text === code || Date.now() % 30000 < 2000, `${dragged.text} against ${code}`);

    // Copy puts the field's value on the clipboard.
    await win.script(() => {
      const view = document.querySelector('zb-app').shadowRoot.querySelector('zb-items').shadowRoot.querySelector('zb-item-view');
      const row = view.shadowRoot.querySelector('zb-field');
      [...row.shadowRoot.querySelectorAll('.actions button')].find((b) => b.querySelector('zb-icon[name=copy]')).click();
    });
    await waitFor('the clipboard', async () => (await win.call('getClipboard')).ok.text === 'erin');
    // ... and takes it off again once the countdown (a short one in this window) has run out.
    await waitFor('the clipboard to be cleared', async () => (await win.call('getClipboard')).ok.text === ' ', 15000);

    // The list's row shows the fields: values masked where their type hides them, the live code of the secret.
    await waitFor('the code in the list', async () => /^\d{6}$/.test((await listRows(win))[0]?.cells[4]?.code ?? ''));
    const cells = (await listRows(win))[0].cells;
    assert.equal(cells[0].text, 'erin');
    assert.ok(cells[1].text.length > 0 && !cells[1].text.includes(item.fields[1].value), `the password cell shows "${cells[1].text}"`);
    assert.equal(cells[2].text, 'mail.example.org');
    assert.equal(cells[5].text, `[${t('empty')}]`);
    // A click on a cell copies its value and says so.
    await win.script(() => {
      const list = document.querySelector('zb-app').shadowRoot.querySelector('zb-items').shadowRoot.querySelector('zb-items-list');
      list.shadowRoot.querySelector('.row:not(.placeholder) .cell').click();
    });
    await waitFor('the clipboard', async () => (await win.call('getClipboard')).ok.text === 'erin');
    await waitFor('the copied note', async () => (await listRows(win))[0].cells[0].text === t('copied'));

    // Cancel gives the stored values back.
    await win.click('zb-button.edit');
    await win.waitForPath(`items/${id}/edit`);
    await win.fill(await win.find('input.name'), 'Something else');
    await win.click('footer zb-button', t('Cancel'));
    await win.waitForPath(`items/${id}`);
    assert.equal((await shownItem(win)).name, 'Mail');
    assert.equal(await win.script((el) => el.value, await win.find('input.name')), 'Mail');

    // The address moves up above the password and the user name changes; the earlier version goes to history.
    const versions = (await shownItem(win)).history.length;
    await win.click('zb-button.edit');
    await win.waitForPath(`items/${id}/edit`);
    await waitFor('the field rows', () => fieldInput(win, 2));
    await win.script(() => {
      const view = document.querySelector('zb-app').shadowRoot.querySelector('zb-items').shadowRoot.querySelector('zb-item-view');
      const row = view.shadowRoot.querySelectorAll('zb-field')[2];
      row.shadowRoot.querySelectorAll('.side button')[1].click();
    });
    await win.fill(await fieldInput(win, 0), 'erin2');
    await win.click('footer zb-button', t('Save'));
    await win.waitForPath(`items/${id}`);
    item = await shownItem(win);
    assert.deepEqual(item.fields.map((f) => f.type), ['username', 'url', 'password', 'text', 'totp', 'note']);
    assert.equal(item.fields[0].value, 'erin2');
    assert.equal(item.history.length, versions + 1);

    // Restoring the earlier version brings back its order and values.
    await win.click('button.history');
    await win.find('zb-history-entry-dialog[open]');
    await sleep(300);
    await win.screenshot('history-entry-dialog');
    await win.click('zb-button.restore', null, 'zb-history-entry-dialog');
    await win.click('zb-button', t('Restore'), 'zb-alert-dialog');
    await waitFor('the restored version', async () => (await shownItem(win)).fields[0].value === 'erin');
    item = await shownItem(win);
    assert.deepEqual(item.fields.map((f) => f.type), ['username', 'password', 'url', 'text', 'totp', 'note']);
    assert.equal(item.history.length, versions + 2);

    // A file attached through the chooser comes back identical; the dialog previews text and deletes.
    const content = 'line one\nzweite Zeile — ünïcödé\n';
    const file = join(dir, 'notes.txt');
    writeFileSync(file, content);
    const chooser = await win.script(() => {
      const view = document.querySelector('zb-app').shadowRoot.querySelector('zb-items').shadowRoot.querySelector('zb-item-view');
      return view.shadowRoot.querySelector('input[type=file]');
    });
    await chooser.sendKeys(file);
    await win.find('zb-upload-dialog[open]');
    await sleep(300);
    await win.screenshot('upload-dialog');
    await win.click('zb-button.upload', null, 'zb-upload-dialog');
    await win.find('zb-alert-dialog[open]');
    await win.click('zb-button', t('OK'), 'zb-alert-dialog');
    item = await waitFor('the attachment', async () => {
      const shown = await shownItem(win);
      return shown.attachments.length === 1 && shown;
    });
    assert.equal(item.attachments[0].name, 'notes.txt');
    const download = (await win.call('downloadAttachment', { item: id, attachment: item.attachments[0].id, transfer: 'test' })).ok;
    assert.equal(Buffer.from(download.data, 'base64').toString('utf8'), content);
    await win.click('button.row', 'notes.txt');
    await win.find('zb-attachment-dialog[open]');
    await win.find('pre', 'zweite Zeile');
    await win.screens('attachment-dialog');
    await win.script(() => {
      const dialog = document.querySelector('zb-app').shadowRoot.querySelector('zb-attachment-dialog');
      [...dialog.shadowRoot.querySelectorAll('zb-button')].find((b) => b.querySelector('zb-icon[name=delete]')).click();
    });
    await win.click('zb-button', t('Delete'), 'zb-alert-dialog');
    await waitFor('the attachment to go', async () => (await shownItem(win)).attachments.length === 0);

    // A new item that is cancelled is removed again.
    const before = (await win.call('queryItems', { offset: 0, count: 10 })).ok.total;
    await win.click('zb-button', t('New Vault Item'));
    await win.click('zb-button.confirm', t('Create'), 'zb-create-item-dialog');
    await waitFor('the second new item', async () => /\/new$/.test(await win.path()));
    await win.click('footer zb-button', t('Cancel'));
    await win.waitForPath('items');
    assert.equal((await win.call('queryItems', { offset: 0, count: 10 })).ok.total, before);

    // Delete through the item's menu, with its confirmation.
    await win.script((itemId) => window.router.go(`items/${itemId}`), id);
    await win.waitForPath(`items/${id}`);
    await win.click('zb-button', t('More Options'));
    await win.click('button[role=menuitem]', t('Delete Item'));
    await win.click('zb-button', t('Delete'), 'zb-alert-dialog');
    await win.waitForPath('items');
    assert.equal((await win.call('queryItems', { offset: 0, count: 10 })).ok.total, before - 1);

    // Multi-select: select all, then delete them with the confirmation naming their number.
    const vault = (await win.call('getState')).ok.account.mainVault;
    for (let i = 0; i < 3; ++i) await win.call('createItem', { vault, template: 0 });
    await waitFor('three items listed', async () => (await win.call('queryItems', { offset: 0, count: 10 })).ok.total === before + 2);
    // Arrow keys move the focus along the rows, wrapping at the end; Enter opens the focused item.
    const rows = await listRows(win);
    const focusRow = (index) => win.script((i) => {
      const list = document.querySelector('zb-app').shadowRoot.querySelector('zb-items').shadowRoot.querySelector('zb-items-list');
      const row = list.shadowRoot.querySelector(`.row[data-index="${i}"]`);
      row.focus();
      row.dispatchEvent(new FocusEvent('focusin', { bubbles: true, composed: true }));
    }, index);
    const focusedIndex = () => win.script(() => {
      const list = document.querySelector('zb-app').shadowRoot.querySelector('zb-items').shadowRoot.querySelector('zb-items-list');
      return Number(list.shadowRoot.activeElement?.dataset.index ?? -1);
    });
    await focusRow(rows.length - 2);
    await win.driver.actions().sendKeys(Key.ARROW_DOWN).perform();
    await waitFor('the last row focused', async () => (await focusedIndex()) === rows.length - 1);
    await win.driver.actions().sendKeys(Key.ARROW_DOWN).perform();
    await waitFor('the first row focused', async () => (await focusedIndex()) === 0);
    await win.driver.actions().sendKeys(Key.ENTER).perform();
    await win.waitForPath(`items/${rows[0].id}`);
    await win.script(() => window.router.go('items'));
    await win.waitForPath('items');

    await win.click('zb-button#multi-select');
    await win.click('zb-button.select-all');
    await win.find('.count', t('{0} items selected').replace('{0}', String(before + 2)));
    await win.screens('multi-select');
    await win.click('zb-button.delete');
    await win.click('zb-button', t('Delete {0} Items').replace('{0}', String(before + 2)), 'zb-alert-dialog');
    await waitFor('the list to be empty', async () => (await win.call('queryItems', { offset: 0, count: 10 })).ok.total === 0);
    await win.find('p', t("You don't have any items yet."));
  } finally {
    await win.close();
    await server.stop();
  }
});
