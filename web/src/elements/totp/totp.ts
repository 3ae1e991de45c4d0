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
    itemId: { type: String },
    fieldIndex: { type: Number },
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

  /** The secret; or, without one, the item and the index of the field whose code the App computes. */
  declare secret: string;
  declare itemId: string;
  declare fieldIndex: number;
  declare interval: number;
  declare token: string;
  declare current: TickerState;

  private readonly ticker = new TotpTicker({
    compute: async (secret, counter) =>
      this.secret
        ? (await app.call('otpCode', { secret, counter })).token
        : (await app.call('fieldOtpCode', { itemId: this.itemId, index: this.fieldIndex, counter })).token,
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
    this.itemId = '';
    this.fieldIndex = 0;
    this.interval = 30;
    this.token = '';
    this.current = this.ticker.state;
  }

  connectedCallback(): void {
    super.connectedCallback();
    this.ticker.set(this.key(), this.interval);
  }

  /** What the ticker tells codes apart by. */
  private key(): string {
    return this.secret || (this.itemId ? `${this.itemId}\n${this.fieldIndex}` : '');
  }

  disconnectedCallback(): void {
    super.disconnectedCallback();
    this.ticker.stop();
  }

  protected willUpdate(changed: Map<string, unknown>): void {
    const keyChanged = changed.has('secret') || changed.has('itemId') || changed.has('fieldIndex') || changed.has('interval');
    if (keyChanged && this.isConnected && this.hasUpdated) this.ticker.set(this.key(), this.interval);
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
