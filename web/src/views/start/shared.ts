// Pieces used by more than one start screen: the e-mail verification with its retry question, the shake
// of a rejected form, and the styles the three screens share.
import { css } from 'lit';
import { call } from '../../bridge/bridge';
import { Err, ErrorCode } from '../../bridge/err';
import type { VerifyResult } from '../../bridge/results';
import { alert, choose } from '../../dialogs/dialog-api';
import { $l } from '../../i18n';
import { reducedMotion } from './confetti';

/**
 * Verifies the address, asking the user what to do when that fails. Null when the user gave up (or
 * cancelled the code prompt).
 */
export async function verifyEmail(email: string, purpose: 'login' | 'recover'): Promise<VerifyResult | null> {
  let authenticatorIndex = 0;
  for (;;) {
    try {
      return await call('verifyEmail', { email, purpose, authenticatorIndex });
    } catch (e) {
      const err = Err.from(e);
      const title = $l('Authentication Failed');
      if (err.code === ErrorCode.NOT_FOUND) {
        await alert(err.message, { title, type: 'warning', options: [$l('Cancel')] });
        return null;
      }
      const choice = await alert(err.message, {
        title,
        type: 'warning',
        options: [$l('Try Again'), $l('Try Another Method'), $l('Cancel')],
      });
      if (choice === 1) authenticatorIndex++;
      else if (choice !== 0) return null;
    }
  }
}

/** The weak-password question; true when the user keeps the password anyway. */
export async function acceptWeakPassword(): Promise<boolean> {
  const choice = await choose(
    $l(
      'The password you entered is weak which makes it easier for attackers to break the encryption used to protect your data. Try to use a longer password or include a variation of uppercase, lowercase and special characters as well as numbers!',
    ),
    [$l('Choose Different Password'), $l('Use Anyway')],
    { title: $l('WARNING: Weak Password'), type: 'warning', preventDismiss: true },
  );
  return choice === 1;
}

/** Shakes an element sideways to show that its input was refused. */
export function shake(element: Element | null | undefined): void {
  if (!element || reducedMotion() || typeof element.animate !== 'function') return;
  element.animate(
    [
      { transform: 'translateX(0)' },
      { transform: 'translateX(-8px)' },
      { transform: 'translateX(8px)' },
      { transform: 'translateX(-5px)' },
      { transform: 'translateX(5px)' },
      { transform: 'translateX(0)' },
    ],
    { duration: 300, easing: 'ease-in-out' },
  );
}

/** Whether the device is used by touch rather than a pointer that hovers. */
export function isTouch(): boolean {
  return typeof matchMedia === 'function' && matchMedia('(hover: none)').matches;
}

export const startStyles = css`
  :host {
    display: block;
    font-size: var(--text-m);
    line-height: var(--line-height);
    color: var(--text);
  }
  :host([hidden]) {
    display: none;
  }
  form {
    display: flex;
    flex-direction: column;
    gap: var(--space-4);
    margin: 0;
  }
  h1 {
    margin: 0;
    font-size: var(--text-xl);
    font-weight: var(--weight-bold);
    line-height: 1.3;
  }
  p {
    margin: 0;
  }
  .hint {
    color: var(--text-secondary);
  }
  .buttons {
    display: flex;
    gap: var(--space-2);
  }
  .buttons > zb-button {
    flex: 1;
  }
  zb-button.wide {
    display: flex;
  }
  .error {
    color: var(--negative-text);
    font-size: var(--text-s);
    text-align: center;
  }
  .invite {
    margin-bottom: var(--space-4);
    padding: var(--space-3) var(--space-4);
    border-radius: var(--radius-m);
    background: var(--accent-tint);
    color: var(--text);
    font-size: var(--text-s);
    display: flex;
    flex-direction: column;
    gap: var(--space-1);
  }
  .invite .org {
    font-size: var(--text-l);
    font-weight: var(--weight-bold);
  }
  .invite .warning {
    margin-top: var(--space-2);
    padding: var(--space-2) var(--space-3);
    border-radius: var(--radius-s);
    background: var(--warning-tint);
    color: var(--warning-text);
  }
  a {
    color: var(--accent-text);
    text-decoration: none;
    border-radius: var(--radius-s);
    cursor: pointer;
  }
  a:hover {
    text-decoration: underline;
  }
  a:focus-visible {
    outline: 2px solid var(--accent);
    outline-offset: 2px;
  }
  .warning a {
    color: inherit;
    text-decoration: underline;
  }
`;
