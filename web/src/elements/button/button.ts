import { LitElement, html, nothing } from 'lit';
import { classMap } from 'lit/directives/class-map.js';
import '../icon/icon';
import '../spinner/spinner';
import { buttonStyles } from './button.styles';

export type ButtonVariant = 'primary' | 'secondary' | 'negative' | 'icon';

/**
 * A button: primary, secondary, negative or icon-only (then `label` names it for assistive technology).
 * `start()` shows progress, `success()` ends it, `fail()` shows the failure briefly.
 */
export class ZbButton extends LitElement {
  static properties = {
    variant: { type: String, reflect: true },
    busy: { type: Boolean, reflect: true },
    failed: { type: Boolean, reflect: true },
    disabled: { type: Boolean, reflect: true },
    label: { type: String },
  };
  static styles = buttonStyles;
  static shadowRootOptions = { ...LitElement.shadowRootOptions, delegatesFocus: true };

  declare variant: ButtonVariant;
  declare busy: boolean;
  declare failed: boolean;
  declare disabled: boolean;
  declare label: string;
  private failTimer: ReturnType<typeof setTimeout> | undefined;

  constructor() {
    super();
    this.variant = 'secondary';
    this.busy = false;
    this.failed = false;
    this.disabled = false;
    this.label = '';
    // A click on a disabled or busy button does not reach the listeners of the host.
    this.addEventListener(
      'click',
      (e) => {
        if (this.disabled || this.busy) e.stopImmediatePropagation();
      },
      { capture: true },
    );
  }

  start(): void {
    clearTimeout(this.failTimer);
    this.failed = false;
    this.busy = true;
  }

  success(): void {
    clearTimeout(this.failTimer);
    this.busy = false;
    this.failed = false;
  }

  fail(): void {
    this.busy = false;
    this.failed = true;
    clearTimeout(this.failTimer);
    this.failTimer = setTimeout(() => (this.failed = false), 1500);
  }

  render() {
    const classes = { [this.variant]: true, busy: this.busy, failed: this.failed };
    return html`<button
      part="button"
      class=${classMap(classes)}
      ?disabled=${this.disabled}
      aria-busy=${this.busy ? 'true' : 'false'}
      aria-label=${this.label || nothing}
      title=${(this.variant === 'icon' && this.label) || nothing}
    >
      <span class="content"><slot></slot></span>
      ${this.busy ? html`<span class="state"><zb-spinner></zb-spinner></span>` : nothing}
      ${this.failed ? html`<span class="state"><zb-icon name="error"></zb-icon></span>` : nothing}
    </button>`;
  }
}

customElements.define('zb-button', ZbButton);

declare global {
  interface HTMLElementTagNameMap {
    'zb-button': ZbButton;
  }
}
