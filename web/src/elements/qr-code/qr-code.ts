// zb-qr-code: a text as a QR code, drawn from the modules the native side computes (dark on white in
// both themes, so that cameras read it).
import { LitElement, css, html, nothing, svg } from 'lit';
import { app } from '../../app/globals';

export class ZbQrCode extends LitElement {
  static properties = {
    text: { type: String },
    label: { type: String },
    code: { state: true },
  };

  static styles = css`
    :host {
      display: block;
      width: 200px;
      max-width: 100%;
      margin: 0 auto;
    }
    svg {
      display: block;
      width: 100%;
      height: auto;
      border-radius: var(--radius-s);
    }
  `;

  declare text: string;
  /** What the picture is, for screen readers. */
  declare label: string;
  declare code: { size: number; path: string } | null;
  private requested = '';

  constructor() {
    super();
    this.text = '';
    this.label = '';
    this.code = null;
  }

  protected willUpdate(): void {
    if (this.text === this.requested) return;
    const text = (this.requested = this.text);
    this.code = null;
    if (!text) return;
    app.call('qrCode', { text }).then(
      (code) => {
        if (this.requested === text) this.code = code;
      },
      () => {},
    );
  }

  render() {
    const c = this.code;
    if (!c) return nothing;
    return html`<svg viewBox="0 0 ${c.size} ${c.size}" role="img" aria-label=${this.label} shape-rendering="crispEdges">
      ${svg`<rect width=${c.size} height=${c.size} fill="#fff"></rect><path d=${c.path} fill="#000"></path>`}
    </svg>`;
  }
}

customElements.define('zb-qr-code', ZbQrCode);

declare global {
  interface HTMLElementTagNameMap {
    'zb-qr-code': ZbQrCode;
  }
}
