// zb-upload-dialog: uploads a file (chosen in the page, or the files dropped on the window, which the
// shell holds) as attachments of an item, showing the progress; completes with the new attachment ids.
import { css, html, nothing } from 'lit';
import { app } from '../../app/globals';
import { $l } from '../../i18n/i18n';
import { Dialog } from '../../dialogs/dialog';
import { fileIcon, fileSize } from '../../lib/util';
import { newTransferId, readFileAsBase64, watchTransfer } from '../../lib/transfer';
import type { ZbButton } from '../../elements/button/button';
import type { IconName } from '../../elements/icon/icons';
import '../../elements/button/button';
import '../../elements/icon/icon';

export type UploadInput = { itemId: string; file: File } | { itemId: string; dropped: string[] };

export class ZbUploadDialog extends Dialog<UploadInput, string[]> {
  static properties = {
    ...Dialog.properties,
    name: { state: true },
    running: { state: true },
    failed: { state: true },
    error: { state: true },
    loaded: { state: true },
    total: { state: true },
  };
  static styles = [
    ...Dialog.styles,
    css`
      .head {
        display: flex;
        align-items: center;
        gap: var(--space-3);
      }
      .head zb-icon {
        font-size: 32px;
        color: var(--text-secondary);
      }
      label {
        display: block;
        margin: var(--space-4) 0 var(--space-1);
        font-size: var(--text-s);
        font-weight: var(--weight-medium);
        color: var(--text-secondary);
      }
      input {
        box-sizing: border-box;
        width: 100%;
        height: 36px;
        padding: 0 var(--space-2);
        border: 1px solid var(--border-strong);
        border-radius: var(--radius-s);
        background: var(--surface-1);
        color: var(--text);
        font: inherit;
      }
      input:focus {
        outline: none;
        border-color: var(--accent);
        box-shadow: var(--focus-ring);
      }
      .status {
        margin-top: var(--space-2);
        font-size: var(--text-s);
        color: var(--text-secondary);
      }
      .files {
        margin: var(--space-3) 0 0;
        padding-left: var(--space-4);
        font-size: var(--text-s);
        color: var(--text-secondary);
      }
      progress {
        width: 100%;
        margin-top: var(--space-2);
        accent-color: var(--accent);
      }
      .error {
        margin-top: var(--space-2);
        font-size: var(--text-s);
        color: var(--negative-text);
      }
    `,
  ];

  declare name: string;
  declare running: boolean;
  declare failed: boolean;
  declare error: string;
  declare loaded: number;
  declare total: number;
  private input: UploadInput | null = null;

  constructor() {
    super();
    this.name = '';
    this.running = false;
    this.failed = false;
    this.error = '';
    this.loaded = 0;
    this.total = 0;
  }

  protected prepare(input: UploadInput): void {
    this.input = input;
    this.preventDismiss = true;
    this.dismissOnTapOutside = false;
    this.name = 'file' in input ? input.file.name : '';
    this.running = false;
    this.failed = false;
    this.error = '';
    this.loaded = 0;
    this.total = 'file' in input ? input.file.size : 0;
  }

  private async upload(): Promise<void> {
    const input = this.input;
    if (!input || this.running) return;
    if ('file' in input && !this.name.trim()) {
      this.error = $l('Please enter a name!');
      this.rumble();
      return;
    }
    const button = this.renderRoot.querySelector<ZbButton>('zb-button.upload');
    this.running = true;
    this.failed = false;
    this.error = '';
    button?.start();
    const transfer = newTransferId();
    const stop = watchTransfer(transfer, (loaded, total) => {
      this.loaded = loaded;
      this.total = total;
    });
    try {
      let ids: string[];
      if ('file' in input) {
        const data = await readFileAsBase64(input.file);
        const { id } = await app.call('uploadAttachment', {
          item: input.itemId,
          name: this.name.trim(),
          type: input.file.type,
          data,
          transfer,
        });
        ids = [id];
      } else {
        ids = (await app.call('attachDroppedFiles', { item: input.itemId, transfer })).ids;
      }
      button?.success();
      this.running = false;
      this.done(ids);
    } catch (e) {
      button?.fail();
      this.running = false;
      this.failed = true;
      const message = e instanceof Error ? e.message : '';
      this.error = message ? `${$l('Upload failed! Please try again!')} ${message}` : $l('Upload failed! Please try again!');
    } finally {
      stop();
    }
  }

  protected renderContent() {
    const input = this.input;
    if (!input) return html``;
    const type = 'file' in input ? input.file.type : '';
    const status = this.running
      ? $l('uploading... {0}/{1}', fileSize(this.loaded), fileSize(this.total))
      : 'file' in input
        ? `${type || $l('Unkown File Type')} - ${fileSize(input.file.size)}`
        : '';
    return html`<div class="head">
        <zb-icon name=${fileIcon(type) as IconName}></zb-icon>
        <h2>${$l('Upload Attachment')}</h2>
      </div>
      ${'file' in input
        ? html`<label for="name">${$l('Attachment Name')}</label>
            <input id="name" .value=${this.name} ?disabled=${this.running}
              @input=${(e: Event) => (this.name = (e.target as HTMLInputElement).value)}
              @keydown=${(e: KeyboardEvent) => e.key === 'Enter' && void this.upload()} />`
        : html`<ul class="files">${input.dropped.map((n) => html`<li>${n}</li>`)}</ul>`}
      <div class="status">${status}</div>
      ${this.running ? html`<progress max=${this.total || 1} value=${this.loaded}></progress>` : nothing}
      ${this.error ? html`<div class="error" role="alert">${this.error}</div>` : nothing}
      <div class="buttons">
        <zb-button class="upload" variant="primary" @click=${() => this.upload()}>
          ${this.failed ? $l('Retry Upload') : $l('Upload')}
        </zb-button>
        <zb-button ?disabled=${this.running} @click=${() => this.done()}>${$l('Cancel')}</zb-button>
      </div>`;
  }
}

customElements.define('zb-upload-dialog', ZbUploadDialog);

declare global {
  interface HTMLElementTagNameMap {
    'zb-upload-dialog': ZbUploadDialog;
  }
}
