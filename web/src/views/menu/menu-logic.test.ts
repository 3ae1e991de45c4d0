import { describe, expect, it } from 'vitest';
import { listedTags, nextTheme, selectionFor, vaultErrorMessage } from './menu-logic';

const state = {
  vaults: [
    { id: 'main', name: 'My Vault', label: 'My Vault', itemCount: 3, itemsStamp: '0', writable: true },
    { id: 'shared', name: 'Shared', label: 'Acme / Shared', orgId: 'acme', itemCount: 1, itemsStamp: '0', writable: true },
  ],
};

describe('selectionFor', () => {
  it.each([
    ['items', {}, 'items', []],
    ['items', { vault: 'main' }, 'vault/main', []],
    ['items', { vault: 'shared' }, 'vault/shared', ['org-vaults/acme']],
    ['items', { vault: 'shared', tag: 'work' }, 'vault/shared', ['org-vaults/acme']],
    ['items', { tag: 'work' }, 'tag/work', ['tags']],
    ['items', { favorites: 'true' }, 'favorites', []],
    ['items', { recent: 'true' }, 'recent', []],
    ['items', { attachments: 'true' }, 'attachments', []],
    ['items', { host: 'true' }, 'host', []],
    ['items', { favorites: 'false' }, 'items', []],
    ['orgs/acme/members', {}, 'orgs/acme/members', ['org-manage/acme']],
    ['orgs/acme', {}, 'orgs/acme/dashboard', ['org-manage/acme']],
    ['invite/acme/inv1', {}, 'invite/acme/inv1', []],
    ['settings/tags', {}, 'settings', []],
    ['generator', {}, 'generator', []],
    ['items/abc', {}, 'items', []],
  ])('%s %j selects %s', (path, params, selected, expanded) => {
    const s = selectionFor(path, params as Record<string, string>, state);
    expect(s.selected).toBe(selected);
    expect([...s.expanded]).toEqual(expanded);
  });
});

describe('the menu tables', () => {
  it('lists used, listed tags in order', () => {
    const tags = [
      { name: 'b', count: 2, color: null, unlisted: false, readonly: 0 },
      { name: 'hidden', count: 5, color: null, unlisted: true, readonly: 0 },
      { name: 'unused', count: 0, color: null, unlisted: false, readonly: 0 },
      { name: 'a', count: 1, color: '#ff0000', unlisted: false, readonly: 0 },
    ];
    expect(listedTags(tags).map((t) => t.name)).toEqual(['b', 'a']);
  });

  it('cycles the theme auto → dark → light → auto', () => {
    expect([nextTheme('auto'), nextTheme('dark'), nextTheme('light')]).toEqual(['dark', 'light', 'auto']);
  });

  it.each([
    ['UNSUPPORTED_VERSION', 'Update Required', /newer version of Quorvane/],
    ['MISSING_ACCESS', 'Sync Failed', /no longer have access/],
    ['DECRYPTION_FAILED', 'Sync Failed', /don't have access to it's data/],
    ['ENCRYPTION_FAILED', 'Sync Failed', /don't have access to it's data/],
    ['SERVER_ERROR', 'Sync Failed', /unknown error occured/],
  ])('explains %s', (code, title, message) => {
    const m = vaultErrorMessage({ code });
    expect(m.title).toBe(title);
    expect(m.message).toMatch(message);
  });

  it("shows the error's own message when it has one", () => {
    expect(vaultErrorMessage({ code: 'MISSING_ACCESS', message: 'Gone.' })).toEqual({ title: 'Sync Failed', message: 'Gone.' });
  });
});
