// zb-totp: the live one-time code of a secret with a ring that empties once per period.
import { LitElement, css, html, nothing } from 'lit';
import { app } from '../../app/globals';
import { $l } from '../../i18n/i18n';
import { TotpTicker, formatToken, type TickerState } from './totp-ticker';

const RADIUS = 7;
const CIRCUMFERENCE = 2 * Math.PI * RADIUS;

export class ZbTotp extends LitElement {
  static properties = {
    secret: { type: String },
    interval: { type: Number },
    token: { type: String },
    current: { state: true },
  };

  static styles = css`
    :host {
      display: inline-flex;
      align-items: center;
      gap: var(--space-2);
      font-family: var(--font-mono);
      font-variant-numeric: tabular-nums;
    }
    .error {
      font-family: var(--font-text);
      color: var(--negative-text);
    }
    svg {
      flex: none;
      transform: rotate(-90deg);
    }
    .track {
      stroke: var(--border);
    }
    .arc {
      stroke: var(--accent);
      transition: stroke-dashoffset 1s linear;
    }
    @media (prefers-reduced-motion: reduce) {
      .arc {
        transition: none;
      }
    }
  `;

  declare secret: string;
  declare interval: number;
  declare token: string;
  declare current: TickerState;

  private readonly ticker = new TotpTicker({
    compute: async (secret, counter) => (await app.call('otpCode', { secret, counter })).token,
    now: () => Date.now(),
    changed: (state) => {
      this.current = state;
      this.token = state.token;
    },
    invalidText: $l('Invalid Code'),
  });

  constructor() {
    super();
    this.secret = '';
    this.interval = 30;
    this.token = '';
    this.current = this.ticker.state;
  }

  connectedCallback(): void {
    super.connectedCallback();
    this.ticker.set(this.secret, this.interval);
  }

  disconnectedCallback(): void {
    super.disconnectedCallback();
    this.ticker.stop();
  }

  protected willUpdate(changed: Map<string, unknown>): void {
    if ((changed.has('secret') || changed.has('interval')) && this.isConnected && changed.get('secret') !== undefined) {
      this.ticker.set(this.secret, this.interval);
    }
  }

  render() {
    const { token, fraction, error } = this.current;
    if (error) return html`<span class="error">${error}</span>`;
    return html`<span class="code">${formatToken(token)}</span>
      ${token
        ? html`<svg width="18" height="18" viewBox="0 0 18 18" aria-hidden="true">
            <circle class="track" cx="9" cy="9" r=${RADIUS} fill="none" stroke-width="2"></circle>
            <circle class="arc" cx="9" cy="9" r=${RADIUS} fill="none" stroke-width="2"
              stroke-dasharray=${CIRCUMFERENCE} stroke-dashoffset=${CIRCUMFERENCE * fraction}></circle>
          </svg>`
        : nothing}`;
  }
}

customElements.define('zb-totp', ZbTotp);

declare global {
  interface HTMLElementTagNameMap {
    'zb-totp': ZbTotp;
  }
}
