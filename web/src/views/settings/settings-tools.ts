// The tools page of the settings: import from a file and export to one.
import { LitElement, html, nothing } from 'lit';
import { $l } from '../../i18n/i18n';
import { StateMixin } from '../../mixins/state';
import { dialogOf } from '../../dialogs/dialog-api';
import { IMPORT_ACCEPT, ZbImportDialog } from '../exchange/import-dialog';
import { ZbExportDialog } from '../exchange/export-dialog';
import { settingsPageStyles } from './settings.styles';
import '../../elements/button/button';

export class ZbSettingsTools extends StateMixin(LitElement) {
  static styles = settingsPageStyles;

  /** Hands the picked file to the import dialog (and lets the same file be picked again later). */
  private picked(input: HTMLInputElement): void {
    const file = input.files?.[0];
    input.value = '';
    if (file) void dialogOf(ZbImportDialog).show(file);
  }

  render() {
    if (!this.state?.account) return nothing;
    return html`<section>
      <h2>${$l('Import / Export')}</h2>
      <div class="buttons">
        <zb-button class="import" @click=${() => this.renderRoot.querySelector<HTMLInputElement>('input[type=file]')?.click()}>${$l('Import...')}</zb-button>
        <zb-button class="export" @click=${() => dialogOf(ZbExportDialog).show()}>${$l('Export...')}</zb-button>
      </div>
      <input type="file" hidden accept=${IMPORT_ACCEPT} @change=${(e: Event) => this.picked(e.target as HTMLInputElement)} />
    </section>`;
  }
}

customElements.define('zb-settings-tools', ZbSettingsTools);

declare global {
  interface HTMLElementTagNameMap {
    'zb-settings-tools': ZbSettingsTools;
  }
}
