import { ErrorCode } from '../../bridge/err';

// Decisions of the start screens that need no DOM: which login/sign-up page a path names and where it
// must be redirected, how a failed login or unlock is answered, where a finished login, sign-up or unlock
// goes, and the invitation summary carried in the `invite` parameter.

export type Params = Record<string, string>;

export type StartPage = 'start' | 'login' | 'signup';
export type SignupStep = 'consent' | 'choose-password' | 'confirm-password' | 'success';

const PAGES: readonly string[] = ['start', 'login', 'signup'];
const STEPS: readonly string[] = ['consent', 'choose-password', 'confirm-password', 'success'];

/** Largest e-mail address and display name an account accepts. */
export const EMAIL_MAX_LENGTH = 255;
export const NAME_MAX_LENGTH = 100;

/** The product's name, filled into the texts that name it. */
export const PRODUCT_NAME = 'Quorvane';

// ---------------------------------------------------------------------------------------------------------
// Invitations

export interface InviteSummary {
  orgId: string;
  id: string;
  invitor: string;
  orgName: string;
  email: string;
}

/** UTF-8 then URL-safe base64 without padding. */
export function stringToBase64(text: string): string {
  const bytes = new TextEncoder().encode(text);
  let binary = '';
  for (const b of bytes) binary += String.fromCharCode(b);
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

/**
 * Base64 in either alphabet, padding optional, then UTF-8. Throws on text that is not base64 or whose
 * bytes are not UTF-8.
 */
export function base64ToString(text: string): string {
  const trimmed = text.replace(/=+$/, '');
  if (!/^[A-Za-z0-9+/_-]*$/.test(trimmed) || trimmed.length % 4 === 1) {
    throw new Error('not base64');
  }
  const standard = trimmed.replace(/-/g, '+').replace(/_/g, '/');
  const binary = atob(standard + '='.repeat((4 - (standard.length % 4)) % 4));
  const bytes = Uint8Array.from(binary, (c) => c.charCodeAt(0));
  return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
}

/** The invitation carried by the `invite` parameter; absent or unreadable text gives null. */
export function decodeInvite(text: string | undefined | null): InviteSummary | null {
  if (!text) return null;
  let value: unknown;
  try {
    value = JSON.parse(base64ToString(text));
  } catch {
    return null;
  }
  if (!value || typeof value !== 'object' || Array.isArray(value)) return null;
  const raw = value as Record<string, unknown>;
  const member = (name: string) => (typeof raw[name] === 'string' ? (raw[name] as string) : '');
  const invite: InviteSummary = {
    orgId: member('orgId'),
    id: member('id'),
    invitor: member('invitor'),
    orgName: member('orgName'),
    email: member('email'),
  };
  // Without both ids there is no page to go to. The ids end up in a path, so a "/" would reach another page.
  if (!invite.orgId || !invite.id || /[/?#]/.test(invite.orgId + invite.id)) return null;
  return invite;
}

export function encodeInvite(invite: InviteSummary): string {
  return stringToBase64(JSON.stringify(invite));
}

/** Whether an address differs from the invitation's (case and surrounding blanks do not count). */
export function inviteEmailDiffers(invite: InviteSummary, email: string): boolean {
  return invite.email.trim().toLowerCase() !== email.trim().toLowerCase();
}

export function invitePath(invite: InviteSummary): string {
  return `invite/${invite.orgId}/${invite.id}`;
}

// ---------------------------------------------------------------------------------------------------------
// Parameters

/** The parameters without the named keys. */
export function without(params: Params, ...keys: string[]): Params {
  const result: Params = {};
  for (const [key, value] of Object.entries(params)) {
    if (!keys.includes(key)) result[key] = value;
  }
  return result;
}

export interface Target {
  path: string;
  params: Params;
}

/** Back to the first page with an address in the input; what the verification gave is dropped. */
export function restartParams(params: Params, email: string): Params {
  return { ...without(params, 'authToken', 'deviceTrusted', 'name', 'pendingAuth', 'pendingAuthData'), email };
}

/** Where a finished e-mail step goes. */
export function afterEmailStep(
  params: Params,
  answer: { email: string; token: string; deviceTrusted: boolean; accountStatus?: string },
  suggestedName = '',
): Target {
  return {
    path: answer.accountStatus === 'active' ? 'login' : 'signup',
    params: {
      ...params,
      email: answer.email,
      name: suggestedName,
      authToken: answer.token,
      deviceTrusted: answer.deviceTrusted ? 'true' : 'false',
    },
  };
}

/** Where a successful login goes; a remaining `next` is followed by the root view. */
export function afterLogin(params: Params): Target {
  const invite = decodeInvite(params.invite);
  return {
    path: invite ? invitePath(invite) : 'items',
    params: without(params, 'email', 'authToken', 'deviceTrusted', 'invite'),
  };
}

/** Where a created account goes. */
export function afterSignup(params: Params): Target {
  return {
    path: 'signup/success',
    params: without(params, 'email', 'name', 'authToken', 'deviceTrusted'),
  };
}

/** "Get Started" on the success step. */
export function afterGetStarted(params: Params): Target {
  const invite = decodeInvite(params.invite);
  return { path: invite ? invitePath(invite) : 'items', params: without(params, 'invite') };
}

/** Where a successful unlock goes; the root view then follows `next` or shows the items. */
export function afterUnlock(params: Params): Target {
  const invite = decodeInvite(params.invite);
  return { path: invite ? invitePath(invite) : '', params: without(params, 'invite') };
}

// ---------------------------------------------------------------------------------------------------------
// Route handling of the login/sign-up view

export interface LoginSignupRoute {
  page: StartPage;
  step: SignupStep | '';
  /** Set when the location must be replaced by this path (parameters kept). */
  redirect?: string;
}

/**
 * Reads a path of the login/sign-up view and decides whether it must be replaced. Null for a path that is
 * not the view's.
 */
export function loginSignupRoute(path: string, params: Params, hasChosenPassword: boolean): LoginSignupRoute | null {
  const [first, ...more] = path.split('/');
  if (!PAGES.includes(first)) return null;
  const page = first as StartPage;
  const stepText = more.join('/');
  const step = (page === 'signup' && STEPS.includes(stepText) ? stepText : '') as SignupStep | '';
  const result = (redirect?: string): LoginSignupRoute => (redirect ? { page, step, redirect } : { page, step });

  // The verification's token is needed everywhere but on the first page and after the account exists.
  if (!params.authToken && page !== 'start' && step !== 'success') return result('start');
  // Steps belong to the sign-up; anything else after a page is dropped.
  if (page !== 'signup') return stepText ? result(page) : result();
  if (!step) return result('signup/consent');
  if (step === 'confirm-password' && !hasChosenPassword) return result('signup/choose-password');
  return result();
}

// ---------------------------------------------------------------------------------------------------------
// Failures

export type LoginReaction =
  /** Warning "We failed to verify your email address...", then `start` with `email`. */
  | { kind: 'verify-again' }
  /** Inline error, shake; ask the recovery question when `askRecover`. */
  | { kind: 'wrong-password'; failed: number; askRecover: boolean }
  /** Warning "We failed to verify your session...", log out, then `start` with `email`. */
  | { kind: 'session-invalid' }
  /** Offer to sign up. */
  | { kind: 'no-account' }
  /** Log out, `start` with `email`, warning with the message; then the global handling. */
  | { kind: 'other' };

/** How a failed login is answered, given the failures counted before this one. */
export function loginFailure(code: string | undefined, failedBefore: number): LoginReaction {
  switch (code) {
    case ErrorCode.AUTHENTICATION_REQUIRED:
      return { kind: 'verify-again' };
    case ErrorCode.INVALID_CREDENTIALS: {
      const failed = failedBefore + 1;
      return { kind: 'wrong-password', failed, askRecover: failed >= 3 };
    }
    case ErrorCode.INVALID_SESSION:
      return { kind: 'session-invalid' };
    case ErrorCode.NOT_FOUND:
      return { kind: 'no-account' };
    default:
      return { kind: 'other' };
  }
}

export type UnlockReaction =
  /** Not the view's to answer: the global handling. */
  | { kind: 'other' }
  /** Too many failures: log out, `login`, warning "Failed to unlock too many times...". */
  | { kind: 'log-out' }
  /** Inline error, shake; ask the recovery question when `askRecover`, else refocus. */
  | { kind: 'wrong-password'; failed: number; askRecover: boolean };

/** How a failed unlock is answered, given the failures counted before this one. */
export function unlockFailure(code: string | undefined, failedBefore: number): UnlockReaction {
  if (code !== ErrorCode.DECRYPTION_FAILED) return { kind: 'other' };
  if (failedBefore >= 4) return { kind: 'log-out' };
  const failed = failedBefore + 1;
  return { kind: 'wrong-password', failed, askRecover: failed >= 3 };
}
