// zb-field: one field of an item: its name, its audit badges, its value (masked where the type hides it, the
// live code for a one-time-password secret, rendered Markdown for a note) and, under the pointer, its
// actions. In edit mode the name and value are inputs, with remove and move buttons beside them; every
// change is reported (`field-change`), the item view keeps the working copy.
import { LitElement, css, html, nothing } from 'lit';
import { unsafeHTML } from 'lit/directives/unsafe-html.js';
import { $l } from '../../i18n/i18n';
import { handleMarkdownLinkClick, renderMarkdown } from '../../lib/markdown';
import type { FieldDetail } from '../../bridge/results';
import type { IconName } from '../../elements/icon/icons';
import { REPORT_TYPES, reportDescription, reportIcon, reportTitle } from './list-logic';
import '../../elements/icon/icon';
import '../../elements/totp/totp';
import './field-input';

export type { FieldDetail };

/** The icon of each field type (unknown types show as text). */
export const FIELD_ICONS: Record<string, IconName> = {
  username: 'user', password: 'password', email: 'email', url: 'url', date: 'date', month: 'month',
  credit: 'credit', phone: 'phone', pin: 'pin', totp: 'totp', note: 'note', text: 'text',
};

/** The address a url field opens: "https://" is put in front unless it starts with "http". */
export function addressToOpen(value: string): string {
  return value.startsWith('http') ? value : `https://${value}`;
}

export class ZbField extends LitElement {
  static properties = {
    field: { attribute: false },
    editing: { type: Boolean, reflect: true },
    audit: { attribute: false },
    pattern: { type: String },
    ignoreCase: { type: Boolean },
    canMoveUp: { type: Boolean },
    canMoveDown: { type: Boolean },
    unmaskOnHover: { type: Boolean },
    masked: { state: true },
    hovered: { state: true },
  };

  static styles = css`
    :host {
      display: block;
      padding: var(--space-2) var(--space-3);
      border-radius: var(--radius-m);
      transition: background var(--duration-fast) var(--ease);
    }
    :host(:hover:not([editing])) {
      background: var(--surface-2);
    }
    :host([editing]) {
      display: flex;
      gap: var(--space-2);
      align-items: flex-start;
    }
    .main {
      flex: 1;
      min-width: 0;
    }
    .name-input {
      flex: 1;
      min-width: 0;
      height: 24px;
      padding: 0 var(--space-1);
      border: 1px solid transparent;
      border-radius: var(--radius-s);
      background: none;
      color: var(--text-secondary);
      font: inherit;
    }
    .name-input:hover {
      border-color: var(--border);
    }
    .name-input:focus {
      outline: none;
      border-color: var(--accent);
      color: var(--text);
    }
    zb-field-input {
      margin-top: var(--space-1);
    }
    .side {
      display: flex;
      gap: 2px;
      /* level with the value input: below the name line and the input's top margin */
      padding-top: calc(24px + var(--space-1) + 2px);
    }
    .side button {
      width: 28px;
      height: 28px;
      justify-content: center;
      padding: 0;
    }
    .side button:disabled {
      opacity: 0.4;
      cursor: default;
    }
    .badge {
      display: inline-flex;
      align-items: center;
      justify-content: center;
      width: 20px;
      height: 20px;
      border-radius: var(--radius-s);
      background: var(--negative-tint);
      color: var(--negative-text);
      cursor: help;
    }
    .head {
      display: flex;
      align-items: center;
      min-height: 24px;
      gap: var(--space-2);
      font-size: var(--text-xs);
      font-weight: var(--weight-medium);
      color: var(--text-secondary);
    }
    .name {
      flex: 1;
    }
    .value {
      margin-top: var(--space-1);
      min-height: 20px;
      overflow-wrap: anywhere;
    }
    .mono {
      font-family: var(--font-mono);
    }
    .empty {
      color: var(--text-tertiary);
    }
    .note :first-child {
      margin-top: 0;
    }
    .note :last-child {
      margin-bottom: 0;
    }
    .note a {
      color: var(--accent-text);
    }
    .actions {
      display: flex;
      gap: var(--space-1);
      visibility: hidden;
    }
    :host(:hover) .actions,
    .actions:focus-within {
      visibility: visible;
    }
    button {
      display: inline-flex;
      align-items: center;
      gap: 4px;
      height: 22px;
      padding: 0 var(--space-2);
      border: 1px solid var(--border);
      border-radius: var(--radius-s);
      background: var(--surface-1);
      color: var(--text-secondary);
      font: inherit;
      font-size: var(--text-xs);
      cursor: pointer;
    }
    button:hover {
      color: var(--text);
      border-color: var(--accent);
    }
    button:focus-visible {
      outline: 2px solid var(--accent);
      outline-offset: 2px;
    }
  `;

  declare field: FieldDetail;
  declare editing: boolean;
  /** The audit finding types of this field. */
  declare audit: string[];
  declare pattern: string;
  declare ignoreCase: boolean;
  declare canMoveUp: boolean;
  declare canMoveDown: boolean;
  declare unmaskOnHover: boolean;
  declare masked: boolean;
  declare hovered: boolean;

  constructor() {
    super();
    this.editing = false;
    this.audit = [];
    this.pattern = '';
    this.ignoreCase = false;
    this.canMoveUp = false;
    this.canMoveDown = false;
    this.unmaskOnHover = true;
    this.masked = true;
    this.hovered = false;
    this.addEventListener('mouseenter', () => (this.hovered = true));
    this.addEventListener('mouseleave', () => (this.hovered = false));
    this.addEventListener('dragstart', (e) => this.onDragStart(e));
  }

  protected updated(): void {
    // Outside edit mode the row can be dragged out of the window with its value (or current code).
    this.draggable = !this.editing && !!this.field?.value;
  }

  /** What a drag of the row carries: the value, or for a one-time-password secret the code shown now. */
  dragText(): string {
    const f = this.field;
    if (f.type === 'totp') return this.renderRoot.querySelector('zb-totp')?.token ?? '';
    return f.value;
  }

  private onDragStart(e: DragEvent): void {
    if (this.editing || !e.dataTransfer) return;
    e.dataTransfer.setData('text/plain', this.dragText());
    e.dataTransfer.effectAllowed = 'copy';
    this.send('field-dragged');
  }

  protected willUpdate(changed: Map<string, unknown>): void {
    const before = changed.get('field') as FieldDetail | undefined;
    // Masking starts from the type's default when another field comes in (not on every keystroke).
    if (changed.has('field') && (!before || before.type !== this.field?.type || !this.editing)) {
      this.masked = this.field?.mask ?? false;
    }
  }

  /** Focuses the value input when the field has a name, else the name input. */
  focusEditor(): void {
    void this.updateComplete.then(() => {
      if (this.field.name) this.renderRoot.querySelector('zb-field-input')?.focus();
      else this.renderRoot.querySelector<HTMLInputElement>('.name-input')?.focus();
    });
  }

  /** Whether the value is empty or of the type's form. */
  isValid(): boolean {
    return this.renderRoot.querySelector('zb-field-input')?.matchesPattern() ?? true;
  }

  private send(name: string, detail: Record<string, unknown> = {}): void {
    this.dispatchEvent(new CustomEvent(name, { bubbles: true, composed: true, detail: { field: this.field, ...detail } }));
  }

  private renderBadges() {
    return REPORT_TYPES.filter((t) => this.audit.includes(t)).map(
      (t) => html`<span class="badge" role="img" title=${`${reportTitle(t)}: ${reportDescription(t)}`} aria-label=${reportTitle(t)}>
        <zb-icon name=${reportIcon(t)}></zb-icon>
      </span>`,
    );
  }

  private renderEditing() {
    const f = this.field;
    return html`<div class="main">
        <div class="head">
          <zb-icon name=${FIELD_ICONS[f.type] ?? 'text'}></zb-icon>
          <input class="name-input" .value=${f.name} placeholder=${$l('Enter Field Name')} aria-label=${$l('Field Name')}
            @input=${(e: Event) => this.send('field-change', { name: (e.target as HTMLInputElement).value })} />
          ${this.renderBadges()}
        </div>
        <zb-field-input .type=${f.type} .value=${f.value} .pattern=${this.pattern} ?ignoreCase=${this.ignoreCase}
          @value-change=${(e: CustomEvent<{ value: string }>) => {
            e.stopPropagation();
            this.send('field-change', { value: e.detail.value });
          }}
          @generate=${(e: Event) => {
            e.stopPropagation();
            this.send('generate-field');
          }}
          @scan=${(e: Event) => {
            e.stopPropagation();
            this.send('scan-field');
          }}
          @expand-note=${(e: Event) => {
            e.stopPropagation();
            this.send('expand-note');
          }}></zb-field-input>
      </div>
      <div class="side">
        <button title=${$l('Remove')} aria-label=${$l('Remove')} @click=${() => this.send('remove-field')}>
          <zb-icon name="delete"></zb-icon>
        </button>
        <button title=${$l('Move Up')} aria-label=${$l('Move Up')} ?disabled=${!this.canMoveUp}
          @click=${() => this.send('move-field', { delta: -1 })}><zb-icon name="move-up"></zb-icon></button>
        <button title=${$l('Move Down')} aria-label=${$l('Move Down')} ?disabled=${!this.canMoveDown}
          @click=${() => this.send('move-field', { delta: 1 })}><zb-icon name="move-down"></zb-icon></button>
      </div>`;
  }

  private renderValue() {
    const f = this.field;
    if (!f.value) return html`<span class="empty">[${$l('empty')}]</span>`;
    if (f.type === 'totp') return html`<zb-totp .secret=${f.value}></zb-totp>`;
    if (f.type === 'note') {
      return html`<div class="note" @click=${(e: Event) => handleMarkdownLinkClick(e, (url) => this.openUrl(url))}>
        ${unsafeHTML(renderMarkdown(f.value))}
      </div>`;
    }
    const masked = this.masked && !(this.unmaskOnHover && this.hovered);
    return html`<span class=${f.mask ? 'mono' : ''}>${masked ? f.masked : f.display}</span>`;
  }

  private openUrl(url: string): void {
    this.dispatchEvent(new CustomEvent('open-url', { bubbles: true, composed: true, detail: { url } }));
  }

  render() {
    const f = this.field;
    if (!f) return nothing;
    if (this.editing) return this.renderEditing();
    return html`<div class="head">
        <zb-icon name=${FIELD_ICONS[f.type] ?? 'text'}></zb-icon>
        <span class="name">${f.name || $l('Unnamed')}</span>
        ${this.renderBadges()}
        <div class="actions">
          ${f.mask && !this.unmaskOnHover
            ? html`<button @click=${() => (this.masked = !this.masked)}>
                <zb-icon name=${this.masked ? 'show' : 'hide'}></zb-icon>${this.masked ? $l('show') : $l('hide')}
              </button>`
            : nothing}
          ${f.type === 'url' && f.value
            ? html`<button @click=${() => this.openUrl(addressToOpen(f.value))}><zb-icon name="web"></zb-icon>${$l('Open')}</button>`
            : nothing}
          ${f.type === 'note'
            ? html`<button @click=${() => this.send('expand-note')}><zb-icon name="fullscreen"></zb-icon>${$l('Expand')}</button>`
            : html`<button @click=${() => this.send('copy-field')}><zb-icon name="copy"></zb-icon>${$l('Copy')}</button>`}
          <button @click=${() => this.send('edit-field')}><zb-icon name="edit"></zb-icon>${$l('Edit')}</button>
        </div>
      </div>
      <div class="value">${this.renderValue()}</div>`;
  }
}

customElements.define('zb-field', ZbField);

declare global {
  interface HTMLElementTagNameMap {
    'zb-field': ZbField;
  }
}
