// zb-attachment: one attachment of an item: its file icon, name, media type and size; in edit mode a
// remove button in front. Reports `open-attachment` (a click outside edit mode) and `remove-attachment`.
import { LitElement, css, html, nothing } from 'lit';
import { $l } from '../../i18n/i18n';
import { fileIcon, fileSize } from '../../lib/util';
import type { AttachmentRow } from '../../bridge/results';
import type { IconName } from '../../elements/icon/icons';
import '../../elements/icon/icon';

export class ZbAttachment extends LitElement {
  static properties = { info: { attribute: false }, editing: { type: Boolean, reflect: true } };
  static styles = css`
    :host {
      display: block;
    }
    .row {
      display: flex;
      align-items: center;
      gap: var(--space-2);
      box-sizing: border-box;
      width: 100%;
      padding: var(--space-2) var(--space-3);
      border: none;
      border-radius: var(--radius-m);
      background: none;
      color: var(--text);
      font: inherit;
      text-align: left;
    }
    button.row {
      cursor: pointer;
    }
    button.row:hover,
    button.row:focus-visible {
      background: var(--surface-2);
      outline: none;
    }
    .icon {
      font-size: 24px;
      color: var(--text-secondary);
    }
    .text {
      flex: 1;
      min-width: 0;
    }
    .name {
      overflow: hidden;
      text-overflow: ellipsis;
      white-space: nowrap;
    }
    .meta {
      font-size: var(--text-xs);
      color: var(--text-tertiary);
    }
    .meta b {
      font-weight: var(--weight-medium);
      color: var(--text-secondary);
    }
    .remove {
      display: inline-flex;
      align-items: center;
      justify-content: center;
      width: 28px;
      height: 28px;
      border: 1px solid var(--border);
      border-radius: var(--radius-s);
      background: var(--surface-1);
      color: var(--negative-text);
      cursor: pointer;
    }
  `;

  declare info: AttachmentRow;
  declare editing: boolean;

  constructor() {
    super();
    this.editing = false;
  }

  private send(name: string): void {
    this.dispatchEvent(new CustomEvent(name, { bubbles: true, composed: true, detail: { info: this.info } }));
  }

  render() {
    const info = this.info;
    if (!info) return nothing;
    const body = html`<zb-icon class="icon" name=${fileIcon(info.type) as IconName}></zb-icon>
      <div class="text">
        <div class="name">${info.name || $l('Unnamed')}</div>
        <div class="meta"><b>${info.type || $l('Unknown File Type')}</b> - ${fileSize(info.size)}</div>
      </div>`;
    if (this.editing) {
      return html`<div class="row">
        <button class="remove" title=${$l('Delete Attachment')} aria-label=${$l('Delete Attachment')}
          @click=${() => this.send('remove-attachment')}><zb-icon name="delete"></zb-icon></button>
        ${body}
      </div>`;
    }
    return html`<button class="row" @click=${() => this.send('open-attachment')}>${body}</button>`;
  }
}

customElements.define('zb-attachment', ZbAttachment);

declare global {
  interface HTMLElementTagNameMap {
    'zb-attachment': ZbAttachment;
  }
}
