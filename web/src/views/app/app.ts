// The root view: chooses the start area or the main area from the route and the App's state, locks after
// inactivity, turns unhandled failures into messages, and hosts every dialog.
import { LitElement, html, nothing } from 'lit';
import { router } from '../../app/globals';
import { Dialog } from '../../dialogs/dialog';
import { alert, dialogOf, setDialogHost, type DialogHost } from '../../dialogs/dialog-api';
import { installAuthPrompt } from '../../dialogs/auth-prompt';
import { ZbAlertDialog } from '../../dialogs/alert-dialog';
import { ZbPromptDialog } from '../../dialogs/prompt-dialog';
import { $l, loadLanguage } from '../../i18n/i18n';
import { throttle, wait } from '../../lib/util';
import { Routing } from '../../mixins/routing';
import { StateMixin } from '../../mixins/state';
import type { Params } from '../../router/router';
import '../../elements/icon/icon';
import '../../elements/clipboard/clipboard';
import '../items/items';
import '../menu/menu';
import '../support/support';
import '../generator/generator-view';
import '../report/report';
import '../settings/settings';
import '../org/org-view';
import '../org/invite-recipient';
import { ZbCreateOrgDialog } from '../../dialogs/create-org-dialog';
import { ZbCreateItemDialog } from '../items/create-item-dialog';
import '../start/start';
import { appStyles } from './app.styles';
import { AutoLock } from './auto-lock';
import { ErrorHandling } from './error-handling';
import { START_PAGES, routeGuard, type Page } from './guard';

const PRODUCT = 'Quorvane';

export class ZbApp extends StateMixin(Routing(LitElement)) {
  static properties = {
    page: { state: true },
    mainVisible: { state: true },
    dialogOpen: { state: true },
    hideApp: { state: true },
    menuOpen: { state: true },
  };
  static styles = appStyles;

  declare page: Page;
  declare mainVisible: boolean;
  declare dialogOpen: boolean;
  declare hideApp: boolean;
  declare menuOpen: boolean;

  private readonly autoLock = new AutoLock({
    settings: () => this.state?.settings,
    isLocked: () => !this.state?.loggedIn || this.state.locked,
    isSyncing: () => !!this.state?.syncing,
    lock: () => this.lockNow(true),
  });
  readonly errors = new ErrorHandling({
    hasSession: () => !!this.state?.loggedIn,
    alert: (message, options) => alert(message, options),
    logout: () => this.app.call('logout', {}),
    navigate: (path) => router.go(path, {}),
    addError: (e) => this.app.addError({ code: e.code, message: e.message }),
  });
  private readonly audit = throttle(() => {
    this.app.call('auditVaults', {}).catch((e) => this.handleError(e));
  }, 30000);
  private showMainTimer: ReturnType<typeof setTimeout> | undefined;
  private alertDialogEl: ZbAlertDialog | null = null;
  private promptDialogEl: ZbPromptDialog | null = null;
  private cleanups: (() => void)[] = [];

  constructor() {
    super();
    this.routePattern = /^.*$/;
    this.page = 'start';
    this.mainVisible = false;
    this.dialogOpen = false;
    this.hideApp = false;
    this.menuOpen = false;
  }

  protected shouldUpdate(): boolean {
    // The root view always renders: it hosts the dialogs from the start.
    return true;
  }

  /** Failures that no view handled (also reachable for views that want to pass one on). */
  handleError(e: unknown): Promise<boolean> {
    return this.errors.handleError(e);
  }

  connectedCallback(): void {
    super.connectedCallback();
    const host: DialogHost = {
      alertDialog: () => (this.alertDialogEl ??= this.addDialog(new ZbAlertDialog())),
      promptDialog: () => (this.promptDialogEl ??= this.addDialog(new ZbPromptDialog())),
      attach: (dialog) => void this.addDialog(dialog),
    };
    setDialogHost(host);
    this.cleanups.push(installAuthPrompt((e) => this.handleError(e)));

    const onActivity = () => this.autoLock.activity();
    const onKey = (e: KeyboardEvent) => this.onKeydown(e);
    const onRejection = (e: PromiseRejectionEvent) => {
      e.preventDefault();
      this.handleError(e.reason);
    };
    const onError = (e: ErrorEvent) => {
      if (e.error !== undefined) this.handleError(e.error);
    };
    window.addEventListener('click', onActivity, true);
    window.addEventListener('keydown', onActivity, true);
    window.addEventListener('keydown', onKey);
    window.addEventListener('unhandledrejection', onRejection);
    window.addEventListener('error', onError);
    this.cleanups.push(() => {
      window.removeEventListener('click', onActivity, true);
      window.removeEventListener('keydown', onActivity, true);
      window.removeEventListener('keydown', onKey);
      window.removeEventListener('unhandledrejection', onRejection);
      window.removeEventListener('error', onError);
    });

    this.addEventListener('dialog-open', this.onDialogChange);
    this.addEventListener('dialog-close', this.onDialogChange);
    // A choice in the menu closes the overlay (it says so with `close`); the title buttons toggle it.
    this.addEventListener('toggle-menu', (e) => {
      this.menuOpen = (e as CustomEvent<{ close?: boolean } | null>).detail?.close ? false : !this.menuOpen;
    });
    this.addEventListener('enable-biometric-auth', () => this.enableBiometricAuth());
    this.addEventListener('create-item', (e) => void this.createItem((e as CustomEvent<{ vault?: string } | null>).detail?.vault));
    this.addEventListener('create-org', () => void this.createOrg());

    this.start();
  }

  disconnectedCallback(): void {
    super.disconnectedCallback();
    for (const c of this.cleanups.splice(0)) c();
    this.autoLock.cancel();
    setDialogHost(null);
  }

  private addDialog<T extends HTMLElement>(el: T): T {
    this.renderRoot.querySelector('.dialogs')!.appendChild(el);
    return el;
  }

  private onDialogChange = () => {
    const open = [...Dialog.openDialogs];
    this.dialogOpen = open.length > 0;
    this.hideApp = open.some((d) => d.hideApp);
    this.classList.toggle('dialog-open', this.dialogOpen);
  };

  private async start(): Promise<void> {
    let state;
    try {
      state = await this.app.whenLoaded();
    } catch (e) {
      this.hideSpinner();
      this.handleError(e);
      return;
    }
    try {
      await loadLanguage(state.device?.locale || navigator.language || 'en');
    } catch {
      // No table for this language: the texts stay in English.
    }
    if (state.loggedIn) {
      this.app.call('fetchAccount', {}).catch((e) => this.handleError(e));
      this.app.call('fetchAuthInfo', {}).catch((e) => this.handleError(e));
    }
    this.hideSpinner();
    this.autoLock.activity();
    // The texts may have changed with the language.
    if (this.app.state) this.app.setState(this.app.state);
  }

  private hideSpinner(): void {
    document.getElementById('spinner')?.remove();
  }

  stateChanged(): void {
    super.stateChanged();
    const s = this.state;
    if (!s?.loaded) return;
    if (s.loggedIn && !s.locked) this.audit();
    // Locked or logged out behind the main area's back (session ended elsewhere): guard the route again.
    if (!START_PAGES.includes(this.page) && (!s.loggedIn || s.locked)) {
      this.handleRoute([], router.params, router.path);
    }
  }

  handleRoute(_captures: string[], params: Params, path: string): void {
    const decision = routeGuard(path, params, this.state);
    switch (decision.action) {
      case 'navigate':
        router.go(decision.path, decision.params, true);
        return;
      case 'oauth-error':
        alert(decision.error, { type: 'warning' });
        router.go(decision.path, decision.params, true);
        return;
      case 'show':
        this.showPage(decision.page);
    }
  }

  private showPage(page: Page): void {
    this.page = page;
    clearTimeout(this.showMainTimer);
    if (START_PAGES.includes(page)) {
      this.mainVisible = false;
    } else if (!this.mainVisible) {
      // After the start area's exit transition.
      this.showMainTimer = setTimeout(() => (this.mainVisible = true), 600);
    }
  }

  private async lockNow(closeDialogs: boolean): Promise<void> {
    if (closeDialogs) Dialog.closeAll();
    try {
      await this.app.call('lock', {});
      router.go('unlock', router.params);
    } catch (e) {
      this.handleError(e);
    }
  }

  private async onKeydown(e: KeyboardEvent): Promise<void> {
    const s = this.state;
    if (!s?.loggedIn || s.locked) return;
    if (e.key === 'Escape') {
      if (Dialog.openDialogs.size) Dialog.closeAll();
      return;
    }
    if ((e.ctrlKey || e.metaKey) && !e.shiftKey && !e.altKey && e.key.toLowerCase() === 'f') {
      e.preventDefault();
      router.go('items', router.params);
      await wait(100);
      this.renderRoot.querySelector('zb-items')?.openSearch();
    }
  }

  /** The new-item dialog; the new item is shown at once, ready to be filled in. */
  private async createItem(vault?: string): Promise<void> {
    const created = await dialogOf(ZbCreateItemDialog).show({ vault });
    if (!created) return;
    const params = { ...router.params, ...(created.attachment ? { action: 'addAttachment' } : {}) };
    router.go(`items/${created.id}/new`, params);
  }

  /** The new-organization dialog; the new organization's pages open. */
  private async createOrg(): Promise<void> {
    const created = await dialogOf(ZbCreateOrgDialog).show();
    if (created) router.go(`orgs/${created.id}`, {});
  }

  private enableBiometricAuth(): void {
    // No platform authenticator on this device (the desktop shell offers none).
    if (!this.state?.supportsPlatformAuthenticator) {
      alert($l('Biometric unlock is not supported on this device.'), {
        title: $l('Device Not Supported'),
        type: 'warning',
      });
    }
  }

  private showOfflineInfo(): void {
    alert(
      $l(
        "It looks like the app cannot connect to the {0} servers right now, probably due to a missing internet connection. You can still access your vaults and even create or edit Vault Items but your changes won't be synchronized until you're back online.",
        PRODUCT,
      ),
      { title: $l("You're Offline") },
    );
  }

  protected updated(): void {
    document.documentElement.dataset.theme = this.theme;
  }

  private renderMain() {
    switch (this.page) {
      case 'items':
        return html`<zb-items></zb-items>`;
      case 'support':
        return html`<zb-support></zb-support>`;
      case 'generator':
        return html`<zb-generator-view></zb-generator-view>`;
      case 'report':
        return html`<zb-report></zb-report>`;
      case 'settings':
        return html`<zb-settings></zb-settings>`;
      case 'orgs':
        return html`<zb-org-view></zb-org-view>`;
      case 'invite':
        return html`<zb-invite-recipient></zb-invite-recipient>`;
      default:
        return html`<div class="placeholder"></div>`;
    }
  }

  render() {
    const offline = !!this.state?.offline;
    return html`${offline
        ? html`<div class="offline" role="status">
            <span>${$l('o f f l i n e')}</span>
            <button aria-label=${$l("You're Offline")} @click=${this.showOfflineInfo}>
              <zb-icon name="info-round"></zb-icon>
            </button>
          </div>`
        : nothing}
      <div class="main ${this.hideApp ? 'hide-app' : ''}" ?hidden=${!this.mainVisible} ?inert=${this.dialogOpen}>
        <zb-menu class=${this.menuOpen ? 'open' : ''}></zb-menu>
        <div class="scrim" ?hidden=${!this.menuOpen} @click=${() => (this.menuOpen = false)}></div>
        <div class="view">${this.renderMain()}</div>
      </div>
      <zb-start .page=${this.page}></zb-start>
      <div class="dialogs"></div>
      <zb-clipboard></zb-clipboard>`;
  }
}

customElements.define('zb-app', ZbApp);

declare global {
  interface HTMLElementTagNameMap {
    'zb-app': ZbApp;
  }
}
