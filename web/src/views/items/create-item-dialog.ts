// zb-create-item-dialog: "New Vault Item": a vault and a template; creates the item and completes with its id.
import { css, html } from 'lit';
import { app } from '../../app/globals';
import { $l } from '../../i18n/i18n';
import { Dialog } from '../../dialogs/dialog';
import type { ZbButton } from '../../elements/button/button';
import type { IconName } from '../../elements/icon/icons';
import '../../elements/button/button';
import '../../elements/icon/icon';
import { vaultLabel } from './list-logic';

export interface CreatedItem {
  id: string;
  /** The template asks for a file first. */
  attachment: boolean;
}

type Template = { name: string; icon: string; attachment: boolean };

export class ZbCreateItemDialog extends Dialog<{ vault?: string }, CreatedItem> {
  static properties = { ...Dialog.properties, vault: { state: true }, templates: { state: true }, chosen: { state: true } };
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
      .grid {
        display: grid;
        grid-template-columns: repeat(auto-fill, minmax(110px, 1fr));
        gap: var(--space-2);
      }
      .template {
        display: flex;
        flex-direction: column;
        align-items: center;
        gap: var(--space-1);
        padding: var(--space-3) var(--space-2);
        border: 1px solid var(--border);
        border-radius: var(--radius-m);
        background: var(--surface-1);
        color: var(--text-secondary);
        font: inherit;
        font-size: var(--text-s);
        cursor: pointer;
      }
      .template zb-icon {
        font-size: 20px;
      }
      .template[aria-pressed='true'] {
        border-color: var(--accent);
        background: var(--accent-tint);
        color: var(--accent-text);
      }
      .template:focus-visible,
      select:focus-visible {
        outline: 2px solid var(--accent);
        outline-offset: 2px;
      }
    `,
  ];

  declare vault: string;
  declare templates: Template[];
  declare chosen: number;

  constructor() {
    super();
    this.vault = '';
    this.templates = [];
    this.chosen = 0;
  }

  protected prepare(input: { vault?: string }): void {
    this.preventDismiss = true;
    const vaults = app.state?.vaults ?? [];
    const wanted = input.vault ?? app.state?.account?.mainVault ?? '';
    this.vault = vaults.find((v) => v.id === wanted)?.writable ? wanted : '';
    this.chosen = 0;
    if (!this.templates.length) {
      app.call('itemTemplates', {}).then(
        (r) => (this.templates = r.templates),
        () => undefined,
      );
    }
  }

  private async create(): Promise<void> {
    const template = this.templates[this.chosen];
    if (!this.vault || !template) return;
    const button = this.renderRoot.querySelector<ZbButton>('zb-button.confirm');
    button?.start();
    try {
      const { id } = await app.call('createItem', { vault: this.vault, template: this.chosen });
      button?.success();
      this.done({ id, attachment: template.attachment });
    } catch (e) {
      button?.fail();
      throw e;
    }
  }

  protected renderContent() {
    const vaults = app.state?.vaults ?? [];
    return html`<h2>${$l('New Vault Item')}</h2>
      <label for="vault">${$l('Select Vault')}</label>
      <select id="vault" @change=${(e: Event) => {
        this.vault = (e.target as HTMLSelectElement).value;
        this.chosen = 0;
      }}>
        <option value="" ?selected=${!this.vault} disabled>${$l('Select Vault')}</option>
        ${vaults.map((v) => html`<option value=${v.id} ?disabled=${!v.writable} ?selected=${v.id === this.vault}>${vaultLabel(v)}</option>`)}
      </select>
      <label>${$l('What kind of item you would like to add?')}</label>
      <div class="grid" role="group">
        ${this.templates.map(
          (t, i) => html`<button class="template" aria-pressed=${i === this.chosen ? 'true' : 'false'} @click=${() => (this.chosen = i)}>
            <zb-icon name=${t.icon as IconName}></zb-icon>${t.name}
          </button>`,
        )}
      </div>
      <div class="buttons">
        <zb-button class="confirm" variant="primary" ?disabled=${!this.vault} @click=${() => this.create()}>${$l('Create')}</zb-button>
        <zb-button @click=${() => this.done()}>${$l('Cancel')}</zb-button>
      </div>`;
  }
}

customElements.define('zb-create-item-dialog', ZbCreateItemDialog);

declare global {
  interface HTMLElementTagNameMap {
    'zb-create-item-dialog': ZbCreateItemDialog;
  }
}
