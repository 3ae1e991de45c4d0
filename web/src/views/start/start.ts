// The start area: one card on the backdrop, the logo above it, holding the login/sign-up, unlock and
// recovery views. It fades in with the start pages and out (600 ms) when the main area takes over.
import { LitElement, css, html } from 'lit';
import './login-signup';
import './unlock';
import './recover';

export type StartAreaPage = 'start' | 'login' | 'signup' | 'unlock' | 'recover';

const START_PAGES: readonly string[] = ['start', 'login', 'signup', 'unlock', 'recover'];

type Screen = 'login-signup' | 'unlock' | 'recover';

function screenOf(page: string): Screen | null {
  if (page === 'unlock' || page === 'recover') return page;
  return START_PAGES.includes(page) ? 'login-signup' : null;
}

const logo = html`<svg viewBox="0 0 48 48" width="48" height="48" aria-hidden="true">
  <rect x="4" y="4" width="40" height="40" rx="12" fill="var(--accent)"></rect>
  <circle cx="24" cy="20" r="6" fill="var(--accent-contrast)"></circle>
  <path d="M21.5 24 h5 l1.5 11 h-8 z" fill="var(--accent-contrast)"></path>
</svg>`;

export class ZbStart extends LitElement {
  static properties = {
    page: { type: String, reflect: true },
    leaving: { type: Boolean, reflect: true },
  };

  /** The root view's current page; any page that is not a start page sends the area away. */
  declare page: string;
  declare leaving: boolean;
  private shownScreen: Screen | null = null;
  private away = false;

  constructor() {
    super();
    this.page = 'start';
    this.leaving = false;
  }

  static styles = css`
    :host {
      position: fixed;
      inset: 0;
      z-index: 5;
      display: block;
      overflow: auto;
      background: var(--app-backdrop-background);
      color: var(--app-backdrop-color);
      font-family: var(--font-text);
      transition:
        opacity var(--duration-exit) var(--ease),
        visibility 0s linear 0s;
    }
    :host([leaving]) {
      opacity: 0;
      visibility: hidden;
      pointer-events: none;
      transition:
        opacity var(--duration-exit) var(--ease),
        visibility 0s linear var(--duration-exit);
    }
    .frame {
      box-sizing: border-box;
      min-height: 100%;
      display: flex;
      flex-direction: column;
      align-items: center;
      justify-content: center;
      padding: var(--space-8) var(--space-4);
      gap: var(--space-5);
    }
    .brand {
      display: flex;
      align-items: center;
      gap: var(--space-3);
      font-size: var(--text-xxl);
      font-weight: var(--weight-bold);
      letter-spacing: -0.01em;
    }
    zb-card {
      width: 400px;
      max-width: 100%;
      padding: var(--space-7) var(--space-6);
    }
  `;

  protected willUpdate(changed: Map<PropertyKey, unknown>): void {
    if (changed.has('page')) this.leaving = !screenOf(this.page);
  }

  protected updated(changed: Map<PropertyKey, unknown>): void {
    if (!changed.has('page')) return;
    const screen = screenOf(this.page);
    if (!screen) {
      // While leaving, the last screen stays in place under the fading area.
      this.away = true;
      return;
    }
    if (screen !== this.shownScreen || this.away) this.playEntrance();
    this.shownScreen = screen;
    this.away = false;
  }

  private playEntrance() {
    const frame = this.renderRoot.querySelector<HTMLElement>('.frame');
    if (!frame || typeof frame.animate !== 'function') return;
    if (typeof matchMedia === 'function' && matchMedia('(prefers-reduced-motion: reduce)').matches) return;
    // No fill: once played the frame carries no transform, so the views' modal dialogs are not affected.
    frame.animate(
      [
        { opacity: 0, transform: 'translateY(12px) scale(0.98)' },
        { opacity: 1, transform: 'none' },
      ],
      { duration: 400, easing: 'cubic-bezier(0.2, 0, 0, 1)' },
    );
  }

  render() {
    const screen = screenOf(this.page) ?? this.shownScreen;
    return html`<div class="frame">
      <div class="brand">${logo}<span>Quorvane</span></div>
      <zb-card>
        <zb-login-signup ?hidden=${screen !== 'login-signup'}></zb-login-signup>
        <zb-unlock ?hidden=${screen !== 'unlock'}></zb-unlock>
        <zb-recover ?hidden=${screen !== 'recover'}></zb-recover>
      </zb-card>
    </div>`;
  }
}

customElements.define('zb-start', ZbStart);

declare global {
  interface HTMLElementTagNameMap {
    'zb-start': ZbStart;
  }
}
