import { LitElement, css, html } from 'lit';

/** The circular busy indicator (the page's start-up spinner, in any size via `font-size`). */
export class ZbSpinner extends LitElement {
  static styles = css`
    :host {
      display: inline-block;
      width: 1.25em;
      height: 1.25em;
      color: var(--accent);
    }
    svg {
      width: 100%;
      height: 100%;
      display: block;
      animation: turn 1.2s linear infinite;
    }
    circle {
      fill: none;
      stroke: currentColor;
      stroke-width: 10;
      stroke-linecap: round;
      stroke-dasharray: 252;
      animation: dash 1.5s cubic-bezier(0.44, 0.22, 0.64, 0.86) infinite alternate;
    }
    @keyframes turn {
      to {
        transform: rotate(360deg);
      }
    }
    @keyframes dash {
      from {
        stroke-dashoffset: 240;
      }
      to {
        stroke-dashoffset: 40;
      }
    }
  `;

  render() {
    return html`<svg viewBox="0 0 100 100" role="progressbar" aria-busy="true"><circle cx="50" cy="50" r="40" /></svg>`;
  }
}

customElements.define('zb-spinner', ZbSpinner);

declare global {
  interface HTMLElementTagNameMap {
    'zb-spinner': ZbSpinner;
  }
}
