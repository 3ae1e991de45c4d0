// zb-items-list: the filtered or searched items of all vaults as a list of fixed-height rows. Only the rows
// in sight (and a few around them) exist; their data comes from the App in pages of 100 rows.
import { LitElement, html, nothing, type PropertyValues } from 'lit';
import { $l } from '../../i18n/i18n';
import { StateMixin } from '../../mixins/state';
import { cssColor, fileIcon, fileSize } from '../../lib/util';
import { nextEntry } from '../../lib/list-keys';
import type { IconName } from '../../elements/icon/icons';
import type { AttachmentRow, ItemDetail, ItemRow } from '../../bridge/results';
import type { ZbInput } from '../../elements/input/input';
import '../../elements/button/button';
import '../../elements/icon/icon';
import '../../elements/input/input';
import { canCreateItems, emptyStateFor, queryArgs, titleFor, vaultLabel, type ListFilter } from './list-logic';
import { listStyles } from './items-list.styles';
import { itemRowStyles } from '../../styles/item-row';
import { FIELD_ICONS } from './field';
import { copyField } from './copy-field';
import { router } from '../../app/globals';
import { confirm, dialogOf } from '../../dialogs/dialog-api';
import { ZbMoveItemsDialog } from './move-dialog';
import { pruneSelection, splitByWriteAccess, splitForMove, type MultiSelection } from './multi-select-logic';
import { ZbNoteDialog } from './note-dialog';
import { ZbAttachmentDialog } from './attachment-dialog';
import { ZbImportDialog } from '../exchange/import-dialog';
import { stripArrows, stripTarget } from './field-strip';
import './item-icon';
import '../../elements/totp/totp';

export const ROW_HEIGHT = 64;
const PAGE = 100;
const OVERSCAN = 6;
/** Pages kept on either side of the rows in sight; farther ones are dropped (and asked for again if needed). */
const KEEP_PAGES = 10;
/** Width of a field strip's arrow buttons (px). */
const ARROW_WIDTH = 24;


export class ZbItemsList extends StateMixin(LitElement) {
  static styles = [listStyles, itemRowStyles];
  static properties = {
    filter: { attribute: false },
    selected: { type: String },
    searchShown: { state: true },
    searchText: { state: true },
    total: { state: true },
    range: { state: true },
    loaded: { state: true },
    multiSelect: { state: true },
    selection: { state: true },
  };

  declare filter: ListFilter;
  declare selected: string;
  declare searchShown: boolean;
  declare searchText: string;
  declare total: number;
  declare range: [number, number];
  declare loaded: boolean;
  declare multiSelect: boolean;
  declare selection: MultiSelection;

  private pages = new Map<number, ItemRow[]>();
  /** The rows of the query before the last reload, shown until the new query's first rows arrive. */
  private previous: Map<number, ItemRow[]> | null = null;
  /** Whether a `queryItems` call of the current generation is under way (one at a time). */
  private fetching = false;
  private generation = 0;
  private frame = 0;
  private lastCounts = '';
  /** The vaults' names as the rows show them (made once per render). */
  private vaultNames = new Map<string, string>();
  /** Rows drawn at once: each list position i is drawn by slot i mod pool, so scrolling redraws only the rows that come into sight. */
  private pool = 0;
  /** The entry that has (or last had) the keyboard focus; −1 before any. */
  private focusIndex = -1;
  /** An entry to focus once its row is drawn with its data. */
  private pendingFocus: number | null = null;
  /** The strip under the pointer and which of its arrows show. */
  private strip: { id: string; left: boolean; right: boolean } | null = null;
  /** The cell that shows "copied" for a moment ("item id/field index"). */
  private copied = '';
  private copiedTimer: ReturnType<typeof setTimeout> | undefined;
  /** Field values fetched when the pointer goes down on a cell, for a drag that may follow. */
  private dragValues: { id: string; values: string[] } | null = null;

  constructor() {
    super();
    this.filter = { favorites: false, attachments: false, recent: false, host: false };
    this.selected = '';
    this.searchShown = false;
    this.searchText = '';
    this.total = 0;
    this.range = [0, 20];
    this.loaded = false;
    this.multiSelect = false;
    this.selection = new Map();
  }

  /** Shows the search field (with a text when given) and focuses it when asked. */
  search(text = '', focus = true): void {
    this.searchShown = true;
    setTimeout(() => {
      const input = this.renderRoot.querySelector<ZbInput>('#search');
      if (text && text !== this.searchText) {
        this.searchText = text;
        this.reload();
      }
      if (focus) input?.focus();
    }, 100);
  }

  cancelSearch(): void {
    const hadText = !!this.searchText;
    this.searchShown = false;
    this.searchText = '';
    if (hadText) {
      router.go(router.path, { ...router.params, search: undefined }, true);
      this.reload();
    }
  }

  stateChanged(): void {
    super.stateChanged();
    // Items changed somewhere (counts, vaults, any item's content): the rows are asked for again.
    const s = this.state;
    const key = s ? JSON.stringify([s.counts, s.vaults.map((v) => [v.id, v.itemCount, v.itemsStamp]), s.locked]) : '';
    if (key !== this.lastCounts) {
      this.lastCounts = key;
      // The same list with changed content: where the user is looking stays.
      this.reload(false);
    }
  }

  protected willUpdate(changed: PropertyValues<this>): void {
    if (changed.has('filter')) this.reload();
  }

  /**
   * Forgets the rows and asks for the rows in sight again (the old rows stay in sight until they arrive);
   * a new query starts at the top. The multi-selection keeps only items that are still listed.
   */
  reload(toTop = true): void {
    this.generation++;
    if (this.pages.size) this.previous = this.pages;
    this.pages = new Map();
    this.fetching = false;
    this.loaded = false;
    const scroller = this.renderRoot?.querySelector<HTMLElement>('.scroller');
    if (scroller && toTop) scroller.scrollTop = 0;
    const first = toTop ? 0 : Math.floor(this.range[0] / PAGE);
    const last = toTop ? 0 : Math.floor(Math.max(this.range[1] - 1, 0) / PAGE);
    void this.fetchPages(first, last);
    if (this.multiSelect && this.selection.size) void this.pruneSelection();
  }

  // ---- Multi-selection ----

  private async listedIds() {
    return this.app.call('queryItemIds', queryArgs(this.filter, this.searchText));
  }

  private async pruneSelection(): Promise<void> {
    const generation = this.generation;
    const { ids } = await this.listedIds();
    if (generation === this.generation) this.selection = pruneSelection(this.selection, new Set(ids));
  }

  private toggleSelected(row: ItemRow): void {
    const selection = new Map(this.selection);
    if (selection.has(row.id)) selection.delete(row.id);
    else selection.set(row.id, { vaultId: row.vaultId, attachments: row.attachments });
    this.selection = selection;
  }

  /** Selects every listed item when none is selected, else clears the selection. */
  async selectAll(): Promise<void> {
    this.multiSelect = true;
    if (this.selection.size) {
      this.selection = new Map();
      return;
    }
    const { ids, vaultIds, withAttachments } = await this.listedIds();
    const attached = new Set(withAttachments);
    this.selection = new Map(ids.map((id, i) => [id, { vaultId: vaultIds[i], attachments: attached.has(id) ? 1 : 0 }]));
  }

  cancelMultiSelect(): void {
    this.multiSelect = false;
    this.selection = new Map();
  }

  private writable = (vaultId: string) => !!this.state?.vaults.find((v) => v.id === vaultId)?.writable;

  private async deleteSelected(): Promise<void> {
    const { allowed, readOnly } = splitByWriteAccess(this.selection, this.writable);
    if (
      readOnly.length &&
      !(await confirm(
        $l("Some items in your selection are from Vaults you don't have write access to and cannot be deleted. Do you want to proceed deleting the other items?"),
        $l('Yes'),
        $l('No'),
      ))
    ) {
      return;
    }
    if (!allowed.length) return;
    const yes = await confirm(
      $l('Are you sure you want to delete these items? This action can not be undone!'),
      $l('Delete {0} Items', allowed.length),
      $l('Cancel'),
      { type: 'destructive' },
    );
    if (!yes) return;
    await this.app.call('deleteItems', { ids: allowed });
    this.cancelMultiSelect();
  }

  private async moveSelected(): Promise<void> {
    const { withAttachments, allowed, readOnly } = splitForMove(this.selection, this.writable);
    if (
      withAttachments.length &&
      !(await confirm(
        $l('Some items in your selection have attachments and cannot be moved. Do you want to proceed moving the other items?'),
        $l('Yes'),
        $l('No'),
      ))
    ) {
      return;
    }
    if (
      readOnly.length &&
      !(await confirm(
        $l("Some items in your selection are from Vaults you don't have write access to and cannot be moved. Do you want to proceed moving the other items?"),
        $l('Yes'),
        $l('No'),
      ))
    ) {
      return;
    }
    if (!allowed.length) return;
    const names = new Map<string, string>();
    for (const rows of this.pages.values()) for (const r of rows) names.set(r.id, r.name);
    const items = allowed.map((id) => ({ id, name: names.get(id) ?? '', vaultId: this.selection.get(id)!.vaultId }));
    const moved = await dialogOf(ZbMoveItemsDialog).show({ items });
    if (moved?.length) this.cancelMultiSelect();
  }

  /** Asks for the pages of the rows in range that are not there yet, in one call; then looks again. */
  private fetchMissing(): void {
    if (this.fetching) return;
    let first = Math.floor(this.range[0] / PAGE);
    let last = Math.floor(Math.max(this.range[1] - 1, 0) / PAGE);
    last = Math.min(last, Math.max(Math.ceil(this.total / PAGE) - 1, 0));
    while (first <= last && this.pages.has(first)) ++first;
    while (last >= first && this.pages.has(last)) --last;
    if (first <= last) void this.fetchPages(first, last);
  }

  /** Fetches pages first..last with one `queryItems` call (while scrolling fast, pages passed over are skipped). */
  private async fetchPages(first: number, last: number): Promise<void> {
    if (!this.state || this.state.locked) {
      this.previous = null;
      return;
    }
    const generation = this.generation;
    this.fetching = true;
    try {
      const result = await this.app.call('queryItems', {
        ...queryArgs(this.filter, this.searchText),
        offset: first * PAGE,
        count: (last - first + 1) * PAGE,
      });
      if (generation !== this.generation) return;
      for (let page = first; page <= last; ++page) this.pages.set(page, result.rows.slice((page - first) * PAGE, (page - first + 1) * PAGE));
      // A long list scrolled through would otherwise keep every row it passed.
      const near = Math.floor(this.range[0] / PAGE);
      for (const page of this.pages.keys()) if (Math.abs(page - near) > KEEP_PAGES) this.pages.delete(page);
      this.previous = null;
      this.total = result.total;
      this.loaded = true;
      this.requestUpdate();
    } catch {
      if (generation === this.generation) {
        this.previous = null;
        this.loaded = true;
      }
    } finally {
      if (generation === this.generation) this.fetching = false;
    }
  }

  private row(index: number): ItemRow | undefined {
    const page = Math.floor(index / PAGE);
    return (this.pages.get(page) ?? this.previous?.get(page))?.[index % PAGE];
  }

  private onScroll(): void {
    if (this.frame) return;
    this.frame = requestAnimationFrame(() => {
      this.frame = 0;
      this.updateRange();
    });
  }

  private updateRange(): void {
    const scroller = this.renderRoot.querySelector<HTMLElement>('.scroller');
    if (!scroller) return;
    const first = Math.max(0, Math.floor(scroller.scrollTop / ROW_HEIGHT) - OVERSCAN);
    const last = Math.min(this.total, Math.ceil((scroller.scrollTop + scroller.clientHeight) / ROW_HEIGHT) + OVERSCAN);
    const pool = Math.ceil(scroller.clientHeight / ROW_HEIGHT) + 2 * OVERSCAN + 1;
    if (pool !== this.pool) {
      this.pool = pool;
      this.requestUpdate();
    }
    if (first !== this.range[0] || last !== this.range[1]) this.range = [first, last];
  }

  protected updated(): void {
    this.updateRange();
    this.fetchMissing();
    if (this.pendingFocus !== null) {
      const row = this.renderRoot.querySelector<HTMLElement>(`.row[data-index="${this.pendingFocus}"]:not(.placeholder)`);
      if (row) {
        this.pendingFocus = null;
        row.focus({ preventScroll: true });
      }
    }
  }

  private selectItem(row: ItemRow): void {
    if (this.multiSelect) {
      this.toggleSelected(row);
      return;
    }
    const params = router.params;
    router.go(row.id === this.selected ? 'items' : `items/${row.id}`, params);
  }

  // ---- Keyboard ----

  /** Scrolls entry `index` into sight and focuses its row once it is drawn. */
  private focusEntry(index: number): void {
    const scroller = this.renderRoot.querySelector<HTMLElement>('.scroller');
    if (!scroller) return;
    const top = index * ROW_HEIGHT;
    if (top < scroller.scrollTop) scroller.scrollTop = top;
    else if (top + ROW_HEIGHT > scroller.scrollTop + scroller.clientHeight) scroller.scrollTop = top + ROW_HEIGHT - scroller.clientHeight;
    this.focusIndex = index;
    this.pendingFocus = index;
    this.updateRange();
    this.requestUpdate();
  }

  private onRowsKeydown(e: KeyboardEvent): void {
    const rowEl = (e.target as HTMLElement).closest<HTMLElement>('.row');
    if (!rowEl) return;
    const index = Number(rowEl.dataset.index);
    if (e.key === 'Enter' && e.target === rowEl) {
      const row = this.row(index);
      if (row) this.selectItem(row);
      e.preventDefault();
      return;
    }
    const next = nextEntry(this.total, index, e.key);
    if (next === null) return;
    e.preventDefault();
    this.focusEntry(next);
  }

  private onRowFocus(e: FocusEvent): void {
    const rowEl = (e.target as HTMLElement).closest<HTMLElement>('.row');
    if (rowEl && rowEl.dataset.index !== undefined && Number(rowEl.dataset.index) !== this.focusIndex) {
      this.focusIndex = Number(rowEl.dataset.index);
      this.requestUpdate();
    }
  }

  /** The entry that Tab reaches: the last focused one while drawn, else the first in sight. */
  private tabEntry(): number {
    const [first, last] = this.range;
    if (this.focusIndex >= first && this.focusIndex < last) return this.focusIndex;
    const scroller = this.renderRoot?.querySelector<HTMLElement>('.scroller');
    return Math.min(Math.ceil((scroller?.scrollTop ?? 0) / ROW_HEIGHT), Math.max(this.total - 1, 0));
  }

  // ---- Cells ----

  private markCopied(key: string): void {
    this.copied = key;
    clearTimeout(this.copiedTimer);
    this.copiedTimer = setTimeout(() => {
      this.copied = '';
      this.requestUpdate();
    }, 1000);
    this.requestUpdate();
  }

  private async onFieldCell(e: Event, row: ItemRow, index: number): Promise<void> {
    e.stopPropagation();
    const item = await this.app.call('getItem', { id: row.id });
    const field = item.fields[index];
    if (!field) return;
    if (field.type === 'note') {
      await this.editNote(item, index);
      return;
    }
    await copyField(item.name, field);
    this.markCopied(`${row.id}/${index}`);
    this.app.call('updateLastUsed', { id: row.id }).catch(() => undefined);
  }

  /** Edits a note field in the full-window editor; a changed text is saved at once. */
  private async editNote(item: ItemDetail, index: number): Promise<void> {
    const before = item.fields[index].value;
    const after = await dialogOf(ZbNoteDialog).show(before);
    if (after === undefined || after === before) return;
    await this.app.call('updateItem', {
      id: item.id,
      name: item.name,
      fields: item.fields.map((f, i) => ({ name: f.name, type: f.type, value: i === index ? after : f.value })),
      tags: item.tags,
      ...(item.expiresAfter ? { expiresAfter: item.expiresAfter } : {}),
    });
  }

  private async openFile(e: Event, row: ItemRow, info: AttachmentRow): Promise<void> {
    e.stopPropagation();
    const writable = !!this.state?.vaults.find((v) => v.id === row.vaultId)?.writable;
    await dialogOf(ZbAttachmentDialog).show({ itemId: row.id, info, writable });
  }

  /** A drag may follow: the values are fetched now, as a drag must be given its data at once. */
  private onCellPointerDown(row: ItemRow): void {
    if (this.dragValues?.id === row.id) return;
    this.dragValues = null;
    this.app
      .call('getItem', { id: row.id })
      .then((item) => (this.dragValues = { id: row.id, values: item.fields.map((f) => f.value) }))
      .catch(() => undefined);
  }

  private onCellDragStart(e: DragEvent, row: ItemRow, index: number): void {
    if (!e.dataTransfer) return;
    const field = row.fields[index];
    const cell = e.currentTarget as HTMLElement;
    const value =
      field.type === 'totp'
        ? (cell.querySelector('zb-totp')?.token ?? '')
        : this.dragValues?.id === row.id
          ? (this.dragValues.values[index] ?? '')
          : '';
    e.dataTransfer.setData('text/plain', value);
    e.dataTransfer.effectAllowed = 'copy';
    this.dispatchEvent(new CustomEvent('field-dragged', { bubbles: true, composed: true, detail: { itemId: row.id, index } }));
    this.app.call('updateLastUsed', { id: row.id }).catch(() => undefined);
  }

  private measureStrip(id: string, strip: HTMLElement): void {
    const arrows = stripArrows(strip.scrollLeft, strip.scrollWidth, strip.clientWidth);
    const was = this.strip;
    if (!was || was.id !== id || was.left !== arrows.left || was.right !== arrows.right) {
      this.strip = { id, ...arrows };
      this.requestUpdate();
    }
  }

  private leaveStrip(id: string): void {
    if (this.strip?.id !== id) return;
    this.strip = null;
    this.requestUpdate();
  }

  private scrollStrip(e: Event, direction: 'left' | 'right'): void {
    e.stopPropagation();
    const strip = (e.currentTarget as HTMLElement).parentElement?.querySelector<HTMLElement>('.fields');
    if (!strip) return;
    const cells = [...strip.querySelectorAll<HTMLElement>('.cell')].map((c) => ({ left: c.offsetLeft - strip.offsetLeft, width: c.offsetWidth }));
    const left = stripTarget(cells, strip.scrollLeft, strip.clientWidth, strip.scrollWidth, ARROW_WIDTH, direction);
    const smooth = !matchMedia('(prefers-reduced-motion: reduce)').matches;
    strip.scrollTo({ left, behavior: smooth ? 'smooth' : 'auto' });
  }

  private onSearchInput(e: Event): void {
    this.searchText = (e.target as ZbInput).value ?? '';
    this.reload();
  }

  private commitSearch(): void {
    router.go(router.path, { ...router.params, search: this.searchText || undefined }, true);
  }

  private createItem(): void {
    this.dispatchEvent(new CustomEvent('create-item', { bubbles: true, composed: true, detail: { vault: this.filter.vault } }));
  }

  private toggleMenu(): void {
    this.dispatchEvent(new CustomEvent('toggle-menu', { bubbles: true, composed: true }));
  }

  private renderHeader() {
    if (this.searchShown) {
      return html`<header class="search">
        <zb-icon name="search"></zb-icon>
        <zb-input id="search" .value=${this.searchText} placeholder=${$l('Type To Search')} aria-label=${$l('Type To Search')}
          @input=${this.onSearchInput} @change=${this.commitSearch} @enter=${this.commitSearch}
          @keydown=${(e: KeyboardEvent) => e.key === 'Escape' && (e.stopPropagation(), this.cancelSearch())}></zb-input>
        <zb-button variant="icon" label=${$l('Cancel')} @click=${() => this.cancelSearch()}><zb-icon name="close"></zb-icon></zb-button>
      </header>`;
    }
    if (this.multiSelect) {
      const count = this.selection.size;
      return html`<header class="multi">
        <zb-button variant="icon" label=${$l('Cancel')} @click=${() => this.cancelMultiSelect()}><zb-icon name="close"></zb-icon></zb-button>
        <zb-button variant="icon" class="select-all" label=${count ? $l('Clear Selection') : $l('Select All')} @click=${() => this.selectAll()}>
          <zb-icon name=${count ? 'checkbox-off' : 'checkbox-on'}></zb-icon>
        </zb-button>
        <span class="count">${$l('{0} items selected', count)}</span>
        <zb-button variant="icon" class="move" label=${$l('Move Items')} ?disabled=${!count} @click=${() => this.moveSelected()}>
          <zb-icon name="vault"></zb-icon>
        </zb-button>
        <zb-button variant="icon" class="delete" label=${$l('Delete')} ?disabled=${!count} @click=${() => this.deleteSelected()}>
          <zb-icon name="delete"></zb-icon>
        </zb-button>
      </header>`;
    }
    const { title, icon } = titleFor(this.filter, this.state);
    const canCreate = canCreateItems(this.filter, this.state?.vaults ?? []);
    return html`<header>
      <button class="title" @click=${this.toggleMenu}>
        <zb-icon name=${icon}></zb-icon><span>${title}</span>
      </button>
      <zb-button variant="icon" id="multi-select" label=${$l('Select Multiple')} @click=${() => (this.multiSelect = true)}>
        <zb-icon name="checkbox-on"></zb-icon>
      </zb-button>
      <zb-button variant="icon" label=${$l('New Vault Item')} ?disabled=${!canCreate} @click=${this.createItem}>
        <zb-icon name="add"></zb-icon>
      </zb-button>
      <zb-button variant="icon" id="open-search" label=${$l('Search')} @click=${() => this.search()}>
        <zb-icon name="search"></zb-icon>
      </zb-button>
    </header>`;
  }

  private renderCells(row: ItemRow) {
    if (!row.fields.length && !row.files.length) {
      return html`<div class="cell inert">
        <span class="label">${$l('No Fields')}</span><span class="value">${$l('This item has no fields.')}</span>
      </div>`;
    }
    return html`${row.fields.map((f, i) => {
        const name = f.name || $l('Unnamed');
        const copied = this.copied === `${row.id}/${i}`;
        // Cells are pointer shortcuts (copy, open): the row is the one control a keyboard or screen reader
        // meets, and the item view offers every cell's action.
        return html`<div class="cell ${f.type === 'note' ? 'note' : ''}" draggable="true" title=${name}
          @click=${(e: Event) => this.onFieldCell(e, row, i)} @pointerdown=${() => this.onCellPointerDown(row)}
          @dragstart=${(e: DragEvent) => this.onCellDragStart(e, row, i)}>
          <span class="label"><zb-icon name=${FIELD_ICONS[f.type] ?? 'text'}></zb-icon><span>${name}</span></span>
          <span class="value">${copied
            ? html`<span class="copied">${$l('copied')}</span>`
            : f.type === 'totp' && f.display === undefined
              ? html`<zb-totp .itemId=${row.id} .fieldIndex=${i}></zb-totp>`
              : f.display || `[${$l('empty')}]`}</span>
        </div>`;
      })}
      ${row.files.map(
        (file) => html`<div class="cell file" title=${file.name} @click=${(e: Event) => this.openFile(e, row, file)}>
          <span class="label"><zb-icon name="attachment"></zb-icon><span>${file.name}</span></span>
          <span class="value"><zb-icon name=${fileIcon(file.type) as IconName}></zb-icon>${fileSize(file.size)}</span>
        </div>`,
      )}`;
  }

  private renderRow(index: number, tabEntry: number) {
    const row = this.row(index);
    const top = index * ROW_HEIGHT;
    if (!row) return html`<div class="row placeholder" style="top: ${top}px" data-index=${index}></div>`;
    const selected = row.id === this.selected;
    const state = this.state;
    const tag = row.tags[0];
    const tagColor = tag ? cssColor(state?.tags.find((t) => t.name === tag)?.color) : null;
    const checked = this.multiSelect && this.selection.has(row.id);
    const strip = this.strip?.id === row.id ? this.strip : null;
    return html`<div class="row ${selected ? 'selected' : ''} ${checked ? 'checked' : ''}" style="top: ${top}px" role="option"
        aria-selected=${(this.multiSelect ? checked : selected) ? 'true' : 'false'} aria-posinset=${index + 1} aria-setsize=${this.total}
        tabindex=${index === tabEntry ? '0' : '-1'} data-index=${index} data-id=${row.id} @click=${() => this.selectItem(row)}>
      <div class="line">
        ${this.multiSelect
          ? html`<zb-icon class="lead check" name=${this.selection.has(row.id) ? 'checkbox-on' : 'checkbox-off'}
              aria-label=${this.selection.has(row.id) ? $l('Selected') : $l('Not Selected')}></zb-icon>`
          : html`<zb-item-icon class="lead" .icon=${row.icon} .types=${row.fields.map((f) => f.type)} .url=${row.url ?? ''}></zb-item-icon>`}
        <div class="identity">
          <div class="vault">${this.vaultNames.get(row.vaultId) ?? row.vaultName}</div>
          <div class="name">${row.name || $l('New Item')}</div>
        </div>
        ${tag
          ? html`<span class="chip" style=${tagColor ? `--tag-color: ${tagColor}` : ''}><zb-icon name="tag"></zb-icon>${tag}</span>`
          : nothing}
        ${row.tags.length > 1 ? html`<span class="chip"><zb-icon name="tags"></zb-icon>+${row.tags.length - 1}</span>` : nothing}
        ${row.attachments ? html`<span class="chip"><zb-icon name="attachment"></zb-icon>${row.attachments}</span>` : nothing}
        ${row.favorite ? html`<zb-icon class="star" name="favorite" aria-label=${$l('Favorite')}></zb-icon>` : nothing}
      </div>
      <div class="strip" aria-hidden="true" @mouseleave=${() => this.leaveStrip(row.id)}>
        <div class="fields" @mouseenter=${(e: Event) => this.measureStrip(row.id, e.currentTarget as HTMLElement)}
          @scroll=${(e: Event) => this.measureStrip(row.id, e.currentTarget as HTMLElement)}>${this.renderCells(row)}</div>
        ${strip?.left
          ? html`<div class="arrow left" @click=${(e: Event) => this.scrollStrip(e, 'left')}>
              <zb-icon name="back"></zb-icon></div>`
          : nothing}
        ${strip?.right
          ? html`<div class="arrow right" @click=${(e: Event) => this.scrollStrip(e, 'right')}>
              <zb-icon name="forward"></zb-icon></div>`
          : nothing}
      </div>
    </div>`;
  }

  render() {
    // Slot s of the pool draws the entry i of the range with i mod pool = s.
    const [first, last] = this.range;
    const end = Math.min(last, this.total);
    const pool = Math.max(this.pool, end - first, 1);
    const tabEntry = this.tabEntry();
    this.vaultNames = new Map((this.state?.vaults ?? []).map((v) => [v.id, vaultLabel(v)]));
    const rows = [];
    for (let slot = 0; slot < pool; ++slot) {
      const index = first + ((((slot - first) % pool) + pool) % pool);
      rows.push(index < end ? this.renderRow(index, tabEntry) : html`<div class="unused" hidden></div>`);
    }
    const empty = this.loaded && this.total === 0;
    const emptyState = emptyStateFor(this.filter, this.searchShown);
    const canCreate = canCreateItems(this.filter, this.state?.vaults ?? []);
    return html`${this.renderHeader()}
      <div class="scroller" role="listbox" aria-label=${$l('Vault Items')} @scroll=${this.onScroll}
        @keydown=${this.onRowsKeydown} @focusin=${this.onRowFocus}>
        ${empty
          ? html`<div class="empty">
              <zb-icon name=${emptyState.icon}></zb-icon>
              <p>${emptyState.text}</p>
              ${canCreate ? html`<zb-button variant="primary" @click=${this.createItem}>${$l('New Vault Item')}</zb-button>` : nothing}
              <zb-button class="import" @click=${() => dialogOf(ZbImportDialog).show()}>${$l('Import Data')}</zb-button>
            </div>`
          : html`<div class="rows" style="height: ${this.total * ROW_HEIGHT}px">${rows}</div>`}
      </div>`;
  }
}

customElements.define('zb-items-list', ZbItemsList);

declare global {
  interface HTMLElementTagNameMap {
    'zb-items-list': ZbItemsList;
  }
}
