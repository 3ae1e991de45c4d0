// The interface in the device's language: an account made on a German, a French and a Chinese device shows
// its screens in that language (screenshots of the main screens in each; in Chinese of every screen in
// both themes).

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { Server, Window, cli, scratch, sleep, translationTable } from './harness.mjs';

const PASSWORD = 'a long enough test passphrase 4';

const EVERY_SCREEN = ['settings/account', 'settings/security', 'settings/display', 'settings/tags', 'settings/tools',
  'report', 'generator', 'support'];
const ORG_PAGES = ['dashboard', 'members', 'groups', 'vaults', 'invites', 'settings'];

for (const [key, locale] of [['de', 'de_DE.UTF-8'], ['fr', 'fr_FR.UTF-8'], ['zh-cn', 'zh_CN.UTF-8']]) {
  const every = key === 'zh-cn';
  test(`the window speaks ${key} on a ${locale} device`, async () => {
    const words = translationTable(key);
    const dir = scratch(`language-${key}`);
    const server = new Server(dir);
    await server.start();
    const dataDir = join(dir, 'device');
    const email = `lang-${key}@example.org`;
    // The device's language is the environment's when the account is made on it.
    const before = process.env.LANG;
    process.env.LANG = locale;
    try {
      await cli(server, dataDir, ['signup', email, '--name', 'Lang'], [PASSWORD, PASSWORD], email);
      await cli(server, dataDir, ['add', '--name', 'Example', '--field', 'username:User=lang', '--field', 'password:Password=123456'], [PASSWORD]);
      if (every) {
        await cli(server, dataDir, ['org', 'create', 'Example Org'], [PASSWORD]);
        await cli(server, dataDir, ['org', 'invite', 'Example Org', 'guest@example.org'], [PASSWORD]);
        await cli(server, dataDir, ['vault', 'create', 'Example Org', 'Shared'], [PASSWORD]);
      }
    } finally {
      if (before === undefined) delete process.env.LANG;
      else process.env.LANG = before;
    }
    const win = new Window(server, dataDir);
    try {
      await win.openUnlocked(PASSWORD);
      await win.waitForText(words.get('Security Report'));
      assert.ok((await win.text()).includes(words.get('Password Generator')));
      await win.screens(`items-${key}`);
      const org = every ? (await win.call('getState')).ok.orgs[0].id : '';
      const paths = every ? [...EVERY_SCREEN, ...ORG_PAGES.map((page) => `orgs/${org}/${page}`)] : ['settings/security', 'report', 'generator'];
      for (const path of paths) {
        await win.script((p) => window.router.go(p, {}), path);
        await win.waitForPath(path);
        await sleep(500);
        const name = `${path.replace(org, 'org').replaceAll('/', '-')}-${key}`;
        if (every) await win.screens(name);
        else await win.screenshot(name);
      }
    } finally {
      await win.close();
      await server.stop();
    }
  });
}
