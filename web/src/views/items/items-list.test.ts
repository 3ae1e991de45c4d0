// @vitest-environment happy-dom
// The list's row fetching against a scripted native side whose answers arrive when a case lets them.
import { afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { publishState, setTransport } from '../../bridge/bridge';
import type { ItemRow } from '../../bridge/results';
import type { AppSnapshot } from '../../bridge/snapshot';
import './items-list';
import type { ZbItemsList } from './items-list';

function snapshot(locked = false): AppSnapshot {
  return {
    loaded: true,
    loggedIn: true,
    locked,
    offline: false,
    syncing: false,
    sessionExpired: false,
    account: { id: 'a', email: 'me@example.com', name: 'Me', mainVault: 'main', settings: { weakPasswords: true, reusedPasswords: true, compromisedPasswords: true, expiredItems: true, failedLoginAttempts: true, newLogins: true } },
    settings: { autoLock: true, autoLockDelay: 5, syncInterval: 1, recentLimit: 7, theme: 'light', favicons: false, unmaskFieldsOnHover: true },
    device: { id: 'd', locale: 'en', platform: 'linux', description: '', runtime: '' },
    vaults: [{ id: 'main', name: 'Main', label: 'My Vault', itemCount: 100000, itemsStamp: '0', writable: true }],
    orgs: [],
    counts: { total: locked ? 0 : 100000, favorites: 0, attachments: 0, recent: 0, report: 0 },
    tags: [],
    invites: [],
    errors: [],
    rememberedMasterKey: false,
    supportsPlatformAuthenticator: false,
    hasCamera: false,
    lastSync: null,
  } as AppSnapshot;
}

const row = (prefix: string, i: number): ItemRow => ({
  id: `${prefix}-${i}`, name: `${prefix} ${i}`, vaultId: 'main', vaultName: 'My Vault', tags: [], favorite: false,
  attachments: 0, fields: [], files: [], updated: '', icon: null, url: null,
});

/** The queryItems calls not answered yet; `answer` gives one its rows (named `prefix i`) out of `total`. */
let queries: { args: Record<string, unknown>; answer: (prefix: string, total: number) => void }[];

beforeAll(() => {
  setTransport((text) => {
    const { op, args } = JSON.parse(text) as { op: string; args: Record<string, unknown> };
    if (op === 'getState') return Promise.resolve(JSON.stringify({ ok: snapshot() }));
    if (op !== 'queryItems') return Promise.resolve(JSON.stringify({ ok: {} }));
    return new Promise((resolve) => {
      queries.push({
        args,
        answer: (prefix, total) => {
          const offset = args.offset as number;
          const end = Math.min(total, offset + (args.count as number));
          const rows = [];
          for (let i = offset; i < end; ++i) rows.push(row(prefix, i));
          resolve(JSON.stringify({ ok: { total, rows } }));
        },
      });
    });
  });
});

const settle = async () => {
  for (let i = 0; i < 4; i++) await new Promise((r) => setTimeout(r, 5));
};

let list: ZbItemsList;
beforeEach(async () => {
  queries = [];
  publishState(snapshot());
  list = document.createElement('zb-items-list');
  document.body.append(list);
  publishState(snapshot());
  await settle();
  // The first render and the state each asked for the first page: only the later call counts.
  queries = queries.slice(-1);
});
afterEach(() => list.remove());

const names = () => [...list.shadowRoot!.querySelectorAll('.row .name')].map((n) => n.textContent);
const scroller = () => list.shadowRoot!.querySelector<HTMLElement>('.scroller')!;

describe('zb-items-list', () => {
  it('asks for one range at a time: rows scrolled past while a call is under way are not fetched', async () => {
    expect(queries.map((q) => q.args.offset)).toEqual([0]);
    queries[0].answer('Item', 100000);
    await settle();
    // Two jumps while the next call waits: only the range in sight after its answer is asked for.
    scroller().scrollTop = 3000 * 64;
    list.requestUpdate();
    await settle();
    expect(queries.map((q) => q.args.offset)).toEqual([0, 2900]);
    scroller().scrollTop = 50000 * 64;
    list.requestUpdate();
    await settle();
    expect(queries).toHaveLength(2);
    queries[1].answer('Item', 100000);
    await settle();
    expect(queries.map((q) => q.args.offset)).toEqual([0, 2900, 49900]);
    queries[2].answer('Item', 100000);
    await settle();
    expect(names()).toContain('Item 50000');
    expect(list.shadowRoot!.querySelectorAll('.row.placeholder')).toHaveLength(0);
    // Rows far behind are not kept: back at the top they are asked for again.
    scroller().scrollTop = 0;
    list.requestUpdate();
    await settle();
    expect(queries.map((q) => q.args.offset)).toEqual([0, 2900, 49900, 0]);
  });

  it('keeps the old rows in sight until a new search answers, and drops them when the vaults lock', async () => {
    queries[0].answer('Old', 100000);
    await settle();
    expect(names()[0]).toBe('Old 0');

    list.searchText = 'new';
    list.reload();
    await settle();
    expect(queries[1].args).toMatchObject({ search: 'new', offset: 0 });
    expect(names()[0]).toBe('Old 0');
    queries[1].answer('New', 3);
    await settle();
    expect(names()).toEqual(['New 0', 'New 1', 'New 2']);

    publishState(snapshot(true));
    await settle();
    expect(names()).toEqual([]);
  });
});
