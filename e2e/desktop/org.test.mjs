// Organizations in the real window: the owner creates one, invites a second account, which accepts in its
// own window with the code the owner's window shows; the owner confirms it, gives it read-only access to a
// new vault (which it then cannot change) and puts it in a group with access to the vault.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { Server, Window, cli, scratch, waitFor } from './harness.mjs';

let t = (source) => source;

const OWNER = 'olga@example.org';
const MEMBER = 'mika@example.org';
const PASSWORD = 'a long enough test passphrase 5';
const ORG = 'Harbour Works';

const state = async (win) => (await win.call('getState')).ok;

/** Navigates the page as a link would (no query parameters). */
async function go(win, path) {
  await win.script((p) => window.router.go(p, {}), path);
  await win.waitForPath(path);
}

/** Clicks a check box (its inner button, as a pointer would). */
async function toggle(win, selector, within) {
  const box = await win.find(selector, null, 20000, await win.find(within));
  await win.script((el) => el.shadowRoot.querySelector('button').click(), box);
}

/** Opens the add picker `picker` of an editor and chooses the entry reading `text`. */
async function pick(win, editor, picker, text) {
  await win.click(`.${picker} zb-button.add`, null, editor);
  const menu = await win.find('zb-popover-menu[open]', null, 20000, await win.find(editor));
  await win.script((el) => el.click(), await win.find('button', text, 20000, menu));
}

/** Presses the first button of the open alert. */
async function dismissAlert(win, text) {
  await win.find('zb-alert-dialog[open]', text, 60000);
  await win.click('zb-button', null, 'zb-alert-dialog[open]');
  await waitFor('the alert closed', async () => !(await win.shown('zb-alert-dialog[open]')));
}

test('an owner manages an organization, its invitations, members, vaults and groups in the window', async () => {
  const dir = scratch('org');
  const server = new Server(dir);
  await server.start();
  const ownerDir = join(dir, 'owner');
  const memberDir = join(dir, 'member');
  await cli(server, ownerDir, ['signup', OWNER, '--name', 'Olga'], [PASSWORD, PASSWORD], OWNER);
  await cli(server, memberDir, ['signup', MEMBER, '--name', 'Mika'], [PASSWORD, PASSWORD], MEMBER);
  const owner = new Window(server, ownerDir);
  const member = new Window(server, memberDir);
  try {
    t = await owner.openUnlocked(PASSWORD);

    // A new organization from the menu: an empty name is refused, then its dashboard opens.
    await owner.click('.row', t('New Organization'), 'zb-menu');
    const createDialog = 'zb-create-org-dialog[open]';
    await owner.click('zb-button.create', null, createDialog);
    await owner.find('p.error', t('Please enter an organization name!'), 20000, await owner.find(createDialog));
    await owner.screens('org-create-dialog');
    await owner.type(t('Organization Name'), ORG, createDialog);
    await owner.click('zb-button.create', null, createDialog);
    const orgId = await waitFor('the new organization', async () => {
      const m = /^orgs\/([^/]+)\/dashboard$/.exec(await owner.path());
      return m ? m[1] : undefined;
    }, 120000);
    await owner.find('zb-org-dashboard', t('This organization does not have any vaults yet.'));
    await owner.screens('org-dashboard-new');

    // The invite dialog: pasted addresses become chips, a bad one is refused; one invitation opens.
    await go(owner, `orgs/${orgId}/members`);
    await owner.click('zb-button.invite', null, 'zb-org-view');
    const inviteDialog = 'zb-create-invites-dialog[open]';
    const input = await owner.find('input.email', null, 20000, await owner.find(inviteDialog));
    await owner.fill(input, 'not-an-address, ');
    await owner.click('zb-button.submit', null, inviteDialog);
    await owner.find('.error', t('Some of the emails you entered appear to be invalid!'), 20000, await owner.find(inviteDialog));
    await owner.screenshot('org-invite-dialog-invalid');
    await owner.script((d) => d.shadowRoot.querySelector('.chip button').click(), await owner.find(inviteDialog));
    await owner.fill(input, `${MEMBER} `);
    await owner.find('.chip', MEMBER, 20000, await owner.find(inviteDialog));
    await owner.screens('org-invite-dialog');
    await owner.click('zb-button.submit', null, inviteDialog);
    const inviteId = await waitFor('the invitation opened', async () => {
      const m = new RegExp(`^orgs/${orgId}/invites/([^/]+)$`).exec(await owner.path());
      return m ? m[1] : undefined;
    }, 60000);
    const codeBox = await owner.find('.code', null, 20000, await owner.find('zb-invite-view'));
    const code = await waitFor('the confirmation code', async () => {
      const text = (await owner.script((el) => el.textContent, codeBox)).trim();
      return /^[0-9a-f]{8}$/.test(text) ? text : undefined;
    }, 60000);
    await owner.screens('org-invite-view');

    // The invitee's own window: a wrong code is refused, the right one accepted.
    await member.openUnlocked(PASSWORD);
    await member.call('fetchAuthInfo');
    await go(member, `invite/${orgId}/${inviteId}`);
    const recipient = await member.find('zb-invite-recipient');
    await member.find('p.org', ORG, 60000, recipient);
    await member.screens('org-invite-recipient');
    await member.type(t('Confirmation Code'), '00000000', 'zb-invite-recipient');
    await member.click('zb-button.submit', null, 'zb-invite-recipient');
    await dismissAlert(member, t('Wrong confirmation code. Please try again!'));
    await member.type(t('Confirmation Code'), code.toUpperCase(), 'zb-invite-recipient');
    await member.click('zb-button.submit', null, 'zb-invite-recipient');
    await dismissAlert(member, t('Invite Accepted'));
    await go(member, `invite/${orgId}/no-such-invite`);
    await member.find('zb-invite-recipient', t('Invite not found.'), 60000);

    // The owner sees the acceptance and confirms: the new member's editor opens.
    await owner.call('synchronize');
    const confirm = await owner.find('zb-button.confirm', t('Add Member'), 60000, await owner.find('zb-invite-view'));
    await owner.screens('org-invite-accepted');
    await owner.script((el) => el.click(), confirm);
    await dismissAlert(owner, t('Member Added'));
    await waitFor('the member editor', async () => (await owner.path()).startsWith(`orgs/${orgId}/members/`), 30000);
    await owner.find('zb-member-view', MEMBER);
    await owner.screens('org-member-view');

    // A vault: "new" is a reserved name; the member gets read-only access.
    await go(owner, `orgs/${orgId}/vaults/new`);
    const vaultEditor = 'zb-vault-view';
    const vaultName = await owner.find('input.name', null, 20000, await owner.find(vaultEditor));
    await owner.fill(vaultName, 'New');
    await owner.click('zb-button.save', null, vaultEditor);
    await dismissAlert(owner, t('Please enter a different Vault name!'));
    await owner.fill(vaultName, 'Blueprints');
    await pick(owner, vaultEditor, 'add-member', MEMBER);
    await toggle(owner, `.entry[data-email="${MEMBER}"] zb-checkbox.write`, vaultEditor);
    await owner.screens('org-vault-new');
    await owner.click('zb-button.save', null, vaultEditor);
    const vaultId = await waitFor('the new vault', async () => {
      const m = new RegExp(`^orgs/${orgId}/vaults/([^/]+)$`).exec(await owner.path());
      return m && m[1] !== 'new' ? m[1] : undefined;
    }, 120000);
    await owner.find('.row.vault', 'Blueprints', 30000, await owner.find('zb-org-view'));
    await owner.screens('org-vault-view');
    const afterVault = (await owner.call('orgDetail', { orgId })).ok;
    const blueprints = afterVault.vaults.find((v) => v.id === vaultId);
    assert.deepEqual(blueprints.members.map((m) => [m.email, m.readonly]).sort(), [[MEMBER, true], [OWNER, false]].sort());

    // The member reads the vault but cannot change it.
    await member.call('synchronize');
    const shared = await waitFor('the shared vault for the member', async () => {
      await member.call('synchronize');
      return (await state(member)).vaults.find((v) => v.id === vaultId);
    }, 60000);
    assert.equal(shared.writable, false);
    const refused = await member.call('createItem', { vault: vaultId, template: 0 });
    assert.ok(refused.err, 'creating an item in a read-only vault fails');

    // The member is no admin: its window sends the organization's pages away.
    await member.script((p) => window.router.go(p, {}), `orgs/${orgId}/dashboard`);
    await waitFor('the member sent away', async () => !(await member.path()).startsWith('orgs/'), 30000);

    // A group with the member and write access to the vault.
    await go(owner, `orgs/${orgId}/groups/new`);
    const groupEditor = 'zb-group-view';
    assert.equal(await owner.script((el) => el.shadowRoot.querySelector('zb-button.save').disabled, await owner.find(groupEditor)), true);
    await owner.fill(await owner.find('input.name', null, 20000, await owner.find(groupEditor)), 'Drafting');
    await pick(owner, groupEditor, 'add-member', MEMBER);
    await pick(owner, groupEditor, 'add-vault', 'Blueprints');
    await toggle(owner, `.entry[data-vault="${vaultId}"] zb-checkbox.write`, groupEditor);
    await owner.click('zb-button.save', null, groupEditor);
    await owner.waitForPath(`orgs/${orgId}/groups/Drafting`, 60000);
    await owner.find('.row.group', 'Drafting', 30000, await owner.find('zb-org-view'));
    await owner.screens('org-group-view');
    const afterGroup = (await owner.call('orgDetail', { orgId })).ok;
    assert.deepEqual(afterGroup.groups, [
      { name: 'Drafting', members: [{ email: MEMBER, accountId: afterGroup.members.find((m) => m.email === MEMBER).accountId }], vaults: [{ id: vaultId, readonly: false }] },
    ]);

    // The member's editor shows the vault through the group beside its direct access.
    await go(owner, `orgs/${orgId}/members/${Buffer.from(MEMBER).toString('base64url')}`);
    await owner.find('zb-member-view', t('Drafting'));
    await owner.screens('org-member-groups');

    // The search of the members page finds by name; the editor saves a write permission, then makes the
    // member an admin after asking.
    await owner.click('zb-button.search-button', null, 'zb-org-view');
    await owner.fill(await owner.find('input.search', null, 20000, await owner.find('zb-org-view')), 'MIK');
    await waitFor('only the member listed', async () =>
      (await owner.script((v) => [...v.shadowRoot.querySelectorAll('.row.member')].map((r) => r.dataset.email), await owner.find('zb-org-view'))).join() === MEMBER);
    const memberEditor = 'zb-member-view';
    await toggle(owner, `.entry[data-vault="${vaultId}"] zb-checkbox.write`, memberEditor);
    await owner.click('zb-button.save', t('Save'), memberEditor);
    await waitFor('the write permission stored', async () =>
      (await owner.call('orgDetail', { orgId })).ok.members.find((m) => m.email === MEMBER).vaults[0]?.readonly === false, 60000);
    await owner.click('zb-button.more', null, memberEditor);
    const memberMenu = await owner.find('zb-popover-menu[open]', null, 20000, await owner.find(memberEditor));
    await owner.script((el) => el.click(), await owner.find('button', t('Make Admin'), 20000, memberMenu));
    await dismissAlert(owner, t('Are you sure you want to make this member an admin? Admins can manage vaults, groups and permissions.'));
    await waitFor('the member an admin', async () =>
      (await owner.call('orgDetail', { orgId })).ok.members.find((m) => m.email === MEMBER).role === 'admin', 60000);
    await owner.find('.tag', t('Admin'), 20000, await owner.find('zb-member-view'));

    // The other pages.
    await go(owner, `orgs/${orgId}/dashboard`);
    await owner.find('zb-org-dashboard', 'Blueprints');
    await owner.screens('org-dashboard');
    await go(owner, `orgs/${orgId}/settings`);
    await owner.find('zb-org-settings', t('Rotate Cryptographic Keys'));
    await owner.screens('org-settings');
    await go(owner, `orgs/${orgId}/invites`);
    await owner.find('zb-invite-view', t('No invite selected.'));
    await owner.screens('org-invites');

    // Deleting the vault takes the word DELETE.
    await go(owner, `orgs/${orgId}/vaults/${vaultId}`);
    await owner.click('zb-button.more', null, vaultEditor);
    const vaultMenu = await owner.find('zb-popover-menu[open]', null, 20000, await owner.find(vaultEditor));
    await owner.script((el) => el.click(), await owner.find('button', t('Delete'), 20000, vaultMenu));
    const promptDialog = 'zb-prompt-dialog[open]';
    const deleteInput = await owner.find('zb-input', null, 20000, await owner.find(promptDialog));
    await owner.type(deleteInput, 'delete');
    await owner.click('zb-button.confirm', null, promptDialog);
    await owner.find('zb-input', t("Type 'DELETE' to confirm"), 20000, await owner.find(promptDialog));
    await owner.screenshot('org-vault-delete-prompt');
    await owner.type(deleteInput, 'DELETE');
    await owner.click('zb-button.confirm', null, promptDialog);
    await dismissAlert(owner, t('Vault deleted successfully!'));
    await owner.waitForPath(`orgs/${orgId}/vaults`);
    await waitFor('the vault gone', async () => !(await owner.call('orgDetail', { orgId })).ok.vaults.length, 60000);

  } finally {
    await member.close();
    await owner.close();
    await server.stop();
  }
});
