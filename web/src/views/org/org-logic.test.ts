import { describe, expect, it } from 'vitest';
import {
  emailToSegment,
  filterMembers,
  groupCanSave,
  inviteProblem,
  inviterLabel,
  orgRoute,
  segmentToEmail,
  splitAddresses,
  vaultSaveProblem,
  viaGroupVaults,
} from './org-logic';

describe('splitAddresses', () => {
  it.each([
    // Pasted with comma and space: three chips, nothing left.
    [[], 'a@x.io, b@x.io, c@x.io ', false, ['a@x.io', 'b@x.io', 'c@x.io'], ''],
    // An address typed without a separator after it stays in the input...
    [['a@x.io'], 'b@x.io', false, ['a@x.io'], 'b@x.io'],
    // ...until Enter.
    [['a@x.io'], 'b@x.io', true, ['a@x.io', 'b@x.io'], ''],
    // Semicolons and line breaks split too; duplicates are dropped.
    [['a@x.io'], 'a@x.io;b@x.io\nc', false, ['a@x.io', 'b@x.io'], 'c'],
    [[], '  ,; ', true, [], ''],
  ])('%j + %j (finish %s)', (chips, input, finish, outChips, rest) => {
    expect(splitAddresses(chips, input, finish)).toEqual({ chips: outChips, input: rest });
  });
});

describe('inviteProblem', () => {
  it.each([
    [[], 'Please enter at least one email address!'],
    [Array.from({ length: 51 }, (_, i) => `p${i}@x.io`), 'You have entered too many email addresses! Please delete some before submitting!'],
    [['a@x.io', 'nobody@localhost'], 'Some of the emails you entered appear to be invalid!'],
    [['a@b.c'], null],
    [Array.from({ length: 50 }, (_, i) => `p${i}@x.io`), null],
  ])('%j', (addresses, problem) => expect(inviteProblem(addresses)).toBe(problem));
});

describe('viaGroupVaults', () => {
  const org = {
    vaults: [
      { id: 'v1', name: 'One', members: [], groups: [] },
      { id: 'v2', name: 'Two', members: [], groups: [] },
      { id: 'v3', name: 'Three', members: [], groups: [] },
    ],
    groups: [
      { name: 'Readers', members: [], vaults: [{ id: 'v1', readonly: true }, { id: 'v2', readonly: true }] },
      { name: 'Writers', members: [], vaults: [{ id: 'v1', readonly: false }] },
      { name: 'Other', members: [], vaults: [{ id: 'v3', readonly: false }] },
    ],
  };

  it('lists vaults reached through two groups with both names, writable when one may write', () => {
    expect(viaGroupVaults(org, ['Readers', 'Writers'], [])).toEqual([
      { id: 'v1', groups: ['Readers', 'Writers'], writable: true },
      { id: 'v2', groups: ['Readers'], writable: false },
    ]);
  });

  it('leaves out vaults the member has directly and groups it is not in', () => {
    expect(viaGroupVaults(org, ['Readers'], [{ id: 'v1' }])).toEqual([{ id: 'v2', groups: ['Readers'], writable: false }]);
    expect(viaGroupVaults(org, [], [])).toEqual([]);
  });
});

describe('vaultSaveProblem and groupCanSave', () => {
  it.each([
    ['', 1, 'Please enter a Vault name!'],
    ['  ', 1, 'Please enter a Vault name!'],
    ['New', 1, 'Please enter a different Vault name!'],
    ['nEw ', 2, 'Please enter a different Vault name!'],
    ['Newsroom', 0, 'Please assign at least one member or group to this vault!'],
    ['Newsroom', 1, null],
  ])('vault %j with %d accessors', (name, accessors, message) => {
    expect(vaultSaveProblem(name, accessors)?.message ?? null).toBe(message);
  });

  it.each([
    ['Team', 0, 0, false],
    ['', 1, 1, false],
    ['Team', 1, 0, true],
    ['Team', 0, 1, true],
  ])('group %j with %d members and %d vaults', (name, members, vaults, ok) => {
    expect(groupCanSave(name, members, vaults)).toBe(ok);
  });
});

describe('routes and lists', () => {
  it('round-trips e-mail addresses through the members route segment', () => {
    for (const email of ['anna@example.org', 'jörg+tag@exämple.de', 'a?b/c@x.io']) {
      const segment = emailToSegment(email);
      expect(segment).toMatch(/^[A-Za-z0-9_-]+$/);
      expect(segmentToEmail(segment)).toBe(email);
    }
    expect(segmentToEmail('%%%')).toBe('');
  });

  it.each([
    [undefined, 'dashboard', { redirect: '' }],
    [{ isAdmin: false, isOwner: false }, 'dashboard', { redirect: '' }],
    [{ isAdmin: true, isOwner: false }, undefined, { redirect: 'orgs/o1/dashboard' }],
    [{ isAdmin: true, isOwner: false }, 'nonsense', { redirect: 'orgs/o1/dashboard' }],
    [{ isAdmin: true, isOwner: false }, 'invites', { redirect: '' }],
    [{ isAdmin: true, isOwner: false }, 'settings', { redirect: '' }],
    [{ isAdmin: true, isOwner: false }, 'vaults', { page: 'vaults' }],
    [{ isAdmin: true, isOwner: true }, 'settings', { page: 'settings' }],
  ])('orgRoute %j %s', (org, page, result) => expect(orgRoute(org, 'o1', page)).toEqual(result));

  it('filters members by e-mail or name, ignoring case', () => {
    const members = [
      { email: 'anna@example.org', name: 'Anna' },
      { email: 'bo@example.org', name: 'Bo Stein' },
    ];
    expect(filterMembers(members, 'STEIN').map((m) => m.email)).toEqual(['bo@example.org']);
    expect(filterMembers(members, 'example').length).toBe(2);
    expect(filterMembers(members, '').length).toBe(2);
  });

  it.each([
    [{ name: 'Anna', email: 'anna@x.io' }, 'Anna <anna@x.io>'],
    [{ name: '', email: 'anna@x.io' }, 'anna@x.io'],
    [null, null],
  ])('inviterLabel %j', (by, label) => expect(inviterLabel(by)).toBe(label));
});
