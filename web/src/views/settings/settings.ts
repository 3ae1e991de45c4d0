// zb-settings: the settings' navigation list beside the chosen page (in narrow windows the page covers the
// list, and its back button returns to the list).
import { LitElement, css, html, nothing } from 'lit';
import { $l } from '../../i18n/i18n';
import { Routing } from '../../mixins/routing';
import { StateMixin } from '../../mixins/state';
import { pageStyles } from '../../styles/page';
import { moveFocusAmong } from '../../lib/list-keys';
import type { IconName } from '../../elements/icon/icons';
import type { ZbSettingsAccount } from './settings-account';
import '../../elements/button/button';
import '../../elements/icon/icon';
import './settings-account';
import './settings-security';
import './settings-display';
import './settings-tags';
import './settings-tools';

/** The pages, in the list's order. */
export const SETTINGS_PAGES: readonly { page: string; label: () => string; icon: IconName }[] = [
  { page: 'account', label: () => $l('Account'), icon: 'user' },
  { page: 'security', label: () => $l('Security'), icon: 'lock' },
  { page: 'display', label: () => $l('Display'), icon: 'theme' },
  { page: 'tags', label: () => $l('Tags'), icon: 'tags' },
  { page: 'tools', label: () => $l('Tools'), icon: 'tools' },
];

export class ZbSettings extends StateMixin(Routing(LitElement)) {
  static properties = { page: { state: true } };
  static styles = [
    pageStyles,
    css`
      :host {
        flex-direction: row;
      }
      nav {
        flex: none;
        display: flex;
        flex-direction: column;
        width: 260px;
        border-right: 1px solid var(--hairline);
      }
      ul {
        list-style: none;
        margin: 0;
        padding: var(--space-2);
      }
      .entry {
        display: flex;
        align-items: center;
        gap: var(--space-3);
        width: 100%;
        height: 40px;
        padding: 0 var(--space-3);
        border: none;
        border-radius: var(--radius-s);
        background: none;
        color: var(--text);
        font: inherit;
        text-align: left;
        cursor: pointer;
      }
      .entry:hover {
        background: var(--surface-2);
      }
      .entry[aria-current='page'] {
        background: var(--accent-tint);
        color: var(--accent-text);
      }
      .entry:focus-visible {
        outline: 2px solid var(--accent);
        outline-offset: -2px;
      }
      .page {
        flex: 1;
        min-width: 0;
        display: flex;
        flex-direction: column;
      }
      .page header {
        gap: var(--space-2);
      }
      .page header .back {
        display: none;
      }
      .content {
        flex: 1;
        overflow-y: auto;
        padding: var(--space-4) var(--space-6) var(--space-8);
      }
      @media (max-width: 719px) {
        :host(.page-shown) nav,
        :host(:not(.page-shown)) .page {
          display: none;
        }
        nav {
          width: 100%;
          border-right: none;
        }
        .page header .back {
          display: inline-flex;
        }
      }
    `,
  ];

  declare page: string;

  constructor() {
    super();
    this.routePattern = /^settings(?:\/(\w+))?$/;
    this.page = '';
  }

  handleRoute([page]: string[]): void {
    this.page = SETTINGS_PAGES.some((p) => p.page === page) ? page : '';
    this.classList.toggle('page-shown', !!this.page);
  }

  get hasChanges(): boolean {
    return !!this.renderRoot?.querySelector<ZbSettingsAccount>('zb-settings-account')?.hasChanges;
  }

  set hasChanges(_value: boolean) {
    // Derived from the account page's inputs.
  }

  clearChanges(): void {
    this.renderRoot.querySelector<ZbSettingsAccount>('zb-settings-account')?.reset();
  }

  private toggleMenu(): void {
    this.dispatchEvent(new CustomEvent('toggle-menu', { bubbles: true, composed: true }));
  }

  private renderPage() {
    switch (this.page) {
      case 'account':
        return html`<zb-settings-account></zb-settings-account>`;
      case 'security':
        return html`<zb-settings-security></zb-settings-security>`;
      case 'display':
        return html`<zb-settings-display></zb-settings-display>`;
      case 'tags':
        return html`<zb-settings-tags></zb-settings-tags>`;
      case 'tools':
        return html`<zb-settings-tools></zb-settings-tools>`;
      default:
        return nothing;
    }
  }

  render() {
    if (!this.state?.account) return nothing;
    const current = SETTINGS_PAGES.find((p) => p.page === this.page);
    return html`<nav aria-label=${$l('Settings')}>
        <header><h1 @click=${this.toggleMenu}>${$l('Settings')}</h1></header>
        <ul @keydown=${(e: KeyboardEvent) => moveFocusAmong([...this.renderRoot.querySelectorAll<HTMLElement>('.entry')], (e.target as HTMLElement).closest('.entry'), e)}>
          ${SETTINGS_PAGES.map(
            (p) => html`<li>
              <button class="entry" data-page=${p.page} aria-current=${p.page === this.page ? 'page' : nothing}
                @click=${() => this.go(`settings/${p.page}`)}>
                <zb-icon name=${p.icon}></zb-icon><span>${p.label()}</span>
              </button>
            </li>`,
          )}
        </ul>
      </nav>
      <div class="page">
        <header>
          <zb-button variant="icon" class="back" label=${$l('Back')} @click=${() => this.go('settings')}><zb-icon name="back"></zb-icon></zb-button>
          <h1 @click=${this.toggleMenu}>${current ? current.label() : ''}</h1>
        </header>
        <div class="content">${this.renderPage()}</div>
      </div>`;
  }
}

customElements.define('zb-settings', ZbSettings);

declare global {
  interface HTMLElementTagNameMap {
    'zb-settings': ZbSettings;
  }
}
