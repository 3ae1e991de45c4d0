import { LitElement, css, html } from 'lit';

/** A grouped box on the backdrop: surface, border, 8 px radius. */
export class ZbCard extends LitElement {
  static styles = css`
    :host {
      display: block;
      background: var(--surface-1);
      color: var(--text);
      border: 1px solid var(--border);
      border-radius: var(--radius-m);
      box-shadow: var(--shadow-1);
      padding: var(--space-6);
      box-sizing: border-box;
    }
    ::slotted([slot='header']) {
      margin: 0 0 var(--space-4);
      font-size: var(--text-l);
      font-weight: var(--weight-bold);
    }
  `;

  render() {
    return html`<slot name="header"></slot><slot></slot>`;
  }
}

customElements.define('zb-card', ZbCard);

declare global {
  interface HTMLElementTagNameMap {
    'zb-card': ZbCard;
  }
}
