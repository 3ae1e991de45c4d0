// The tags page of the settings: the listed and the unlisted tags with their colours, item counts and
// actions; a tag dragged to a new place in its list moves there. Every change saves the whole tag list.
import { LitElement, css, html, nothing } from 'lit';
import { $l } from '../../i18n/i18n';
import { StateMixin } from '../../mixins/state';
import { alert, confirm, prompt } from '../../dialogs/dialog-api';
import { cssColor } from '../../lib/util';
import type { ZbPopoverMenu } from '../../elements/popover-menu/popover-menu';
import { settingsPageStyles } from './settings.styles';
import { TAG_COLORS, moveTag, tagLists, type TagEntry } from './tags-logic';
import '../../elements/button/button';
import '../../elements/icon/icon';
import '../../elements/popover-menu/popover-menu';

export class ZbSettingsTags extends StateMixin(LitElement) {
  static styles = [
    settingsPageStyles,
    css`
      ul {
        list-style: none;
        margin: 0;
        padding: 0;
      }
      li {
        display: flex;
        align-items: center;
        gap: var(--space-2);
        min-height: 40px;
        border-top: 1px solid var(--hairline);
      }
      li:first-child {
        border-top: none;
      }
      li.drop-before {
        box-shadow: inset 0 2px 0 var(--accent);
      }
      .drag {
        cursor: grab;
        color: var(--text-tertiary);
      }
      .name {
        flex: 1;
        min-width: 0;
        overflow: hidden;
        text-overflow: ellipsis;
        white-space: nowrap;
      }
      .count {
        color: var(--text-secondary);
        font-variant-numeric: tabular-nums;
      }
      .anchor {
        position: relative;
        display: inline-flex;
        align-items: center;
      }
      .swatch {
        width: 18px;
        height: 18px;
        border-radius: 50%;
        border: 1px solid var(--border-strong);
        background: var(--swatch, transparent);
        padding: 0;
        cursor: pointer;
      }
      .palette {
        display: grid;
        grid-template-columns: repeat(7, 22px);
        gap: 6px;
        padding: var(--space-2);
      }
      .palette .swatch {
        width: 22px;
        height: 22px;
      }
      .palette .none {
        background: linear-gradient(135deg, transparent 45%, var(--negative) 45%, var(--negative) 55%, transparent 55%);
      }
      .palette label {
        grid-column: span 7;
        display: flex;
        align-items: center;
        gap: var(--space-2);
        font-size: var(--text-s);
        color: var(--text-secondary);
      }
      .empty {
        color: var(--text-secondary);
      }
      .color-chooser {
        position: absolute;
        z-index: 3;
        top: 24px;
        left: 0;
        border: 1px solid var(--border);
        border-radius: var(--radius-m);
        background: var(--surface-1);
        box-shadow: var(--shadow-2);
      }
    `,
  ];
  static properties = { choosing: { state: true }, dropAt: { state: true } };

  /** The tag whose colour chooser is open. */
  declare choosing: string;
  /** Where a dragged tag would go: its list and the position it would take. */
  declare dropAt: { unlisted: boolean; index: number } | null;
  private dragged: TagEntry | null = null;

  constructor() {
    super();
    this.choosing = '';
    this.dropAt = null;
  }

  private lists() {
    return tagLists(this.state?.tags ?? []);
  }

  /** Saves the listed tags, then the unlisted ones, each in the order shown. */
  private async save(listed: TagEntry[], unlisted: TagEntry[]): Promise<void> {
    try {
      await this.app.call('saveTags', {
        listed: listed.map((t) => t.name),
        unlisted: unlisted.map((t) => t.name),
        colors: [...listed, ...unlisted].map((t) => t.color ?? ''),
      });
    } catch (e) {
      await alert(e instanceof Error ? e.message : String(e), { type: 'warning' });
    }
  }

  private async create(): Promise<void> {
    const name = await prompt($l('Please enter the new tag name.'), { title: $l('Create Tag'), confirmLabel: $l('Save') });
    const { listed, unlisted } = this.lists();
    if (!name?.trim() || [...listed, ...unlisted].some((t) => t.name === name.trim())) return;
    await this.save([...listed, { name: name.trim(), color: null, unlisted: false, count: 0, readonly: 0 }], unlisted);
  }

  private async rename(tag: TagEntry): Promise<void> {
    const name = await prompt($l('Please enter the new tag name.'), { title: $l('Rename Tag'), confirmLabel: $l('Save'), value: tag.name });
    if (!name?.trim() || name.trim() === tag.name) return;
    try {
      await this.app.call('renameTag', { from: tag.name, to: name.trim() });
    } catch (e) {
      await alert(e instanceof Error ? e.message : String(e), { type: 'warning' });
    }
  }

  private async deleteTag(tag: TagEntry): Promise<void> {
    const yes = await confirm(
      $l('Are you sure you want to delete this tag? This will remove it from all vault items.'),
      $l('Delete Tag'),
      $l('Cancel'),
      { type: 'destructive' },
    );
    if (!yes) return;
    try {
      await this.app.call('deleteTag', { name: tag.name });
    } catch (e) {
      await alert(e instanceof Error ? e.message : String(e), { type: 'warning' });
    }
  }

  private async setUnlisted(tag: TagEntry, unlisted: boolean): Promise<void> {
    const lists = this.lists();
    const from = unlisted ? lists.listed : lists.unlisted;
    const to = unlisted ? lists.unlisted : lists.listed;
    const moved = { ...tag, unlisted };
    const rest = from.filter((t) => t.name !== tag.name);
    const target = [...to, moved];
    await (unlisted ? this.save(rest, target) : this.save(target, rest));
  }

  private async setColor(tag: TagEntry, color: string | null): Promise<void> {
    this.choosing = '';
    const { listed, unlisted } = this.lists();
    const recolor = (list: TagEntry[]) => list.map((t) => (t.name === tag.name ? { ...t, color } : t));
    await this.save(recolor(listed), recolor(unlisted));
  }

  private onDrop(unlisted: boolean, index: number): void {
    const tag = this.dragged;
    this.dragged = null;
    this.dropAt = null;
    if (!tag || tag.unlisted !== unlisted) return;
    const lists = this.lists();
    const list = unlisted ? lists.unlisted : lists.listed;
    const moved = moveTag(list, tag.name, index);
    void (unlisted ? this.save(lists.listed, moved) : this.save(moved, lists.unlisted));
  }

  private renderColorChooser(tag: TagEntry) {
    if (this.choosing !== tag.name) return nothing;
    return html`<div class="color-chooser" role="dialog" aria-label=${$l('Color')}
        @keydown=${(e: KeyboardEvent) => e.key === 'Escape' && (e.stopPropagation(), (this.choosing = ''))}>
      <div class="palette">
        ${TAG_COLORS.map(
          (c) => html`<button class="swatch" style="--swatch: ${c}" aria-label=${c} title=${c} @click=${() => this.setColor(tag, c)}></button>`,
        )}
        <button class="swatch none" aria-label=${$l('No Color')} title=${$l('No Color')} @click=${() => this.setColor(tag, null)}></button>
        <label>${$l('More')}...
          <input type="color" .value=${cssColor(tag.color)?.startsWith('#') ? tag.color! : '#4b7bec'}
            @change=${(e: Event) => this.setColor(tag, (e.target as HTMLInputElement).value)} />
        </label>
      </div>
    </div>`;
  }

  private renderTag(tag: TagEntry, index: number, unlisted: boolean) {
    const locked = tag.readonly > 0;
    const entries = [
      { label: $l('Rename'), icon: 'edit', disabled: locked },
      { label: $l('Delete'), icon: 'delete', disabled: locked },
      { label: unlisted ? $l('Remove From Unlisted') : $l('Unlist'), icon: unlisted ? 'show' : 'hide' },
    ];
    const at = this.dropAt;
    return html`<li class=${at && at.unlisted === unlisted && at.index === index ? 'drop-before' : ''} data-tag=${tag.name}
        draggable="true"
        @dragstart=${(e: DragEvent) => {
          this.dragged = tag;
          e.dataTransfer?.setData('text/plain', tag.name);
        }}
        @dragover=${(e: DragEvent) => {
          if (!this.dragged || this.dragged.unlisted !== unlisted) return;
          e.preventDefault();
          this.dropAt = { unlisted, index };
        }}
        @drop=${(e: DragEvent) => {
          e.preventDefault();
          this.onDrop(unlisted, index);
        }}
        @dragend=${() => {
          this.dragged = null;
          this.dropAt = null;
        }}>
      <zb-icon class="drag" name="drag"></zb-icon>
      <span class="anchor">
        <button class="swatch" style=${cssColor(tag.color) ? `--swatch: ${cssColor(tag.color)}` : ''} aria-label=${$l('Color')}
          @click=${() => (this.choosing = this.choosing === tag.name ? '' : tag.name)}></button>
        ${this.renderColorChooser(tag)}
      </span>
      <span class="name">${tag.name}</span>
      <span class="count">${tag.count}</span>
      <span class="anchor">
        <zb-button variant="icon" class="more" label=${$l('More Options')}
          @click=${(e: Event) => ((e.currentTarget as HTMLElement).nextElementSibling as ZbPopoverMenu | null)?.toggle()}>
          <zb-icon name="more"></zb-icon>
        </zb-button>
        <zb-popover-menu .entries=${entries}
          @select=${(e: CustomEvent<{ index: number }>) => {
            if (e.detail.index === 0) void this.rename(tag);
            else if (e.detail.index === 1) void this.deleteTag(tag);
            else void this.setUnlisted(tag, !unlisted);
          }}></zb-popover-menu>
      </span>
    </li>`;
  }

  render() {
    if (!this.state?.account) return nothing;
    const { listed, unlisted } = this.lists();
    return html`<section class="listed">
        <h2>${$l('Tags')}
          <zb-button variant="icon" class="add" label=${$l('Create Tag')} @click=${() => this.create()}><zb-icon name="add"></zb-icon></zb-button>
        </h2>
        ${listed.length
          ? html`<ul>${listed.map((t, i) => this.renderTag(t, i, false))}</ul>`
          : html`<p class="empty">${$l("You don't have any tags yet.")}</p>`}
      </section>
      <section class="unlisted">
        <h2>${$l('Unlisted')}
          <zb-button variant="icon" class="info" label=${$l('Info')}
            @click=${() => alert($l('Unlisted tags still show up on vault items but are hidden from the main menu and from suggestions.'))}>
            <zb-icon name="info-round"></zb-icon>
          </zb-button>
        </h2>
        ${unlisted.length
          ? html`<ul>${unlisted.map((t, i) => this.renderTag(t, i, true))}</ul>`
          : html`<p class="empty">${$l("You don't have any unlisted tags.")}</p>`}
      </section>`;
  }
}

customElements.define('zb-settings-tags', ZbSettingsTags);

declare global {
  interface HTMLElementTagNameMap {
    'zb-settings-tags': ZbSettingsTags;
  }
}
