// @vitest-environment happy-dom
// The start screens driven through their controls, against a scripted native side and scripted dialogs.
import { afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { router } from '../../app/globals';
import { publishState, setTransport } from '../../bridge/bridge';
import type { AppSnapshot } from '../../bridge/snapshot';
import { clearDialogs, setDialogHost, type AlertOptions, type DialogLike } from '../../dialogs/dialog-api';
import type { ZbButton } from '../../elements/button/button';
import type { ZbInput } from '../../elements/input/input';
import './start';
import type { ZbTerms } from './terms';

type Answer = { ok: unknown } | { err: { code: string; message: string } };

function snapshot(changes: Partial<AppSnapshot> = {}): AppSnapshot {
  return {
    loaded: true,
    loggedIn: false,
    locked: true,
    offline: false,
    syncing: false,
    sessionExpired: false,
    account: null,
    settings: {
      autoLock: true,
      autoLockDelay: 5,
      syncInterval: 1,
      recentLimit: 10,
      theme: 'light',
      favicons: false,
      unmaskFieldsOnHover: false,
    },
    device: { id: 'd', locale: 'de-AT', platform: 'linux', description: '', runtime: '' },
    vaults: [],
    orgs: [],
    counts: { total: 0, favorites: 0, attachments: 0, recent: 0, report: 0 },
    tags: [],
    invites: [],
    errors: [],
    rememberedMasterKey: false,
    supportsPlatformAuthenticator: false,
    hasCamera: false,
    lastSync: null,
    ...changes,
  };
}

let state = snapshot();
let calls: { op: string; args: Record<string, unknown> }[];
let answers: Record<string, (args: Record<string, unknown>) => Answer>;
let alerts: { message: string; options: AlertOptions }[];
let answerAlert: (message: string, options: AlertOptions) => number;

const ok = (value: unknown = {}): Answer => ({ ok: value });
const fail = (code: string, message = code): Answer => ({ err: { code, message } });
const ops = () => calls.map((c) => c.op).filter((op) => op !== 'getState');

const settle = async (ms = 30) => {
  for (let i = 0; i < 4; i++) await new Promise((r) => setTimeout(r, ms / 4));
};

beforeAll(() => {
  setTransport(async (text) => {
    const { op, args } = JSON.parse(text) as { op: string; args: Record<string, unknown> };
    calls.push({ op, args });
    if (op === 'getState') return JSON.stringify(ok(state));
    return JSON.stringify((answers[op] ?? (() => ok()))(args));
  });
  const alertDialog: DialogLike<{ message: string; options: AlertOptions }, number> = {
    show: async ({ message, options }) => {
      alerts.push({ message, options });
      return answerAlert(message, options);
    },
    done: () => undefined,
  };
  setDialogHost({
    alertDialog: () => alertDialog,
    promptDialog: () => ({ show: async () => undefined, done: () => undefined }),
  });
});

let area: HTMLElement;

beforeEach(async () => {
  calls = [];
  answers = {};
  alerts = [];
  answerAlert = () => 0;
  state = snapshot();
  publishState(state);
  // The router outlives the views: each case starts from the first page.
  router.go('start', {}, true, true);
  area = document.createElement('zb-start');
  document.body.append(area);
  await settle();
});

afterEach(() => {
  clearDialogs();
  area.remove();
});

function view(tag: 'zb-login-signup' | 'zb-unlock' | 'zb-recover') {
  return area.shadowRoot!.querySelector(tag)!;
}

function $<T extends Element>(tag: 'zb-login-signup' | 'zb-unlock' | 'zb-recover', selector: string): T {
  const found = view(tag).shadowRoot!.querySelector<T>(selector);
  if (!found) throw new Error(`${selector} not shown`);
  return found;
}

function type(tag: 'zb-login-signup' | 'zb-unlock' | 'zb-recover', selector: string, text: string) {
  const input = $<ZbInput>(tag, selector);
  input.value = text;
  input.dispatchEvent(new Event('input'));
}

async function navigate(path: string, params: Record<string, string> = {}) {
  router.go(path, params, false, true);
  await settle();
}

async function press(tag: 'zb-login-signup' | 'zb-unlock' | 'zb-recover', selector: string) {
  await view(tag).updateComplete;
  $<ZbButton>(tag, selector).click();
  await settle();
}

describe('login and sign-up', () => {
  it.each([
    ['login', {}, 'start'],
    ['signup/consent', {}, 'start'],
    ['signup', { authToken: 't' }, 'signup/consent'],
    ['signup/confirm-password', { authToken: 't' }, 'signup/choose-password'],
  ])('replaces %s %j by %s', async (path, params, expected) => {
    await navigate(path, params);
    expect(router.path).toBe(expected);
  });

  it('asks for consent first; agreeing ticks the box and goes on to sign-up', async () => {
    answers.verifyEmail = ({ email }) =>
      ok({ email, token: 'tok', deviceTrusted: true, accountStatus: 'unregistered', hasLegacyData: true });
    await navigate('start', { next: 'items/x' });
    type('zb-login-signup', '#email', 'new@example.com');
    await press('zb-login-signup', '#continueEmail');

    const terms = $<ZbTerms>('zb-login-signup', 'zb-terms');
    expect(terms.checked).toBe(false);
    expect(ops()).toEqual([]);
    await terms.updateComplete;
    terms.shadowRoot!.querySelector<ZbButton>('dialog.consent zb-button[variant=primary]')!.click();
    await settle();

    expect(terms.checked).toBe(true);
    expect(calls.find((c) => c.op === 'verifyEmail')?.args).toEqual({
      email: 'new@example.com',
      purpose: 'login',
      authenticatorIndex: 0,
    });
    expect(router.path).toBe('signup/consent');
    expect(router.params).toEqual({
      next: 'items/x',
      email: 'new@example.com',
      name: '',
      authToken: 'tok',
      deviceTrusted: 'true',
    });
  });

  it('refusing consent stops the e-mail step', async () => {
    await navigate('start');
    type('zb-login-signup', '#email', 'new@example.com');
    await press('zb-login-signup', '#continueEmail');
    const terms = $<ZbTerms>('zb-login-signup', 'zb-terms');
    await terms.updateComplete;
    terms.shadowRoot!.querySelector<ZbButton>('dialog.consent zb-button[variant=secondary]')!.click();
    await settle();
    expect(terms.checked).toBe(false);
    expect(ops()).toEqual([]);
    expect(router.path).toBe('start');
  });

  it('retries the verification with the next method, and gives up on cancel', async () => {
    let tries = 0;
    answers.verifyEmail = () => (++tries < 3 ? fail('authentication_failed', 'Code expired') : ok(null));
    const choices = [1, 0];
    answerAlert = () => choices.shift() ?? 2;
    await navigate('start');
    $<ZbTerms>('zb-login-signup', 'zb-terms').checked = true;
    type('zb-login-signup', '#email', 'ann@example.com');
    await press('zb-login-signup', '#continueEmail');

    const indexes = calls.filter((c) => c.op === 'verifyEmail').map((c) => c.args.authenticatorIndex);
    expect(indexes).toEqual([0, 1, 1]);
    expect(alerts.map((a) => a.options.options?.length)).toEqual([3, 3]);
    expect(router.path).toBe('start');
    expect($<ZbButton>('zb-login-signup', '#continueEmail').failed).toBe(true);
  });

  it('asks about recovery from the third wrong password on and never logs out by itself', async () => {
    answers.login = () => fail('invalid_credentials', 'Wrong');
    answerAlert = () => 1; // "Try Again"
    await navigate('login', { authToken: 't', email: 'ann@example.com', deviceTrusted: 'true' });
    $<ZbTerms>('zb-login-signup', 'zb-terms').checked = true;

    for (let i = 1; i <= 4; i++) {
      type('zb-login-signup', '#loginPassword', `wrong ${i}`);
      await press('zb-login-signup', '#login');
      expect(alerts.length).toBe(Math.max(0, i - 2));
    }
    expect(alerts[0].message).toBe("Can't remember your master password?");
    expect($('zb-login-signup', '.error').textContent).toBe('Wrong master password. Please try again!');
    expect(ops()).toEqual(['login', 'login', 'login', 'login']);
    expect(router.path).toBe('login');
  });

  it.each([
    ['authentication_required', 'We failed to verify your email address. Please start over!', ['login']],
    ['invalid_session', 'We failed to verify your session. Please start over!', ['login', 'logout']],
  ])('answers %s with "%s" and starts over', async (code, message, expectedOps) => {
    answers.login = () => fail(code);
    await navigate('login', { authToken: 't', email: 'ann@example.com', deviceTrusted: 'true', next: 'n' });
    $<ZbTerms>('zb-login-signup', 'zb-terms').checked = true;
    type('zb-login-signup', '#loginPassword', 'secret');
    await press('zb-login-signup', '#login');
    expect(alerts.map((a) => [a.message, a.options.title])).toEqual([[message, 'Authentication Failed']]);
    expect(ops()).toEqual(expectedOps);
    expect(router.path).toBe('start');
    expect(router.params).toEqual({ email: 'ann@example.com', next: 'n' });
  });

  it('logs in, asking about the device, and drops the verification from the parameters', async () => {
    await navigate('login', { authToken: 't', email: 'ann@example.com', deviceTrusted: 'false', next: 'n' });
    $<ZbTerms>('zb-login-signup', 'zb-terms').checked = true;
    type('zb-login-signup', '#loginPassword', 'secret');
    await press('zb-login-signup', '#login');
    expect(alerts[0].options.title).toBe('Add Trusted Device');
    expect(calls.find((c) => c.op === 'login')?.args).toEqual({
      email: 'ann@example.com',
      password: 'secret',
      authToken: 't',
      addTrustedDevice: true,
    });
    expect(ops()).toEqual(['login', 'initDeviceInfo']);
    expect(router.path).toBe('items');
    expect(router.params).toEqual({ next: 'n' });
  });

  it('refuses to log in without the terms ticked', async () => {
    await navigate('login', { authToken: 't', email: 'ann@example.com' });
    type('zb-login-signup', '#loginPassword', 'secret');
    await press('zb-login-signup', '#login');
    expect($('zb-login-signup', '.error').textContent).toBe('请阅读并同意服务条款和隐私政策!');
    expect(ops()).toEqual([]);
  });

  it('suggests a passphrase in the device language and keeps it when the repeat differs', async () => {
    answers.generatePassphrase = () => ok({ value: 'eins zwei drei vier' });
    await navigate('signup/choose-password', { authToken: 't', email: 'new@example.com', name: 'Ann' });
    expect(calls.find((c) => c.op === 'generatePassphrase')?.args).toEqual({
      words: 4,
      separator: ' ',
      language: 'de-AT',
    });
    await view('zb-login-signup').updateComplete;
    expect($('zb-login-signup', '.master-password .value').textContent).toBe('eins zwei drei vier');

    await navigate('signup/confirm-password', router.params);
    type('zb-login-signup', '#repeat', 'eins zwei drei');
    await press('zb-login-signup', '#signup');
    expect(alerts.map((a) => a.options.title)).toEqual(['Incorrect Master Password']);
    expect(ops()).toEqual(['generatePassphrase']);

    type('zb-login-signup', '#repeat', 'eins zwei drei vier');
    await press('zb-login-signup', '#signup');
    expect(calls.find((c) => c.op === 'signup')?.args).toEqual({
      email: 'new@example.com',
      password: 'eins zwei drei vier',
      name: 'Ann',
      authToken: 't',
    });
    expect(router.path).toBe('signup/success');
    expect(router.params).toEqual({});
  });
  it('forgets a chosen password when the visit ends, so the confirm step cannot be reached with it', async () => {
    answers.generatePassphrase = () => ok({ value: 'eins zwei drei vier' });
    const params = { authToken: 't', email: 'new@example.com' };
    await navigate('signup/choose-password', params);
    await navigate('recover');
    await navigate('signup/confirm-password', params);
    expect(router.path).toBe('signup/choose-password');
  });
});

describe('unlock', () => {
  beforeEach(async () => {
    state = snapshot({ loggedIn: true, locked: true, account: { id: 'a', email: 'ann@example.com', name: 'Ann', mainVault: 'v', settings: { weakPasswords: true, reusedPasswords: true, compromisedPasswords: true, expiredItems: true, failedLoginAttempts: true, newLogins: true } } });
    publishState(state);
    await navigate('unlock', { next: 'items/x' });
  });

  it('asks about recovery at the third and fourth failure and logs out at the fifth', async () => {
    answers.unlock = () => fail('decryption_failed');
    answerAlert = () => 1; // "Try Again"
    const asked: number[] = [];
    for (let i = 1; i <= 5; i++) {
      type('zb-unlock', '#password', `wrong ${i}`);
      await press('zb-unlock', '#unlock');
      asked.push(alerts.length);
    }
    expect(asked).toEqual([0, 0, 1, 2, 3]);
    expect(alerts[2].message).toBe('Failed to unlock too many times. You will have to login again.');
    expect(ops()).toEqual(['unlock', 'unlock', 'unlock', 'unlock', 'unlock', 'logout']);
    // To the login page, which without a verification leads back to the first page.
    expect(router.path).toBe('start');
  });

  it('goes on to the empty path, which follows next', async () => {
    type('zb-unlock', '#password', 'right');
    await press('zb-unlock', '#unlock');
    expect(router.path).toBe('');
    expect(router.params).toEqual({ next: 'items/x' });
  });
});

describe('recovery', () => {
  it('verifies the address for recovery and sets the new password after the destructive confirm', async () => {
    answers.passwordStrength = () => ok({ score: 4 });
    answers.verifyEmail = ({ email }) =>
      ok({ email, token: 'vtok', deviceTrusted: false, accountStatus: 'active', hasLegacyData: false });
    await navigate('recover', { email: 'ann@example.com' });
    type('zb-recover', '#password', 'a long new password');
    type('zb-recover', '#repeat', 'a long new password');
    await press('zb-recover', '#recover');
    await settle();
    expect(alerts[0].options.type).toBe('destructive');
    expect(calls.find((c) => c.op === 'verifyEmail')?.args.purpose).toBe('recover');
    expect(calls.find((c) => c.op === 'recoverAccount')?.args).toEqual({
      email: 'ann@example.com',
      password: 'a long new password',
      verify: 'vtok',
    });
    expect(alerts.at(-1)?.message).toBe('Account recovery successful!');
    expect(router.path).toBe('');
  });

  it.each<[string, string, string, unknown]>([
    // The input's own message, whatever the engine words it.
    ['', 'x', 'x', expect.any(String)],
    ['not an address', 'x', 'x', expect.any(String)],
    ['ann@example.com', '', '', 'Please enter a master password!'],
    ['ann@example.com', 'one', 'two', "You didn't repeat your master password correctly. Try again!"],
  ])('refuses %j / %j / %j', async (email, password, repeat, message) => {
    await navigate('recover', email ? { email } : {});
    type('zb-recover', '#password', password);
    type('zb-recover', '#repeat', repeat);
    await press('zb-recover', '#recover');
    expect(alerts.map((a) => a.message)).toEqual([message]);
    expect(ops()).toEqual([]);
  });
});
