// zb-field-input: the value editor of a field in edit mode, by type: a growing text area for text, the
// rich-text editor for notes, a secret input with a QR button for one-time-password secrets, a password
// input with a generate button, and a typed single-line input otherwise. Suggestions (user names, fresh
// passwords) drop below the input while it has the focus; choosing one sets the value.
import { LitElement, css, html, nothing } from 'lit';
import { live } from 'lit/directives/live.js';
import { app } from '../../app/globals';
import { $l } from '../../i18n/i18n';
import { DEFAULT_SETTINGS, generatorCall } from '../../elements/generator/generator-logic';
import '../../elements/icon/icon';

/** The input kind each single-line type is edited with. */
const INPUT_TYPES: Record<string, string> = {
  email: 'email', url: 'url', date: 'date', month: 'month', pin: 'text', credit: 'text', phone: 'tel',
};
const NUMERIC_TYPES = new Set(['pin', 'credit']);

/** How long the suggestions stay after the input loses the focus (time for a click on one). */
const SUGGESTIONS_LINGER_MS = 50;

let richInputLoading: Promise<unknown> | null = null;

/** The rich-text editor is loaded the first time a note is edited. */
function loadRichInput(): Promise<unknown> {
  richInputLoading ??= import('../../elements/rich-input/rich-input');
  return richInputLoading;
}

export class ZbFieldInput extends LitElement {
  static properties = {
    type: { type: String },
    value: { type: String },
    pattern: { type: String },
    ignoreCase: { type: Boolean },
    suggestions: { state: true },
    focused: { state: true },
    richReady: { state: true },
  };

  static styles = css`
    :host {
      display: block;
      position: relative;
    }
    .row {
      display: flex;
      align-items: flex-start;
      gap: var(--space-1);
    }
    input,
    textarea {
      flex: 1;
      min-width: 0;
      box-sizing: border-box;
      height: 32px;
      padding: 0 var(--space-2);
      border: 1px solid var(--border-strong);
      border-radius: var(--radius-s);
      background: var(--surface-1);
      color: var(--text);
      font: inherit;
      font-size: var(--text-m);
    }
    textarea {
      height: auto;
      min-height: 32px;
      padding: 6px var(--space-2);
      resize: none;
      field-sizing: content;
      overflow: hidden;
    }
    .mono {
      font-family: var(--font-mono);
    }
    input:focus,
    textarea:focus {
      outline: none;
      border-color: var(--accent);
      box-shadow: var(--focus-ring);
    }
    input[aria-invalid='true'] {
      border-color: var(--negative);
    }
    .tool {
      flex: none;
      display: inline-flex;
      align-items: center;
      justify-content: center;
      width: 32px;
      height: 32px;
      border: 1px solid var(--border);
      border-radius: var(--radius-s);
      background: var(--surface-1);
      color: var(--text-secondary);
      cursor: pointer;
    }
    .tool:hover {
      color: var(--text);
      border-color: var(--accent);
    }
    .tool:focus-visible {
      outline: 2px solid var(--accent);
      outline-offset: 2px;
    }
    .drawer {
      margin-top: 4px;
      padding: var(--space-1);
      border: 1px solid var(--border);
      border-radius: var(--radius-m);
      background: var(--surface-1);
      box-shadow: var(--shadow-1);
      max-height: 200px;
      overflow-y: auto;
    }
    .drawer button {
      display: flex;
      align-items: center;
      gap: var(--space-2);
      width: 100%;
      min-height: 28px;
      padding: 0 var(--space-2);
      border: none;
      border-radius: var(--radius-s);
      background: none;
      color: var(--text);
      font: inherit;
      font-size: var(--text-s);
      text-align: left;
      cursor: pointer;
      overflow-wrap: anywhere;
    }
    .drawer button:hover,
    .drawer button:focus-visible {
      background: var(--surface-2);
      outline: none;
    }
  `;

  declare type: string;
  declare value: string;
  declare pattern: string;
  declare ignoreCase: boolean;
  declare suggestions: string[];
  declare focused: boolean;
  declare richReady: boolean;
  private blurTimer: ReturnType<typeof setTimeout> | undefined;
  private suggestionsFor = '';

  constructor() {
    super();
    this.type = 'text';
    this.value = '';
    this.pattern = '';
    this.ignoreCase = false;
    this.suggestions = [];
    this.focused = false;
    this.richReady = false;
  }

  protected willUpdate(changed: Map<string, unknown>): void {
    if (changed.has('type') && this.type === 'note' && !this.richReady) {
      void loadRichInput().then(() => (this.richReady = true));
    }
  }

  /** Focuses the editor (and selects nothing). */
  focus(): void {
    void this.updateComplete.then(() => {
      const target = this.renderRoot.querySelector<HTMLElement>('input, textarea, zb-rich-input');
      target?.focus();
    });
  }

  /** Whether the value is empty or passes the type's pattern (a JavaScript expression tested on it). */
  matchesPattern(): boolean {
    if (!this.value || !this.pattern || this.type === 'note' || this.type === 'text') return true;
    try {
      return new RegExp(this.pattern, this.ignoreCase ? 'i' : '').test(this.value);
    } catch {
      return true;
    }
  }

  private setValue(value: string): void {
    this.value = value;
    this.dispatchEvent(new CustomEvent('value-change', { detail: { value }, bubbles: true, composed: true }));
    void this.refreshSuggestions();
  }

  private send(name: string): void {
    this.dispatchEvent(new CustomEvent(name, { bubbles: true, composed: true }));
  }

  private onFocus(): void {
    clearTimeout(this.blurTimer);
    this.focused = true;
    void this.refreshSuggestions();
  }

  private onBlur(): void {
    clearTimeout(this.blurTimer);
    this.blurTimer = setTimeout(() => (this.focused = false), SUGGESTIONS_LINGER_MS);
  }

  private async refreshSuggestions(): Promise<void> {
    const key = `${this.type}\u0000${this.value}`;
    if (key === this.suggestionsFor) return;
    this.suggestionsFor = key;
    let next: string[] = [];
    try {
      if (this.type === 'username') {
        next = (await app.call('usernameSuggestions', { text: this.value })).names;
      } else if (this.type === 'password' && !this.value) {
        const passphrase = generatorCall(DEFAULT_SETTINGS, app.state?.device.locale ?? 'en');
        // Each suggestion stands alone: one that cannot be made leaves the other.
        const made = await Promise.allSettled([
          app.call('randomString', { length: 16, lower: true, upper: true, numbers: true, other: false }),
          passphrase.op === 'generatePassphrase' ? app.call('generatePassphrase', passphrase.args) : Promise.reject(),
        ]);
        next = made.flatMap((r) => (r.status === 'fulfilled' ? [r.value.value] : []));
      }
    } catch {
      next = [];
    }
    if (key === this.suggestionsFor) this.suggestions = next;
  }

  private renderDrawer() {
    if (!this.focused) return nothing;
    if (this.type === 'totp' && !this.value) {
      return html`<div class="drawer">
        <button @mousedown=${(e: Event) => e.preventDefault()} @click=${() => this.send('scan')}>
          <zb-icon name="qrcode"></zb-icon>${$l('Scan QR Code')}
        </button>
      </div>`;
    }
    if (!this.suggestions.length) return nothing;
    const icon = this.type === 'username' ? 'user' : 'generator';
    return html`<div class="drawer" role="listbox">
      ${this.suggestions.map(
        (s) => html`<button role="option" class=${this.type === 'password' ? 'mono' : ''}
          @mousedown=${(e: Event) => e.preventDefault()} @click=${() => this.setValue(s)}>
          <zb-icon name=${icon}></zb-icon>${s}
        </button>`,
      )}
    </div>`;
  }

  private renderEditor() {
    const onInput = (e: Event) => this.setValue((e.target as HTMLInputElement).value);
    switch (this.type) {
      case 'text':
        return html`<textarea rows="1" .value=${live(this.value)} placeholder=${$l('Enter Value Here')}
          @input=${onInput} @focus=${() => this.onFocus()} @blur=${() => this.onBlur()}></textarea>`;
      case 'note':
        return this.richReady
          ? html`<zb-rich-input .value=${this.value}
              @input=${(e: CustomEvent<{ value: string }>) => {
                e.stopPropagation();
                this.setValue(e.detail.value);
              }}
              @toggle-fullscreen=${(e: Event) => {
                e.stopPropagation();
                this.send('expand-note');
              }}></zb-rich-input>`
          : html`<textarea rows="3" .value=${live(this.value)} @input=${onInput}></textarea>`;
      case 'totp':
        return html`<input class="mono" .value=${live(this.value)} placeholder=${$l('Enter Secret')} autocomplete="off"
            spellcheck="false" @input=${onInput} @focus=${() => this.onFocus()} @blur=${() => this.onBlur()} />
          <button class="tool" title=${$l('Scan QR Code')} aria-label=${$l('Scan QR Code')} @click=${() => this.send('scan')}>
            <zb-icon name="qrcode"></zb-icon>
          </button>`;
      case 'password':
        return html`<input class="mono" .value=${live(this.value)} placeholder=${$l('Enter Password')} autocomplete="off"
            spellcheck="false" @input=${onInput} @focus=${() => this.onFocus()} @blur=${() => this.onBlur()} />
          <button class="tool" title=${$l('Generate')} aria-label=${$l('Generate')} @click=${() => this.send('generate')}>
            <zb-icon name="generator"></zb-icon>
          </button>`;
      default:
        return html`<input type=${INPUT_TYPES[this.type] ?? 'text'} .value=${live(this.value)}
          inputmode=${NUMERIC_TYPES.has(this.type) ? 'numeric' : 'text'} aria-invalid=${this.matchesPattern() ? 'false' : 'true'}
          placeholder=${$l('Enter Value Here')} autocomplete="off"
          @input=${onInput} @focus=${() => this.onFocus()} @blur=${() => this.onBlur()} />`;
    }
  }

  render() {
    return html`<div class="row">${this.renderEditor()}</div>
      ${this.renderDrawer()}`;
  }
}

customElements.define('zb-field-input', ZbFieldInput);

declare global {
  interface HTMLElementTagNameMap {
    'zb-field-input': ZbFieldInput;
  }
}
