import { LitElement, css, html } from 'lit';
import '../icon/icon';

/** A check box with its label in the default slot; sends `change` when toggled. */
export class ZbCheckbox extends LitElement {
  static properties = { checked: { type: Boolean, reflect: true }, disabled: { type: Boolean, reflect: true } };
  static styles = css`
    :host {
      display: inline-flex;
      font-size: var(--text-m);
      color: var(--text);
    }
    button {
      display: inline-flex;
      align-items: center;
      gap: var(--space-2);
      padding: var(--space-1) 0;
      border: none;
      background: none;
      color: inherit;
      font: inherit;
      cursor: pointer;
      text-align: left;
    }
    button:disabled {
      opacity: 0.5;
      cursor: default;
    }
    button:focus-visible .box {
      outline: 2px solid var(--accent);
      outline-offset: 2px;
    }
    .box {
      display: inline-flex;
      align-items: center;
      justify-content: center;
      flex: none;
      width: 18px;
      height: 18px;
      border-radius: var(--radius-s);
      border: 1px solid var(--border-strong);
      background: var(--surface-1);
      color: var(--accent-contrast);
      font-size: 12px;
      transition: background var(--duration-fast) var(--ease), border-color var(--duration-fast) var(--ease);
    }
    :host([checked]) .box {
      background: var(--accent);
      border-color: var(--accent);
    }
  `;
  static shadowRootOptions = { ...LitElement.shadowRootOptions, delegatesFocus: true };

  declare checked: boolean;
  declare disabled: boolean;

  constructor() {
    super();
    this.checked = false;
    this.disabled = false;
  }

  private toggle(): void {
    this.checked = !this.checked;
    this.dispatchEvent(new Event('change', { bubbles: true, composed: true }));
  }

  render() {
    return html`<button
      role="checkbox"
      aria-checked=${this.checked ? 'true' : 'false'}
      ?disabled=${this.disabled}
      @click=${this.toggle}
    >
      <span class="box">${this.checked ? html`<zb-icon name="check"></zb-icon>` : ''}</span>
      <slot></slot>
    </button>`;
  }
}

customElements.define('zb-checkbox', ZbCheckbox);

declare global {
  interface HTMLElementTagNameMap {
    'zb-checkbox': ZbCheckbox;
  }
}
