// The security page of the settings: the master password, auto-lock, how the account is reached (biometric
// unlock, login methods, sessions, trusted devices), the kinds of the security report and the e-mail
// notifications.
import { LitElement, html, nothing } from 'lit';
import { $l } from '../../i18n/i18n';
import { StateMixin } from '../../mixins/state';
import { alert, prompt } from '../../dialogs/dialog-api';
import type { AccountSettingsSnapshot } from '../../bridge/snapshot';
import { acceptWeakPassword } from '../start/shared';
import { settingsPageStyles } from './settings.styles';
import { masterPasswordCheck } from './settings-logic';
import '../../elements/button/button';
import '../../elements/checkbox/checkbox';
import './settings-authentication';

type AccountFlag = keyof AccountSettingsSnapshot;

export class ZbSettingsSecurity extends StateMixin(LitElement) {
  static styles = settingsPageStyles;

  /** Asks for the current and a new master password (twice) and changes it. */
  private async changePassword(): Promise<void> {
    const title = $l('Change Master Password');
    const current = await prompt($l('Please enter your current password!'), {
      title,
      label: $l('Enter Current Password'),
      type: 'password',
      validate: masterPasswordCheck,
    });
    if (current === undefined) return;
    let next: string | undefined;
    for (;;) {
      next = await prompt($l('Now choose a new master password!'), {
        title,
        label: $l('Enter New Password'),
        type: 'password',
        validate: async (value) => {
          if (!value) throw new Error($l('Please enter a password!'));
          return value;
        },
      });
      if (next === undefined) return;
      const { score } = await this.app.call('passwordStrength', { password: next });
      if (score >= 2 || (await acceptWeakPassword())) break;
    }
    const chosen = next;
    const repeated = await prompt($l('Please confirm your new password!'), {
      title,
      label: $l('Repeat New Password'),
      type: 'password',
      validate: async (value) => {
        if (value !== chosen) throw new Error($l('Wrong password! Please try again!'));
        return value;
      },
    });
    if (repeated === undefined) return;
    try {
      await this.app.call('changePassword', { current, next: chosen });
    } catch (e) {
      await alert(e instanceof Error ? e.message : String(e), { type: 'warning', title });
      return;
    }
    await alert($l('Master password changed successfully.'), { title, type: 'success' });
  }

  /** Stores the auto-lock options and the account's options together, then audits every vault again. */
  private async changed(change: { autoLock?: boolean; autoLockDelay?: number; account?: Partial<AccountSettingsSnapshot> }): Promise<void> {
    const s = this.state;
    if (!s?.account) return;
    await this.app.call('setSettings', {
      autoLock: change.autoLock ?? s.settings.autoLock,
      autoLockDelay: change.autoLockDelay ?? s.settings.autoLockDelay,
    });
    await this.app.call('setAccountSettings', { ...s.account.settings, ...change.account });
    await this.app.call('auditVaults', {});
  }

  private toggle(flag: AccountFlag, label: string) {
    const on = !!this.state?.account?.settings[flag];
    return html`<div class="line">
      <zb-checkbox class=${flag} ?checked=${on} @change=${(e: Event) => this.changed({ account: { [flag]: (e.target as HTMLInputElement).checked } })}>
        ${label}
      </zb-checkbox>
    </div>`;
  }

  render() {
    const s = this.state;
    if (!s?.account) return nothing;
    const delay = Math.min(Math.max(Math.round(s.settings.autoLockDelay || 5), 1), 10);
    return html`<section>
        <h2>${$l('Master Password')}</h2>
        <zb-button class="change-password" @click=${() => this.changePassword()}>${$l('Change Master Password')}</zb-button>
      </section>
      <section>
        <h2>${$l('Auto Lock')}</h2>
        <div class="line">
          <zb-checkbox class="auto-lock" ?checked=${s.settings.autoLock}
            @change=${(e: Event) => this.changed({ autoLock: (e.target as HTMLInputElement).checked })}>${$l('Lock Automatically')}</zb-checkbox>
        </div>
        ${s.settings.autoLock
          ? html`<div class="line">
              <span>${$l('After')}</span>
              <input type="range" class="delay" min="1" max="10" step="1" .value=${String(delay)} aria-label=${$l('After')}
                @change=${(e: Event) => this.changed({ autoLockDelay: Number((e.target as HTMLInputElement).value) })} />
              <span class="value">${delay}${$l(' min')}</span>
            </div>`
          : nothing}
      </section>
      <zb-settings-authentication></zb-settings-authentication>
      <section>
        <h2>${$l('Security Report')}</h2>
        ${this.toggle('weakPasswords', $l('Weak Passwords'))} ${this.toggle('reusedPasswords', $l('Reused Passwords'))}
        ${this.toggle('compromisedPasswords', $l('Compromised Passwords'))} ${this.toggle('expiredItems', $l('Expiring or Expired Items'))}
      </section>
      <section>
        <h2>${$l('Email Notifications')}</h2>
        ${this.toggle('failedLoginAttempts', $l('Failed Login Attempts'))}
        ${this.toggle('newLogins', $l('New Logins (on new or untrusted devices)'))}
      </section>`;
  }
}

customElements.define('zb-settings-security', ZbSettingsSecurity);

declare global {
  interface HTMLElementTagNameMap {
    'zb-settings-security': ZbSettingsSecurity;
  }
}
