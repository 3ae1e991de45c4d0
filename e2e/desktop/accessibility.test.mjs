// An automated accessibility audit (axe-core's WCAG 2 A and AA rules: contrast, names of controls and
// images, ARIA use) of every main screen in the light and the dark theme of the real window.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { Server, Window, cli, scratch, sleep } from './harness.mjs';

const require = createRequire(join(process.env.QV_WEB_DIR, 'package.json'));
const AXE = readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');

const EMAIL = 'ada@example.org';
const PASSWORD = 'a long enough test passphrase 7';

/** The screens audited: a route (with its parameters) and what must be shown before the audit runs. */
const SCREENS = [
  ['items', {}, 'zb-items-list'],
  ['settings/account', {}, 'zb-settings-account'],
  ['settings/security', {}, 'zb-settings-authentication'],
  ['settings/display', {}, 'zb-settings-display'],
  ['settings/tags', {}, 'zb-settings-tags'],
  ['settings/tools', {}, 'zb-settings-tools'],
  ['report', {}, 'zb-report'],
  ['generator', {}, 'zb-generator-view'],
  ['support', {}, 'zb-support'],
];

/** Runs the audit on the page as it is; the violations, each with the selectors of its first nodes. */
async function audit(win) {
  const injected = await win.script(() => typeof window.axe !== 'undefined');
  if (!injected) await win.driver.executeScript(AXE);
  return win.driver.executeAsyncScript(`const done = arguments[arguments.length - 1];
    window.axe.run(document, { runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'] },
                               resultTypes: ['violations'] })
      .then((r) => done(r.violations.map((v) => ({ id: v.id, help: v.help,
        nodes: v.nodes.slice(0, 4).map((n) => n.target.flat().join(' >> ') + ' :: ' + (n.failureSummary || '').split('\\n').slice(1, 2).join('')) }))))
      .catch((e) => done([{ id: 'axe-failed', help: String(e), nodes: [] }]));`);
}

test('every main screen passes the WCAG A and AA audit in both themes', async () => {
  const dir = scratch('a11y');
  const server = new Server(dir);
  await server.start();
  const dataDir = join(dir, 'device');
  await cli(server, dataDir, ['signup', EMAIL, '--name', 'Ada'], [PASSWORD, PASSWORD], EMAIL);
  await cli(server, dataDir, ['add', '--name', 'Mail', '--tag', 'work', '--field', 'Username=ada', '--field', 'Password=weak'], [PASSWORD]);
  await cli(server, dataDir, ['add', '--name', 'Bank', '--field', 'Password=weak'], [PASSWORD]);
  await cli(server, dataDir, ['org', 'create', 'Analytical Engines'], [PASSWORD]);
  await cli(server, dataDir, ['org', 'invite', 'Analytical Engines', 'charles@example.org'], [PASSWORD]);
  await cli(server, dataDir, ['vault', 'create', 'Analytical Engines', 'Designs'], [PASSWORD]);
  const win = new Window(server, dataDir);
  // rule and node → the screens where it fails
  const failures = new Map();
  try {
    await win.openUnlocked(PASSWORD);
    const mail = (await win.call('queryItems', { search: 'Mail', offset: 0, count: 1 })).ok.rows[0];
    const org = (await win.call('getState')).ok.orgs[0].id;
    const screens = [
      ...SCREENS,
      [`items/${mail.id}`, {}, 'zb-item-view'],
      ...['dashboard', 'members', 'groups', 'vaults', 'invites', 'settings'].map((page) => [`orgs/${org}/${page}`, {}, 'zb-org-view']),
      [`orgs/${org}/groups/new`, {}, 'zb-group-view'],
    ];
    for (const theme of ['light', 'dark']) {
      await win.call('setSettings', { theme });
      const check = async (where) => {
        for (const v of await audit(win)) {
          for (const node of v.nodes.length ? v.nodes : ['']) {
            const key = `${v.id} (${v.help}): ${node}`;
            failures.set(key, [...(failures.get(key) ?? []), `${theme} ${where}`]);
          }
        }
      };
      for (const [path, params, shown] of screens) {
        await win.script((p, q) => window.router.go(p, q), path, params);
        await win.find(shown, null, 20000);
        // Transitions and the first data settle.
        await sleep(600);
        await check(path);
      }
      // A dialog over the page, and the unlock screen.
      await win.script(() => window.router.go('settings/tools', {}));
      await win.click('zb-button.export', null, 'zb-settings-tools');
      await win.find('zb-export-dialog[open]');
      await sleep(400);
      await check('export dialog');
      await win.click('zb-button.cancel', null, 'zb-export-dialog[open]');
      await win.call('lock');
      await win.find('zb-unlock', null, 20000).catch(() => null);
      await sleep(600);
      await check('unlock');
      await win.call('unlock', { password: PASSWORD });
      await win.waitForPath('items', 30000).catch(() => null);
    }
  } finally {
    await win.close();
    await server.stop();
  }
  const report = [...failures].map(([what, where]) => `${what}\n    on ${where.join(', ')}`);
  assert.deepEqual(report, [], `\n${report.join('\n')}`);
});
