// zb-item-view: the selected item: its vault and name, favourite mark, tags and fields.
import { LitElement, css, html, nothing } from 'lit';
import { router } from '../../app/globals';
import { $l } from '../../i18n/i18n';
import { cssColor, formatDateFromNow, formatDateTime } from '../../lib/util';
import { StateMixin } from '../../mixins/state';
import type { ItemDetail } from '../../bridge/results';
import '../../elements/icon/icon';
import '../../elements/button/button';
import './field';
import { copyField } from './copy-field';
import type { FieldDetail } from './field';

export class ZbItemView extends StateMixin(LitElement) {
  static properties = { itemId: { type: String }, item: { state: true }, missing: { state: true } };

  static styles = css`
    :host {
      display: flex;
      flex-direction: column;
      height: 100%;
      min-height: 0;
      background: var(--surface-1);
      color: var(--text);
      font-family: var(--font-text);
    }
    header {
      flex: none;
      display: flex;
      align-items: center;
      gap: var(--space-2);
      height: 56px;
      padding: 0 var(--space-3);
      border-bottom: 1px solid var(--hairline);
    }
    .identity {
      flex: 1;
      min-width: 0;
    }
    .vault {
      font-size: var(--text-xs);
      color: var(--text-tertiary);
    }
    h1 {
      margin: 0;
      font-size: var(--text-l);
      font-weight: var(--weight-bold);
      overflow: hidden;
      text-overflow: ellipsis;
      white-space: nowrap;
    }
    .favorite.on {
      color: var(--warning);
    }
    .content {
      flex: 1;
      min-height: 0;
      overflow-y: auto;
      padding: var(--space-3) var(--space-4) var(--space-6);
    }
    h2 {
      margin: var(--space-4) var(--space-3) var(--space-1);
      font-size: var(--text-xs);
      font-weight: var(--weight-medium);
      letter-spacing: 0.04em;
      text-transform: uppercase;
      color: var(--text-tertiary);
    }
    .tags {
      display: flex;
      flex-wrap: wrap;
      gap: var(--space-1);
      padding: 0 var(--space-3);
    }
    .chip {
      display: inline-flex;
      align-items: center;
      gap: 4px;
      height: 22px;
      padding: 0 var(--space-2);
      border-radius: var(--radius-s);
      border: 1px solid color-mix(in srgb, var(--tag-color, var(--border)) 60%, transparent);
      background: color-mix(in srgb, var(--tag-color, var(--gray-6)) 18%, transparent);
      color: var(--text-secondary);
      font: inherit;
      font-size: var(--text-xs);
      cursor: pointer;
    }
    .history {
      padding: 0 var(--space-3);
      font-size: var(--text-s);
      color: var(--text-secondary);
    }
    .mark {
      margin-left: var(--space-2);
      color: var(--text-tertiary);
    }
    .none {
      flex: 1;
      display: flex;
      flex-direction: column;
      align-items: center;
      justify-content: center;
      gap: var(--space-3);
      color: var(--text-tertiary);
    }
    .none zb-icon {
      font-size: 40px;
    }
    @media (min-width: 700px) {
      .back {
        display: none;
      }
    }
  `;

  declare itemId: string;
  declare item: ItemDetail | null;
  declare missing: boolean;
  private loadedFor = '';
  private generation = 0;

  constructor() {
    super();
    this.itemId = '';
    this.item = null;
    this.missing = false;
  }

  protected willUpdate(changed: Map<string, unknown>): void {
    if (changed.has('itemId') && this.itemId !== this.loadedFor) void this.load();
  }

  stateChanged(): void {
    super.stateChanged();
    // A change of the vaults (sync, edits elsewhere) may have changed the item; locking forgets it.
    if (!this.state || this.state.locked) {
      this.item = null;
      this.loadedFor = '';
    } else if (this.itemId) void this.load();
  }

  private async load(): Promise<void> {
    const id = this.itemId;
    const generation = ++this.generation;
    this.loadedFor = id;
    if (!id || !this.state || this.state.locked) {
      this.item = null;
      return;
    }
    try {
      const item = await this.app.call('getItem', { id });
      if (generation === this.generation) {
        this.item = item;
        this.missing = false;
      }
    } catch {
      if (generation === this.generation) {
        this.item = null;
        this.missing = true;
      }
    }
  }

  private async copy(field: FieldDetail): Promise<void> {
    // A failure (a secret that is not base32) goes to the window's failure handling.
    await copyField(this.item?.name ?? '', field);
  }

  private async toggleFavorite(): Promise<void> {
    if (!this.item) return;
    await this.app.call('toggleFavorite', { id: this.item.id, favorite: !this.item.favorite });
    void this.load();
  }

  render() {
    const item = this.item;
    if (!item || this.state?.locked) {
      return html`<div class="none"><zb-icon name="note"></zb-icon><div>${$l('No item selected.')}</div></div>`;
    }
    const vault = this.state?.vaults.find((v) => v.id === item.vaultId);
    return html`<header>
        <zb-button class="back" variant="icon" label=${$l('Back')} @click=${() => router.go('items', router.params)}>
          <zb-icon name="back"></zb-icon>
        </zb-button>
        <div class="identity">
          <div class="vault">${vault?.label ?? ''}</div>
          <h1>${item.name || $l('New Item')}</h1>
        </div>
        <zb-button class="favorite ${item.favorite ? 'on' : ''}" variant="icon" label=${$l('Favorite')}
          aria-pressed=${item.favorite ? 'true' : 'false'} @click=${() => this.toggleFavorite()}>
          <zb-icon name="favorite"></zb-icon>
        </zb-button>
      </header>
      <div class="content"
        @copy-field=${(e: CustomEvent<{ field: FieldDetail }>) => this.copy(e.detail.field)}
        @open-url=${(e: CustomEvent<{ url: string }>) => void this.app.call('openExternalUrl', { url: e.detail.url }).catch(() => undefined)}>
        ${item.tags.length
          ? html`<h2>${$l('Tags')}</h2>
              <div class="tags">
                ${item.tags.map((tag) => {
                  const color = cssColor(this.state?.tags.find((t) => t.name === tag)?.color);
                  return html`<button class="chip" style=${color ? `--tag-color: ${color}` : ''}
                    @click=${() => router.go('items', { tag })}><zb-icon name="tag"></zb-icon>${tag}</button>`;
                })}
              </div>`
          : nothing}
        <h2>${$l('Fields')}</h2>
        ${item.fields.map(
          (f) => html`<zb-field .field=${f} ?unmaskOnHover=${this.state?.settings.unmaskFieldsOnHover ?? true}></zb-field>`,
        )}
        <h2>${$l('History')}</h2>
        <div class="history">
          ${formatDateTime(item.updated)} (${formatDateFromNow(item.updated)})<span class="mark">${$l('Current Version')}</span>
        </div>
      </div>`;
  }
}

customElements.define('zb-item-view', ZbItemView);

declare global {
  interface HTMLElementTagNameMap {
    'zb-item-view': ZbItemView;
  }
}
