// Copying a field as the list and the item view do: a one-time-password secret copies its current code.
import { app } from '../../app/globals';
import { setClipboard } from '../../lib/clipboard';

/** Copies a field's value through the copy service, labelled "item name / field name". */
export async function copyField(itemName: string, field: { name: string; type: string; value: string }): Promise<void> {
  let value = field.value;
  if (field.type === 'totp') {
    value = (await app.call('otpCode', { secret: field.value, counter: Math.floor(Date.now() / 30000) })).token;
  }
  await setClipboard(value, `${itemName} / ${field.name}`);
}
