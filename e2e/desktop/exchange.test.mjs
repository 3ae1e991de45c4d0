// Import and export in the real window: a file of every format through the import dialog (the generic
// CSV file with a changed mapping, the protected ones with their password), then the vault exported as
// CSV, as an encrypted container (read back through the dialog) and all vaults as one archive.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { Server, Window, cli, scratch, waitFor } from './harness.mjs';
import { IMPORT_FIXTURES } from './import_fixtures.mjs';

let t = (source) => source;

const EMAIL = 'olga@example.org';
const PASSWORD = 'a long enough test passphrase 6';
const BACKUP_PASSWORD = 'backup passphrase 42';

/** The first element matching `selector` in the shadow root of the open dialog `tag`. */
const inDialog = (win, tag, selector) =>
  win.script((t, s) => {
    const find = (root) => {
      for (const el of root.querySelectorAll('*')) {
        if (el.matches(`${t}[open]`)) return el.shadowRoot.querySelector(s);
        if (el.shadowRoot) {
          const found = find(el.shadowRoot);
          if (found) return found;
        }
      }
      return null;
    };
    return find(document);
  }, tag, selector);

/** Chooses a value in a select of an open dialog, as the user would. */
async function choose(win, tag, selector, value) {
  const select = await inDialog(win, tag, selector);
  await win.script((el, v) => {
    el.value = v;
    el.dispatchEvent(new Event('change', { bubbles: true, composed: true }));
  }, select, value);
}

const confirmLabel = async (win, tag) => win.script((el) => el?.textContent.trim() ?? '', await inDialog(win, tag, 'zb-button.confirm'));
const formatShown = async (win) => win.script((el) => el?.value, await inDialog(win, 'zb-import-dialog', 'select#format'));

/** Answers the open prompt with `value`. */
async function answerPrompt(win, value) {
  const dialog = await win.find('zb-prompt-dialog[open]', null, 30000);
  await win.type(await win.find('zb-input', null, 20000, dialog), value);
  await win.click('zb-button.confirm', null, 'zb-prompt-dialog[open]');
}

async function closeAlert(win, text) {
  await win.find('zb-alert-dialog[open]', text, 60000);
  await win.click('zb-button', null, 'zb-alert-dialog[open]');
  await waitFor('the alert closed', async () => !(await win.shown('zb-alert-dialog[open]')));
}

const total = async (win) => (await win.call('queryItems', { offset: 0, count: 1 })).ok.total;

test('every import format through the dialog; exports read back', async () => {
  const dir = scratch('exchange');
  const saved = join(dir, 'saved');
  mkdirSync(saved);
  process.env.QUORVANE_AUTOMATION_SAVE_DIR = saved;
  const server = new Server(dir);
  await server.start();
  const dataDir = join(dir, 'device');
  await cli(server, dataDir, ['signup', EMAIL, '--name', 'Olga'], [PASSWORD, PASSWORD], EMAIL);
  await cli(server, dataDir, ['add', '--name', 'Quoted, with comma', '--field', 'Password=say "hi"'], [PASSWORD]);
  const win = new Window(server, dataDir);
  try {
    t = await win.openUnlocked(PASSWORD);
    await win.click('.row', t('Settings'), 'zb-menu');
    await win.click('button.entry[data-page=tools]', null, 'zb-settings');
    await win.waitForPath('settings/tools');
    await win.screens('settings-tools');

    /** Picks a file through the page's chooser; the import dialog (or its password prompt) opens. */
    const pick = async (path) => {
      const input = await win.script(() => document.querySelector('zb-app').shadowRoot.querySelector('zb-settings')
        .shadowRoot.querySelector('zb-settings-tools').shadowRoot.querySelector('input[type=file]'));
      await input.sendKeys(path);
    };

    let expected = await total(win);
    for (const fixture of IMPORT_FIXTURES) {
      const path = join(dir, fixture.name);
      writeFileSync(path, fixture.content);
      await pick(path);
      if (fixture.password) {
        // A wrong password keeps the prompt open with its message.
        await answerPrompt(win, 'not the password');
        await win.find('zb-input', t('Wrong Password'), 20000, await win.find('zb-prompt-dialog[open]'));
        await answerPrompt(win, fixture.password);
      }
      await win.find('zb-import-dialog[open]', null, 30000);
      await waitFor(`${fixture.name} read as ${fixture.format}`, async () =>
        (await formatShown(win)) === fixture.format);
      if (fixture.format === 'csv') {
        // Without a header row the header line is an item too; the mapping editor shows a card per column.
        await win.script((box) => box.shadowRoot.querySelector('button').click(), await inDialog(win, 'zb-import-dialog', 'zb-checkbox.header-row'));
        await waitFor('the header row read as an item', async () => (await confirmLabel(win, 'zb-import-dialog')).includes('3'));
        await win.script((box) => box.shadowRoot.querySelector('button').click(), await inDialog(win, 'zb-import-dialog', 'zb-checkbox.header-row'));
        await choose(win, 'zb-import-dialog', 'section.column[data-column="3"] select.field-type', 'skip');
        await win.screens('import-csv');
      }
      await waitFor(`${fixture.count} items of ${fixture.name}`, async () =>
        (await confirmLabel(win, 'zb-import-dialog')).includes(String(fixture.count)));
      await win.click('zb-button.confirm', null, 'zb-import-dialog[open]');
      await closeAlert(win, String(fixture.count));
      expected += fixture.count;
      await waitFor(`${expected} items after ${fixture.name}`, async () => (await total(win)) === expected);
    }
    // The generic CSV file's skipped column left no "Website" field; its "Category" became tags.
    const bank = (await win.call('queryItems', { search: 'Bank', offset: 0, count: 5 })).ok.rows.find((r) => r.name === 'Bank');
    assert.deepEqual(bank.tags, ['finance']);
    assert.ok(!bank.fields.some((f) => f.name === 'Website'), JSON.stringify(bank.fields));

    // CSV: the warning, then the file with the quoted cells.
    const exportAs = async (vault, format) => {
      await win.click('zb-button.export', null, 'zb-settings-tools');
      await win.find('zb-export-dialog[open]');
      await choose(win, 'zb-export-dialog', 'select#vault', vault);
      await choose(win, 'zb-export-dialog', 'select#format', format);
    };
    const mainVault = (await win.call('getState')).ok.account.mainVault;
    await exportAs(mainVault, 'csv');
    assert.ok(await inDialog(win, 'zb-export-dialog', '.warning'));
    await win.screens('export-csv');
    await win.click('zb-button.confirm', null, 'zb-export-dialog[open]');
    const csvName = await waitFor('the CSV file', () => readdirSync(saved).find((f) => f.endsWith('.csv')));
    const csv = readFileSync(join(saved, csvName), 'utf8');
    assert.ok(csv.startsWith('name,tags,'), csv.slice(0, 80));
    assert.ok(csv.includes('"Quoted, with comma"') && csv.includes('"say ""hi"""'), csv);

    // Encrypted: the password twice, then the container read back through the import dialog.
    await exportAs(mainVault, 'zembra');
    await win.click('zb-button.confirm', null, 'zb-export-dialog[open]');
    await answerPrompt(win, BACKUP_PASSWORD);
    await answerPrompt(win, 'a different one');
    await win.find('zb-input', t('Password not repeated correctly!'), 20000, await win.find('zb-prompt-dialog[open]'));
    await answerPrompt(win, BACKUP_PASSWORD);
    const backupName = await waitFor('the encrypted file', () => readdirSync(saved).find((f) => f.endsWith('.pbes2')));
    await waitFor('the export dialog closed', async () => !(await win.shown('zb-export-dialog[open]')));
    await pick(join(saved, backupName));
    await answerPrompt(win, BACKUP_PASSWORD);
    await waitFor('read as the encrypted container', async () =>
      (await formatShown(win)) === 'zembra');
    await waitFor('every item in the backup', async () => (await confirmLabel(win, 'zb-import-dialog')).includes(String(expected)));
    await win.click('zb-button.confirm', null, 'zb-import-dialog[open]');
    await closeAlert(win, String(expected));
    // The items keep their ids, so reading them back replaces them instead of adding copies.
    assert.equal(await total(win), expected);

    // All vaults: one archive.
    await exportAs('', 'csv');
    await win.click('zb-button.confirm', null, 'zb-export-dialog[open]');
    await waitFor('the archive', () => readdirSync(saved).some((f) => /^All_Vaults_\d{4}-\d\d-\d\d\.zip$/.test(f)));
  } finally {
    delete process.env.QUORVANE_AUTOMATION_SAVE_DIR;
    await win.close();
    await server.stop();
  }
});
