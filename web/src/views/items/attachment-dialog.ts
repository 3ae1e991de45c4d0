// zb-attachment-dialog: one attachment, downloaded and decrypted on opening: a preview of images and text,
// renaming, deleting and saving to disk (with a warning that the file leaves the vault unprotected).
import { css, html, nothing } from 'lit';
import { app } from '../../app/globals';
import { $l } from '../../i18n/i18n';
import { Dialog } from '../../dialogs/dialog';
import { alert, confirm, prompt } from '../../dialogs/dialog-api';
import { fileIcon, fileSize, mediaType } from '../../lib/util';
import { newTransferId, watchTransfer } from '../../lib/transfer';
import type { AttachmentRow } from '../../bridge/results';
import type { IconName } from '../../elements/icon/icons';
import '../../elements/button/button';
import '../../elements/icon/icon';
import '../../elements/spinner/spinner';

export interface AttachmentDialogInput {
  itemId: string;
  info: AttachmentRow;
  /** The item's vault may be changed (renaming and deleting). */
  writable: boolean;
}

interface Downloaded {
  type: string;
  data: string;
}

/** The text of standard base64 read as UTF-8 (invalid sequences become U+FFFD). */
function base64Text(data: string): string {
  const bytes = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
  return new TextDecoder().decode(bytes);
}

export class ZbAttachmentDialog extends Dialog<AttachmentDialogInput, void> {
  static properties = {
    ...Dialog.properties,
    info: { state: true },
    file: { state: true },
    failed: { state: true },
    loaded: { state: true },
    total: { state: true },
  };
  static styles = [
    ...Dialog.styles,
    css`
      .panel {
        width: min(900px, 100%);
        height: 100%;
        display: flex;
        flex-direction: column;
        padding: 0;
      }
      header {
        display: flex;
        align-items: center;
        gap: var(--space-2);
        padding: var(--space-3) var(--space-4);
        border-bottom: 1px solid var(--hairline);
      }
      header h2 {
        flex: 1;
        min-width: 0;
        margin: 0;
        overflow: hidden;
        text-overflow: ellipsis;
        white-space: nowrap;
      }
      .body {
        flex: 1;
        min-height: 0;
        overflow: auto;
        display: flex;
        flex-direction: column;
        align-items: center;
        justify-content: center;
        gap: var(--space-2);
        padding: var(--space-4);
        color: var(--text-secondary);
      }
      .body > zb-icon {
        font-size: 48px;
      }
      .body.preview {
        align-items: stretch;
        justify-content: flex-start;
      }
      img {
        max-width: 100%;
        max-height: 100%;
        object-fit: contain;
        align-self: center;
      }
      pre {
        margin: 0;
        font-family: var(--font-mono);
        font-size: var(--text-s);
        color: var(--text);
        white-space: pre-wrap;
        overflow-wrap: anywhere;
      }
      .error {
        color: var(--negative-text);
      }
    `,
  ];

  declare info: AttachmentRow | null;
  declare file: Downloaded | null;
  declare failed: boolean;
  declare loaded: number;
  declare total: number;
  private input: AttachmentDialogInput | null = null;

  constructor() {
    super();
    this.info = null;
    this.file = null;
    this.failed = false;
    this.loaded = 0;
    this.total = 0;
  }

  protected prepare(input: AttachmentDialogInput): void {
    this.input = input;
    this.info = input.info;
    this.preventDismiss = true;
    this.dismissOnTapOutside = false;
    this.file = null;
    this.failed = false;
    this.loaded = 0;
    this.total = input.info.size;
    void this.download(input);
  }

  private async download(input: AttachmentDialogInput): Promise<void> {
    const transfer = newTransferId();
    const stop = watchTransfer(transfer, (loaded, total) => {
      this.loaded = loaded;
      this.total = total;
    });
    try {
      const file = await app.call('downloadAttachment', { item: input.itemId, attachment: input.info.id, transfer });
      if (this.input === input) this.file = { type: file.type, data: file.data };
    } catch {
      if (this.input === input) this.failed = true;
    } finally {
      stop();
    }
  }

  /** Hides the dialog while `ask` runs, then shows it again (unless it was completed meanwhile). */
  private async aside<T>(ask: () => Promise<T>): Promise<T> {
    this.open = false;
    try {
      return await ask();
    } finally {
      if (this.input) this.open = true;
    }
  }

  private async rename(): Promise<void> {
    const input = this.input;
    const info = this.info;
    if (!input || !info) return;
    const name = await this.aside(() =>
      prompt('', {
        title: $l('Edit Name'),
        confirmLabel: $l('Save'),
        label: $l('Attachment Name'),
        value: info.name,
        validate: async (value: string) => {
          if (!value.trim()) throw new Error($l('Please enter an attachment name!'));
          return value;
        },
      }),
    );
    if (name === undefined || name.trim() === info.name) return;
    await app.call('renameAttachment', { item: input.itemId, attachment: info.id, name: name.trim() });
    this.info = { ...info, name: name.trim() };
  }

  private async deleteFile(): Promise<void> {
    const input = this.input;
    if (!input || !this.info) return;
    const yes = await this.aside(() =>
      confirm($l('Are you sure you want to delete this attachment?'), $l('Delete'), $l('Cancel'), {
        title: $l('Delete Attachment'),
        type: 'destructive',
      }),
    );
    if (!yes) return;
    await app.call('deleteAttachment', { item: input.itemId, attachment: this.info.id });
    this.close();
  }

  private async save(): Promise<void> {
    const file = this.file;
    const info = this.info;
    if (!file || !info) return;
    const yes = await this.aside(() =>
      confirm(
        $l('Do you want to save this file to your disk? WARNING: Doing this will leave the file exposed and unprotected on your harddrive!'),
        $l('Save'),
        $l('Cancel'),
        { title: $l('Save To Disk'), type: 'warning' },
      ),
    );
    if (!yes) return;
    try {
      await app.call('saveFile', { name: info.name, type: file.type, data: file.data });
    } catch (e) {
      await alert(e instanceof Error ? e.message : String(e), { type: 'warning' });
    }
  }

  private close(): void {
    this.input = null;
    this.file = null;
    this.done();
  }

  private renderPreview() {
    const file = this.file;
    const info = this.info;
    if (!info) return nothing;
    if (file) {
      const kind = mediaType(file.type);
      if (kind === 'image') {
        return html`<div class="body preview"><img alt=${info.name} src=${`data:${file.type};base64,${file.data}`} /></div>`;
      }
      if (kind === 'text' || kind === 'code') {
        return html`<div class="body preview"><pre>${base64Text(file.data)}</pre></div>`;
      }
    }
    const type = file?.type ?? info.type;
    return html`<div class="body">
      ${!file && !this.failed
        ? html`<zb-spinner></zb-spinner><div>${$l('downloading... {0}/{1}', fileSize(this.loaded), fileSize(this.total))}</div>`
        : html`<zb-icon name=${fileIcon(type) as IconName}></zb-icon>
            <div>${type || $l('Unknown File Type')} - ${fileSize(info.size)}</div>
            ${this.failed ? html`<div class="error">${$l('Download failed!')}</div>` : html`<div>${$l('No preview available.')}</div>`}`}
    </div>`;
  }

  protected renderContent() {
    const info = this.info;
    if (!info) return html``;
    const writable = this.input?.writable ?? false;
    return html`<header>
        <zb-icon name=${fileIcon(info.type) as IconName}></zb-icon>
        <h2>${info.name}</h2>
        <zb-button variant="icon" label=${$l('Edit Name')} ?disabled=${!writable} @click=${() => this.rename()}>
          <zb-icon name="edit"></zb-icon>
        </zb-button>
        <zb-button variant="icon" label=${$l('Delete')} ?disabled=${!writable} @click=${() => this.deleteFile()}>
          <zb-icon name="delete"></zb-icon>
        </zb-button>
        <zb-button class="save" variant="icon" label=${$l('Save To Disk')} ?disabled=${!this.file} @click=${() => this.save()}>
          <zb-icon name="download"></zb-icon>
        </zb-button>
        <zb-button variant="icon" label=${$l('Close')} @click=${() => this.close()}><zb-icon name="close"></zb-icon></zb-button>
      </header>
      ${this.renderPreview()}`;
  }
}

customElements.define('zb-attachment-dialog', ZbAttachmentDialog);

declare global {
  interface HTMLElementTagNameMap {
    'zb-attachment-dialog': ZbAttachmentDialog;
  }
}
