// What the settings pages share: the master-password check of their prompts.
import { $l } from '../../i18n/i18n';
import { app } from '../../app/globals';

/** A prompt's check of an entered master password: the entry itself when it opens the account. */
export async function masterPasswordCheck(value: string): Promise<string> {
  const { valid } = await app.call('checkMasterPassword', { password: value });
  if (!valid) throw new Error($l('Wrong password! Please try again!'));
  return value;
}

/** `ids` with the entry at `index` moved one place up (−1) or down (+1); unchanged at either end. */
export function moveInOrder(ids: readonly string[], index: number, by: -1 | 1): string[] {
  const out = [...ids];
  const target = index + by;
  if (index < 0 || index >= out.length || target < 0 || target >= out.length) return out;
  [out[index], out[target]] = [out[target], out[index]];
  return out;
}
