// zb-export-dialog: writes one vault's items, or every vault's, as a plain CSV table or an encrypted
// container protected by a password of the user's choice, saved through the system's save dialog.
import { html, nothing } from 'lit';
import { app } from '../../app/globals';
import { Err } from '../../bridge/err';
import { Dialog } from '../../dialogs/dialog';
import { alert, prompt } from '../../dialogs/dialog-api';
import type { ZbButton } from '../../elements/button/button';
import { $l } from '../../i18n/i18n';
import { vaultLabel } from '../items/list-logic';
import '../../elements/button/button';
import '../../elements/icon/icon';
import { exportCount, type VaultChoice } from './exchange-logic';
import { exchangeStyles } from './exchange.styles';

const FORMATS = [
  { value: 'csv', label: 'CSV' },
  { value: 'zembra', label: 'Encrypted Container' },
] as const;

export class ZbExportDialog extends Dialog<void, string> {
  static properties = { ...Dialog.properties, vault: { state: true }, format: { state: true } };
  static styles = [...Dialog.styles, exchangeStyles];

  declare vault: string;
  declare format: 'csv' | 'zembra';

  constructor() {
    super();
    this.vault = '';
    this.format = 'zembra';
  }

  private get vaults(): VaultChoice[] {
    return (app.state?.vaults ?? []).map((v) => ({ ...v, label: vaultLabel(v) }));
  }

  protected prepare(): void {
    this.vault = app.state?.account?.mainVault ?? '';
    this.format = 'zembra';
  }

  /** The backup's password, asked twice; undefined when either prompt is cancelled. */
  private async choosePassword(): Promise<string | undefined> {
    const title = $l('Choose Password');
    const password = await prompt($l('Please choose a password to protect this backup with!'), {
      title,
      placeholder: $l('Enter Password'),
      type: 'password',
      validate: async (value) => {
        if (!value) throw new Error($l('Please choose a password!'));
        return value;
      },
    });
    if (password === undefined) return undefined;
    const repeated = await prompt($l('Please repeat the password!'), {
      title,
      placeholder: $l('Repeat Password'),
      type: 'password',
      validate: async (value) => {
        if (value !== password) throw new Error($l('Password not repeated correctly!'));
        return value;
      },
    });
    return repeated === undefined ? undefined : password;
  }

  private async export(): Promise<void> {
    let password: string | undefined;
    if (this.format === 'zembra') {
      this.open = false;
      password = await this.choosePassword();
      this.open = true;
      if (password === undefined) return;
    }
    const button = this.renderRoot.querySelector<ZbButton>('zb-button.confirm');
    button?.start();
    try {
      const { name, skipped } = await app.call('exportData', {
        vault: this.vault,
        format: this.format,
        ...(password !== undefined ? { password } : {}),
      });
      button?.success();
      this.done(name);
      if (skipped.length) await alert(`${$l('Skipped:')} ${skipped.join(', ')}`, { type: 'warning' });
    } catch (e) {
      button?.fail();
      await alert(Err.from(e).message, { type: 'warning', zIndex: 20 });
    }
  }

  protected renderContent() {
    const vaults = this.vaults;
    const count = exportCount(vaults, this.vault);
    return html`<h2>${$l('Export Data')}</h2>
      <label for="vault">${$l('Target Vault')}</label>
      <select id="vault" @change=${(e: Event) => (this.vault = (e.target as HTMLSelectElement).value)}>
        <option value="" ?selected=${this.vault === ''}>${$l('全部保险库')}</option>
        ${vaults.map((v) => html`<option value=${v.id} ?selected=${v.id === this.vault}>${v.label}</option>`)}
      </select>
      <label for="format">${$l('Format')}</label>
      <select id="format" @change=${(e: Event) => (this.format = (e.target as HTMLSelectElement).value as 'csv' | 'zembra')}>
        ${FORMATS.map((f) => html`<option value=${f.value} ?selected=${f.value === this.format}>${f.label}</option>`)}
      </select>
      ${this.format === 'csv'
        ? html`<div class="warning" role="alert">
            <zb-icon name="warning"></zb-icon>
            <span>${$l(
              'WARNING: Exporting to CSV format will save your data without encryption of any kind which means it can be read by anyone. We strongly recommend exporting your data as a secure, encrypted file, instead!',
            )}</span>
          </div>`
        : nothing}
      <div class="buttons">
        <zb-button class="confirm" variant="primary" @click=${() => void this.export()}>${$l('Export {0} Items', count)}</zb-button>
        <zb-button class="cancel" @click=${() => this.done()}>${$l('Cancel')}</zb-button>
      </div>`;
  }
}

customElements.define('zb-export-dialog', ZbExportDialog);

declare global {
  interface HTMLElementTagNameMap {
    'zb-export-dialog': ZbExportDialog;
  }
}
