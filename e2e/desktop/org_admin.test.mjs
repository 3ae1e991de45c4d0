// An owner's upkeep of an organization in the real window (its members set up on the command line): a group
// duplicated and deleted, an invitation resent and deleted, directory sync on and off, a new name, a member
// suspended and asked to confirm again, one removed, the keys rotated, the ownership handed over, and another
// organization deleted.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { Server, Window, cli, scratch, waitFor } from './harness.mjs';

let t = (source) => source;

const OWNER = 'ruth@example.org';
const MEMBERS = ['ann@example.org', 'ben@example.org', 'cid@example.org'];
const PENDING = 'dee@example.org';
const PASSWORD = 'a long enough test passphrase 8';
const ORG = 'Tidewater';

async function go(win, path) {
  await win.script((p) => window.router.go(p, {}), path);
  await win.waitForPath(path);
}

/** Presses the first (confirming) button of the open alert showing `text`. */
async function answerAlert(win, text) {
  await win.find('zb-alert-dialog[open]', text, 60000);
  await win.click('zb-button', null, 'zb-alert-dialog[open]');
  await waitFor('the alert closed', async () => !(await win.shown('zb-alert-dialog[open]')));
}

/** Types into the open prompt and confirms it. */
async function answerPrompt(win, value) {
  const dialog = await win.find('zb-prompt-dialog[open]', null, 30000);
  await win.type(await win.find('zb-input', null, 20000, dialog), value);
  await win.click('zb-button.confirm', null, 'zb-prompt-dialog[open]');
}

/** Chooses `entry` in the "more" menu of the element `editor`. */
async function menu(win, editor, entry) {
  await win.click('zb-button.more', null, editor);
  const open = await win.find('zb-popover-menu[open]', null, 20000, await win.find(editor));
  await win.script((el) => el.click(), await win.find('button', entry, 20000, open));
}

test("an owner's upkeep of an organization in the window", async () => {
  const dir = scratch('org-admin');
  const server = new Server(dir);
  await server.start();
  const ownerDir = join(dir, 'owner');
  const as = (email) => join(dir, email.split('@')[0]);
  await cli(server, ownerDir, ['signup', OWNER, '--name', 'Ruth'], [PASSWORD, PASSWORD], OWNER);
  for (const email of MEMBERS) await cli(server, as(email), ['signup', email], [PASSWORD, PASSWORD], email);
  await cli(server, ownerDir, ['org', 'create', ORG], [PASSWORD]);
  await cli(server, ownerDir, ['org', 'create', 'Scratch'], [PASSWORD]);
  await cli(server, ownerDir, ['org', 'invite', ORG, ...MEMBERS], [PASSWORD]);
  const shown = await cli(server, ownerDir, ['--json', 'org', 'show', ORG], [PASSWORD]);
  const codes = JSON.parse(shown.slice(shown.indexOf('{'))).invites;
  for (const email of MEMBERS) {
    await cli(server, as(email), ['org', 'accept', ORG], [PASSWORD, codes.find((i) => i.email === email).code]);
    await cli(server, ownerDir, ['org', 'confirm', ORG, email], [PASSWORD]);
  }
  await cli(server, ownerDir, ['org', 'group', ORG, 'Crew', '--create', '--add', MEMBERS[0]], [PASSWORD]);
  await cli(server, ownerDir, ['org', 'invite', ORG, PENDING], [PASSWORD]);

  const win = new Window(server, ownerDir);
  const detail = async (orgId) => (await win.call('orgDetail', { orgId })).ok;
  const member = async (orgId, email) => (await detail(orgId)).members.find((m) => m.email === email);
  try {
    t = await win.openUnlocked(PASSWORD);
    const orgs = (await win.call('getState')).ok.orgs;
    const orgId = orgs.find((o) => o.name === ORG).id;
    const scratchId = orgs.find((o) => o.name === 'Scratch').id;

    // A group duplicated (opening the copy), then the copy deleted.
    await go(win, `orgs/${orgId}/groups/Crew`);
    await menu(win, 'zb-group-view', t('Duplicate'));
    await win.waitForPath(`orgs/${orgId}/groups/${encodeURIComponent('Crew (copy)')}`, 60000);
    assert.deepEqual((await detail(orgId)).groups.map((g) => [g.name, g.members.map((m) => m.email)]),
      [['Crew', [MEMBERS[0]]], ['Crew (copy)', [MEMBERS[0]]]]);
    await menu(win, 'zb-group-view', t('Delete'));
    await answerAlert(win, t('Are you sure you want to remove this group from this organization?'));
    await waitFor('the copy deleted', async () => (await detail(orgId)).groups.length === 1, 60000);

    // The pending invitation: resent (a new one opens), then deleted.
    const pending = (await detail(orgId)).invites.find((i) => i.email === PENDING);
    await go(win, `orgs/${orgId}/invites/${pending.id}`);
    await win.click('zb-button.resend', null, 'zb-invite-view');
    const resent = await waitFor('the new invitation', async () => {
      const m = new RegExp(`^orgs/${orgId}/invites/([^/]+)$`).exec(await win.path());
      return m && m[1] !== pending.id ? m[1] : undefined;
    }, 60000);
    assert.deepEqual((await detail(orgId)).invites.filter((i) => i.email === PENDING).map((i) => i.id), [resent]);
    await win.click('zb-button.delete', null, 'zb-invite-view');
    await answerAlert(win, t('Are you sure you want to delete this invite?'));
    await waitFor('the invitation deleted', async () => !(await detail(orgId)).invites.some((i) => i.email === PENDING), 60000);

    // Settings: directory sync on and off again (the endpoint's address and token appear once the server
    // gives them); a new name.
    await go(win, `orgs/${orgId}/settings`);
    const sync = async () => {
      const box = await win.find('zb-checkbox.scim', null, 20000, await win.find('zb-org-settings'));
      await win.script((el) => el.shadowRoot.querySelector('button').click(), box);
    };
    await sync();
    await answerAlert(win, t('Do you want to enable Directory Sync via SCIM for this organization? You will be given a unique URL to provide to your Active Directory or LDAP server for synchronizing and provisioning members.'));
    await waitFor('directory sync on', async () => (await detail(orgId)).directory.syncProvider === 'scim', 60000);
    await win.screens('org-settings-scim');
    await sync();
    await answerAlert(win, t('Do you want to disable Directory Sync? Your members will no longer be automatically synchronized and provisioned.'));
    await waitFor('directory sync off', async () => (await detail(orgId)).directory.syncProvider === 'none', 60000);
    await win.click('zb-button.rename', null, 'zb-org-settings');
    await answerPrompt(win, `${ORG} Ltd`);
    await waitFor('the new name', async () => (await detail(orgId)).name === `${ORG} Ltd`, 60000);

    // Members: one suspended, then asked to confirm again (the request opens); one removed.
    const editor = (email) => go(win, `orgs/${orgId}/members/${Buffer.from(email).toString('base64url')}`);
    await editor(MEMBERS[0]);
    await menu(win, 'zb-member-view', t('Suspend'));
    await answerAlert(win, t('Are you sure you want to suspend this member?'));
    await waitFor('the member suspended', async () => (await member(orgId, MEMBERS[0])).status === 'suspended', 60000);
    await win.find('.tag', t('Suspended'), 20000, await win.find('zb-member-view'));
    await menu(win, 'zb-member-view', t('Unsuspend'));
    await waitFor('the confirmation request', async () => (await win.path()).startsWith(`orgs/${orgId}/invites/`), 60000);
    await win.find('zb-invite-view', t('A membership confirmation request was sent to:'), 30000);
    assert.deepEqual((await detail(orgId)).invites.filter((i) => i.email === MEMBERS[0]).map((i) => i.purpose), ['confirm_membership']);
    await editor(MEMBERS[2]);
    await menu(win, 'zb-member-view', t('Remove'));
    await answerAlert(win, t('Are you sure you want to remove this member from this organization?'));
    await waitFor('the member removed', async () => !(await member(orgId, MEMBERS[2])), 60000);

    // The other organization deleted, with the typed check.
    await go(win, `orgs/${scratchId}/settings`);
    await win.click('zb-button.delete', null, 'zb-org-settings');
    await answerPrompt(win, 'delete');
    await win.find('zb-input', t("Type 'DELETE' to confirm"), 20000, await win.find('zb-prompt-dialog[open]'));
    await answerPrompt(win, 'DELETE');
    await answerAlert(win, t('Organization deleted successfully.'));
    await waitFor('the organization gone', async () => !(await win.call('getState')).ok.orgs.some((o) => o.id === scratchId), 60000);

    // New keys, then the ownership handed to a member.
    await go(win, `orgs/${orgId}/settings`);
    await win.click('zb-button.rotate', null, 'zb-org-settings');
    await answerAlert(win, t("Do you want to rotate this organization's cryptographic keys? All organization memberships will have to be reconfirmed but no data will be lost."));
    await answerAlert(win, t("The organization's cryptographic keys have been rotated successfully and membership confirmation requests for all members have been sent out."));
    await editor(MEMBERS[1]);
    await menu(win, 'zb-member-view', t('Make Owner'));
    await answerAlert(win, t("Are you sure you want to transfer this organization's ownership to {0}?").replace('{0}', MEMBERS[1]));
    await answerAlert(win, t('The organization ownership was transferred successfully!'));
    assert.equal((await member(orgId, MEMBERS[1])).role, 'owner');
  } finally {
    await win.close();
    await server.stop();
  }
});
