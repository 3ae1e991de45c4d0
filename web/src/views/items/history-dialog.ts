// zb-history-entry-dialog: one earlier version of an item compared with the current one; "Restore" asks for
// confirmation and completes with true.
import { css, html, nothing, type TemplateResult } from 'lit';
import type { HistoryEntry, ItemDetail } from '../../bridge/results';
import { Dialog } from '../../dialogs/dialog';
import { confirm } from '../../dialogs/dialog-api';
import { $l } from '../../i18n/i18n';
import { formatDateFromNow, formatDateTime } from '../../lib/util';
import '../../elements/button/button';
import '../../elements/icon/icon';
import { authorLabel, compareVersions, type Part } from './history-logic';

export interface HistoryDialogInput {
  item: ItemDetail;
  /** The label of the item's vault, shown before the item name. */
  vaultLabel: string;
  /** The position of the version in `item.history` (0 = the newest earlier version). */
  index: number;
}

export class ZbHistoryEntryDialog extends Dialog<HistoryDialogInput, boolean> {
  static properties = { ...Dialog.properties, input: { state: true } };
  static styles = [
    ...Dialog.styles,
    css`
      :host {
        --dialog-width: 540px;
      }
      .head {
        display: flex;
        align-items: flex-start;
        gap: var(--space-3);
        margin-bottom: var(--space-4);
      }
      .head > zb-icon {
        flex: none;
        font-size: 24px;
        color: var(--accent-text);
      }
      .head > div {
        min-width: 0;
      }
      .small {
        font-size: var(--text-s);
        color: var(--text-secondary);
        overflow-wrap: anywhere;
      }
      .head h2 {
        margin: 2px 0;
      }
      h3 {
        margin: var(--space-4) 0 var(--space-2);
        font-size: var(--text-s);
        font-weight: var(--weight-medium);
        color: var(--text-secondary);
      }
      .box {
        padding: var(--space-2) var(--space-3);
        border: 1px solid var(--border);
        border-radius: var(--radius-m);
        background: var(--surface-2);
        font-size: var(--text-m);
        line-height: var(--line-height);
        overflow-wrap: anywhere;
      }
      .tags {
        display: flex;
        flex-wrap: wrap;
        gap: var(--space-1) var(--space-2);
      }
      .fields {
        display: grid;
        grid-template-columns: minmax(6em, 2fr) 3fr;
        gap: var(--space-1) var(--space-3);
        align-items: baseline;
      }
      .fields .value {
        font-family: var(--font-mono);
        font-size: var(--text-s);
        white-space: pre-wrap;
      }
      .extra {
        font-weight: var(--weight-bold);
      }
      del {
        color: var(--negative-text);
        background: var(--negative-tint);
        border-radius: 2px;
        padding: 0 2px;
        text-decoration: line-through;
      }
      ins {
        color: var(--positive-text);
        background: var(--positive-tint);
        border-radius: 2px;
        padding: 0 2px;
        text-decoration: none;
      }
      .none {
        color: var(--text-tertiary);
      }
    `,
  ];

  declare input: HistoryDialogInput | null;
  /** Counts openings and completions, so that an answer to the restore question arriving late is ignored. */
  private session = 0;

  constructor() {
    super();
    this.input = null;
  }

  protected prepare(input: HistoryDialogInput): void {
    this.session++;
    this.input = input;
  }

  done(result?: boolean): void {
    this.session++;
    super.done(result);
  }

  private get entry(): HistoryEntry | undefined {
    return this.input?.item.history[this.input.index];
  }

  /** Hides the dialog while asking; yes completes with true, no shows it again. */
  async restore(): Promise<void> {
    const session = this.session;
    this.open = false;
    const yes = await confirm($l('Are you sure you want to restore your item to this version?'), $l('Restore'), $l('Cancel'), {
      title: $l('Restore Version'),
      icon: 'history',
    });
    if (session !== this.session) return;
    if (yes) this.done(true);
    else this.open = true;
  }

  /** The current text struck through (then the entry's text, when it has one), or the text plainly. */
  private renderPart(p: Part, show: (text: string) => string): TemplateResult {
    if (!p.changed) return html`${show(p.current)}`;
    return html`<del>${show(p.current)}</del>${p.entry === null ? nothing : html` <ins>${show(p.entry)}</ins>`}`;
  }

  protected renderContent() {
    const input = this.input;
    const entry = this.entry;
    if (!input || !entry) {
      return html`<div class="buttons"><zb-button @click=${() => this.done()}>${$l('Cancel')}</zb-button></div>`;
    }
    const { item, vaultLabel } = input;
    const diff = compareVersions(item, entry);
    const unnamed = (name: string) => name || $l('<Unnamed>');
    const value = (v: string) => v || `[${$l('empty')}]`;
    return html`<div class="head">
        <zb-icon name="history"></zb-icon>
        <div>
          <div class="small">${vaultLabel} / ${item.name || $l('<Unnamed>')}</div>
          <h2>${formatDateTime(entry.updated)}</h2>
          <div class="small">${formatDateFromNow(entry.updated)} ${$l('by {0}', authorLabel(entry.author) ?? $l('You'))}</div>
        </div>
      </div>

      <h3>${$l('Name')}</h3>
      <div class="box">${this.renderPart(diff.name, unnamed)}</div>

      <h3>${$l('Tags')}</h3>
      <div class="box tags">
        ${diff.tags.length
          ? diff.tags.map((t) =>
              t.change === 'same' ? html`<span>${t.name}</span>` : t.change === 'removed' ? html`<del>${t.name}</del>` : html`<ins>${t.name}</ins>`,
            )
          : html`<span class="none">&lt;${$l('None')}&gt;</span>`}
      </div>

      <h3>${$l('Fields')}</h3>
      <div class="box fields">
        ${diff.fields.map(
          (f) => html`<div class="name">${this.renderPart(f.name, (n) => n)}</div><div class="value">${this.renderPart(f.value, value)}</div>`,
        )}
        ${diff.extraFields.map(
          (f) => html`<div class="name extra">${f.name} (${$l('restore')})</div><div class="value extra">${value(f.value)}</div>`,
        )}
        ${diff.fields.length || diff.extraFields.length ? nothing : html`<span class="none">&lt;${$l('None')}&gt;</span>`}
      </div>

      <div class="buttons">
        <zb-button class="restore" variant="primary" @click=${() => void this.restore()}>${$l('Restore')}</zb-button>
        <zb-button class="cancel" @click=${() => this.done()}>${$l('Cancel')}</zb-button>
      </div>`;
  }
}

customElements.define('zb-history-entry-dialog', ZbHistoryEntryDialog);

declare global {
  interface HTMLElementTagNameMap {
    'zb-history-entry-dialog': ZbHistoryEntryDialog;
  }
}
