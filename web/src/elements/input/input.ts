import { LitElement, html, nothing } from 'lit';
import { classMap } from 'lit/directives/class-map.js';
import { live } from 'lit/directives/live.js';
import { $l } from '../../i18n/i18n';
import '../button/button';
import '../icon/icon';
import { inputStyles } from './input.styles';

let nextId = 0;

/**
 * A labelled text input with an optional reveal toggle (for passwords) and a message below it.
 * Sends `input` as the text changes and `enter` when Enter is pressed.
 */
export class ZbInput extends LitElement {
  static properties = {
    label: { type: String },
    type: { type: String },
    value: { type: String },
    placeholder: { type: String },
    required: { type: Boolean },
    maxlength: { type: Number },
    pattern: { type: String },
    readonly: { type: Boolean },
    revealable: { type: Boolean },
    autocomplete: { type: String },
    inputmode: { type: String },
    error: { type: String },
    revealed: { state: true },
  };
  static styles = inputStyles;
  static shadowRootOptions = { ...LitElement.shadowRootOptions, delegatesFocus: true };

  declare label: string;
  declare type: string;
  declare value: string;
  declare placeholder: string;
  declare required: boolean;
  declare maxlength: number | undefined;
  declare pattern: string;
  declare readonly: boolean;
  declare revealable: boolean;
  declare autocomplete: string;
  declare inputmode: string;
  declare error: string;
  declare revealed: boolean;
  private readonly inputId = `zb-input-${++nextId}`;

  constructor() {
    super();
    this.label = '';
    this.type = 'text';
    this.value = '';
    this.placeholder = '';
    this.required = false;
    this.maxlength = undefined;
    this.pattern = '';
    this.readonly = false;
    this.revealable = false;
    this.autocomplete = 'off';
    this.inputmode = '';
    this.error = '';
    this.revealed = false;
  }

  private get input(): HTMLInputElement | null {
    return this.renderRoot?.querySelector('input') ?? null;
  }

  focus(options?: FocusOptions): void {
    this.input?.focus(options);
  }

  select(): void {
    this.input?.select();
  }

  checkValidity(): boolean {
    return this.input ? this.input.checkValidity() : true;
  }

  get validationMessage(): string {
    return this.input?.validationMessage ?? '';
  }

  /** Shows the input's own validation message below it, if any; true when valid. */
  reportValidity(): boolean {
    const valid = this.checkValidity();
    this.error = valid ? '' : this.validationMessage;
    return valid;
  }

  private onInput(e: Event): void {
    this.value = (e.target as HTMLInputElement).value;
    if (this.error) this.error = '';
  }

  private onKeydown(e: KeyboardEvent): void {
    if (e.key === 'Enter' && !e.isComposing) {
      e.preventDefault();
      this.dispatchEvent(new CustomEvent('enter', { bubbles: true, composed: true }));
    }
  }

  render() {
    const secret = this.type === 'password';
    const type = secret && this.revealed ? 'text' : this.type;
    return html`<div class=${classMap({ invalid: !!this.error })}>
      ${this.label ? html`<label for=${this.inputId}>${this.label}</label>` : nothing}
      <div class="field">
        <input
          id=${this.inputId}
          class=${classMap({ secret })}
          .type=${type}
          .value=${live(this.value ?? '')}
          placeholder=${this.placeholder || nothing}
          ?required=${this.required}
          ?readonly=${this.readonly}
          maxlength=${this.maxlength ?? nothing}
          pattern=${this.pattern || nothing}
          autocomplete=${this.autocomplete || nothing}
          inputmode=${this.inputmode || nothing}
          spellcheck="false"
          aria-invalid=${this.error ? 'true' : 'false'}
          aria-describedby=${this.error ? `${this.inputId}-message` : nothing}
          @input=${this.onInput}
          @keydown=${this.onKeydown}
        />
        ${this.revealable && secret
          ? html`<zb-button
              variant="icon"
              label=${this.revealed ? $l('Hide') : $l('Show')}
              @click=${() => (this.revealed = !this.revealed)}
              ><zb-icon name=${this.revealed ? 'hide' : 'show'}></zb-icon
            ></zb-button>`
          : nothing}
      </div>
      ${this.error
        ? html`<div class="message" id="${this.inputId}-message" role="alert">${this.error}</div>`
        : nothing}
    </div>`;
  }
}

customElements.define('zb-input', ZbInput);

declare global {
  interface HTMLElementTagNameMap {
    'zb-input': ZbInput;
  }
}
