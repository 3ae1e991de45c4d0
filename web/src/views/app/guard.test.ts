import { describe, expect, it } from 'vitest';
import { routeGuard, stringToBase64, type GuardDecision } from './guard';

const loggedOut = { loggedIn: false, locked: true };
const locked = { loggedIn: true, locked: true };
const unlocked = { loggedIn: true, locked: false };

describe('routeGuard', () => {
  it.each<[string, string, Record<string, string>, { loggedIn: boolean; locked: boolean } | null, GuardDecision]>([
    ['logged out on an item', 'items/abc', { vault: 'v' }, loggedOut, { action: 'navigate', path: 'start', params: { vault: 'v', next: 'items/abc' } }],
    ['logged out on the empty path', '', {}, loggedOut, { action: 'navigate', path: 'start', params: {} }],
    ['logged out on unlock', 'unlock', {}, loggedOut, { action: 'navigate', path: 'start', params: { next: 'unlock' } }],
    ['logged out before the state is known', 'items', {}, null, { action: 'navigate', path: 'start', params: { next: 'items' } }],
    ['logged out on login', 'login/choose-password', {}, loggedOut, { action: 'show', page: 'login' }],
    ['logged out on recover', 'recover', { email: 'a@b' }, loggedOut, { action: 'show', page: 'recover' }],
    ['locked on an item', 'items/abc', {}, locked, { action: 'navigate', path: 'unlock', params: { next: 'items/abc' } }],
    ['locked keeps an existing next', 'start', { next: 'settings', x: '1' }, locked, { action: 'navigate', path: 'unlock', params: { next: 'settings', x: '1' } }],
    ['locked on the empty path', '', {}, locked, { action: 'navigate', path: 'unlock', params: {} }],
    ['locked on unlock', 'unlock', { next: 'items' }, locked, { action: 'show', page: 'unlock' }],
    ['locked on recover', 'recover', {}, locked, { action: 'show', page: 'recover' }],
    ['unlocked with next', 'unlock', { next: 'items/abc', vault: 'v' }, unlocked, { action: 'navigate', path: 'items/abc', params: { vault: 'v' } }],
    ['unlocked with a start page as next', 'items', { next: 'login' }, unlocked, { action: 'show', page: 'items' }],
    ['unlocked on an unknown page', 'foo/bar', { a: '1' }, unlocked, { action: 'navigate', path: 'items', params: { a: '1' } }],
    ['unlocked on the empty path', '', {}, unlocked, { action: 'navigate', path: 'items', params: {} }],
    ['unlocked on settings', 'settings/display', {}, unlocked, { action: 'show', page: 'settings' }],
    ['external sign-in failed', 'oauth', { error: 'denied', code: 'c', state: 's', x: '1' }, unlocked, { action: 'oauth-error', error: 'denied', path: '', params: { x: '1' } }],
  ])('%s', (_name, path, params, state, expected) => {
    expect(routeGuard(path, params, state)).toEqual(expected);
  });

  it('hands an external sign-in on to the start screen', () => {
    const d = routeGuard('oauth', { code: 'c0de', state: 'st/ä' }, loggedOut);
    expect(d).toEqual({
      action: 'navigate',
      path: 'start',
      params: { pendingAuth: 'st/ä', pendingAuthData: stringToBase64('{"code":"c0de","state":"st/ä"}') },
    });
  });

  it('encodes as URL-safe base64 without padding', () => {
    expect(stringToBase64('ü?>')).toBe('w7w_Pg');
    expect(stringToBase64('')).toBe('');
  });
});
