// zb-item-view: the selected item: its vault and name, favourite mark, tags, fields, attachments, expiration
// and history. Editing works on a copy of the name, fields, tags and expiration; nothing reaches the vault
// until Save. Routes: items/<id> shows the item, items/<id>/edit and items/<id>/new edit it (`action` and
// `actionIndex` name a first step).
import { LitElement, html, nothing } from 'lit';
import { live } from 'lit/directives/live.js';
import { $l } from '../../i18n/i18n';
import { alert, confirm, dialogOf } from '../../dialogs/dialog-api';
import { formatDateFromNow, formatDateTime, wait } from '../../lib/util';
import { Routing } from '../../mixins/routing';
import { StateMixin } from '../../mixins/state';
import type { Params } from '../../router/router';
import type { FieldDetail, FieldTypeInfo, ItemDetail } from '../../bridge/results';
import type { ZbPopoverMenu, PopoverEntry } from '../../elements/popover-menu/popover-menu';
import type { IconName } from '../../elements/icon/icons';
import '../../elements/icon/icon';
import '../../elements/button/button';
import '../../elements/popover-menu/popover-menu';
import './field';
import './tags-input';
import { copyField } from './copy-field';
import { FIELD_ICONS, type ZbField } from './field';
import type { ZbTagsInput } from './tags-input';
import { ZbNoteDialog } from './note-dialog';
import { ZbQrDialog } from './qr-dialog';
import { ZbHistoryEntryDialog } from './history-dialog';
import { ZbMoveItemsDialog } from './move-dialog';
import { ZbGeneratorDialog } from '../../elements/generator/generator-dialog';
import { ZbUploadDialog, type UploadInput } from './upload-dialog';
import { ZbAttachmentDialog } from './attachment-dialog';
import { ATTACHMENT_SIZE_LIMIT } from '../../lib/transfer';
import { onPush } from '../../bridge/bridge';
import type { AttachmentRow } from '../../bridge/results';
import './attachment-row';
import './item-icon';
import { itemViewStyles } from './item-view.styles';
import { vaultLabel as vaultLabelOf } from './list-logic';

type Mode = '' | 'edit' | 'new';

/** The fields, tags, name and expiration being edited. */
interface WorkingCopy {
  name: string;
  fields: { name: string; type: string; value: string }[];
  tags: string[];
  expiresAfter: number | null;
}

const EMPTY_COPY: WorkingCopy = { name: '', fields: [], tags: [], expiresAfter: null };
const DEFAULT_EXPIRATION_DAYS = 30;

let fieldTypesLoading: Promise<FieldTypeInfo[]> | null = null;

export class ZbItemView extends StateMixin(Routing(LitElement)) {
  static properties = {
    item: { state: true },
    editing: { state: true },
    mode: { state: true },
    copy: { state: true },
    fieldTypes: { state: true },
  };
  static styles = itemViewStyles;

  declare item: ItemDetail | null;
  declare editing: boolean;
  declare mode: Mode;
  declare copy: WorkingCopy;
  declare fieldTypes: FieldTypeInfo[];
  private itemId = '';
  private generation = 0;
  private stepTimer: ReturnType<typeof setTimeout> | undefined;

  constructor() {
    super();
    this.routePattern = /^items\/([^/]+)(?:\/(new|edit))?$/;
    this.item = null;
    this.editing = false;
    this.mode = '';
    this.copy = EMPTY_COPY;
    this.fieldTypes = [];
    fieldTypesLoading ??= this.app.call('fieldTypes', {}).then((r) => r.types);
    void fieldTypesLoading.then((types) => (this.fieldTypes = types), () => undefined);
  }

  protected willUpdate(changed: Map<string, unknown>): void {
    super.willUpdate?.(changed);
    // Leaving the page while editing asks first.
    if (changed.has('editing')) this.hasChanges = this.editing;
  }

  private stopDrops: (() => void) | null = null;

  connectedCallback(): void {
    super.connectedCallback();
    // Files dropped anywhere on the window are attached to the item shown, when it may be changed.
    this.stopDrops = onPush('files-dropped', (msg) => {
      if (this.active && this.item?.writable && msg.count > 0) void this.upload({ itemId: this.item.id, dropped: msg.names });
    });
  }

  disconnectedCallback(): void {
    super.disconnectedCallback();
    clearTimeout(this.stepTimer);
    this.stopDrops?.();
    this.stopDrops = null;
  }

  // ---- Navigation ----

  async handleRoute([id, mode]: string[], params: Params): Promise<void> {
    clearTimeout(this.stepTimer);
    const generation = ++this.generation;
    this.itemId = id;
    const item = await this.fetch(id);
    if (generation !== this.generation) return;
    if (!item) {
      this.item = null;
      if (this.state && !this.state.locked) this.redirect('items');
      return;
    }
    this.item = item;
    this.mode = (mode as Mode) ?? '';
    if (mode === 'new' || mode === 'edit') {
      if (!item.writable) {
        this.go(`items/${id}`, params, true);
        return;
      }
      this.editing = true;
      const { action, actionIndex } = params;
      this.stepTimer = setTimeout(() => this.runStep(action, Number(actionIndex) || 0), 150);
    } else {
      this.editing = false;
    }
    if ('action' in params || 'actionIndex' in params) {
      const rest = { ...params };
      delete rest.action;
      delete rest.actionIndex;
      this.router.params = rest;
    }
    this.loadCopy();
    this.app.call('updateLastUsed', { id }).catch(() => undefined);
  }

  stateChanged(): void {
    super.stateChanged();
    // A change of the vaults (a sync, an edit elsewhere) may have changed the item; locking forgets it.
    if (!this.state || this.state.locked) {
      this.item = null;
      this.editing = false;
    } else if (this.itemId && this.active) {
      const id = this.itemId;
      const generation = this.generation;
      void this.fetch(id).then((item) => {
        if (generation === this.generation && item) this.item = item;
      });
    }
  }

  private async fetch(id: string): Promise<ItemDetail | null> {
    if (!id || !this.state || this.state.locked) return null;
    try {
      return await this.app.call('getItem', { id });
    } catch {
      return null;
    }
  }

  private loadCopy(): void {
    const item = this.item;
    this.copy = item
      ? {
          name: item.name,
          fields: item.fields.map((f) => ({ name: f.name, type: f.type, value: f.value })),
          tags: [...item.tags],
          expiresAfter: item.expiresAfter,
        }
      : EMPTY_COPY;
  }

  /** Starts editing (a forced navigation to the edit route) with a first step. */
  edit(action?: string, actionIndex?: number): void {
    if (!this.item?.writable) return;
    const params: Params = { ...this.router.params };
    if (action) params.action = action;
    if (actionIndex !== undefined) params.actionIndex = String(actionIndex);
    this.go(`items/${this.itemId}/edit`, params, false, true);
  }

  private runStep(action: string | undefined, index: number): void {
    switch (action) {
      case 'addField':
        this.fieldChooser()?.show();
        break;
      case 'editField':
        this.fieldRows()[index]?.focusEditor();
        break;
      case 'editTags':
        this.renderRoot.querySelector<ZbTagsInput>('zb-tags-input')?.focus();
        break;
      case 'addExpiration':
        this.addExpiration();
        break;
      case 'addAttachment':
        this.fileInput()?.click();
        break;
      default:
        this.nameInput()?.focus();
    }
  }

  // ---- Editing steps (working copy only) ----

  private fieldRows(): ZbField[] {
    return [...this.renderRoot.querySelectorAll<ZbField>('zb-field')];
  }

  private nameInput(): HTMLInputElement | null {
    return this.renderRoot.querySelector<HTMLInputElement>('.name');
  }

  private fieldChooser(): ZbPopoverMenu | null {
    return this.renderRoot.querySelector<ZbPopoverMenu>('zb-popover-menu.field-types');
  }

  private changeField(index: number, change: { name?: string; value?: string }): void {
    const fields = this.copy.fields.map((f, i) => (i === index ? { ...f, ...change } : f));
    this.copy = { ...this.copy, fields };
  }

  private async addField(type: FieldTypeInfo): Promise<void> {
    this.copy = { ...this.copy, fields: [...this.copy.fields, { name: type.name, type: type.type, value: '' }] };
    await wait(100);
    this.fieldRows()[this.copy.fields.length - 1]?.focusEditor();
  }

  private async removeField(index: number): Promise<void> {
    const yes = await confirm($l('Are you sure you want to remove this field?'), $l('Remove'), $l('Cancel'), {
      title: $l('Remove Field'),
      type: 'destructive',
    });
    if (yes) this.copy = { ...this.copy, fields: this.copy.fields.filter((_, i) => i !== index) };
  }

  private moveField(index: number, delta: number): void {
    const to = index + delta;
    if (to < 0 || to >= this.copy.fields.length) return;
    const fields = [...this.copy.fields];
    [fields[index], fields[to]] = [fields[to], fields[index]];
    this.copy = { ...this.copy, fields };
  }

  private async generate(index: number): Promise<void> {
    const value = await dialogOf(ZbGeneratorDialog).show();
    if (value) this.changeField(index, { value });
  }

  private async expandNote(index: number): Promise<void> {
    const current = this.editing ? this.copy.fields[index]?.value : this.item?.fields[index]?.value;
    if (current === undefined) return;
    const result = await dialogOf(ZbNoteDialog).show(current);
    if (result === undefined || result === current) return;
    if (!this.editing) {
      this.edit('editField', index);
      await wait(300);
    }
    this.changeField(index, { value: result });
  }

  private async scan(index: number): Promise<void> {
    for (;;) {
      let text: string | undefined;
      try {
        text = await dialogOf(ZbQrDialog).show();
      } catch (e) {
        await alert($l('Failed to scan QR code. Error: ') + (e instanceof Error ? e.message : String(e)), {
          type: 'warning',
        });
        return;
      }
      if (text === undefined) return;
      const secret = await this.app.call('parseOtpUrl', { text }).then((r) => r.secret, () => null);
      if (secret) {
        this.changeField(index, { value: secret });
        return;
      }
      await alert($l('Invalid Code! Please try again!'), { type: 'warning' });
    }
  }

  private addExpiration(): void {
    if (!this.editing) {
      this.edit('addExpiration');
      return;
    }
    this.copy = { ...this.copy, expiresAfter: DEFAULT_EXPIRATION_DAYS };
    void this.updateComplete.then(() => this.renderRoot.querySelector<HTMLInputElement>('.expire-days')?.select());
  }

  // ---- Attachments ----

  private fileInput(): HTMLInputElement | null {
    return this.renderRoot.querySelector<HTMLInputElement>('input[type=file]');
  }

  /** Opens the file chooser (entering edit mode first). */
  addAttachment(): void {
    if (!this.editing) this.edit('addAttachment');
    else this.fileInput()?.click();
  }

  private async filesChosen(input: HTMLInputElement): Promise<void> {
    const files = [...(input.files ?? [])];
    input.value = '';
    const item = this.item;
    if (!item) return;
    for (const file of files) {
      if (file.size > ATTACHMENT_SIZE_LIMIT) {
        await alert($l('The selected file is too large! Only files of up to 5 MB are supported.'), { type: 'warning' });
        continue;
      }
      await this.upload({ itemId: item.id, file });
    }
  }

  private async upload(input: UploadInput): Promise<void> {
    const ids = await dialogOf(ZbUploadDialog).show(input);
    if (ids?.length) await alert($l('File uploaded successfully!'), { title: $l('Upload Complete'), type: 'success' });
  }

  private async openAttachment(info: AttachmentRow): Promise<void> {
    const item = this.item;
    if (!item) return;
    await dialogOf(ZbAttachmentDialog).show({ itemId: item.id, info, writable: item.writable });
  }

  private async removeAttachment(info: AttachmentRow): Promise<void> {
    const item = this.item;
    if (!item) return;
    const yes = await confirm($l('Are you sure you want to delete this attachment?'), $l('Delete'), $l('Cancel'), {
      title: $l('Delete Attachment'),
      type: 'destructive',
    });
    if (yes) await this.app.call('deleteAttachment', { item: item.id, attachment: info.id });
  }

  // ---- Save, cancel, item actions ----

  private async save(): Promise<void> {
    const name = this.nameInput();
    if (!this.copy.name.trim()) {
      name?.reportValidity();
      return;
    }
    if (!this.item) return;
    const expiresAfter = this.copy.expiresAfter && this.copy.expiresAfter > 0 ? this.copy.expiresAfter : undefined;
    await this.app.call('updateItem', {
      id: this.item.id,
      name: this.copy.name,
      fields: this.copy.fields,
      tags: this.copy.tags,
      ...(expiresAfter ? { expiresAfter } : {}),
    });
    this.editing = false;
    this.go(`items/${this.item.id}`, this.router.params, true, true);
  }

  private async cancel(): Promise<void> {
    const id = this.itemId;
    const wasNew = this.mode === 'new';
    await this.discard();
    if (wasNew) this.go('items', this.router.params, true, true);
    else this.go(`items/${id}`, this.router.params, true, true);
  }

  clearChanges(): void {
    void this.discard();
  }

  /** Ends editing: a new item is deleted again, an existing one gets its stored values back. */
  private async discard(): Promise<void> {
    const wasNew = this.mode === 'new';
    this.editing = false;
    this.mode = '';
    if (wasNew && this.item) {
      await this.app.call('deleteItems', { ids: [this.item.id] });
      this.item = null;
    }
    this.loadCopy();
  }

  private async toggleFavorite(): Promise<void> {
    if (!this.item) return;
    await this.app.call('toggleFavorite', { id: this.item.id, favorite: !this.item.favorite });
  }

  private async deleteItem(): Promise<void> {
    if (!this.item) return;
    const yes = await confirm($l('Are you sure you want to delete this item?'), $l('Delete'), $l('Cancel'), {
      title: $l('Delete Vault Item'),
      type: 'destructive',
    });
    if (!yes) return;
    await this.app.call('deleteItems', { ids: [this.item.id] });
    this.editing = false;
    this.mode = '';
    this.go('items', this.router.params);
  }

  private async moveItem(): Promise<void> {
    const item = this.item;
    if (!item?.writable) return;
    if (item.attachments.length) {
      await alert($l('Items with attachments cannot be moved!'), { type: 'warning' });
      return;
    }
    const moved = await dialogOf(ZbMoveItemsDialog).show({ items: [item] });
    if (moved?.length) {
      this.editing = false;
      this.mode = '';
      this.go(`items/${moved[0]}`, this.router.params, true, true);
    }
  }

  private async openHistory(index: number): Promise<void> {
    const item = this.item;
    if (!item) return;
    const vaultLabel = vaultLabelOf(this.state?.vaults.find((v) => v.id === item.vaultId));
    const restore = await dialogOf(ZbHistoryEntryDialog).show({ item, vaultLabel, index });
    if (!restore) return;
    await this.app.call('restoreHistory', { id: item.id, index });
    await this.discard();
    this.go(`items/${item.id}`, this.router.params, false, true);
  }

  private onMore(index: number): void {
    if (index === 0) void this.moveItem();
    else if (index === 1) void this.deleteItem();
  }

  // ---- Rendering ----

  private typeInfo(type: string): FieldTypeInfo | undefined {
    return this.fieldTypes.find((t) => t.type === type);
  }

  /** The field rows' data: the stored fields, or the working copy while editing. */
  private shownFields(): FieldDetail[] {
    if (!this.editing) return this.item?.fields ?? [];
    return this.copy.fields.map((f) => ({
      ...f,
      mask: this.typeInfo(f.type)?.mask ?? false,
      display: f.value,
      masked: f.value,
    }));
  }

  private renderHeader(item: ItemDetail) {
    const vault = this.state?.vaults.find((v) => v.id === item.vaultId);
    const typeEntries: PopoverEntry[] = [
      ...this.fieldTypes.map((t) => ({ label: t.name, icon: (FIELD_ICONS[t.type] ?? 'text') as IconName })),
      { label: $l('Attachment'), icon: 'attachment' as IconName },
    ];
    const moreEntries: PopoverEntry[] = [
      { label: $l('Move To Vault ...'), icon: 'vault', disabled: !item.writable },
      { label: $l('Delete Item'), icon: 'delete', disabled: !item.writable, negative: true },
    ];
    return html`<header>
      ${this.editing
        ? nothing
        : html`<zb-button class="back" variant="icon" label=${$l('Back')} @click=${() => this.go('items', this.router.params)}>
            <zb-icon name="back"></zb-icon>
          </zb-button>`}
      <zb-item-icon class="symbol" .icon=${item.icon} .types=${item.fields.map((f) => f.type)}
        .url=${item.fields.find((f) => f.type === 'url')?.value ?? ''}></zb-item-icon>
      <div class="identity">
        <div class="vault">${vaultLabelOf(vault)}</div>
        <input class="name" .value=${live(this.editing ? this.copy.name : item.name)} ?readonly=${!this.editing} required
          placeholder=${$l('Enter Item Name')} aria-label=${$l('Item Name')}
          @focus=${(e: Event) => this.editing && (e.target as HTMLInputElement).select()}
          @input=${(e: Event) => (this.copy = { ...this.copy, name: (e.target as HTMLInputElement).value })}
          @keydown=${(e: KeyboardEvent) => e.key === 'Enter' && this.editing && void this.save()} />
      </div>
      ${this.editing
        ? html`<div class="anchor">
            <zb-button @click=${() => this.fieldChooser()?.toggle()}><zb-icon name="add"></zb-icon>${$l('Field')}</zb-button>
            <zb-popover-menu class="field-types" .entries=${typeEntries}
              @select=${(e: CustomEvent<{ index: number }>) => {
                const type = this.fieldTypes[e.detail.index];
                if (type) void this.addField(type);
                else this.fileInput()?.click();
              }}></zb-popover-menu>
          </div>`
        : html`<zb-button class="favorite ${item.favorite ? 'on' : ''}" variant="icon" label=${$l('Favorite')}
              aria-pressed=${item.favorite ? 'true' : 'false'} @click=${() => this.toggleFavorite()}>
              <zb-icon name="favorite"></zb-icon>
            </zb-button>
            <zb-button class="edit" variant="icon" label=${$l('Edit')} ?disabled=${!item.writable} @click=${() => this.edit()}>
              <zb-icon name="edit"></zb-icon>
            </zb-button>`}
      ${this.mode === 'new'
        ? nothing
        : html`<div class="anchor">
            <zb-button variant="icon" label=${$l('More Options')}
              @click=${(e: Event) => ((e.currentTarget as HTMLElement).nextElementSibling as ZbPopoverMenu).toggle()}>
              <zb-icon name="more"></zb-icon>
            </zb-button>
            <zb-popover-menu .entries=${moreEntries}
              @select=${(e: CustomEvent<{ index: number }>) => this.onMore(e.detail.index)}></zb-popover-menu>
          </div>`}
    </header>`;
  }

  private renderTags(item: ItemDetail) {
    return html`<h2>${$l('Tags')}</h2>
      <zb-tags-input .tags=${this.editing ? this.copy.tags : item.tags} ?editing=${this.editing}
        @focusin=${() => !this.editing && item.writable && this.edit('editTags')}
        @change=${(e: CustomEvent<{ tags: string[] }>) => (this.copy = { ...this.copy, tags: e.detail.tags })}></zb-tags-input>`;
  }

  private renderFields(item: ItemDetail) {
    const fields = this.shownFields();
    const unmask = this.state?.settings.unmaskFieldsOnHover ?? true;
    return html`<h2>${$l('Fields')}</h2>
      ${fields.map(
        (f, i) => html`<zb-field .field=${f} ?editing=${this.editing} ?unmaskOnHover=${unmask}
          .audit=${item.audit.filter((a) => a.fieldIndex === i).map((a) => a.type)}
          .pattern=${this.typeInfo(f.type)?.pattern ?? ''} ?ignoreCase=${this.typeInfo(f.type)?.ignoreCase ?? false} ?canMoveUp=${i > 0} ?canMoveDown=${i < fields.length - 1}
          @field-change=${(e: CustomEvent<{ name?: string; value?: string }>) =>
            this.changeField(i, { ...(e.detail.name !== undefined ? { name: e.detail.name } : {}), ...(e.detail.value !== undefined ? { value: e.detail.value } : {}) })}
          @remove-field=${() => this.removeField(i)}
          @move-field=${(e: CustomEvent<{ delta: number }>) => this.moveField(i, e.detail.delta)}
          @generate-field=${() => this.generate(i)}
          @scan-field=${() => this.scan(i)}
          @expand-note=${() => this.expandNote(i)}
          @copy-field=${() => copyField(item.name, f)}
          @edit-field=${() => this.edit('editField', i)}
          @field-dragged=${() => this.app.call('updateLastUsed', { id: item.id }).catch(() => undefined)}></zb-field>`,
      )}
      ${item.writable
        ? html`<button class="row add" @click=${() => (this.editing ? this.fieldChooser()?.show() : this.edit('addField'))}>
            <zb-icon name="add"></zb-icon>${$l('Add Field')}
          </button>`
        : nothing}`;
  }

  private renderAttachments(item: ItemDetail) {
    if (!item.attachments.length && !item.writable) return nothing;
    return html`<h2>${$l('Attachments')}</h2>
      ${item.attachments.map(
        (a) => html`<zb-attachment .info=${a} ?editing=${this.editing}
          @open-attachment=${() => this.openAttachment(a)} @remove-attachment=${() => this.removeAttachment(a)}></zb-attachment>`,
      )}
      ${item.writable
        ? html`<button class="row add drop" @click=${() => this.addAttachment()}>
            <zb-icon name="upload"></zb-icon>${$l('Click or drag files here to add an attachment!')}
          </button>`
        : nothing}
      <input type="file" multiple hidden @change=${(e: Event) => this.filesChosen(e.target as HTMLInputElement)} />`;
  }

  private renderExpiration(item: ItemDetail) {
    let body;
    if (this.editing && this.copy.expiresAfter !== null) {
      body = html`<div class="row expire">
          ${$l('Expire')}
          <input class="expire-days" inputmode="numeric" .value=${live(String(this.copy.expiresAfter || ''))}
            aria-label=${$l('Days')} @focus=${(e: Event) => (e.target as HTMLInputElement).select()}
            @input=${(e: Event) => {
              const input = e.target as HTMLInputElement;
              const digits = input.value.replace(/\D/g, '');
              if (digits !== input.value) input.value = digits;
              this.copy = { ...this.copy, expiresAfter: digits ? Number(digits) : 0 };
            }} />
          ${$l('days after being updated.')}
        </div>
        <button class="row add" @click=${() => (this.copy = { ...this.copy, expiresAfter: null })}>
          <zb-icon name="delete"></zb-icon>${$l('Remove Expiration')}
        </button>`;
    } else if (!this.editing && item.expiresAt) {
      const expired = new Date(item.expiresAt).getTime() <= Date.now();
      const flagged = item.audit.some((a) => a.type === 'expired_item');
      body = html`<div class="row ${flagged ? 'negative' : ''}">
        <zb-icon name="expired"></zb-icon>${expired ? $l('Expired') : $l('Expires')} ${formatDateFromNow(item.expiresAt)}
      </div>`;
    } else if (item.writable) {
      body = html`<button class="row add" @click=${() => this.addExpiration()}>
        <zb-icon name="add"></zb-icon>${$l('Add Expiration')}
      </button>`;
    } else {
      return nothing;
    }
    return html`<h2>${$l('Expiration')}</h2>${body}`;
  }

  private renderHistory(item: ItemDetail) {
    return html`<h2>${$l('History')}</h2>
      <div class="row history">
        <zb-icon name="time"></zb-icon>
        <span class="grow">${formatDateTime(item.updated)} (${formatDateFromNow(item.updated)})</span>
        <span class="mark">${$l('Current Version')}</span>
      </div>
      ${item.history.map(
        (entry, i) => html`<button class="row history" @click=${() => this.openHistory(i)}>
          <zb-icon name="history"></zb-icon>
          <span class="grow">${formatDateTime(entry.updated)} (${formatDateFromNow(entry.updated)})</span>
        </button>`,
      )}`;
  }

  render() {
    const item = this.item;
    if (!item || !this.state || this.state.locked) {
      return html`<div class="none"><zb-icon name="note"></zb-icon><div>${$l('No item selected.')}</div></div>`;
    }
    return html`${this.renderHeader(item)}
      <div class="content">
        ${this.renderTags(item)} ${this.renderFields(item)} ${this.renderAttachments(item)}
        ${this.renderExpiration(item)} ${this.renderHistory(item)}
      </div>
      ${this.editing
        ? html`<footer>
            <zb-button variant="primary" @click=${() => this.save()}>${$l('Save')}</zb-button>
            <zb-button @click=${() => this.cancel()}>${$l('Cancel')}</zb-button>
          </footer>`
        : nothing}`;
  }
}

customElements.define('zb-item-view', ZbItemView);

declare global {
  interface HTMLElementTagNameMap {
    'zb-item-view': ZbItemView;
  }
}
