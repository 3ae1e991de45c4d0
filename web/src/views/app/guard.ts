// Which page a location shows, or where it must go instead, given whether the client is logged in and locked.
import type { Params } from '../../router/router';

export const PAGES = [
  'start', 'unlock', 'login', 'signup', 'recover', 'items', 'settings', 'orgs', 'invite', 'generator', 'report', 'support',
] as const;
export type Page = (typeof PAGES)[number];

/** Pages of the start area (the main area is out of sight on them). */
export const START_PAGES: readonly Page[] = ['start', 'login', 'signup', 'recover', 'unlock'];

export type GuardDecision =
  /** Navigate there, replacing the current entry. */
  | { action: 'navigate'; path: string; params: Params }
  /** An external sign-in came back with an error: show it, then navigate (replacing). */
  | { action: 'oauth-error'; error: string; path: string; params: Params }
  /** Show this page. */
  | { action: 'show'; page: Page };

export interface GuardState {
  loggedIn: boolean;
  locked: boolean;
}

/** URL-safe base64 without padding of a text's UTF-8 bytes. */
export function stringToBase64(text: string): string {
  const bytes = new TextEncoder().encode(text);
  let bin = '';
  for (const b of bytes) bin += String.fromCharCode(b);
  return btoa(bin).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

function without(params: Params, ...keys: string[]): Params {
  const out = { ...params };
  for (const k of keys) delete out[k];
  return out;
}

export function routeGuard(path: string, params: Params, state: GuardState | null): GuardDecision {
  const page = path.split('/')[0];
  const next = params.next;
  const others = without(params, 'next');

  if (page === 'oauth') {
    const { error, code, state: oauthState } = params;
    if (error) return { action: 'oauth-error', error, path: '', params: without(params, 'error', 'code', 'state') };
    return {
      action: 'navigate',
      path: 'start',
      params: {
        pendingAuth: oauthState ?? '',
        pendingAuthData: stringToBase64(JSON.stringify({ code: code ?? '', state: oauthState ?? '' })),
      },
    };
  }

  const loggedIn = !!state?.loggedIn;
  const locked = !state || state.locked;

  if (!loggedIn) {
    if (!['start', 'login', 'signup', 'recover'].includes(page)) {
      return { action: 'navigate', path: 'start', params: path ? { ...others, next: path } : others };
    }
  } else if (locked) {
    if (page !== 'unlock' && page !== 'recover') {
      const target = next || path;
      return { action: 'navigate', path: 'unlock', params: target ? { ...others, next: target } : others };
    }
  } else if (next && !['start', 'login', 'unlock', 'signup', 'recover'].includes(next)) {
    return { action: 'navigate', path: next, params: others };
  }

  if (!(PAGES as readonly string[]).includes(page)) return { action: 'navigate', path: 'items', params };
  return { action: 'show', page: page as Page };
}
