// Actions that several views offer.
import { $l } from '../i18n/i18n';
import { confirm } from '../dialogs/dialog-api';
import { app, router } from './globals';

/** Locks at once and shows the unlock screen (current parameters kept). */
export async function lockApp(): Promise<void> {
  await app.call('lock', {});
  router.go('unlock', router.params);
}

/** Asks, then logs out and shows the login screen; false when the user declined. */
export async function logOut(): Promise<boolean> {
  if (!(await confirm($l('Do you really want to log out?'), $l('Log Out'), $l('Cancel'), { type: 'destructive' }))) {
    return false;
  }
  await app.call('logout', {});
  router.go('login', {});
  return true;
}
