// What the settings pages share: the master-password check of their prompts.
import { $l } from '../../i18n/i18n';
import { app } from '../../app/globals';

/** A prompt's check of an entered master password: the entry itself when it opens the account. */
export async function masterPasswordCheck(value: string): Promise<string> {
  const { valid } = await app.call('checkMasterPassword', { password: value });
  if (!valid) throw new Error($l('Wrong password! Please try again!'));
  return value;
}
