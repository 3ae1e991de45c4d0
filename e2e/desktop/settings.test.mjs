// The settings in the real window: the display options, the security page's toggles and the change of the
// master password (then used to log in on another device), and the profile's name.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { Server, Window, cli, scratch, waitFor } from './harness.mjs';

// The window speaks the language the page chose (known once it is open).
let t = (source) => source;

const EMAIL = 'sven@example.org';
const PASSWORD = 'a long enough test passphrase 3';
const NEW_PASSWORD = 'another quite long passphrase 8';

/** Answers the prompt whose input is labelled `label` with `value` and confirms it. */
async function answerPrompt(win, label, value) {
  await win.find('zb-input', label, 20000, await win.find('zb-prompt-dialog[open]'));
  await win.type(label, value, 'zb-prompt-dialog[open]');
  await win.click('zb-button.confirm', null, 'zb-prompt-dialog[open]');
}

const state = async (win) => (await win.call('getState')).ok;

/** Clicks a check box (its inner button, as a pointer would). */
async function toggle(win, selector, within) {
  const box = await win.find(selector, null, 20000, await win.find(within));
  await win.script((el) => el.shadowRoot.querySelector('button').click(), box);
}

test('settings change the display, the security options, the master password and the name', async () => {
  const dir = scratch('settings');
  const server = new Server(dir);
  await server.start();
  const dataDir = join(dir, 'device');
  await cli(server, dataDir, ['signup', EMAIL, '--name', 'Sven'], [PASSWORD, PASSWORD], EMAIL);
  await cli(server, dataDir, ['add', '--name', 'Desk', '--tag', 'work'], [PASSWORD]);
  const win = new Window(server, dataDir);
  try {
    t = await win.openUnlocked(PASSWORD);

    // The list of pages, then the display page: the theme is stored at once.
    await win.click('.row', t('Settings'), 'zb-menu');
    await win.waitForPath('settings');
    await win.click('button.entry[data-page=display]', null, 'zb-settings');
    await win.waitForPath('settings/display');
    await win.click('button.theme-dark', null, 'zb-settings-display');
    await waitFor('the dark theme', async () => (await state(win)).settings.theme === 'dark');
    await toggle(win, 'zb-checkbox.favicons', 'zb-settings-display');
    await waitFor('site icons off', async () => (await state(win)).settings.favicons === false);
    await win.click('button.theme-auto', null, 'zb-settings-display');
    await win.screens('settings-display');

    // Security: a report kind off is stored in the account; auto-lock off hides its delay.
    await win.click('button.entry[data-page=security]', null, 'zb-settings');
    await win.waitForPath('settings/security');
    await toggle(win, 'zb-checkbox.weakPasswords', 'zb-settings-security');
    await waitFor('weak passwords off', async () => (await state(win)).account.settings.weakPasswords === false);
    assert.ok(await win.shown('input.delay'));
    await toggle(win, 'zb-checkbox.auto-lock', 'zb-settings-security');
    await waitFor('auto-lock off', async () => (await state(win)).settings.autoLock === false);
    await waitFor('the delay hidden', async () => !(await win.shown('input.delay')));
    await win.screens('settings-security');

    // The master password: a wrong current one is refused, then the new one twice.
    await win.click('zb-button.change-password', null, 'zb-settings-security');
    await answerPrompt(win, t('Enter Current Password'), 'not my password at all');
    await win.find('zb-input', t('Wrong password! Please try again!'), 20000, await win.find('zb-prompt-dialog[open]'));
    await win.type(t('Enter Current Password'), PASSWORD, 'zb-prompt-dialog[open]');
    await win.click('zb-button.confirm', null, 'zb-prompt-dialog[open]');
    await answerPrompt(win, t('Enter New Password'), NEW_PASSWORD);
    await answerPrompt(win, t('Repeat New Password'), NEW_PASSWORD);
    await win.find('zb-alert-dialog[open]', t('Master password changed successfully.'), 60000);
    await win.click('zb-button', null, 'zb-alert-dialog[open]');
    // Another device logs in with the new password.
    const other = join(dir, 'other');
    await cli(server, other, ['login', EMAIL], [NEW_PASSWORD], EMAIL);
    const status = await cli(server, other, ['status']);
    assert.match(status, new RegExp(EMAIL));

    // Tags: one created, one renamed on its items and unlisted, the new one deleted again.
    await win.click('button.entry[data-page=tags]', null, 'zb-settings');
    await win.waitForPath('settings/tags');
    // As the page shows them (what its next change starts from): listed, then unlisted with a star.
    const tagNames = () => win.script(() => {
      const page = document.querySelector('zb-app').shadowRoot.querySelector('zb-settings').shadowRoot.querySelector('zb-settings-tags');
      const names = (part, mark) => [...page.shadowRoot.querySelectorAll(`section.${part} li`)].map((li) => li.dataset.tag + mark);
      return [...names('listed', ''), ...names('unlisted', '*')].join(',');
    });
    const tagMenu = async (name, entry) => {
      const row = await win.find(`li[data-tag="${name}"]`, null, 20000, await win.find('zb-settings-tags'));
      await win.script((el) => el.click(), await win.find('zb-button.more', null, 20000, row));
      await win.click('button[role=menuitem]', entry);
    };
    await win.click('zb-button.add', null, 'zb-settings-tags');
    await answerPrompt(win, '', 'travel');
    await waitFor('the new tag', async () => (await tagNames()) === 'work,travel');
    await tagMenu('work', t('Rename'));
    await answerPrompt(win, '', 'office');
    await waitFor('the renamed tag on its item', async () => (await win.call('queryItems', { tag: 'office', offset: 0, count: 5 })).ok.total === 1);
    await waitFor('the renamed tag in the list', async () => (await tagNames()) === 'office,travel');
    await tagMenu('office', t('Unlist'));
    await waitFor('the tag unlisted', async () => (await tagNames()) === 'travel,office*');
    assert.equal((await win.call('queryItems', { tag: 'office', offset: 0, count: 5 })).ok.total, 1, 'the item keeps an unlisted tag');
    await win.screens('settings-tags');
    await tagMenu('travel', t('Delete'));
    await win.click('zb-button', t('Delete Tag'), 'zb-alert-dialog[open]');
    await waitFor('the tag deleted', async () => (await tagNames()) === 'office*');

    // The profile: a new name is saved.
    await win.click('button.entry[data-page=account]', null, 'zb-settings');
    await win.waitForPath('settings/account');
    const nameInput = await win.find('input[type=text]', null, 20000, await win.find('zb-settings-account'));
    await win.fill(nameInput, 'Sven S.');
    await win.click('zb-button.save', null, 'zb-settings-account');
    await waitFor('the new name', async () => (await state(win)).account.name === 'Sven S.');
    await win.screens('settings-account');
  } finally {
    await win.close();
    await server.stop();
  }
});
