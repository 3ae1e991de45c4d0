import { describe, expect, it } from 'vitest';
import { canCreateItems, emptyStateFor, filterFromParams, queryArgs, titleFor } from './list-logic';

const state = {
  vaults: [
    { id: 'main', name: 'My Vault', label: 'My Vault', itemCount: 3, itemsStamp: '0', writable: true },
    { id: 'ro', name: 'Handbook', label: 'Handbook', orgId: 'o1', itemCount: 1, itemsStamp: '0', writable: false },
  ],
  orgs: [{ id: 'o1', name: 'Intergalactic Widgets', isOwner: false, isAdmin: false }],
};

describe('the list for a route', () => {
  it.each([
    [{}, 'All Vaults', 'vaults'],
    [{ favorites: 'true', vault: 'main' }, 'Favorites', 'favorite'],
    [{ recent: 'true' }, 'Recently Used', 'time'],
    [{ attachments: 'true' }, 'Attachments', 'attachment'],
    [{ vault: 'main' }, 'My Vault', 'vaults'],
    [{ vault: 'ro' }, 'Intergalac… / Handbook', 'vaults'],
    [{ tag: 'work' }, 'work', 'tags'],
    [{ report: 'reused_password' }, 'Reused Passwords', 'reused'],
    [{ report: 'something' }, 'Insecure', 'audit-fail'],
    [{ favorites: 'yes' }, 'All Vaults', 'vaults'],
  ])('%j is titled %s', (params, title, icon) => {
    expect(titleFor(filterFromParams(params as Record<string, string>), state)).toEqual({ title, icon });
  });

  it.each([
    [{}, true, 'search', /did not match/],
    [{ vault: 'main' }, false, 'vault', /vault does not have/],
    [{ attachments: 'true' }, false, 'attachment', /attachments yet/],
    [{ favorites: 'true' }, false, 'favorite', /favorites yet/],
    [{ recent: 'true' }, false, 'time', /recently used/],
    [{ report: 'expired_item' }, false, 'audit-pass', /expired items/],
    [{ report: 'x' }, false, 'audit-pass', /insecure items/],
    [{}, false, 'vaults', /any items yet/],
  ])('%j (search %s) is empty with %s', (params, searching, icon, text) => {
    const empty = emptyStateFor(filterFromParams(params as Record<string, string>), searching);
    expect(empty.icon).toBe(icon);
    expect(empty.text).toMatch(text);
  });

  it('queries by the filter, or by the search alone', () => {
    const filter = filterFromParams({ vault: 'main', favorites: 'true', report: 'weak_password' });
    expect(queryArgs(filter, '')).toEqual({ vault: 'main', favorites: true, report: 'weak_password' });
    expect(queryArgs(filter, 'bank')).toEqual({ search: 'bank' });
    expect(queryArgs(filterFromParams({ report: 'nonsense' }), '')).toEqual({});
  });

  it('offers adding items only where a vault can take them', () => {
    expect(canCreateItems(filterFromParams({}), state.vaults)).toBe(true);
    expect(canCreateItems(filterFromParams({ vault: 'ro' }), state.vaults)).toBe(false);
    expect(canCreateItems(filterFromParams({}), [state.vaults[1]])).toBe(false);
  });
});
