import { describe, expect, it } from 'vitest';
import {
  afterEmailStep,
  afterGetStarted,
  afterLogin,
  afterSignup,
  afterUnlock,
  base64ToString,
  decodeInvite,
  encodeInvite,
  inviteEmailDiffers,
  loginFailure,
  loginSignupRoute,
  restartParams,
  stringToBase64,
  unlockFailure,
  type InviteSummary,
} from './logic';

const invite: InviteSummary = {
  orgId: 'org-1',
  id: 'inv-2',
  invitor: 'Zoë Müller',
  orgName: '研发部',
  email: 'bob@example.com',
};

describe('base64 texts', () => {
  it('round-trips UTF-8 text in the URL-safe alphabet without padding', () => {
    const text = '研发部 Zoë ?>~';
    const encoded = stringToBase64(text);
    expect(encoded).toMatch(/^[A-Za-z0-9_-]*$/);
    expect(base64ToString(encoded)).toBe(text);
  });

  it.each([
    ['_w', 'URL-safe'],
    ['_w==', 'URL-safe, padded'],
    ['/w', 'standard'],
    ['/w==', 'standard, padded'],
  ])('reads %s (%s) as the single byte 0xFF, which is not UTF-8', (text) => {
    // 0xFF alone is not UTF-8; the point is that every form is accepted as base64 and then refused as text.
    expect(() => base64ToString(text)).toThrow(TypeError);
  });

  it.each(['a', 'ab!c', 'a b'])('refuses %j', (text) => {
    expect(() => base64ToString(text)).toThrow();
  });
});

describe('decodeInvite', () => {
  it('reads an encoded summary', () => {
    expect(decodeInvite(encodeInvite(invite))).toEqual(invite);
  });

  it.each<[string, string | undefined | null]>([
    ['absent', undefined],
    ['null', null],
    ['empty', ''],
    ['not base64', '%%%'],
    ['not UTF-8', '_w'],
    ['not JSON', stringToBase64('{orgId:')],
    ['a JSON array', stringToBase64('["org","inv"]')],
    ['a JSON text', stringToBase64('"org"')],
    ['without ids', stringToBase64(JSON.stringify({ invitor: 'x', email: 'a@b.c' }))],
    ['ids of the wrong type', stringToBase64(JSON.stringify({ orgId: 1, id: 2 }))],
    ['an id that leaves the page', stringToBase64(JSON.stringify({ orgId: '../settings', id: 'x' }))],
  ])('treats %s as no invitation', (_, text) => {
    expect(decodeInvite(text)).toBeNull();
  });

  it('fills missing text members with empty text', () => {
    expect(decodeInvite(stringToBase64(JSON.stringify({ orgId: 'o', id: 'i' })))).toEqual({
      orgId: 'o',
      id: 'i',
      invitor: '',
      orgName: '',
      email: '',
    });
  });

  it.each([
    ['bob@example.com', false],
    [' Bob@Example.COM ', false],
    ['alice@example.com', true],
    ['', true],
  ])('address %j differs from the invitation: %s', (email, differs) => {
    expect(inviteEmailDiffers(invite, email)).toBe(differs);
  });
});

describe('loginSignupRoute', () => {
  const token = { authToken: 't' };
  it.each<[string, Record<string, string>, boolean, string | undefined]>([
    // path, params, chosen password, redirect
    ['start', {}, false, undefined],
    ['start/extra', {}, false, 'start'],
    ['login', {}, false, 'start'],
    ['login', token, false, undefined],
    ['login/consent', token, false, 'login'],
    ['signup', {}, false, 'start'],
    ['signup', token, false, 'signup/consent'],
    ['signup/consent', {}, false, 'start'],
    ['signup/consent', token, false, undefined],
    ['signup/bogus', token, false, 'signup/consent'],
    ['signup/choose-password', token, false, undefined],
    ['signup/confirm-password', token, false, 'signup/choose-password'],
    ['signup/confirm-password', token, true, undefined],
    ['signup/confirm-password', {}, true, 'start'],
    ['signup/success', {}, false, undefined],
    ['signup/success/more', {}, false, 'start'],
  ])('%s %j (chosen: %s) → %s', (path, params, chosen, redirect) => {
    expect(loginSignupRoute(path, params, chosen)?.redirect).toBe(redirect);
  });

  it('names page and step', () => {
    expect(loginSignupRoute('signup/choose-password', { authToken: 't' }, false)).toEqual({
      page: 'signup',
      step: 'choose-password',
    });
  });

  it.each(['unlock', 'recover', 'items', ''])('is not the view of %j', (path) => {
    expect(loginSignupRoute(path, { authToken: 't' }, false)).toBeNull();
  });
});

describe('targets', () => {
  const encoded = encodeInvite(invite);
  const flow = { email: 'a@b.c', name: 'Ann', authToken: 't', deviceTrusted: 'true', next: 'items/x' };

  it('goes from the e-mail step to login for active accounts, else to sign-up', () => {
    const answer = { email: 'a@b.c', token: 'tok', deviceTrusted: false };
    expect(afterEmailStep({ next: 'n' }, { ...answer, accountStatus: 'active' })).toEqual({
      path: 'login',
      params: { next: 'n', email: 'a@b.c', name: '', authToken: 'tok', deviceTrusted: 'false' },
    });
    for (const accountStatus of ['unregistered', undefined]) {
      expect(afterEmailStep({}, { ...answer, accountStatus }).path).toBe('signup');
    }
  });

  it('goes back to the first page without what the verification gave, keeping the rest', () => {
    expect(restartParams({ ...flow, pendingAuth: 'r', invite: encoded }, 'b@c.d')).toEqual({
      email: 'b@c.d',
      next: 'items/x',
      invite: encoded,
    });
  });

  it.each([
    ['login', afterLogin, {}, { path: 'items', params: { name: 'Ann', next: 'items/x' } }],
    ['login', afterLogin, { invite: encoded }, { path: 'invite/org-1/inv-2', params: { name: 'Ann', next: 'items/x' } }],
    ['login', afterLogin, { invite: 'bad' }, { path: 'items', params: { name: 'Ann', next: 'items/x' } }],
    ['sign-up', afterSignup, { invite: encoded }, { path: 'signup/success', params: { next: 'items/x', invite: encoded } }],
    ['get started', afterGetStarted, { invite: encoded }, { path: 'invite/org-1/inv-2', params: { ...flow } }],
    ['get started', afterGetStarted, {}, { path: 'items', params: { ...flow } }],
    ['unlock', afterUnlock, { invite: encoded }, { path: 'invite/org-1/inv-2', params: { ...flow } }],
    ['unlock', afterUnlock, {}, { path: '', params: { ...flow } }],
  ])('after %s with %j', (_, target, extra, expected) => {
    expect(target({ ...flow, ...extra })).toEqual(expected);
  });
});

describe('loginFailure', () => {
  it.each([
    ['authentication_required', 0, { kind: 'verify-again' }],
    ['invalid_credentials', 0, { kind: 'wrong-password', failed: 1, askRecover: false }],
    ['invalid_credentials', 1, { kind: 'wrong-password', failed: 2, askRecover: false }],
    ['invalid_credentials', 2, { kind: 'wrong-password', failed: 3, askRecover: true }],
    ['invalid_credentials', 7, { kind: 'wrong-password', failed: 8, askRecover: true }],
    ['invalid_session', 0, { kind: 'session-invalid' }],
    ['not_found', 0, { kind: 'no-account' }],
    ['failed_connection', 0, { kind: 'other' }],
    [undefined, 0, { kind: 'other' }],
  ])('%s after %i failures', (code, before, reaction) => {
    expect(loginFailure(code, before)).toEqual(reaction);
  });

  it('never answers wrong passwords by logging out, however many', () => {
    let failed = 0;
    for (let i = 0; i < 10; i++) {
      const reaction = loginFailure('invalid_credentials', failed);
      expect(reaction.kind).toBe('wrong-password');
      if (reaction.kind === 'wrong-password') failed = reaction.failed;
    }
  });
});

describe('unlockFailure', () => {
  it('asks the recovery question at the third and fourth failure and logs out at the fifth', () => {
    const kinds: string[] = [];
    let failed = 0;
    for (let i = 0; i < 5; i++) {
      const reaction = unlockFailure('decryption_failed', failed);
      if (reaction.kind === 'wrong-password') {
        failed = reaction.failed;
        kinds.push(reaction.askRecover ? 'ask' : 'retry');
      } else {
        kinds.push(reaction.kind);
      }
    }
    expect(kinds).toEqual(['retry', 'retry', 'ask', 'ask', 'log-out']);
  });

  it.each(['invalid_session', 'failed_connection', undefined])('leaves %s to the global handling', (code) => {
    expect(unlockFailure(code, 4)).toEqual({ kind: 'other' });
  });
});
