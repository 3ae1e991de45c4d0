// zb-field: one field of an item: its name, its value (masked where the type hides it, the live code for a
// one-time-password secret, rendered Markdown for a note) and, under the pointer, its actions.
import { LitElement, css, html, nothing } from 'lit';
import { unsafeHTML } from 'lit/directives/unsafe-html.js';
import { $l } from '../../i18n/i18n';
import { handleMarkdownLinkClick, renderMarkdown } from '../../lib/markdown';
import type { FieldDetail } from '../../bridge/results';
import type { IconName } from '../../elements/icon/icons';
import '../../elements/icon/icon';
import '../../elements/totp/totp';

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
    :host(:hover) {
      background: var(--surface-2);
    }
    .head {
      display: flex;
      align-items: center;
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
  declare unmaskOnHover: boolean;
  declare masked: boolean;
  declare hovered: boolean;

  constructor() {
    super();
    this.unmaskOnHover = true;
    this.masked = true;
    this.hovered = false;
    this.addEventListener('mouseenter', () => (this.hovered = true));
    this.addEventListener('mouseleave', () => (this.hovered = false));
  }

  protected willUpdate(changed: Map<string, unknown>): void {
    if (changed.has('field')) this.masked = this.field?.mask ?? false;
  }

  private send(name: string): void {
    this.dispatchEvent(new CustomEvent(name, { bubbles: true, composed: true, detail: { field: this.field } }));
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
    return html`<div class="head">
        <zb-icon name=${FIELD_ICONS[f.type] ?? 'text'}></zb-icon>
        <span class="name">${f.name || $l('Unnamed')}</span>
        <div class="actions">
          ${f.mask && !this.unmaskOnHover
            ? html`<button @click=${() => (this.masked = !this.masked)}>
                <zb-icon name=${this.masked ? 'show' : 'hide'}></zb-icon>${this.masked ? $l('show') : $l('hide')}
              </button>`
            : nothing}
          ${f.type === 'url' && f.value
            ? html`<button @click=${() => this.openUrl(addressToOpen(f.value))}><zb-icon name="web"></zb-icon>${$l('Open')}</button>`
            : nothing}
          ${f.type !== 'note' ? html`<button @click=${() => this.send('copy-field')}><zb-icon name="copy"></zb-icon>${$l('Copy')}</button>` : nothing}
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
