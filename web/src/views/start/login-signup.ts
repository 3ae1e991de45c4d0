// The login and sign-up view: the e-mail step on `start`, the master password on `login`, and the steps of
// a new account under `signup/...`. Most of the flow's state travels in the query parameters.
import { LitElement, html, nothing, type TemplateResult } from 'lit';
import { Err, ErrorCode } from '../../bridge/err';
import { alert, choose, confirm, prompt } from '../../dialogs/dialog-api';
import '../../elements/button/button';
import type { ZbButton } from '../../elements/button/button';
import '../../elements/input/input';
import type { ZbInput } from '../../elements/input/input';
import { $l } from '../../i18n';
import { Routing } from '../../mixins/routing';
import { StateMixin } from '../../mixins/state';
import type { Params } from '../../router/router';
import { playConfetti } from './confetti';
import {
  EMAIL_MAX_LENGTH,
  NAME_MAX_LENGTH,
  PRODUCT_NAME,
  afterEmailStep,
  afterGetStarted,
  afterLogin,
  afterSignup,
  decodeInvite,
  inviteEmailDiffers,
  loginFailure,
  loginSignupRoute,
  restartParams,
  type InviteSummary,
  type SignupStep,
  type StartPage,
} from './logic';
import { acceptWeakPassword, isTouch, shake, startStyles, verifyEmail } from './shared';
import './terms';
import type { ZbTerms } from './terms';
import { passwordDisplayStyles } from './password-display';

const REVEAL_TIME = 2000;

/** Two pieces of a sentence, with a space between them unless the first ends in a wide (CJK) character. */
function joinWords(first: string, second: string): string {
  return /[\u2E80-\uFFEF]$/.test(first) ? first + second : `${first} ${second}`;
}

export class ZbLoginSignup extends StateMixin(Routing(LitElement)) {
  static properties = {
    _page: { state: true },
    _step: { state: true },
    _email: { state: true },
    _name: { state: true },
    _loginPassword: { state: true },
    _repeat: { state: true },
    _password: { state: true },
    _loginError: { state: true },
    _revealed: { state: true },
    _hovered: { state: true },
    _invite: { state: true },
  };

  declare _page: StartPage;
  declare _step: SignupStep | '';
  declare _email: string;
  declare _name: string;
  declare _loginPassword: string;
  declare _repeat: string;
  /** The master password chosen at sign-up; kept in memory only until the account exists. */
  declare _password: string;
  declare _loginError: string;
  declare _revealed: boolean;
  declare _hovered: boolean;
  declare _invite: InviteSummary | null;

  private failedLogins = 0;
  private entered = false;
  private revealTimer: ReturnType<typeof setTimeout> | undefined;
  private generating = false;

  static styles = [startStyles, passwordDisplayStyles];

  constructor() {
    super();
    this.routePattern = /^(start|login|signup)(?:\/(.*))?$/;
    this._page = 'start';
    this._step = '';
    this.clearForm();
    this._hovered = false;
    this._invite = null;
  }

  private $<T extends Element>(selector: string): T | null {
    return this.renderRoot.querySelector<T>(selector);
  }

  private get params(): Params {
    return this.router.params;
  }

  private get terms(): ZbTerms | null {
    return this.$<ZbTerms>('zb-terms');
  }

  protected willUpdate(changed: Map<PropertyKey, unknown>): void {
    // Leaving the view ends the visit; the next route handled starts a new one.
    if (changed.has('active') && !this.active) {
      this.entered = false;
      this.terms?.close();
    }
  }

  disconnectedCallback(): void {
    super.disconnectedCallback();
    clearTimeout(this.revealTimer);
  }

  // -------------------------------------------------------------------------------------------------------
  // Routes

  handleRoute(_captures: string[], params: Params, path: string): void {
    // A new visit starts from scratch before the route is judged: a password chosen during an earlier
    // visit must not open the confirm step.
    if (!this.entered) this.enter();
    const route = loginSignupRoute(path, params, !!this._password);
    if (!route) return;
    if (route.redirect) {
      this.redirect(route.redirect);
      return;
    }

    this._page = route.page;
    this._step = route.step;
    this._invite = decodeInvite(params.invite);
    if (!this._email && params.email) this._email = params.email;
    if (!this._name && params.name) this._name = params.name;

    // A request started elsewhere cannot be resumed here: there is no stored request on this device.
    if (params.pendingAuth !== undefined || params.pendingAuthData !== undefined) {
      this.router.setParams({ pendingAuth: undefined, pendingAuthData: undefined });
    }

    void this.updateComplete.then(() => this.arrive());
  }

  /** Empties the inputs, the chosen password and the inline error. */
  private clearForm() {
    this._email = '';
    this._name = '';
    this._loginPassword = '';
    this._repeat = '';
    this._password = '';
    this._loginError = '';
    this._revealed = false;
  }

  private enter() {
    this.entered = true;
    this.failedLogins = 0;
    this.clearForm();
    clearTimeout(this.revealTimer);
    if (this.terms) this.terms.checked = false;
    for (const button of this.renderRoot.querySelectorAll<ZbButton>('zb-button')) button.success();
  }

  /** What each page and step does once shown. */
  private arrive() {
    if (!this.active) return;
    if (this._page === 'login') {
      this.focusLater('#loginPassword');
    } else if (this._page === 'start') {
      this.focusLater('#email');
    } else if (this._step === 'consent') {
      this.focusLater('#name');
    } else if (this._step === 'choose-password') {
      if (this._password) this.reveal();
      else void this.generatePassphrase();
    } else if (this._step === 'success') {
      const canvas = this.$<HTMLCanvasElement>('canvas.confetti');
      if (canvas) void playConfetti(canvas);
    }
  }

  private focusLater(selector: string) {
    if (isTouch()) return;
    setTimeout(() => this.$<ZbInput>(selector)?.focus(), 100);
  }

  // -------------------------------------------------------------------------------------------------------
  // E-mail step

  private async submitEmail() {
    const button = this.$<ZbButton>('#continueEmail');
    if (!button || button.busy || button.disabled) return;
    if (!(await this.terms?.ensureConsent())) return;

    const input = this.$<ZbInput>('#email');
    if (!input) return;
    if (!input.reportValidity()) {
      if (!input.validationMessage) await alert($l('Please enter a valid email address!'), { type: 'warning' });
      shake(this.$('form'));
      input.focus();
      return;
    }

    button.start();
    const email = this._email.trim();
    let answer;
    try {
      answer = await verifyEmail(email, 'login');
    } finally {
      this.router.setParams({ pendingAuth: undefined, pendingAuthData: undefined });
    }
    if (!answer) {
      button.fail();
      return;
    }
    button.success();
    // An account of the earlier product is not migrated here: the address simply signs up.
    const target = afterEmailStep(this.params, answer);
    this.go(target.path, target.params);
  }

  // -------------------------------------------------------------------------------------------------------
  // Login

  private async login() {
    const button = this.$<ZbButton>('#login');
    if (!button || button.busy) return;

    const emailInput = this.$<ZbInput>('#email');
    if (!this._email || (emailInput && !emailInput.checkValidity())) {
      await alert($l('Please enter a valid email address!'), { type: 'warning' });
      this.go('start', restartParams(this.params, this._email));
      return;
    }
    if (!this._loginPassword) {
      this.loginError($l('Please enter your master password!'));
      this.$<ZbInput>('#loginPassword')?.focus();
      return;
    }
    if (!this.terms?.checked) {
      this.loginError('请阅读并同意服务条款和隐私政策!');
      return;
    }
    this._loginError = '';

    const params = this.params;
    const addTrustedDevice =
      params.deviceTrusted === 'true'
        ? false
        : await confirm($l('Do you want to add this device as a trusted device?'), $l('Yes'), $l('No'), {
            title: $l('Add Trusted Device'),
          });

    button.start();
    try {
      await this.app.call('login', {
        email: this._email.trim(),
        password: this._loginPassword,
        authToken: params.authToken,
        addTrustedDevice,
      });
      await this.app.call('initDeviceInfo', {});
    } catch (e) {
      button.fail();
      await this.loginFailed(Err.from(e));
      return;
    }
    button.success();
    this._loginPassword = '';
    const target = afterLogin(this.params);
    this.go(target.path, target.params);
  }

  private loginError(text: string) {
    this._loginError = text;
    shake(this.$('form'));
  }

  private async loginFailed(err: Err) {
    const email = this._email;
    const restart = () => this.go('start', restartParams(this.params, email));
    const reaction = loginFailure(err.code, this.failedLogins);
    switch (reaction.kind) {
      case 'verify-again':
        await alert($l('We failed to verify your email address. Please start over!'), {
          title: $l('Authentication Failed'),
          type: 'warning',
        });
        restart();
        return;
      case 'wrong-password':
        this.failedLogins = reaction.failed;
        this.loginError($l('Wrong master password. Please try again!'));
        if (
          reaction.askRecover &&
          (await confirm($l("Can't remember your master password?"), $l('Recover Account'), $l('Try Again')))
        ) {
          this.go('recover', { email });
          return;
        }
        this.$<ZbInput>('#loginPassword')?.focus();
        return;
      case 'session-invalid':
        await alert($l('We failed to verify your session. Please start over!'), {
          title: $l('Authentication Failed'),
          type: 'warning',
        });
        await this.logoutQuietly();
        restart();
        return;
      case 'no-account':
        if (
          await confirm($l('An account with this email address does not exist!'), $l('Sign Up'), $l('Cancel'), {
            icon: 'info',
          })
        ) {
          restart();
        }
        return;
      case 'other':
        await this.logoutQuietly();
        restart();
        await alert(err.message || $l('Server error.'), { type: 'warning' });
        throw err;
    }
  }

  /** Ends a half-made session after a failed login; its own failure adds nothing to the one shown. */
  private async logoutQuietly() {
    try {
      await this.app.call('logout', {});
    } catch {
      // The login's failure is what the user is told about.
    }
  }

  // -------------------------------------------------------------------------------------------------------
  // Choosing and confirming the master password

  private async generatePassphrase() {
    if (this.generating) return;
    this.generating = true;
    try {
      const { value } = await this.app.call('generatePassphrase', {
        words: 4,
        separator: ' ',
        language: this.state?.device.locale || 'en',
      });
      this._password = value;
      this.reveal();
    } finally {
      this.generating = false;
    }
  }

  /** Uncovers the chosen password for a while. */
  private reveal() {
    clearTimeout(this.revealTimer);
    this._revealed = true;
    this.revealTimer = setTimeout(() => (this._revealed = false), REVEAL_TIME);
  }

  private async chooseOwn() {
    const message = $l('We recommend using a randomly generated password that is both strong and easy to remember.');
    for (;;) {
      const choice = await choose(message, [$l('Keep This One'), $l('Generate Another'), $l('Choose My Own')], {
        title: $l('Want A Different Master Password?'),
      });
      let password: string | undefined;
      if (choice === 1) {
        const { value } = await this.app.call('generatePassphrase', {
          words: 4,
          separator: ' ',
          language: this.state?.device.locale || 'en',
        });
        password = value;
      } else if (choice === 2) {
        password = await prompt(message, {
          title: $l('Choose Own Master Password'),
          label: $l('Enter Master Password'),
          type: 'password',
        });
      }
      if (!password) return;
      const { score } = await this.app.call('passwordStrength', { password });
      if (score < 2 && !(await acceptWeakPassword())) continue;
      this._password = password;
      this.reveal();
      return;
    }
  }

  private async signup() {
    const button = this.$<ZbButton>('#signup');
    if (!button || button.busy) return;
    if (!this._password) {
      this.go('signup/choose-password');
      return;
    }
    if (this._repeat !== this._password) {
      await alert($l("You didn't repeat your master password correctly. Try again!"), {
        title: $l('Incorrect Master Password'),
        type: 'warning',
      });
      this.$<ZbInput>('#repeat')?.focus();
      return;
    }
    const params = this.params;
    button.start();
    try {
      await this.app.call('signup', {
        email: this._email.trim(),
        password: this._password,
        name: this._name.trim(),
        authToken: params.authToken ?? '',
      });
    } catch (e) {
      button.fail();
      const err = Err.from(e);
      if (err.code === ErrorCode.ACCOUNT_EXISTS) {
        const choice = await choose(
          $l('An account with this email address already exists!'),
          [$l('Login'), $l('Change Email')],
          { title: $l('Account Exists') },
        );
        if (choice === 0) this.go('login');
        else if (choice === 1) {
          const rest = { ...this.params };
          delete rest.authToken;
          this.go('signup', rest);
          this.focusLater('#email');
        }
        return;
      }
      await alert(err.message || $l('Server error.'), { type: 'warning' });
      throw err;
    }
    button.success();
    this._password = '';
    this._repeat = '';
    const target = afterSignup(this.params);
    this.go(target.path, target.params);
  }

  // -------------------------------------------------------------------------------------------------------
  // Rendering

  private renderInvite(): TemplateResult | typeof nothing {
    const invite = this._invite;
    if (!invite) return nothing;
    const differs = inviteEmailDiffers(invite, this._email);
    return html`<div class="invite" role="note">
      <div>${$l('Hi there!')}</div>
      <div><strong>${invite.invitor}</strong> ${$l('has invited you to join their organization')}</div>
      <div class="org">${invite.orgName}</div>
      ${this._page === 'signup'
        ? html`<div>在接受之前，我们需要为您<strong>创建一个账户</strong>。这只需要几分钟时间。</div>`
        : html`<div>在接受之前，您需要先<strong>登录</strong>。</div>`}
      ${differs && this._email
        ? html`<div class="warning">
            警告: ${$l('This invitation was sent to {0}, but you are using {1}.', invite.email, this._email)}
            <a href="#" role="button" @click=${(e: Event) => this.switchToInvited(e, invite)}
              >${$l('Switch to')} ${invite.email}</a
            >
          </div>`
        : nothing}
    </div>`;
  }

  private switchToInvited(e: Event, invite: InviteSummary) {
    e.preventDefault();
    this._email = invite.email;
    this.go('start', { ...restartParams(this.params, invite.email) });
  }

  private renderEmail() {
    const editable = this._page === 'start';
    return html`<zb-input
      id="email"
      label=${$l('Email Address')}
      type="email"
      autocomplete="email"
      required
      maxlength=${EMAIL_MAX_LENGTH}
      .value=${this._email}
      ?readonly=${!editable}
      @input=${(e: Event) => (this._email = (e.target as ZbInput).value)}
      @enter=${() => editable && this.submitEmail()}
    ></zb-input>`;
  }

  private renderStart() {
    return html`<p class="hint">${$l('Welcome! Please enter your email address to continue.')}</p>
      ${this.renderEmail()}
      <zb-button
        id="continueEmail"
        class="wide"
        variant="primary"
        ?disabled=${!this._email.trim()}
        @click=${() => this.submitEmail()}
        >${$l('Continue')}</zb-button
      >`;
  }

  private renderLogin() {
    return html`${this.renderEmail()}
      <zb-input
        id="loginPassword"
        label=${$l('Master Password')}
        type="password"
        autocomplete="current-password"
        revealable
        .value=${this._loginPassword}
        @input=${(e: Event) => {
          this._loginPassword = (e.target as ZbInput).value;
          this._loginError = '';
        }}
        @enter=${() => this.login()}
      ></zb-input>
      ${this._loginError ? html`<div class="error" role="alert">${this._loginError}</div>` : nothing}
      <zb-button
        id="login"
        class="wide"
        variant="primary"
        ?disabled=${!this._loginPassword}
        @click=${() => this.login()}
        >登录</zb-button
      >`;
  }

  private renderConsent() {
    return html`<h1>${joinWords($l('Hi there,'), this._name.trim() || $l('Stranger'))}!</h1>
      <p class="hint">
        ${$l("Let's set up your brand new {0} account! (This will only take a few moments.)", PRODUCT_NAME)}
      </p>
      ${this.renderEmail()}
      <zb-input
        id="name"
        label=${$l('Your Name (Optional)')}
        autocomplete="name"
        maxlength=${NAME_MAX_LENGTH}
        .value=${this._name}
        @input=${(e: Event) => (this._name = (e.target as ZbInput).value)}
        @enter=${() => this.createAccount()}
      ></zb-input>
      <div class="buttons">
        <zb-button @click=${() => this.go('start')}>${$l('Change Email')}</zb-button>
        <zb-button variant="primary" @click=${() => this.createAccount()}>${$l('Create Account')}</zb-button>
      </div>`;
  }

  private createAccount() {
    this.go('signup/choose-password', { ...this.params, name: this._name.trim() });
  }

  private renderPasswordDisplay() {
    const name = this._name.trim();
    const uncovered = this._revealed || this._hovered;
    const cover = isTouch() ? $l('[Tap To Reveal]') : $l('[Hover To Reveal]');
    return html`<div class="greeting">
        ${name ? html`<div class="name">${name},</div>` : nothing}
        <div>${$l('Say hello to your')}</div>
        <h1>${$l('Master Password')}</h1>
      </div>
      <div
        class="master-password ${uncovered ? 'uncovered' : ''}"
        tabindex="0"
        role="button"
        aria-label=${uncovered ? this._password : cover}
        @mouseenter=${() => (this._hovered = true)}
        @mouseleave=${() => (this._hovered = false)}
        @focus=${() => (this._hovered = true)}
        @blur=${() => (this._hovered = false)}
        @click=${() => this.reveal()}
        @keydown=${(e: KeyboardEvent) => {
          if (e.key === 'Enter' || e.key === ' ') {
            e.preventDefault();
            this.reveal();
          }
        }}
      >
        <span class="value">${this._password || html`&nbsp;`}</span>
        <span class="cover" aria-hidden="true">${cover}</span>
      </div>`;
  }

  private renderChoosePassword() {
    return html`${this.renderPasswordDisplay()}
      <p class="hint">
        ${$l('This random passphrase was generated just for you and is designed to be both secure and easy to remember.')}
      </p>
      <div class="alternatives">
        <span>${$l("Don't like it?")}</span>
        <zb-button @click=${() => this.generatePassphrase()}>${$l('Try Another One')}</zb-button>
        <span>${$l('or')}</span>
        <zb-button @click=${() => this.chooseOwn()}>${$l('Choose Your Own')}</zb-button>
      </div>
      <div class="buttons">
        <zb-button @click=${() => this.go('signup/consent')}>${$l('Change Name')}</zb-button>
        <zb-button
          variant="primary"
          ?disabled=${!this._password}
          @click=${() => {
            this.go('signup/confirm-password');
            this.focusLater('#repeat');
          }}
          >${$l('Continue')}</zb-button
        >
      </div>`;
  }

  private renderConfirmPassword() {
    return html`${this.renderPasswordDisplay()}
      <zb-input
        id="repeat"
        label=${$l('Repeat Master Password')}
        type="password"
        autocomplete="new-password"
        .value=${this._repeat}
        @focusin=${() => this.reveal()}
        @input=${(e: Event) => (this._repeat = (e.target as ZbInput).value)}
        @enter=${() => this.signup()}
      ></zb-input>
      <p class="hint">
        ${$l(
          "Your master password is the last password you'll ever have to remember! Please memorize it and never reveal it to anyone - not even us! We recommend writing it down on a piece of paper and storing it somewhere safe, at least until you have it safely memorized.",
        )}
      </p>
      <div class="buttons">
        <zb-button @click=${() => this.go('signup/choose-password')}>${$l('Change Password')}</zb-button>
        <zb-button id="signup" variant="primary" @click=${() => this.signup()}>${$l('Continue')}</zb-button>
      </div>`;
  }

  private renderSuccess() {
    return html`<canvas class="confetti" aria-hidden="true"></canvas>
      <div class="success">
        <h1>${$l('All set!')}</h1>
        <p class="hint">${$l('Your account was created successfully. Enjoy using {0}!', PRODUCT_NAME)}</p>
      </div>
      <zb-button
        class="wide"
        variant="primary"
        @click=${() => {
          const target = afterGetStarted(this.params);
          this.go(target.path, target.params);
        }}
        >${$l('Get Started')}</zb-button
      >`;
  }

  private renderStep() {
    if (this._page === 'start') return this.renderStart();
    if (this._page === 'login') return this.renderLogin();
    switch (this._step) {
      case 'consent':
        return this.renderConsent();
      case 'choose-password':
        return this.renderChoosePassword();
      case 'confirm-password':
        return this.renderConfirmPassword();
      case 'success':
        return this.renderSuccess();
      default:
        return nothing;
    }
  }

  render() {
    return html`${this.renderInvite()}
      <form
        novalidate
        class="step-${this._page}${this._step ? `-${this._step}` : ''}"
        @submit=${(e: Event) => e.preventDefault()}
      >
        ${this.renderStep()}
        <zb-terms ?hidden=${this._page === 'signup'}></zb-terms>
      </form>`;
  }
}

customElements.define('zb-login-signup', ZbLoginSignup);

declare global {
  interface HTMLElementTagNameMap {
    'zb-login-signup': ZbLoginSignup;
  }
}
