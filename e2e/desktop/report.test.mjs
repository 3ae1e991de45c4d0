// The security report in the real window: weak and reused passwords counted and listed, a row leading to
// its item, a kind's description, and "Show All" leading to the filtered list.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { Server, Window, cli, scratch, waitFor } from './harness.mjs';

// The window speaks the language the page chose (known once it is open).
let t = (source) => source;

const EMAIL = 'rhea@example.org';
const PASSWORD = 'a long enough test passphrase 5';

/** Per section of the report: its kind, count and the names of its rows. */
function sections(win) {
  return win.script(() => {
    const report = document.querySelector('zb-app').shadowRoot.querySelector('zb-report');
    return [...report.shadowRoot.querySelectorAll('section')].map((s) => ({
      title: s.querySelector('h2').textContent.trim(),
      count: Number(s.querySelector('.section-head .count').textContent),
      rows: [...s.querySelectorAll('.row .name')].map((n) => n.textContent.trim()),
      more: !!s.querySelector('.more'),
    }));
  });
}

test('the security report lists weak and reused passwords and leads to the items', async () => {
  const dir = scratch('report');
  const server = new Server(dir);
  await server.start();
  const dataDir = join(dir, 'device');
  await cli(server, dataDir, ['signup', EMAIL, '--name', 'Rhea'], [PASSWORD, PASSWORD], EMAIL);
  // Leaked passwords are not looked up here (no range service in tests).
  await cli(server, dataDir, ['settings', 'report-leaked', 'off'], [PASSWORD]);
  const weak = [];
  for (let i = 1; i <= 7; ++i) {
    weak.push(`Forum ${i}`);
    await cli(server, dataDir, ['add', '--name', `Forum ${i}`, '--field', 'password:Password=123456'], [PASSWORD]);
  }
  await cli(server, dataDir, ['add', '--name', 'Strong', '--field', 'password:Password=vX9#qL2@wR7!mZ4$'], [PASSWORD]);
  await cli(server, dataDir, ['audit'], [PASSWORD]);
  const win = new Window(server, dataDir);
  try {
    t = await win.openUnlocked(PASSWORD);

    await win.click('.row', t('Security Report'), 'zb-menu');
    await win.waitForPath('report');
    let shown = [];
    await waitFor('the report', async () => (shown = await sections(win)).length === 3);
    // Weak, reused and expired (the leaked kind is off); five rows each at most, then "Show All".
    assert.deepEqual(shown.map((s) => s.count), [7, 7, 0]);
    assert.deepEqual(shown[0].rows, weak.slice(0, 5));
    assert.ok(shown[0].more && shown[1].more && !shown[2].more);
    assert.equal(await win.script(() => {
      const report = document.querySelector('zb-app').shadowRoot.querySelector('zb-report');
      return report.shadowRoot.querySelectorAll('section')[2].querySelector('.nothing')?.textContent.trim();
    }), t('Nothing Found'));
    await win.screens('report');

    // A kind's description.
    await win.click('zb-button.info', null, 'zb-report');
    await win.find('zb-alert-dialog[open]');
    await win.screens('report-description');
    await win.click('zb-button', null, 'zb-alert-dialog');
    await waitFor('the description to close', async () => !(await win.shown('zb-alert-dialog[open]')));

    // A row opens its item; "Show All" opens the list of every item with that finding.
    await win.click('.row', 'Forum 2', 'zb-report');
    await waitFor('the item', async () => /^items\/[0-9a-f-]{36}$/.test(await win.path()));
    await win.script(() => window.router.go('report', {}));
    await win.waitForPath('report');
    await win.click('zb-button', t('Show All'), 'zb-report');
    await waitFor('the weak passwords listed', async () => {
      const params = await win.script(() => window.router.params);
      return (await win.path()) === 'items' && params.report === 'weak_password';
    });
    await waitFor('seven rows', async () => (await win.call('queryItems', { report: 'weak_password', offset: 0, count: 10 })).ok.total === 7);
  } finally {
    await win.close();
    await server.stop();
  }
});
