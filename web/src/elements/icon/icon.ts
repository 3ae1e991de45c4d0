import { LitElement, css, html } from 'lit';
import { unsafeSVG } from 'lit/directives/unsafe-svg.js';
import svgs from 'qv:icon-svgs';
import { ICONS, type IconName } from './icons';

/** Phosphor's SVG text for a design icon name; empty for an unknown name. */
export function iconSvg(name: string): string {
  const phosphor = (ICONS as Record<string, string>)[name];
  return phosphor ? (svgs[phosphor] ?? '') : '';
}

/** An icon by its design name; sized by `font-size` (1em square), coloured by `color`. */
export class ZbIcon extends LitElement {
  static properties = { name: { type: String, reflect: true } };
  declare name: IconName | string;

  static styles = css`
    :host {
      display: inline-flex;
      width: 1.25em;
      height: 1.25em;
      flex: none;
      align-items: center;
      justify-content: center;
      vertical-align: middle;
    }
    svg {
      width: 100%;
      height: 100%;
      display: block;
    }
  `;

  constructor() {
    super();
    this.name = '';
  }

  render() {
    return html`${unsafeSVG(iconSvg(this.name))}`;
  }
}

customElements.define('zb-icon', ZbIcon);

declare global {
  interface HTMLElementTagNameMap {
    'zb-icon': ZbIcon;
  }
}
