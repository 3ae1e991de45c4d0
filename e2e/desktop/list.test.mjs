// The item list in the real window: an item of every template made through the new-item dialog, the
// search, the filters by tag, favourites and vault, and several items moved to an organization's vault.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { Server, Window, cli, scratch, waitFor } from './harness.mjs';

// The window speaks the language the page chose (known once it is open).
let t = (source) => source;

const EMAIL = 'lina@example.org';
const PASSWORD = 'a long enough test passphrase 9';

/** The names of the rows the list shows, in order. */
function listedNames(win) {
  return win.script(() => {
    const list = document.querySelector('zb-app').shadowRoot.querySelector('zb-items').shadowRoot.querySelector('zb-items-list');
    return [...list.shadowRoot.querySelectorAll('.row:not(.placeholder)')]
      .sort((a, b) => a.dataset.index - b.dataset.index)
      .map((row) => row.querySelector('.name').textContent.trim());
  });
}

/** Waits until the list shows exactly these names (in this order). */
async function waitForNames(win, names, what) {
  let last = [];
  try {
    await waitFor(what, async () => {
      last = await listedNames(win);
      return JSON.stringify(last) === JSON.stringify(names);
    });
  } catch (e) {
    throw new Error(`${e.message}: the list shows ${JSON.stringify(last)}`);
  }
}

test('the list finds, filters and moves items of every template', async () => {
  const dir = scratch('list');
  const server = new Server(dir);
  await server.start();
  const dataDir = join(dir, 'device');
  await cli(server, dataDir, ['signup', EMAIL, '--name', 'Lina'], [PASSWORD, PASSWORD], EMAIL);
  await cli(server, dataDir, ['org', 'create', 'Team'], [PASSWORD]);
  await cli(server, dataDir, ['vault', 'create', 'Team', 'Shared'], [PASSWORD]);
  await cli(server, dataDir, ['add', '--name', 'Tagged Login', '--tag', 'alpha', '--field', 'username:User=lina'], [PASSWORD]);
  const win = new Window(server, dataDir);
  try {
    t = await win.openUnlocked(PASSWORD);
    const state = (await win.call('getState')).ok;
    const mainVault = state.account.mainVault;
    const shared = state.vaults.find((v) => v.orgId);
    assert.ok(shared, 'the organization vault is there');

    // One item of every template, through the dialog (templates that start with a file are left out:
    // they open the system's file chooser).
    const { templates } = (await win.call('itemTemplates')).ok;
    const made = [];
    const types = new Set();
    for (let i = 0; i < templates.length; ++i) {
      if (templates[i].attachment) continue;
      await win.click('zb-button', t('New Vault Item'));
      await win.find('zb-create-item-dialog[open]');
      await win.script((index) => {
        const dialog = document.querySelector('zb-app').shadowRoot.querySelector('zb-create-item-dialog');
        dialog.shadowRoot.querySelectorAll('button.template')[index].click();
      }, i);
      if (i === 0) await win.screens('create-item-dialog');
      await win.click('zb-button.confirm', t('Create'), 'zb-create-item-dialog');
      const path = await waitFor(`the new ${templates[i].name}`, async () => {
        const p = await win.path();
        return /^items\/[0-9a-f-]{36}\/new$/.test(p) && p;
      });
      const id = path.split('/')[1];
      const name = `Template ${String(i).padStart(2, '0')} ${templates[i].name}`;
      // The new item's view shows its template's name once it has loaded; typing starts after that.
      const nameInput = await win.find('input.name');
      await waitFor('the new item loaded', () => win.script((el) => el.value !== '', nameInput));
      await win.fill(nameInput, name);
      await win.click('footer zb-button', t('Save'));
      await win.waitForPath(`items/${id}`);
      const item = (await win.call('getItem', { id })).ok;
      assert.equal(item.name, name);
      assert.equal(item.vaultId, mainVault);
      for (const f of item.fields) types.add(f.type);
      made.push({ id, name });
    }
    assert.ok(made.length >= 8, `${made.length} templates made`);
    for (const type of ['username', 'password', 'url', 'credit', 'pin', 'totp', 'note']) assert.ok(types.has(type), `a template gives a ${type} field`);
    const all = [...made.map((m) => m.name), 'Tagged Login'].sort((a, b) => (a.toLowerCase() < b.toLowerCase() ? -1 : 1));
    await win.script(() => window.router.go('items'));
    await waitForNames(win, all, 'every item listed by name');

    // The search: every term must occur (any case), in names or field values.
    await win.click('zb-button#open-search');
    const search = await win.find('zb-input#search');
    await win.type(search, 'template 0');
    await waitForNames(win, all.filter((n) => n.toLowerCase().includes('template 0')), 'the search for "template 0"');
    await win.type(search, 'LINA');
    await waitForNames(win, ['Tagged Login'], 'the search in field values');
    await win.type(search, 'nothing like it');
    await win.find('.empty');
    await win.screens('search-empty');
    await win.click('zb-button', t('Cancel'), 'zb-items-list');
    await waitForNames(win, all, 'the whole list again');

    // Filters: a tag, the favourites, a vault.
    await win.script(() => window.router.go('items', { tag: 'alpha' }));
    await waitForNames(win, ['Tagged Login'], 'the tag filter');
    await win.script((id) => window.router.go(`items/${id}`), made[1].id);
    await win.click('zb-button.favorite');
    await waitFor('the favourite mark', async () => (await win.call('getItem', { id: made[1].id })).ok.favorite);
    await win.script(() => window.router.go('items', { favorites: 'true' }));
    await waitForNames(win, [made[1].name], 'the favourites');
    await win.script((vault) => window.router.go('items', { vault }), shared.id);
    await win.find('.empty');
    await win.screens('vault-empty');

    // Two items selected in the list move to the organization's vault.
    await win.script(() => window.router.go('items', {}));
    await waitForNames(win, all, 'the whole list');
    await win.click('zb-button#multi-select');
    for (const name of [made[2].name, made[3].name]) await win.click('.row .name', name);
    await win.find('.count', t('{0} items selected').replace('{0}', '2'));
    await win.click('zb-button.move');
    await win.find('zb-move-items-dialog[open]');
    await win.screens('move-dialog');
    await win.script((vault) => {
      const dialog = document.querySelector('zb-app').shadowRoot.querySelector('zb-move-items-dialog');
      const select = dialog.shadowRoot.querySelector('select');
      select.value = vault;
      select.dispatchEvent(new Event('change'));
    }, shared.id);
    await win.click('zb-button.confirm', null, 'zb-move-items-dialog');
    await waitFor('the two items in the shared vault', async () => {
      const found = (await win.call('queryItems', { vault: shared.id, offset: 0, count: 10 })).ok;
      return found.total === 2;
    });
    await win.script((vault) => window.router.go('items', { vault }), shared.id);
    await waitForNames(win, [made[2].name, made[3].name].sort(), 'the shared vault');
  } finally {
    await win.close();
    await server.stop();
  }
});
