// zb-items-list: the filtered or searched items of all vaults as a list of fixed-height rows. Only the rows
// in sight (and a few around them) exist; their data comes from the App in pages of 100 rows.
import { LitElement, html, nothing, type PropertyValues } from 'lit';
import { $l } from '../../i18n/i18n';
import { StateMixin } from '../../mixins/state';
import { cssColor } from '../../lib/util';
import type { ItemRow } from '../../bridge/results';
import type { ZbInput } from '../../elements/input/input';
import '../../elements/button/button';
import '../../elements/icon/icon';
import '../../elements/input/input';
import { canCreateItems, emptyStateFor, queryArgs, titleFor, type ListFilter } from './list-logic';
import { listStyles } from './items-list.styles';
import { FIELD_ICONS } from './field';
import { copyField } from './copy-field';
import { router } from '../../app/globals';
import { confirm, dialogOf } from '../../dialogs/dialog-api';
import { ZbMoveItemsDialog } from './move-dialog';
import { pruneSelection, splitByWriteAccess, splitForMove, type MultiSelection } from './multi-select-logic';
import './item-icon';

export const ROW_HEIGHT = 64;
const PAGE = 100;
const OVERSCAN = 6;
/** Pages kept on either side of the rows in sight; farther ones are dropped (and asked for again if needed). */
const KEEP_PAGES = 10;


export class ZbItemsList extends StateMixin(LitElement) {
  static styles = listStyles;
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
    if (first !== this.range[0] || last !== this.range[1]) this.range = [first, last];
  }

  protected updated(): void {
    this.updateRange();
    this.fetchMissing();
  }

  private selectItem(row: ItemRow): void {
    if (this.multiSelect) {
      this.toggleSelected(row);
      return;
    }
    const params = router.params;
    router.go(row.id === this.selected ? 'items' : `items/${row.id}`, params);
  }

  private async copyCell(e: Event, row: ItemRow, index: number): Promise<void> {
    e.stopPropagation();
    const item = await this.app.call('getItem', { id: row.id });
    const field = item.fields[index];
    if (field) await copyField(item.name, field);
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

  private renderRow(index: number) {
    const row = this.row(index);
    const top = index * ROW_HEIGHT;
    if (!row) return html`<div class="row placeholder" style="top: ${top}px"></div>`;
    const selected = row.id === this.selected;
    const state = this.state;
    const tag = row.tags[0];
    const tagColor = tag ? cssColor(state?.tags.find((t) => t.name === tag)?.color) : null;
    const checked = this.multiSelect && this.selection.has(row.id);
    return html`<div class="row ${selected ? 'selected' : ''} ${checked ? 'checked' : ''}" style="top: ${top}px" role="option"
        aria-selected=${(this.multiSelect ? checked : selected) ? 'true' : 'false'} aria-posinset=${index + 1} aria-setsize=${this.total} tabindex="-1"
        data-id=${row.id} @click=${() => this.selectItem(row)}>
      <div class="line">
        ${this.multiSelect
          ? html`<zb-icon class="lead check" name=${this.selection.has(row.id) ? 'checkbox-on' : 'checkbox-off'}
              aria-label=${this.selection.has(row.id) ? $l('Selected') : $l('Not Selected')}></zb-icon>`
          : html`<zb-item-icon class="lead" .icon=${row.icon} .types=${row.fields.map((f) => f.type)} .url=${row.url ?? ''}></zb-item-icon>`}
        <div class="identity">
          <div class="vault">${row.vaultName}</div>
          <div class="name">${row.name || $l('New Item')}</div>
        </div>
        ${tag
          ? html`<span class="chip" style=${tagColor ? `--tag-color: ${tagColor}` : ''}><zb-icon name="tag"></zb-icon>${tag}</span>`
          : nothing}
        ${row.tags.length > 1 ? html`<span class="chip"><zb-icon name="tags"></zb-icon>+${row.tags.length - 1}</span>` : nothing}
        ${row.attachments ? html`<span class="chip"><zb-icon name="attachment"></zb-icon>${row.attachments}</span>` : nothing}
        ${row.favorite ? html`<zb-icon class="star" name="favorite" aria-label=${$l('Favorite')}></zb-icon>` : nothing}
      </div>
      <div class="fields">
        ${row.fields.map(
          (f, i) => html`<button class="cell" title=${f.name} @click=${(e: Event) => this.copyCell(e, row, i)}>
            <zb-icon name=${FIELD_ICONS[f.type] ?? 'text'}></zb-icon><span>${f.name}</span>
          </button>`,
        )}
      </div>
    </div>`;
  }

  render() {
    const rows = [];
    for (let i = this.range[0]; i < Math.min(this.range[1], this.total); ++i) rows.push(this.renderRow(i));
    const empty = this.loaded && this.total === 0;
    const emptyState = emptyStateFor(this.filter, this.searchShown);
    const canCreate = canCreateItems(this.filter, this.state?.vaults ?? []);
    return html`${this.renderHeader()}
      <div class="scroller" role="listbox" aria-label=${$l('Vault Items')} @scroll=${this.onScroll}>
        ${empty
          ? html`<div class="empty">
              <zb-icon name=${emptyState.icon}></zb-icon>
              <p>${emptyState.text}</p>
              ${canCreate ? html`<zb-button variant="primary" @click=${this.createItem}>${$l('New Vault Item')}</zb-button>` : nothing}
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
