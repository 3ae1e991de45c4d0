// The start screens in the real window: sign-up with the mailed code, log-out, login on a second device
// with three wrong passwords, auto-lock and unlock, the offline indicator, and a foreign page refused.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { Server, Window, scratch, sleep, waitFor } from './harness.mjs';

// The window starts in Simplified Chinese (the device locale until the first login records another).
const zh = new Map(JSON.parse(readFileSync(join(process.env.QV_SOURCE_DIR, 'locale/res/translations/zh-cn.json'), 'utf8')));
const t = (source) => zh.get(source) || source;

const EMAIL = 'dana@example.org';

async function answerCodePrompt(win, server, sentBefore) {
  await win.find('zb-prompt-dialog');
  const code = await server.codeFor(EMAIL, sentBefore);
  await win.type(await win.find('zb-input', null, 20000, await win.find('zb-prompt-dialog')), code);
  await win.click('zb-button.confirm', null, 'zb-prompt-dialog');
}

async function enterEmail(win, server) {
  await win.waitForPath('start');
  await win.type(await win.find('zb-input[type=email]'), EMAIL);
  const sent = server.mailCount();
  // The terms box is not ticked: the consent dialog asks, and agreeing lets the step go on.
  await win.click('zb-button', t('Continue'));
  await win.click('zb-button', '同意');
  await answerCodePrompt(win, server, sent);
}

async function readPassphrase(win) {
  return waitFor('the passphrase', () =>
    win.script(() => {
      const find = (root) => {
        const el = root.querySelector('.master-password .value');
        if (el && el.textContent.trim()) return el.textContent.trim();
        for (const host of root.querySelectorAll('*')) if (host.shadowRoot) {
          const found = find(host.shadowRoot);
          if (found) return found;
        }
        return null;
      };
      return find(document);
    }));
}

test('a new user signs up, logs out, logs in elsewhere, is locked out of the view and unlocks', async () => {
  const dir = scratch('start');
  const server = new Server(dir);
  await server.start();
  let password;
  const first = new Window(server, join(dir, 'first'));
  try {
    await first.open();
    await first.screens('start');
    await enterEmail(first, server);
    await first.waitForPath('signup/consent');
    await first.type(await first.find('zb-input', t('Your Name (Optional)')), 'Dana');
    await first.click('zb-button', t('Create Account'));
    await first.waitForPath('signup/choose-password');
    password = await readPassphrase(first);
    assert.equal(password.split(' ').length, 4, password);
    await first.screens('signup-choose-password');
    await first.click('zb-button', t('Continue'));
    await first.waitForPath('signup/confirm-password');
    await first.type(await first.find('zb-input', t('Repeat Master Password')), password);
    await first.click('zb-button#signup');
    await first.waitForPath('signup/success', 120000);
    await first.screens('signup-success');
    await first.click('zb-button', t('Get Started'));
    await sleep(500);
    await first.waitForPath('items');
    await first.find('p', t("You don't have any items yet."));
    await first.screens('items');
    const state = (await first.call('getState')).ok;
    assert.equal(state.account.email, EMAIL);
    assert.equal(state.locked, false);

    // The menu: selection follows the route, the theme button cycles, the support page, and the overlay
    // of a narrow window closes after a choice.
    const menuOpen = () => first.script(() => document.querySelector('zb-app').shadowRoot.querySelector('zb-menu').classList.contains('open'));
    await first.click('.row', t('Favorites'));
    await waitFor('the favourites filter', async () => (await first.script(() => window.router.params.favorites)) === 'true');
    assert.ok(await first.shown('.selected .row', t('Favorites')));
    for (const theme of ['dark', 'light', 'auto']) {
      await first.click('button#theme');
      await waitFor(`theme ${theme}`, async () => (await first.call('getState')).ok.settings.theme === theme);
    }
    await first.click('.row', t('Support'));
    await first.waitForPath('support');
    await first.find('button', '常见问题');
    await first.screens('support');
    await first.click('.row', t('Password Generator'));
    await first.waitForPath('generator');
    const result = () => first.script(() => {
      const view = document.querySelector('zb-app').shadowRoot.querySelector('zb-generator-view');
      return view?.shadowRoot.querySelector('zb-generator')?.shadowRoot.querySelector('.result')?.textContent.trim() ?? '';
    });
    const phrase = await waitFor('a passphrase', async () => (await result()).split('-').length >= 4 && (await result()));
    assert.ok(/^\S+(-\S+){3,}$/.test(phrase), phrase);
    await first.click('button', t('random string'));
    await waitFor('a random string', async () => /^[A-Za-z0-9]{20}$/.test(await result()));
    await first.screens('generator');
    await first.click('.row', t('All Vaults'));
    await first.waitForPath('items');
    // A new item from the first template shows in the item view and in the list.
    await first.click('zb-button', t('New Vault Item'));
    await first.find('button.template', t('Website / App'));
    await first.screenshot('create-item-dialog');
    await first.click('zb-button.confirm', t('Create'), 'zb-create-item-dialog');
    await waitFor('the new item, ready to be filled in', async () => /^items\/[0-9a-f-]{36}\/new$/.test(await first.path()));
    await first.click('footer zb-button', t('Save'));
    await waitFor('the saved item', async () => /^items\/[0-9a-f-]{36}$/.test(await first.path()));
    await first.find('zb-field', t('Username'));
    await first.find('.row', t('Website / App'));
    await first.screens('item-view');
    await first.click('.row', t('All Vaults'));
    await first.waitForPath('items');
    const rect = await first.driver.manage().window().getRect();
    await first.driver.manage().window().setRect({ width: 600, height: 800 });
    try {
      assert.equal(await menuOpen(), false);
      await first.click('button.title');
      await waitFor('the menu overlay', menuOpen);
      await sleep(300);
      await first.screenshot('menu-overlay');
      await first.click('.row', t('Recently Used'));
      await waitFor('the overlay to close', async () => !(await menuOpen()));
      assert.equal(await first.script(() => window.router.params.recent), 'true');
    } finally {
      await first.driver.manage().window().setRect({ width: rect.width, height: rect.height });
    }

    await first.click('zb-button', t('Log Out'));
    if (await first.shown('zb-alert-dialog')) await first.click('zb-button', t('Log Out'), 'zb-alert-dialog');
    await waitFor('the start screen', async () => ['start', 'login'].includes(await first.path()));
    assert.equal((await first.call('getState')).ok.loggedIn, false);
  } finally {
    await first.close();
  }

  const second = new Window(server, join(dir, 'second'));
  try {
    await second.open();
    await enterEmail(second, server);
    await second.waitForPath('login');
    await second.screens('login');
    for (let attempt = 1; attempt <= 3; ++attempt) {
      await second.type(await second.find('zb-input[type=password]'), `wrong password ${attempt}`);
      await second.click('zb-button', '登录');
      // Every attempt on a device not yet trusted asks whether to trust it.
      await second.waitForText(t('Do you want to add this device as a trusted device?'));
      await second.click('zb-button', t('No'), 'zb-alert-dialog');
      if (attempt < 3) {
        await second.waitForText(t('Wrong master password. Please try again!'), 60000);
        await sleep(200);
      }
    }
    // The third failure asks whether the password is forgotten; the login view never logs out by itself.
    await second.find('zb-alert-dialog');
    await second.waitForText(t("Can't remember your master password?"), 60000);
    await sleep(300);
    await second.screenshot('login-forgotten-question');
    await second.click('zb-button', t('Try Again'), 'zb-alert-dialog');
    assert.equal(await second.path(), 'login');

    await second.type(await second.find('zb-input[type=password]'), password);
    await second.click('zb-button', '登录');
    await second.waitForText(t('Do you want to add this device as a trusted device?'));
    await second.screenshot('login-trusted-device-question');
    await second.click('zb-button', t('Yes'), 'zb-alert-dialog');
    await second.waitForPath('items', 120000);

    // Auto-lock after a short delay without clicks or keys.
    await second.call('setSettings', { autoLock: true, autoLockDelay: 0.05 });
    await second.script(() => document.body.dispatchEvent(new MouseEvent('click', { bubbles: true })));
    await second.waitForPath('unlock', 30000);
    assert.equal((await second.call('getState')).ok.locked, true);
    const item = await second.call('queryItems', { offset: 0, count: 10 });
    assert.equal(item.ok.total, 0, 'a locked App shows no items');
    await second.screens('unlock');
    await second.call('setSettings', { autoLockDelay: 5 });
    await second.type(await second.find('zb-input[type=password]'), password);
    await second.click('zb-button#unlock');
    await second.waitForPath('items', 60000);

    // The offline indicator once the server is gone.
    await server.stop();
    await second.call('synchronize').catch(() => {});
    await second.waitForText(t('o f f l i n e'), 30000);
    assert.equal(await second.path(), 'items');
    assert.equal((await second.call('getState')).ok.offline, true);
    await sleep(800); // the start area's exit transition
    await second.screenshot('items-offline');

    // A page from anywhere else never loads in the window, so it cannot reach the App.
    const probe = new Server(scratch('probe'));
    await probe.start();
    try {
      // The refused navigation never loads: wait a little, not the driver's five minutes.
      await second.driver.manage().setTimeouts({ pageLoad: 3000 });
      await second.driver.get(`http://127.0.0.1:${probe.port}/`).catch(() => {});
      await sleep(500);
      const here = await second.script(() => location.origin + ' ' + (typeof window.webkit?.messageHandlers?.qv));
      assert.match(here, /^quorvane:\/\/app /);
    } finally {
      await probe.stop();
    }
  } finally {
    await second.close();
    await server.stop();
  }
});
