// zb-fingerprint: a public key as a small picture (the drunken-bishop walk over its SHA-256 fingerprint),
// with the fingerprint's digits in a pop-up on hover.
import { LitElement, css, html, nothing, svg } from 'lit';
import { app } from '../../app/globals';
import { $l } from '../../i18n/i18n';

export class ZbFingerprint extends LitElement {
  static properties = {
    key: { type: String },
    art: { state: true },
  };

  static styles = css`
    :host {
      position: relative;
      display: inline-block;
      width: 44px;
      height: 44px;
      color: var(--text);
    }
    svg {
      display: block;
      width: 100%;
      height: 100%;
      border-radius: var(--radius-s);
      background: var(--surface-1);
    }
    .popup {
      position: absolute;
      z-index: 10;
      top: calc(100% + 6px);
      left: 50%;
      transform: translateX(-50%);
      width: 24ch;
      padding: var(--space-2) var(--space-3);
      border-radius: var(--radius-m);
      background: var(--surface-1);
      box-shadow: var(--shadow-2);
      font-size: var(--text-xs);
      visibility: hidden;
      opacity: 0;
      transition: opacity var(--duration-fast) var(--ease);
    }
    :host(:hover) .popup,
    :host(:focus-visible) .popup {
      visibility: visible;
      opacity: 1;
    }
    .digits {
      font-family: var(--font-mono);
      word-break: break-all;
    }
  `;

  /** The public key in base64 (either alphabet). */
  declare key: string;
  declare art: { fingerprint: string; values: number[][] } | null;
  private requested = '';

  constructor() {
    super();
    this.key = '';
    this.art = null;
  }

  protected willUpdate(changed: Map<string, unknown>): void {
    if (changed.has('key') && this.key !== this.requested) {
      this.requested = this.key;
      this.art = null;
      if (!this.key) return;
      const key = this.key;
      app.call('keyFingerprint', { key }).then(
        (art) => {
          if (this.requested === key) this.art = art;
        },
        () => undefined,
      );
    }
  }

  render() {
    if (!this.art) return nothing;
    const { values, fingerprint } = this.art;
    // Row r, column c of the walk is drawn at x = r, y = c: the grid mirrored along its diagonal.
    const cells = values.flatMap((row, r) =>
      row.map((value, c) =>
        value > 0 ? svg`<rect x=${r} y=${c} width="1" height="1" fill="currentColor" opacity=${Math.min(value, 10) / 10}></rect>` : nothing,
      ),
    );
    return html`<svg viewBox="0 0 ${values.length} ${values[0]?.length ?? 0}" shape-rendering="crispEdges" role="img"
        aria-label=${$l('Public Key Fingerprint')}>${cells}</svg>
      <div class="popup" role="tooltip"><strong>${$l('Public Key Fingerprint')}:</strong>
        <div class="digits">${fingerprint}</div></div>`;
  }
}

customElements.define('zb-fingerprint', ZbFingerprint);

declare global {
  interface HTMLElementTagNameMap {
    'zb-fingerprint': ZbFingerprint;
  }
}
