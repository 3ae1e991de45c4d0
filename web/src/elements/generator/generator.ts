// zb-generator: a passphrase or a random string with its settings; every change makes a new value.
import { LitElement, css, html, nothing } from 'lit';
import { app } from '../../app/globals';
import { $l } from '../../i18n/i18n';
import { setClipboard } from '../../lib/clipboard';
import '../button/button';
import '../checkbox/checkbox';
import { AVAILABLE_LANGUAGES, DEFAULT_SETTINGS, generatorCall, separators, type GeneratorSettings } from './generator-logic';

export class ZbGenerator extends LitElement {
  static properties = { settings: { state: true }, value: { state: true } };

  static styles = css`
    :host {
      display: block;
      font-family: var(--font-text);
      color: var(--text);
    }
    .modes {
      display: flex;
      gap: 2px;
      padding: 2px;
      border-radius: var(--radius-m);
      background: var(--surface-3);
    }
    .modes button {
      flex: 1;
      height: 30px;
      border: none;
      border-radius: 6px;
      background: none;
      color: var(--text-secondary);
      font: inherit;
      cursor: pointer;
    }
    .modes button[aria-pressed='true'] {
      background: var(--surface-1);
      color: var(--text);
      font-weight: var(--weight-medium);
      box-shadow: var(--shadow-1);
    }
    button:focus-visible,
    select:focus-visible,
    input:focus-visible {
      outline: 2px solid var(--accent);
      outline-offset: 2px;
    }
    .settings {
      display: grid;
      gap: var(--space-3);
      margin: var(--space-4) 0;
    }
    label {
      display: grid;
      grid-template-columns: 9em 1fr auto;
      align-items: center;
      gap: var(--space-3);
      font-size: var(--text-s);
      color: var(--text-secondary);
    }
    select {
      height: 32px;
      padding: 0 var(--space-2);
      border: 1px solid var(--border-strong);
      border-radius: var(--radius-s);
      background: var(--surface-1);
      color: var(--text);
      font: inherit;
      grid-column: 2 / 4;
    }
    input[type='range'] {
      accent-color: var(--accent);
    }
    .unit {
      min-width: 5em;
      text-align: right;
      font-variant-numeric: tabular-nums;
      color: var(--text);
    }
    .toggles {
      display: flex;
      flex-wrap: wrap;
      gap: var(--space-4);
    }
    .result {
      min-height: 3em;
      padding: var(--space-3) var(--space-4);
      border: 1px dashed var(--border-strong);
      border-radius: var(--radius-m);
      background: var(--surface-2);
      font-family: var(--font-mono);
      font-size: var(--text-l);
      text-align: center;
      overflow-wrap: anywhere;
    }
    .buttons {
      display: flex;
      gap: var(--space-2);
      margin-top: var(--space-3);
    }
    .buttons zb-button {
      flex: 1;
    }
  `;

  declare settings: GeneratorSettings;
  declare value: string;
  private generation = 0;

  constructor() {
    super();
    this.settings = { ...DEFAULT_SETTINGS };
    this.value = '';
  }

  /** Makes a new value from the current settings. */
  async generate(): Promise<string> {
    const generation = ++this.generation;
    const call = generatorCall(this.settings, app.state?.device.locale ?? 'en');
    const value = call.op === 'none' ? '' : (await app.call(call.op, call.args as never)).value;
    if (generation === this.generation) this.value = value;
    return value;
  }

  private change(changes: Partial<GeneratorSettings>): void {
    this.settings = { ...this.settings, ...changes };
    void this.generate();
  }

  private renderWords() {
    const s = this.settings;
    return html`<label>${$l('separator')}
        <select @change=${(e: Event) => this.change({ separator: (e.target as HTMLSelectElement).value })}>
          ${separators().map((o) => html`<option value=${o.value} ?selected=${(s.separator || '-') === o.value}>${o.label}</option>`)}
        </select>
      </label>
      <label>${$l('language')}
        <select @change=${(e: Event) => this.change({ language: (e.target as HTMLSelectElement).value })}>
          ${s.language ? nothing : html`<option value="" selected>${app.state?.device.locale ?? ''}</option>`}
          ${AVAILABLE_LANGUAGES.map((o) => html`<option value=${o.value} ?selected=${s.language === o.value}>${o.label}</option>`)}
        </select>
      </label>
      <label>${$l('words')}
        <input type="range" min="3" max="12" step="1" .value=${String(s.words)} aria-label=${$l('words')}
          @input=${(e: Event) => this.change({ words: Number((e.target as HTMLInputElement).value) })} />
        <span class="unit">${s.words} ${$l('words')}</span>
      </label>`;
  }

  private renderChars() {
    const s = this.settings;
    const toggle = (key: 'lower' | 'upper' | 'numbers' | 'other', label: string) =>
      html`<zb-checkbox ?checked=${s[key]} @change=${(e: Event) => this.change({ [key]: (e.target as HTMLInputElement).checked })}>${label}</zb-checkbox>`;
    return html`<div class="toggles">
        ${toggle('lower', 'a-z')} ${toggle('upper', 'A-Z')} ${toggle('numbers', '0-9')} ${toggle('other', '?()/%...')}
      </div>
      <label>${$l('length')}
        <input type="range" min="5" max="150" step="1" .value=${String(s.length)} aria-label=${$l('length')}
          @input=${(e: Event) => this.change({ length: Number((e.target as HTMLInputElement).value) })} />
        <span class="unit">${s.length}</span>
      </label>`;
  }

  render() {
    const words = this.settings.mode === 'words';
    return html`<div class="modes" role="group">
        <button aria-pressed=${words ? 'true' : 'false'} @click=${() => this.change({ mode: 'words' })}>${$l('passphrase')}</button>
        <button aria-pressed=${words ? 'false' : 'true'} @click=${() => this.change({ mode: 'chars' })}>${$l('random string')}</button>
      </div>
      <div class="settings">${words ? this.renderWords() : this.renderChars()}</div>
      <div class="result" aria-live="polite">${this.value}</div>
      <div class="buttons">
        <zb-button @click=${() => void this.generate()}>${$l('Regenerate')}</zb-button>
        <zb-button @click=${() => void setClipboard(this.value, this.value)}>${$l('Copy')}</zb-button>
      </div>`;
  }
}

customElements.define('zb-generator', ZbGenerator);

declare global {
  interface HTMLElementTagNameMap {
    'zb-generator': ZbGenerator;
  }
}
