// zb-item-icon: an item's symbol, or the site icon of its first address when site icons are on (fetched
// from the configured service; any failure falls back to the symbol without a word).
import { LitElement, css, html } from 'lit';
import { pageConfig } from '../../app/page-config';
import { StateMixin } from '../../mixins/state';
import type { IconName } from '../../elements/icon/icons';
import '../../elements/icon/icon';

/** The symbol of an item: its own icon, else one chosen by the types of its fields. */
export function itemSymbol(icon: string | null | undefined, types: readonly string[]): IconName {
  if (icon) return icon as IconName;
  const has = (t: string) => types.includes(t);
  if (has('url')) return 'web';
  if (has('credit')) return 'credit';
  if (has('username') && has('password')) return 'login';
  if (has('email') && has('password')) return 'email';
  if (has('password') || has('pin')) return 'lock';
  return 'note';
}

/** The site-icon address for an address field's value: the service + host + ".ico"; null without either. */
export function faviconAddress(service: string, value: string): string | null {
  if (!service || !value.trim()) return null;
  let host = value.trim();
  try {
    const url = new URL(host);
    if (url.hostname) host = url.hostname;
  } catch {
    // not an absolute address: the value itself names the host
  }
  host = host.replace(/^\*\./, '');
  if (!host || /[\s/?#]/.test(host)) return null;
  return `${service}${encodeURIComponent(host)}.ico`;
}

/** How long an address must stay shown before its site icon is loaded. */
const ICON_SETTLE_MS = 250;

export class ZbItemIcon extends StateMixin(LitElement) {
  static properties = {
    icon: { type: String },
    types: { attribute: false },
    url: { type: String },
    service: { state: true },
    failed: { state: true },
  };
  static styles = css`
    :host {
      display: inline-flex;
      align-items: center;
      justify-content: center;
      width: 1em;
      height: 1em;
      flex: none;
    }
    img {
      width: 100%;
      height: 100%;
      border-radius: 4px;
      object-fit: contain;
    }
  `;

  declare icon: string | null;
  declare types: string[];
  declare url: string;
  declare service: string;
  declare failed: boolean;

  constructor() {
    super();
    this.icon = null;
    this.types = [];
    this.url = '';
    this.service = '';
    this.failed = false;
    void pageConfig().then((c) => (this.service = c.faviconService));
  }

  private settleTimer: ReturnType<typeof setTimeout> | undefined;
  private settled = false;

  protected willUpdate(changed: Map<string, unknown>): void {
    if (changed.has('url')) {
      this.failed = false;
      // A row scrolled past quickly shows only its symbol: the site icon is asked for once the same
      // address has stayed in sight for a moment (a fast scroll through a long list loads none).
      this.settled = false;
      clearTimeout(this.settleTimer);
      this.settleTimer = setTimeout(() => {
        this.settled = true;
        this.requestUpdate();
      }, ICON_SETTLE_MS);
    }
  }

  disconnectedCallback(): void {
    super.disconnectedCallback();
    clearTimeout(this.settleTimer);
  }

  render() {
    const wanted = this.settled && this.state?.settings.favicons && !this.failed;
    const address = wanted ? faviconAddress(this.service, this.url) : null;
    if (address) {
      return html`<img src=${address} alt="" referrerpolicy="no-referrer" @error=${() => (this.failed = true)} />`;
    }
    return html`<zb-icon name=${itemSymbol(this.icon, this.types)}></zb-icon>`;
  }
}

customElements.define('zb-item-icon', ZbItemIcon);

declare global {
  interface HTMLElementTagNameMap {
    'zb-item-icon': ZbItemIcon;
  }
}
