// The account page of the settings: profile (e-mail and name), logging out and deleting the account.
import { LitElement, html, nothing } from 'lit';
import { $l } from '../../i18n/i18n';
import { StateMixin } from '../../mixins/state';
import { alert, prompt } from '../../dialogs/dialog-api';
import { logOut } from '../../app/actions';
import { router } from '../../app/globals';
import { settingsPageStyles } from './settings.styles';
import { masterPasswordCheck } from './settings-logic';
import '../../elements/button/button';

export class ZbSettingsAccount extends StateMixin(LitElement) {
  static styles = settingsPageStyles;
  static properties = { email: { state: true }, name: { state: true } };

  declare email: string;
  declare name: string;
  private loadedFor = '';

  constructor() {
    super();
    this.email = '';
    this.name = '';
    this.loadedFor = '';
  }

  connectedCallback(): void {
    super.connectedCallback();
    this.follow();
  }

  stateChanged(): void {
    super.stateChanged();
    this.follow();
  }

  /** Takes the account's values into the inputs whenever the account's own values changed. */
  private follow(): void {
    const account = this.state?.account;
    const key = account ? `${account.id}\n${account.email}\n${account.name}` : '';
    if (key !== this.loadedFor) {
      this.loadedFor = key;
      this.reset();
    }
  }

  /** The profile inputs differ from the account. */
  get hasChanges(): boolean {
    const account = this.state?.account;
    return !!account && (this.email !== account.email || this.name !== account.name);
  }

  reset(): void {
    this.email = this.state?.account?.email ?? '';
    this.name = this.state?.account?.name ?? '';
  }

  private async save(): Promise<void> {
    const account = this.state?.account;
    const input = this.renderRoot.querySelector<HTMLInputElement>('input[type=email]');
    if (!account || !input) return;
    if (!input.checkValidity()) {
      input.reportValidity();
      return;
    }
    if (this.email !== account.email) {
      const ownsNotAll = (this.state?.orgs ?? []).some((o) => !o.isOwner);
      const message =
        $l('Are you sure you want to change your email address to {0}? Please enter your master password to continue.', this.email) +
        (ownsNotAll
          ? ` ${$l("WARNING: You'll be suspended from any organizations you're not an owner of and will lose access to any shared vaults of that organization until the organization owner unsuspends you.")}`
          : '');
      const password = await prompt(message, {
        title: $l('Change Email Address'),
        label: $l('Enter Master Password'),
        type: 'password',
        confirmLabel: $l('Continue'),
        validate: masterPasswordCheck,
      });
      if (password === undefined) return;
      try {
        await this.app.call('changeEmail', { email: this.email });
        await alert($l('Your email address has been changed successfully!'), { title: $l('Change Email Address'), type: 'success' });
      } catch (e) {
        await alert(e instanceof Error ? e.message : String(e), { type: 'warning' });
        return;
      }
    }
    if (this.name !== account.name) {
      try {
        await this.app.call('updateProfile', { name: this.name });
      } catch (e) {
        await alert(e instanceof Error ? e.message : String(e), { type: 'warning' });
      }
    }
  }

  private async deleteAccount(): Promise<void> {
    const password = await prompt($l('Please enter your master password to proceed.'), {
      title: $l('Delete Account'),
      label: $l('Enter Master Password'),
      type: 'password',
      validate: masterPasswordCheck,
    });
    if (password === undefined) return;
    const owned = (this.state?.orgs ?? []).filter((o) => o.isOwner).map((o) => o.name);
    const message =
      $l(
        'Are you sure you want to delete this account? All associated vaults and the data within them will be lost and any active subscriptions will be canceled immediately. This action can not be undone!',
      ) +
      (owned.length
        ? `\n\n${$l('WARNING:')} ${$l('The following organizations are owned by you and will be deleted along with your account:')} ${owned.join(', ')}`
        : '');
    const confirmed = await prompt(message, {
      title: $l('Delete Account'),
      confirmLabel: $l('Delete'),
      destructive: true,
      placeholder: $l("Type 'DELETE' to confirm"),
      validate: async (value) => {
        if (value !== 'DELETE') throw new Error($l("Type 'DELETE' to confirm"));
        try {
          await this.app.call('deleteAccount', {});
        } catch (e) {
          throw new Error(e instanceof Error && e.message ? e.message : $l('Something went wrong. Please try again later!'));
        }
        return value;
      },
    });
    if (confirmed !== undefined) router.go('', {});
  }

  render() {
    const account = this.state?.account;
    if (!account) return nothing;
    const onKey = (e: KeyboardEvent) => e.key === 'Enter' && void this.save();
    return html`<section>
        <h2>${$l('Profile')}</h2>
        <label class="field">${$l('Email')}
          <input type="email" required .value=${this.email} @input=${(e: Event) => (this.email = (e.target as HTMLInputElement).value)} @keydown=${onKey} />
        </label>
        <label class="field">${$l('Display Name')}
          <input type="text" .value=${this.name} @input=${(e: Event) => (this.name = (e.target as HTMLInputElement).value)} @keydown=${onKey} />
        </label>
        ${this.hasChanges
          ? html`<div class="buttons">
              <zb-button variant="primary" class="save" @click=${() => this.save()}>${$l('Save')}</zb-button>
              <zb-button class="cancel" @click=${() => this.reset()}>${$l('Cancel')}</zb-button>
            </div>`
          : nothing}
      </section>
      <section>
        <div class="buttons">
          <zb-button class="logout" @click=${() => logOut()}>${$l('Log Out')}</zb-button>
          <zb-button class="delete" variant="negative" @click=${() => this.deleteAccount()}>${$l('Delete Account')}</zb-button>
        </div>
      </section>`;
  }
}

customElements.define('zb-settings-account', ZbSettingsAccount);

declare global {
  interface HTMLElementTagNameMap {
    'zb-settings-account': ZbSettingsAccount;
  }
}
