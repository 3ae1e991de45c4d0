// zb-import-dialog: reads a file of this or another password manager into items (the native side detects
// the format and parses), lets the user correct a plain CSV file's columns and pick the vault, and adds
// the items; completes with their number.
import { html, nothing } from 'lit';
import { app } from '../../app/globals';
import { Err } from '../../bridge/err';
import { Dialog } from '../../dialogs/dialog';
import { alert, prompt } from '../../dialogs/dialog-api';
import type { ZbButton } from '../../elements/button/button';
import { $l } from '../../i18n/i18n';
import { readFileAsBase64 } from '../../lib/transfer';
import { vaultLabel } from '../items/list-logic';
import '../../elements/button/button';
import '../../elements/checkbox/checkbox';
import { columnLabel, columnOfType, defaultImportVault, formatSelectable, type ImportView, type VaultChoice } from './exchange-logic';
import { exchangeStyles } from './exchange.styles';

/** The extensions the file chooser offers for an import. */
export const IMPORT_ACCEPT = '.csv,.pls,.set,.pbes2,.1pux,.json,.txt,text/plain';

/** Lets the user pick a file through the system's chooser; null when none was picked. */
export function pickFile(accept: string): Promise<File | null> {
  return new Promise((resolve) => {
    const input = document.createElement('input');
    input.type = 'file';
    input.accept = accept;
    input.hidden = true;
    input.addEventListener('change', () => {
      resolve(input.files?.[0] ?? null);
      input.remove();
    });
    input.addEventListener('cancel', () => {
      resolve(null);
      input.remove();
    });
    document.body.append(input);
    input.click();
  });
}

export class ZbImportDialog extends Dialog<File | undefined, number> {
  static properties = {
    ...Dialog.properties,
    view: { state: true },
    vault: { state: true },
    fieldTypes: { state: true },
  };
  static styles = [...Dialog.styles, exchangeStyles];

  declare view: ImportView | null;
  declare vault: string;
  declare fieldTypes: { type: string; name: string }[];

  constructor() {
    super();
    this.view = null;
    this.vault = '';
    this.fieldTypes = [];
    this.style.setProperty('--dialog-width', '560px');
  }

  private get vaults(): VaultChoice[] {
    return (app.state?.vaults ?? []).map((v) => ({ ...v, label: vaultLabel(v) }));
  }

  /** Opens with a file (or asks for one; without one nothing opens). */
  override async show(file?: File): Promise<number | undefined> {
    const chosen = file ?? (await pickFile(IMPORT_ACCEPT));
    if (!chosen) return undefined;
    const result = super.show(chosen);
    void this.open_(chosen);
    return result;
  }

  protected prepare(): void {
    this.view = null;
    this.vault = defaultImportVault(this.vaults, app.state?.account?.mainVault ?? undefined);
  }

  private async open_(file: File): Promise<void> {
    this.loading = true;
    try {
      if (!this.fieldTypes.length) this.fieldTypes = (await app.call('fieldTypes', {})).types;
      const view = await app.call('importOpen', { name: file.name, data: await readFileAsBase64(file) });
      this.view = view;
      this.loading = false;
      if (view.error) await alert(view.error, { type: 'warning', zIndex: 20 });
      else if (view.needsPassword) await this.askPassword();
    } catch (e) {
      this.loading = false;
      await alert(Err.from(e).message, { type: 'warning', zIndex: 20 });
      this.cancel();
    }
  }

  /** Asks for the file's password, trying each entry; cancelling closes the dialog. */
  private async askPassword(): Promise<void> {
    this.open = false;
    const entered = await prompt($l('This file is protected by a password.'), {
      title: $l('Enter Password'),
      placeholder: $l('Enter Password'),
      type: 'password',
      validate: async (password) => {
        try {
          this.view = await app.call('importParse', { password });
        } catch {
          throw new Error($l('Wrong Password'));
        }
        return password;
      },
    });
    if (entered === undefined) {
      this.cancel();
      return;
    }
    this.open = true;
  }

  /** Applies a change of format or mapping; the file is read again with it. */
  private async change(args: Parameters<typeof app.call<'importParse'>>[1]): Promise<void> {
    this.loading = true;
    try {
      this.view = await app.call('importParse', args);
    } catch (e) {
      await alert(Err.from(e).message, { type: 'warning', zIndex: 20 });
      if (this.view) this.view = { ...this.view, count: 0 };
    } finally {
      this.loading = false;
    }
  }

  private cancel(): void {
    void app.call('importClose', {}).catch(() => {});
    this.done();
  }

  private async import(): Promise<void> {
    if (!this.view?.count || !this.vault) return;
    const button = this.renderRoot.querySelector<ZbButton>('zb-button.confirm');
    button?.start();
    try {
      const { count, uploadError } = await app.call('importItems', { vault: this.vault });
      button?.success();
      this.done(count);
      const message = $l('Successfully imported {0} items.', count);
      if (uploadError) await alert(`${message} ${uploadError}`, { type: 'warning' });
      else await alert(message, { type: 'success' });
    } catch (e) {
      button?.fail();
      await alert(Err.from(e).message, { type: 'warning', zIndex: 20 });
    }
  }

  private renderCsv(v: ImportView) {
    const header = v.columnsOnFirstRow;
    const nameColumn = Math.max(0, columnOfType(v.columns, 'name'));
    const tagsColumn = columnOfType(v.columns, 'tags');
    return html`<p class="hint">${$l('Choose the correct column names and types for each column below.')}</p>
      <zb-checkbox class="header-row" ?checked=${header}
        @change=${(e: Event) => this.change({ columnsOnFirstRow: (e.target as HTMLInputElement).checked })}>
        ${$l('First row contains field names')}
      </zb-checkbox>
      <label for="name-column">${$l('Name Column')}</label>
      <select id="name-column" @change=${(e: Event) => this.change({ nameColumn: Number((e.target as HTMLSelectElement).value) })}>
        ${v.columns.map((c, i) => html`<option value=${i} ?selected=${i === nameColumn}>${columnLabel(c, i, header)}</option>`)}
      </select>
      <label for="tags-column">${$l('Tags Column')}</label>
      <select id="tags-column" @change=${(e: Event) => this.change({ tagsColumn: Number((e.target as HTMLSelectElement).value) })}>
        <option value="-1" ?selected=${tagsColumn < 0}>${$l('None')}</option>
        ${v.columns.map((c, i) => html`<option value=${i} ?selected=${i === tagsColumn}>${columnLabel(c, i, header)}</option>`)}
      </select>
      <div class="columns">
        ${v.columns.map((c, i) =>
          i === nameColumn || i === tagsColumn
            ? nothing
            : html`<section class="column" data-column=${i}>
                <h3>${header ? html`<span class="header">${c.name}</span>` : nothing}<span class="number">${$l('Column {0}', i + 1)}</span></h3>
                <p class="values">${c.preview}</p>
                ${c.type === 'skip'
                  ? nothing
                  : html`<label>${$l('Field Name')}
                      <input type="text" class="field-name" .value=${c.displayName}
                        @change=${(e: Event) => this.change({ column: i, displayName: (e.target as HTMLInputElement).value })} />
                    </label>`}
                <label>${$l('Field Type')}
                  <select class="field-type" @change=${(e: Event) => this.change({ column: i, type: (e.target as HTMLSelectElement).value })}>
                    ${this.fieldTypes.map((t) => html`<option value=${t.type} ?selected=${t.type === c.type}>${t.name}</option>`)}
                    <option value="skip" ?selected=${c.type === 'skip'}>${$l('Ignore/skip this column')}</option>
                  </select>
                </label>
              </section>`,
        )}
      </div>`;
  }

  protected renderContent() {
    const v = this.view;
    const vaults = this.vaults;
    const count = v?.count ?? 0;
    return html`<h2>${$l('Import Data')}</h2>
      ${v
        ? html`<label for="format">${$l('Format')}</label>
            <select id="format" ?disabled=${!v.formats.find((f) => f.value === v.format)?.csv}
              @change=${(e: Event) => this.change({ format: (e.target as HTMLSelectElement).value })}>
              ${v.formats.map(
                (f) => html`<option value=${f.value} ?selected=${f.value === v.format} ?disabled=${!formatSelectable(v.formats, v.format, f)}>${f.label}</option>`,
              )}
            </select>
            ${v.format === 'csv' ? this.renderCsv(v) : nothing}`
        : nothing}
      <label for="vault">${$l('Target Vault')}</label>
      <select id="vault" @change=${(e: Event) => (this.vault = (e.target as HTMLSelectElement).value)}>
        ${vaults.map((vault) => html`<option value=${vault.id} ?disabled=${!vault.writable} ?selected=${vault.id === this.vault}>${vault.label}</option>`)}
      </select>
      <div class="buttons">
        <zb-button class="confirm" variant="primary" ?disabled=${!count || !this.vault} @click=${() => void this.import()}>
          ${$l('Import {0} Items', count)}
        </zb-button>
        <zb-button class="cancel" @click=${() => this.cancel()}>${$l('Cancel')}</zb-button>
      </div>`;
  }
}

customElements.define('zb-import-dialog', ZbImportDialog);

declare global {
  interface HTMLElementTagNameMap {
    'zb-import-dialog': ZbImportDialog;
  }
}
