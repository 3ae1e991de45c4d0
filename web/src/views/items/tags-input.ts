// zb-tags-input: an item's tags as coloured chips, with an input and a suggestion list for adding tags.
// Read-only, a chip leads to the items with that tag; editable, a click on a chip removes it.
// Fires `change` (bubbling, composed, detail `{ tags }`) whenever the tag list changes.
import { LitElement, css, html, nothing } from 'lit';
import { live } from 'lit/directives/live.js';
import { router } from '../../app/globals';
import { $l } from '../../i18n/i18n';
import { cssColor } from '../../lib/util';
import { StateMixin } from '../../mixins/state';
import '../../elements/icon/icon';
import { addTag, tagSuggestions } from './tags-logic';

/** How long the suggestion list stays after the focus has left the input. */
const HIDE_DELAY = 150;

export class ZbTagsInput extends StateMixin(LitElement) {
  static properties = {
    tags: { type: Array },
    editing: { type: Boolean, reflect: true },
    typed: { state: true },
    listShown: { state: true },
  };

  static styles = css`
    :host {
      display: block;
      font-family: var(--font-text);
      font-size: var(--text-m);
      color: var(--text);
    }
    .wrap {
      display: flex;
      flex-wrap: wrap;
      align-items: center;
      gap: var(--space-1) var(--space-2);
    }
    .chip {
      display: inline-flex;
      align-items: center;
      gap: var(--space-1);
      height: 24px;
      max-width: 100%;
      box-sizing: border-box;
      padding: 0 var(--space-2);
      border-radius: var(--radius-s);
      border: 1px solid var(--tag-color, var(--border-strong));
      background: color-mix(in srgb, var(--tag-color, var(--gray-6)) 18%, transparent);
      color: var(--text);
      font: inherit;
      font-size: var(--text-s);
      cursor: pointer;
      transition: background var(--duration-fast) var(--ease);
    }
    .chip:hover {
      background: color-mix(in srgb, var(--tag-color, var(--gray-6)) 30%, transparent);
    }
    .chip .label {
      min-width: 0;
      overflow: hidden;
      text-overflow: ellipsis;
      white-space: nowrap;
    }
    .chip zb-icon {
      font-size: 14px;
    }
    .chip .dot {
      flex: none;
      width: 8px;
      height: 8px;
      border-radius: 50%;
      background: var(--tag-color, var(--gray-9));
    }
    .chip .remove {
      color: var(--text-secondary);
      font-size: 12px;
    }
    .entry {
      position: relative;
      flex: 1;
      min-width: 8em;
    }
    input {
      width: 100%;
      height: 28px;
      box-sizing: border-box;
      padding: 0 var(--space-2);
      border: 1px solid transparent;
      border-radius: var(--radius-s);
      background: transparent;
      color: var(--text);
      font: inherit;
      font-size: var(--text-s);
    }
    :host([editing]) input {
      border-color: var(--border);
      background: var(--surface-1);
    }
    input::placeholder {
      color: var(--text-tertiary);
    }
    input:focus-visible,
    .chip:focus-visible,
    .suggestion:focus-visible {
      outline: 2px solid var(--accent);
      outline-offset: 2px;
    }
    .suggestions {
      position: absolute;
      z-index: 5;
      top: calc(100% + var(--space-1));
      left: 0;
      min-width: 100%;
      max-width: 320px;
      max-height: 240px;
      overflow-y: auto;
      box-sizing: border-box;
      padding: var(--space-1);
      border: 1px solid var(--border);
      border-radius: var(--radius-m);
      background: var(--surface-1);
      box-shadow: var(--shadow-2);
    }
    .suggestion {
      display: flex;
      align-items: center;
      gap: var(--space-2);
      width: 100%;
      height: 30px;
      padding: 0 var(--space-2);
      border: none;
      border-radius: var(--radius-s);
      background: none;
      color: var(--text);
      font: inherit;
      font-size: var(--text-s);
      text-align: left;
      cursor: pointer;
    }
    .suggestion:hover {
      background: var(--surface-3);
    }
    .suggestion .name {
      flex: 1;
      min-width: 0;
      overflow: hidden;
      text-overflow: ellipsis;
      white-space: nowrap;
    }
    .suggestion .count {
      color: var(--text-secondary);
      font-size: var(--text-xs);
      font-variant-numeric: tabular-nums;
    }
    .suggestion zb-icon {
      font-size: 14px;
      color: var(--text-secondary);
    }
    .hint {
      padding: var(--space-2);
      color: var(--text-tertiary);
      font-size: var(--text-s);
    }
    @media (prefers-reduced-motion: reduce) {
      .chip {
        transition: none;
      }
    }
  `;

  /** The item's tags (not changed in place; a new list comes with each `change` event). */
  declare tags: string[];
  /** Editable: chips remove themselves on click and the input adds tags. */
  declare editing: boolean;
  declare typed: string;
  declare listShown: boolean;
  private hideTimer: ReturnType<typeof setTimeout> | undefined;

  constructor() {
    super();
    this.tags = [];
    this.editing = false;
    this.typed = '';
    this.listShown = false;
  }

  /** Focuses the text input. */
  focus(options?: FocusOptions): void {
    this.renderRoot.querySelector<HTMLInputElement>('input')?.focus(options);
  }

  protected willUpdate(changed: Map<PropertyKey, unknown>): void {
    // What was typed does not outlive an editing session.
    if (changed.has('editing') && !this.editing) this.typed = '';
  }

  disconnectedCallback(): void {
    super.disconnectedCallback();
    clearTimeout(this.hideTimer);
  }

  private setTags(tags: string[]): void {
    this.tags = tags;
    this.dispatchEvent(new CustomEvent('change', { bubbles: true, composed: true, detail: { tags } }));
  }

  /** Adds a tag (trimmed; not when empty or already there), empties the input and keeps the focus in it. */
  private add(name: string): void {
    const tags = addTag(this.tags, name);
    if (tags !== this.tags) this.setTags([...tags]);
    this.typed = '';
    this.focus();
  }

  private chipClicked(tag: string): void {
    if (this.editing) this.setTags(this.tags.filter((t) => t !== tag));
    else router.go('items', { tag });
  }

  private onKeydown(e: KeyboardEvent): void {
    if (e.key !== 'Enter' || !this.editing || e.isComposing) return;
    e.preventDefault();
    this.add(this.typed);
  }

  private onFocusIn(): void {
    clearTimeout(this.hideTimer);
    this.listShown = true;
  }

  private onFocusOut(): void {
    clearTimeout(this.hideTimer);
    this.hideTimer = setTimeout(() => (this.listShown = false), HIDE_DELAY);
  }

  private renderSuggestions() {
    const suggestions = tagSuggestions(this.state?.tags ?? [], this.tags, this.typed);
    return html`<div class="suggestions" role="listbox" @mousedown=${(e: Event) => e.preventDefault()}>
      ${suggestions.length
        ? suggestions.map(
            (s) => html`<button class="suggestion" role="option" aria-selected="false" @click=${() => this.add(s.name)}>
              <span class="name">${s.name}</span>
              ${s.isNew
                ? html`<zb-icon name="add" aria-label=${$l('Add Tag...')}></zb-icon>`
                : html`<span class="count">${s.count}</span>`}
            </button>`,
          )
        : html`<div class="hint">${$l('Type tag name...')}</div>`}
    </div>`;
  }

  render() {
    const known = this.state?.tags ?? [];
    return html`<div class="wrap">
      ${this.tags.map((tag) => {
        const color = cssColor(known.find((t) => t.name === tag)?.color);
        return html`<button class="chip" style=${color ? `--tag-color: ${color}` : ''} @click=${() => this.chipClicked(tag)}>
          ${color ? html`<span class="dot"></span>` : html`<zb-icon name="tag"></zb-icon>`}
          <span class="label">${tag}</span>
          ${this.editing ? html`<zb-icon class="remove" name="close"></zb-icon>` : nothing}
        </button>`;
      })}
      <div class="entry" @focusin=${() => this.onFocusIn()} @focusout=${() => this.onFocusOut()}>
        <input
          type="text"
          .value=${live(this.typed)}
          placeholder=${$l('Add Tag...')}
          aria-label=${$l('Add Tag...')}
          ?readonly=${!this.editing}
          autocomplete="off"
          @input=${(e: Event) => (this.typed = (e.target as HTMLInputElement).value)}
          @keydown=${(e: KeyboardEvent) => this.onKeydown(e)}
        />
        ${this.listShown && this.editing ? this.renderSuggestions() : nothing}
      </div>
    </div>`;
  }
}

customElements.define('zb-tags-input', ZbTagsInput);

declare global {
  interface HTMLElementTagNameMap {
    'zb-tags-input': ZbTagsInput;
  }
}
