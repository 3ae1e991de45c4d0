// The unlock view: the master password of the account this device is logged in to.
import { LitElement, html, nothing } from 'lit';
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
import { afterUnlock, decodeInvite, inviteEmailDiffers, unlockFailure, type InviteSummary } from './logic';
import { isTouch, shake, startStyles } from './shared';
import { css } from 'lit';

export class ZbUnlock extends StateMixin(Routing(LitElement)) {
  static properties = {
    _password: { state: true },
    _error: { state: true },
    _menuOpen: { state: true },
    _fingerprintShown: { state: true },
    _invite: { state: true },
  };

  declare _password: string;
  declare _error: string;
  declare _menuOpen: boolean;
  declare _fingerprintShown: boolean;
  declare _invite: InviteSummary | null;

  private failedUnlocks = 0;
  private entered = false;
  private fingerprintTimer: ReturnType<typeof setTimeout> | undefined;
  private focusTimer: ReturnType<typeof setTimeout> | undefined;

  static styles = [
    startStyles,
    css`
      .account {
        display: flex;
        align-items: flex-end;
        gap: var(--space-2);
        position: relative;
      }
      .account zb-input {
        flex: 1;
      }
      .menu {
        position: absolute;
        right: 0;
        top: 100%;
        z-index: 2;
        margin-top: var(--space-1);
        display: flex;
        flex-direction: column;
        min-width: 180px;
        padding: var(--space-1);
        border-radius: var(--radius-m);
        border: 1px solid var(--border);
        background: var(--surface-1);
        box-shadow: var(--shadow-2);
      }
      .menu zb-button {
        display: flex;
      }
      .menu zb-button::part(button) {
        justify-content: flex-start;
        border-color: transparent;
        background: transparent;
      }
      .unlock-row {
        display: flex;
        gap: var(--space-2);
      }
      .unlock-row zb-button.wide {
        flex: 1;
      }
    `,
  ];

  constructor() {
    super();
    this.routePattern = /^unlock$/;
    this._password = '';
    this._error = '';
    this._menuOpen = false;
    this._fingerprintShown = false;
    this._invite = null;
  }

  private $<T extends Element>(selector: string): T | null {
    return this.renderRoot.querySelector<T>(selector);
  }

  private get email(): string {
    return this.state?.account?.email ?? '';
  }

  private onWindowFocus = () => {
    if (this.active && this.state?.locked !== false && document.visibilityState !== 'hidden') {
      this.focusInput(100);
    }
  };

  private onDocumentKey = (e: KeyboardEvent) => {
    if (e.key === 'Escape' && this._menuOpen) {
      this._menuOpen = false;
      this.$<HTMLElement>('#menuButton')?.focus();
    }
  };

  private async toggleMenu() {
    this._menuOpen = !this._menuOpen;
    if (!this._menuOpen) return;
    await this.updateComplete;
    this.$<HTMLElement>('.menu zb-button')?.focus();
  }

  private onDocumentClick = (e: MouseEvent) => {
    if (this._menuOpen && !e.composedPath().some((t) => t instanceof Element && t.classList?.contains('account'))) {
      this._menuOpen = false;
    }
  };

  connectedCallback(): void {
    super.connectedCallback();
    window.addEventListener('focus', this.onWindowFocus);
    document.addEventListener('visibilitychange', this.onWindowFocus);
    document.addEventListener('keydown', this.onDocumentKey);
    document.addEventListener('click', this.onDocumentClick);
  }

  disconnectedCallback(): void {
    super.disconnectedCallback();
    window.removeEventListener('focus', this.onWindowFocus);
    document.removeEventListener('visibilitychange', this.onWindowFocus);
    document.removeEventListener('keydown', this.onDocumentKey);
    document.removeEventListener('click', this.onDocumentClick);
    clearTimeout(this.fingerprintTimer);
    clearTimeout(this.focusTimer);
  }

  protected willUpdate(changed: Map<PropertyKey, unknown>): void {
    if (changed.has('active') && !this.active) {
      this.entered = false;
      this._menuOpen = false;
      clearTimeout(this.fingerprintTimer);
    }
  }

  handleRoute(_captures: string[], params: Params): void {
    this._invite = decodeInvite(params.invite);
    if (this.entered) return;
    this.entered = true;
    this.failedUnlocks = 0;
    this._password = '';
    this._error = '';
    this._menuOpen = false;
    this._fingerprintShown = false;
    for (const button of this.renderRoot.querySelectorAll<ZbButton>('zb-button')) button.success();
    clearTimeout(this.fingerprintTimer);
    if (this.state?.supportsPlatformAuthenticator) {
      this.fingerprintTimer = setTimeout(() => (this._fingerprintShown = true), 1000);
    }
    if (!isTouch()) this.focusInput(100);
  }

  private focusInput(delay: number) {
    clearTimeout(this.focusTimer);
    this.focusTimer = setTimeout(() => this.$<ZbInput>('#password')?.focus(), delay);
  }

  private async unlock() {
    const button = this.$<ZbButton>('#unlock');
    if (!button || button.busy) return;
    if (!this._password) {
      this.showError($l('Please enter your master password!'));
      this.$<ZbInput>('#password')?.focus();
      return;
    }
    button.start();
    try {
      await this.app.call('unlock', { password: this._password });
    } catch (e) {
      button.fail();
      await this.unlockFailed(Err.from(e));
      return;
    }
    button.success();
    this._password = '';
    this._error = '';
    const target = afterUnlock(this.router.params);
    this.go(target.path, target.params);
  }

  private showError(text: string) {
    this._error = text;
    shake(this.$('form'));
  }

  private async unlockFailed(err: Err) {
    const reaction = unlockFailure(err.code, this.failedUnlocks);
    switch (reaction.kind) {
      case 'other':
        throw err;
      case 'log-out':
        await this.app.call('logout', {});
        this.go('login');
        await alert($l('Failed to unlock too many times. You will have to login again.'), {
          title: $l('Failed To Unlock'),
          type: 'warning',
        });
        return;
      case 'wrong-password':
        this.failedUnlocks = reaction.failed;
        this.showError($l('Wrong password! Please try again.'));
        if (
          reaction.askRecover &&
          (await confirm($l("Can't remember your master password?"), $l('Recover Account'), $l('Try Again')))
        ) {
          this.go('recover', { email: this.email });
          return;
        }
        this.$<ZbInput>('#password')?.focus();
        return;
    }
  }

  private biometricUnlock() {
    // Setting it up (or again, once expired) is the root view's; unlocking with a remembered key needs a
    // platform authenticator, which the device reports before this button is shown.
    this.dispatchEvent(new CustomEvent('enable-biometric-auth', { bubbles: true, composed: true, detail: {} }));
  }

  private async logout() {
    this._menuOpen = false;
    const yes = await confirm($l('Are you sure you want to log out of this account?'), $l('Log Out'), $l('Cancel'), {
      title: $l('Log Out'),
      icon: 'logout',
    });
    if (!yes) return;
    await this.app.call('logout', {});
    this.go('login');
  }

  private forgotPassword() {
    this._menuOpen = false;
    this.go('recover', { email: this.email });
  }

  private renderInvite() {
    const invite = this._invite;
    if (!invite) return nothing;
    return html`<div class="invite" role="note">
      <div>${$l('Hi there!')}</div>
      <div><strong>${invite.invitor}</strong> ${$l('has invited you to join their organization')}</div>
      <div class="org">${invite.orgName}</div>
      ${inviteEmailDiffers(invite, this.email)
        ? html`<div class="warning">
            ${$l(
              'This invitation is meant for {0}, but you are logged in as {1}. To accept it you have to',
              invite.email,
              this.email,
            )}
            <a
              href="#"
              role="button"
              @click=${(e: Event) => {
                e.preventDefault();
                void this.logout();
              }}
              >${$l('log out')}</a
            >
            ${$l('first.')}
          </div>`
        : html`<div>${$l("Before you can accept, you'll need to")} <strong>${$l('unlock the app')}</strong>.</div>`}
    </div>`;
  }

  render() {
    const showFingerprint = this._fingerprintShown && !!this.state?.supportsPlatformAuthenticator;
    return html`${this.renderInvite()}
      <form novalidate @submit=${(e: Event) => e.preventDefault()}>
        <p class="hint">${$l('Welcome back! Please enter your master password to unlock the app.')}</p>
        <div class="account">
          <zb-input label=${$l('Logged In As')} .value=${this.email} readonly></zb-input>
          <zb-button
            id="menuButton"
            variant="icon"
            label=${$l('More Options')}
            aria-haspopup="menu"
            aria-expanded=${this._menuOpen ? 'true' : 'false'}
            @click=${() => this.toggleMenu()}
            ><zb-icon name="more"></zb-icon
          ></zb-button>
          ${this._menuOpen
            ? html`<div class="menu" role="menu">
                <zb-button role="menuitem" @click=${() => this.logout()}>
                  <zb-icon name="logout"></zb-icon>${$l('Log Out')}
                </zb-button>
                <zb-button role="menuitem" @click=${() => this.forgotPassword()}>
                  <zb-icon name="question"></zb-icon>${$l('Forgot Password')}
                </zb-button>
              </div>`
            : nothing}
        </div>
        <zb-input
          id="password"
          label=${$l('Enter Master Password')}
          type="password"
          autocomplete="current-password"
          revealable
          .value=${this._password}
          @input=${(e: Event) => {
            this._password = (e.target as ZbInput).value;
            this._error = '';
          }}
          @enter=${() => this.unlock()}
        ></zb-input>
        ${this._error ? html`<div class="error" role="alert">${this._error}</div>` : nothing}
        <div class="unlock-row">
          <zb-button
            id="unlock"
            class="wide"
            variant="primary"
            ?disabled=${!this._password}
            @click=${() => this.unlock()}
            >${$l('Unlock')}</zb-button
          >
          ${showFingerprint
            ? html`<zb-button variant="icon" label=${$l('Biometric Unlock')} @click=${() => this.biometricUnlock()}
                ><zb-icon name="fingerprint"></zb-icon
              ></zb-button>`
            : nothing}
        </div>
      </form>`;
  }
}

customElements.define('zb-unlock', ZbUnlock);

declare global {
  interface HTMLElementTagNameMap {
    'zb-unlock': ZbUnlock;
  }
}
