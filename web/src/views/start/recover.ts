// The recovery view: a new master password for an account whose old one is lost, at the price of the
// data in the private vault.
import { LitElement, css, html, nothing } from 'lit';
import { Err } from '../../bridge/err';
import { alert, confirm } from '../../dialogs/dialog-api';
import '../../elements/button/button';
import type { ZbButton } from '../../elements/button/button';
import '../../elements/icon/icon';
import '../../elements/input/input';
import type { ZbInput } from '../../elements/input/input';
import { $l } from '../../i18n';
import { Routing } from '../../mixins/routing';
import { StateMixin } from '../../mixins/state';
import type { Params } from '../../router/router';
import { EMAIL_MAX_LENGTH, PRODUCT_NAME } from './logic';
import { acceptWeakPassword, startStyles, verifyEmail } from './shared';

export class ZbRecover extends StateMixin(Routing(LitElement)) {
  static properties = {
    _email: { state: true },
    _password: { state: true },
    _repeat: { state: true },
    _weak: { state: true },
  };

  declare _email: string;
  declare _password: string;
  declare _repeat: string;
  declare _weak: boolean;

  private entered = false;
  /** Counts strength checks so that only the answer for the latest text is shown. */
  private strengthCheck = 0;

  static styles = [
    startStyles,
    css`
      .back {
        align-self: flex-start;
      }
      .weak {
        display: flex;
        align-items: center;
        gap: var(--space-1);
        margin-top: calc(-1 * var(--space-2));
        color: var(--warning-text);
        font-size: var(--text-s);
        font-weight: var(--weight-medium);
      }
      .notice {
        padding: var(--space-3) var(--space-4);
        border-radius: var(--radius-m);
        background: var(--warning-tint);
        color: var(--text);
        font-size: var(--text-s);
      }
      .notice .lead {
        margin: 0;
        color: var(--warning-text);
        font-weight: var(--weight-medium);
      }
      .notice ul {
        margin: var(--space-2) 0 0;
        padding-left: var(--space-5);
      }
      .notice li + li {
        margin-top: var(--space-1);
      }
    `,
  ];

  constructor() {
    super();
    this.routePattern = /^recover$/;
    this._email = '';
    this._password = '';
    this._repeat = '';
    this._weak = false;
  }

  private $<T extends Element>(selector: string): T | null {
    return this.renderRoot.querySelector<T>(selector);
  }

  protected willUpdate(changed: Map<PropertyKey, unknown>): void {
    if (changed.has('active') && !this.active) this.entered = false;
  }

  handleRoute(_captures: string[], params: Params): void {
    if (this.entered) return;
    this.entered = true;
    this._email = params.email ?? '';
    this._password = '';
    this._repeat = '';
    this._weak = false;
    for (const button of this.renderRoot.querySelectorAll<ZbButton>('zb-button')) button.success();
  }

  /** Rates the new password once its input is committed (Enter or leaving it). */
  private async checkStrength() {
    const password = this._password;
    const check = ++this.strengthCheck;
    if (!password) {
      this._weak = false;
      return;
    }
    const { score } = await this.app.call('passwordStrength', { password });
    if (check === this.strengthCheck) this._weak = score < 3;
  }

  private async recover() {
    const button = this.$<ZbButton>('#recover');
    if (!button || button.busy) return;

    const emailInput = this.$<ZbInput>('#email');
    const email = this._email.trim();
    if (!email || (emailInput && !emailInput.checkValidity())) {
      await alert(emailInput?.validationMessage || $l('Please enter a valid email address!'), { type: 'warning' });
      emailInput?.focus();
      return;
    }
    if (!this._password) {
      await alert($l('Please enter a master password!'), { type: 'warning' });
      this.$<ZbInput>('#password')?.focus();
      return;
    }
    if (this._repeat !== this._password) {
      await alert($l("You didn't repeat your master password correctly. Try again!"), { type: 'warning' });
      this.$<ZbInput>('#repeat')?.focus();
      return;
    }

    button.start();
    try {
      const { score } = await this.app.call('passwordStrength', { password: this._password });
      if (score < 2) {
        button.success();
        if (!(await acceptWeakPassword())) {
          this.$<ZbInput>('#password')?.focus();
          return;
        }
        button.start();
      }
    } catch (e) {
      button.fail();
      throw e;
    }

    button.success();
    const yes = await confirm(
      $l('All data in your personal vault **WILL BE DELETED** and cannot be recovered!'),
      $l('Delete data and recover account'),
      $l('Cancel'),
      { icon: 'warning', type: 'destructive' },
    );
    if (!yes) return;

    button.start();
    const verified = await verifyEmail(email, 'recover');
    if (!verified) {
      button.fail();
      return;
    }
    try {
      await this.app.call('recoverAccount', { email, password: this._password, verify: verified.token });
    } catch (e) {
      button.fail();
      const err = Err.from(e);
      await alert(err.message, { title: $l('Authentication Failed'), type: 'warning' });
      throw err;
    }
    button.success();
    this._password = '';
    this._repeat = '';
    await alert($l('Account recovery successful!'), { title: $l('Account Recovery'), type: 'success' });
    this.go('');
  }

  private input(field: '_email' | '_password' | '_repeat') {
    return (e: Event) => {
      this[field] = (e.target as ZbInput).value;
    };
  }

  render() {
    const submit = () => this.recover();
    return html`<form novalidate @submit=${(e: Event) => e.preventDefault()}>
      <zb-button class="back" @click=${() => this.go('login')}>
        <zb-icon name="back"></zb-icon>${$l('Back To Login')}
      </zb-button>
      <h1>${$l('Recover Account')}</h1>
      <p class="hint">${$l('Please enter your email address and new master password.')}</p>
      <zb-input
        id="email"
        label=${$l('Email Address')}
        type="email"
        autocomplete="email"
        required
        maxlength=${EMAIL_MAX_LENGTH}
        .value=${this._email}
        @input=${this.input('_email')}
        @enter=${submit}
      ></zb-input>
      <zb-input
        id="password"
        label=${$l('New Master Password')}
        type="password"
        autocomplete="new-password"
        required
        revealable
        .value=${this._password}
        @input=${this.input('_password')}
        @focusout=${() => this.checkStrength()}
        @enter=${() => {
          void this.checkStrength();
          void submit();
        }}
      ></zb-input>
      ${this._weak
        ? html`<div class="weak" role="status">
            <zb-icon name="weak"></zb-icon>${$l('WARNING: Weak Password!')}
          </div>`
        : nothing}
      <zb-input
        id="repeat"
        label=${$l('Repeat Master Password')}
        type="password"
        autocomplete="new-password"
        required
        revealable
        .value=${this._repeat}
        @input=${this.input('_repeat')}
        @enter=${submit}
      ></zb-input>
      <div class="notice" role="note">
        <p class="lead">
          ${$l(
            'IMPORTANT, READ CAREFULLY: {0} is designed in a way that makes it impossible for us to access the data encrypted in any of your vaults even if we wanted to. While this is essential to ensuring the security of your data, it also has the following implications:',
            PRODUCT_NAME,
          )}
        </p>
        <ul>
          <li>${$l('Any data stored in your private vault can not be recovered and will be permantently lost.')}</li>
          <li>
            ${$l(
              'All your organization memberships will be suspended temporarily until confirmed by the organization owner.',
            )}
          </li>
          <li>${$l('All members of organizations you own will be suspended temporarily until confirmed by you.')}</li>
        </ul>
      </div>
      <zb-button id="recover" class="wide" variant="negative" @click=${submit}>${$l('Recover Account')}</zb-button>
    </form>`;
  }
}

customElements.define('zb-recover', ZbRecover);

declare global {
  interface HTMLElementTagNameMap {
    'zb-recover': ZbRecover;
  }
}
