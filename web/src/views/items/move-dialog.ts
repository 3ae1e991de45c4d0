// zb-move-items-dialog: moves items to another vault the user may write to; completes with the moved ids.
import { css, html } from 'lit';
import { app } from '../../app/globals';
import { Err } from '../../bridge/err';
import { Dialog } from '../../dialogs/dialog';
import { alert } from '../../dialogs/dialog-api';
import type { ZbButton } from '../../elements/button/button';
import { $l } from '../../i18n/i18n';
import '../../elements/button/button';
import '../../elements/icon/icon';
import { firstTarget, moveTargets, type MoveTarget } from './move-logic';
import { vaultLabel } from './list-logic';

/** An item to move: an `ItemRow` or an `ItemDetail` serves as it is. */
export interface MoveEntry {
  id: string;
  name: string;
  vaultId: string;
}

export interface MoveDialogInput {
  items: MoveEntry[];
}

export class ZbMoveItemsDialog extends Dialog<MoveDialogInput, string[]> {
  static properties = { ...Dialog.properties, items: { state: true }, targets: { state: true }, vault: { state: true } };
  static styles = [
    ...Dialog.styles,
    css`
      label {
        display: block;
        margin: var(--space-3) 0 var(--space-1);
        font-size: var(--text-s);
        font-weight: var(--weight-medium);
        color: var(--text-secondary);
      }
      select {
        width: 100%;
        height: 36px;
        padding: 0 var(--space-2);
        border: 1px solid var(--border-strong);
        border-radius: var(--radius-s);
        background: var(--surface-1);
        color: var(--text);
        font: inherit;
      }
      select:focus-visible {
        outline: 2px solid var(--accent);
        outline-offset: 2px;
      }
      .empty {
        display: flex;
        align-items: center;
        gap: var(--space-2);
        margin-top: var(--space-3);
        padding: var(--space-3);
        border-radius: var(--radius-m);
        background: var(--warning-tint);
        color: var(--warning-text);
        font-size: var(--text-m);
      }
    `,
  ];

  declare items: MoveEntry[];
  declare targets: MoveTarget[];
  declare vault: string;

  constructor() {
    super();
    this.items = [];
    this.targets = [];
    this.vault = '';
  }

  protected prepare(input: MoveDialogInput): void {
    this.items = [...input.items];
    this.targets = moveTargets((app.state?.vaults ?? []).map((v) => ({ ...v, label: vaultLabel(v) })), this.items.map((i) => i.vaultId));
    this.vault = firstTarget(this.targets);
  }

  /** Moves the items; on failure shows a warning with the failure's message and stays open. */
  async move(): Promise<void> {
    if (!this.vault || !this.items.length) return;
    const button = this.renderRoot.querySelector<ZbButton>('zb-button.confirm');
    button?.start();
    try {
      const { ids } = await app.call('moveItems', { ids: this.items.map((i) => i.id), vault: this.vault });
      button?.success();
      this.done(ids);
    } catch (e) {
      button?.fail();
      // Above this dialog, which stays open behind it (both would otherwise share one stacking level).
      await alert(Err.from(e).message, { type: 'warning', zIndex: 20 });
    }
  }

  protected renderContent() {
    const single = this.items.length === 1;
    const what = single ? `'${this.items[0].name || $l('New Item')}'` : $l('{0} Items', this.items.length);
    const hasTargets = this.targets.length > 0;
    return html`<h2>${$l('Move {0} To', what)}</h2>
      ${hasTargets
        ? html`<label for="vault">${$l('Vault')}</label>
            <select id="vault" @change=${(e: Event) => (this.vault = (e.target as HTMLSelectElement).value)}>
              ${this.targets.map(
                (t) => html`<option value=${t.id} ?disabled=${t.disabled} ?selected=${t.id === this.vault}>${t.label}</option>`,
              )}
            </select>`
        : html`<div class="empty" role="status"><zb-icon name="warning"></zb-icon>${$l('No target vaults available!')}</div>`}
      <div class="buttons">
        <zb-button class="confirm" variant="primary" ?disabled=${!this.vault} @click=${() => void this.move()}
          >${single ? $l('Move Item') : $l('Move Items')}</zb-button
        >
        <zb-button class="cancel" @click=${() => this.done()}>${$l('Cancel')}</zb-button>
      </div>`;
  }
}

customElements.define('zb-move-items-dialog', ZbMoveItemsDialog);

declare global {
  interface HTMLElementTagNameMap {
    'zb-move-items-dialog': ZbMoveItemsDialog;
  }
}
