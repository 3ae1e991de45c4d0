// @vitest-environment happy-dom
// The tag input, the history, move and generator dialogs driven through their controls, against a scripted
// native side and scripted alerts.
import { afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { router } from '../../app/globals';
import { publishState, setTransport } from '../../bridge/bridge';
import type { ItemDetail } from '../../bridge/results';
import type { AppSnapshot } from '../../bridge/snapshot';
import { Dialog } from '../../dialogs/dialog';
import { clearDialogs, setDialogHost, type AlertOptions, type DialogLike } from '../../dialogs/dialog-api';
import { ZbGeneratorDialog } from '../../elements/generator/generator-dialog';
import { ZbHistoryEntryDialog } from './history-dialog';
import { ZbMoveItemsDialog } from './move-dialog';
import { ZbTagsInput } from './tags-input';

type Answer = { ok: unknown } | { err: { code: string; message: string } };

function snapshot(): AppSnapshot {
  return {
    loaded: true,
    loggedIn: true,
    locked: false,
    offline: false,
    syncing: false,
    sessionExpired: false,
    account: { id: 'a', email: 'me@example.com', name: 'Me', mainVault: 'main', settings: { weakPasswords: true, reusedPasswords: true, compromisedPasswords: true, expiredItems: true, failedLoginAttempts: true, newLogins: true } },
    settings: {
      autoLock: true,
      autoLockDelay: 5,
      syncInterval: 1,
      recentLimit: 7,
      theme: 'light',
      favicons: false,
      unmaskFieldsOnHover: true,
    },
    device: { id: 'd', locale: 'en', platform: 'linux', description: '', runtime: '' },
    vaults: [
      { id: 'main', name: 'Main', label: 'My Vault', itemCount: 1, itemsStamp: '0', writable: true },
      { id: 'ro', name: 'Read', label: 'Acme / Read', orgId: 'o', itemCount: 0, itemsStamp: '0', writable: false },
      { id: 'team', name: 'Team', label: 'Acme / Team', orgId: 'o', itemCount: 0, itemsStamp: '0', writable: true },
    ],
    orgs: [],
    counts: { total: 1, favorites: 0, attachments: 0, recent: 0, report: 0 },
    tags: [
      { name: 'work', count: 4, color: '#ff0000', unlisted: false, readonly: 0 },
      { name: 'web', count: 2, color: null, unlisted: false, readonly: 0 },
      { name: 'hidden', count: 1, color: null, unlisted: true, readonly: 0 },
    ],
    invites: [],
    errors: [],
    rememberedMasterKey: false,
    supportsPlatformAuthenticator: false,
    hasCamera: false,
    lastSync: null,
  };
}

let calls: { op: string; args: Record<string, unknown> }[];
let answers: Record<string, (args: Record<string, unknown>) => Answer>;
let alerts: { message: string; options: AlertOptions }[];
/** The next alert's answer; a pending promise lets a case act while the question is shown. */
let answerAlert: () => Promise<number>;

const settle = async (ms = 20) => {
  for (let i = 0; i < 4; i++) await new Promise((r) => setTimeout(r, ms / 4));
};

beforeAll(() => {
  setTransport(async (text) => {
    const { op, args } = JSON.parse(text) as { op: string; args: Record<string, unknown> };
    calls.push({ op, args });
    if (op === 'getState') return JSON.stringify({ ok: snapshot() });
    return JSON.stringify((answers[op] ?? (() => ({ ok: {} })))(args));
  });
  const alertDialog: DialogLike<{ message: string; options: AlertOptions }, number> = {
    show: ({ message, options }) => {
      alerts.push({ message, options });
      return answerAlert();
    },
    done: () => undefined,
  };
  setDialogHost({
    alertDialog: () => alertDialog,
    promptDialog: () => ({ show: async () => undefined, done: () => undefined }),
  });
});

const attached: HTMLElement[] = [];
function attach<T extends HTMLElement>(el: T): T {
  document.body.append(el);
  attached.push(el);
  return el;
}

beforeEach(() => {
  calls = [];
  answers = {};
  alerts = [];
  answerAlert = async () => 0;
  publishState(snapshot());
});

afterEach(() => {
  clearDialogs();
  Dialog.closeAll();
  for (const el of attached.splice(0)) el.remove();
});

function shadow<T extends Element>(host: Element, selector: string): T {
  const found = host.shadowRoot!.querySelector<T>(selector);
  if (!found) throw new Error(`${selector} not shown`);
  return found;
}

describe('zb-tags-input', () => {
  async function tagsInput(tags: string[], editing: boolean) {
    const el = attach(new ZbTagsInput());
    el.tags = tags;
    el.editing = editing;
    const changes: string[][] = [];
    el.addEventListener('change', (e) => changes.push((e as CustomEvent<{ tags: string[] }>).detail.tags));
    await el.updateComplete;
    return { el, changes };
  }

  function typeAndEnter(el: ZbTagsInput, text: string) {
    const input = shadow<HTMLInputElement>(el, 'input');
    input.value = text;
    input.dispatchEvent(new Event('input'));
    input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter' }));
  }

  it('adds the typed tag on Enter, empties the input and reports the new list', async () => {
    const { el, changes } = await tagsInput(['work'], true);
    typeAndEnter(el, 'home');
    await el.updateComplete;
    expect(changes).toEqual([['work', 'home']]);
    expect(el.tags).toEqual(['work', 'home']);
    expect(shadow<HTMLInputElement>(el, 'input').value).toBe('');
    typeAndEnter(el, 'work');
    typeAndEnter(el, '   ');
    expect(changes).toHaveLength(1);
  });

  it('adds nothing while read-only; a chip then leads to the items with its tag', async () => {
    const { el, changes } = await tagsInput(['work'], false);
    typeAndEnter(el, 'home');
    shadow<HTMLButtonElement>(el, '.chip').click();
    expect(changes).toEqual([]);
    expect(router.path).toBe('items');
    expect(router.params).toEqual({ tag: 'work' });
  });

  it('removes a chip on click while editing', async () => {
    const { el, changes } = await tagsInput(['work', 'web'], true);
    el.shadowRoot!.querySelectorAll<HTMLButtonElement>('.chip')[0].click();
    expect(changes).toEqual([['web']]);
  });

  it('lists suggestions while focused, adds a chosen one, and hides 150 ms after the focus leaves', async () => {
    const { el, changes } = await tagsInput(['work'], true);
    const entry = shadow<HTMLElement>(el, '.entry');
    entry.dispatchEvent(new FocusEvent('focusin'));
    await el.updateComplete;
    const names = () => [...el.shadowRoot!.querySelectorAll('.suggestion .name')].map((n) => n.textContent);
    expect(names()).toEqual(['web']);
    shadow<HTMLButtonElement>(el, '.suggestion').click();
    await el.updateComplete;
    expect(changes).toEqual([['work', 'web']]);
    expect(names()).toEqual([]);
    expect(shadow(el, '.hint').textContent).toBe('Type tag name...');
    entry.dispatchEvent(new FocusEvent('focusout'));
    await settle(100);
    expect(el.shadowRoot!.querySelector('.suggestions')).not.toBeNull();
    await settle(100);
    expect(el.shadowRoot!.querySelector('.suggestions')).toBeNull();
  });
});

function item(): ItemDetail {
  const field = (name: string, value: string) => ({ name, type: 'text', value, mask: false, display: value, masked: value });
  return {
    id: 'i1',
    name: 'Mail',
    icon: null,
    vaultId: 'main',
    tags: ['work'],
    fields: [field('user', 'me')],
    updated: '2026-12-01T10:00:00Z',
    favorite: false,
    writable: true,
    expiresAfter: null,
    expiresAt: null,
    audit: [],
    attachments: [],
    history: [
      {
        name: 'Old Mail',
        tags: ['home'],
        fields: [field('user', 'old'), field('pw', '')],
        updated: '2026-11-01T10:00:00Z',
        author: { name: '', email: 'bob@example.com' },
      },
    ],
  };
}

describe('zb-history-entry-dialog', () => {
  async function open() {
    const dialog = attach(new ZbHistoryEntryDialog());
    const result = dialog.show({ item: item(), vaultLabel: 'My Vault', index: 0 });
    await dialog.updateComplete;
    return { dialog, result };
  }

  it('shows the comparison and the author', async () => {
    const { dialog } = await open();
    const text = dialog.shadowRoot!.textContent!.replace(/\s+/g, ' ');
    expect(text).toContain('My Vault / Mail');
    expect(text).toContain('by bob@example.com');
    expect([...dialog.shadowRoot!.querySelectorAll('del')].map((d) => d.textContent)).toEqual(['Mail', 'work', 'me']);
    expect([...dialog.shadowRoot!.querySelectorAll('ins')].map((d) => d.textContent)).toEqual(['Old Mail', 'home', 'old']);
    expect(text).toContain('pw (restore)');
    expect(text).toContain('[empty]');
  });

  it('asks before restoring; no shows the dialog again, yes completes with true', async () => {
    const { dialog, result } = await open();
    let answer!: (n: number) => void;
    answerAlert = () => new Promise((r) => (answer = r));
    shadow<HTMLElement>(dialog, 'zb-button.restore').click();
    await settle();
    expect(dialog.open).toBe(false);
    expect(alerts[0].message).toBe('Are you sure you want to restore your item to this version?');
    expect(alerts[0].options).toMatchObject({ title: 'Restore Version', icon: 'history', options: ['Restore', 'Cancel'] });
    answer(1);
    await settle();
    expect(dialog.open).toBe(true);
    answerAlert = async () => 0;
    shadow<HTMLElement>(dialog, 'zb-button.restore').click();
    expect(await result).toBe(true);
    expect(dialog.open).toBe(false);
  });

  it('stays closed when all dialogs are closed while the question is shown', async () => {
    const { dialog, result } = await open();
    let answer!: (n: number) => void;
    answerAlert = () => new Promise((r) => (answer = r));
    shadow<HTMLElement>(dialog, 'zb-button.restore').click();
    await settle();
    Dialog.closeAll();
    answer(-1);
    await settle();
    expect(await result).toBeUndefined();
    expect(dialog.open).toBe(false);
  });
});

describe('zb-move-items-dialog', () => {
  const entries = [{ id: 'i1', name: 'Mail', vaultId: 'main' }];

  it('offers the writable vaults but the items’ own, and completes with the moved ids', async () => {
    const dialog = attach(new ZbMoveItemsDialog());
    answers.moveItems = () => ({ ok: { ids: ['n1'] } });
    const result = dialog.show({ items: entries });
    await dialog.updateComplete;
    expect(shadow(dialog, 'h2').textContent).toBe("Move 'Mail' To");
    expect([...dialog.shadowRoot!.querySelectorAll('option')].map((o) => o.value)).toEqual(['team']);
    shadow<HTMLElement>(dialog, 'zb-button.confirm').click();
    expect(await result).toEqual(['n1']);
    expect(calls.find((c) => c.op === 'moveItems')?.args).toEqual({ ids: ['i1'], vault: 'team' });
  });

  it('stays open with a warning when the move fails', async () => {
    const dialog = attach(new ZbMoveItemsDialog());
    answers.moveItems = () => ({ err: { code: 'missing_access', message: 'No access.' } });
    void dialog.show({ items: [...entries, { id: 'i2', name: 'Bank', vaultId: 'team' }] });
    await dialog.updateComplete;
    expect(shadow(dialog, 'h2').textContent).toBe('Move 2 Items To');
    shadow<HTMLElement>(dialog, 'zb-button.confirm').click();
    await settle();
    expect(alerts).toMatchObject([{ message: 'No access.', options: { type: 'warning' } }]);
    expect(dialog.open).toBe(true);
  });

  it('has no targets when the only writable vault is the items’ own', async () => {
    const dialog = attach(new ZbMoveItemsDialog());
    void dialog.show({ items: [{ id: 'i3', name: 'X', vaultId: 'team' }, { id: 'i4', name: 'Y', vaultId: 'team' }] });
    await dialog.updateComplete;
    expect([...dialog.shadowRoot!.querySelectorAll('option')].map((o) => o.value)).toEqual(['main']);
    const s = snapshot();
    s.vaults = s.vaults.filter((v) => v.id !== 'main');
    publishState(s);
    void dialog.show({ items: [{ id: 'i3', name: 'X', vaultId: 'team' }] });
    await dialog.updateComplete;
    expect(dialog.shadowRoot!.querySelector('select')).toBeNull();
    expect(shadow(dialog, '.empty').textContent).toContain('No target vaults available!');
    expect(shadow<HTMLElement & { disabled: boolean }>(dialog, 'zb-button.confirm').disabled).toBe(true);
  });
});

describe('zb-generator-dialog', () => {
  it('generates anew on each opening; Use completes with the value, Discard with nothing', async () => {
    let n = 0;
    answers.generatePassphrase = () => ({ ok: { value: `pass-${++n}` } });
    const dialog = attach(new ZbGeneratorDialog());
    let result = dialog.show();
    await settle();
    shadow<HTMLElement>(dialog, 'zb-button.use').click();
    expect(await result).toBe('pass-1');
    result = dialog.show();
    await settle();
    shadow<HTMLElement>(dialog, 'zb-button.use').click();
    expect(await result).toBe('pass-2');
    result = dialog.show();
    await settle();
    shadow<HTMLElement>(dialog, 'zb-button.discard').click();
    expect(await result).toBeUndefined();
  });
});
