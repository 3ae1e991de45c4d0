// zb-popover-menu: a short list of choices that drops below its anchor (the element before it in a
// positioned parent). Closes on a choice, Escape or a click elsewhere; arrow keys move between entries.
import { LitElement, css, html, nothing } from 'lit';
import type { IconName } from '../icon/icons';
import '../icon/icon';

export interface PopoverEntry {
  label: string;
  icon?: IconName;
  disabled?: boolean;
  /** Shown in the negative colour (deleting). */
  negative?: boolean;
}

export class ZbPopoverMenu extends LitElement {
  static properties = {
    entries: { attribute: false },
    open: { type: Boolean, reflect: true },
    align: { type: String, reflect: true },
  };

  static styles = css`
    :host {
      position: absolute;
      top: calc(100% + 4px);
      right: 0;
      z-index: 20;
      display: none;
    }
    :host([align='left']) {
      right: auto;
      left: 0;
    }
    :host([open]) {
      display: block;
    }
    [role='menu'] {
      min-width: 200px;
      max-height: min(420px, 70vh);
      overflow-y: auto;
      padding: var(--space-1);
      border: 1px solid var(--border);
      border-radius: var(--radius-m);
      background: var(--surface-1);
      box-shadow: var(--shadow-2);
    }
    button {
      display: flex;
      align-items: center;
      gap: var(--space-2);
      width: 100%;
      height: 32px;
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
    button:hover:not(:disabled),
    button:focus-visible {
      background: var(--surface-2);
      outline: none;
    }
    button:disabled {
      color: var(--text-tertiary);
      cursor: default;
    }
    button.negative {
      color: var(--negative-text);
    }
    zb-icon {
      color: var(--text-secondary);
    }
    button.negative zb-icon {
      color: inherit;
    }
  `;

  declare entries: PopoverEntry[];
  declare open: boolean;
  declare align: 'left' | 'right';

  private onOutside = (e: Event) => {
    const anchor = this.previousElementSibling;
    const path = e.composedPath();
    if (!path.includes(this) && !(anchor && path.includes(anchor))) this.close();
  };

  constructor() {
    super();
    this.entries = [];
    this.open = false;
    this.align = 'right';
  }

  /** Opens the list and focuses its first choice. */
  show(): void {
    this.open = true;
    document.addEventListener('pointerdown', this.onOutside, true);
    void this.updateComplete.then(() => this.buttons().find((b) => !b.disabled)?.focus());
  }

  close(): void {
    if (!this.open) return;
    this.open = false;
    document.removeEventListener('pointerdown', this.onOutside, true);
  }

  toggle(): void {
    if (this.open) this.close();
    else this.show();
  }

  disconnectedCallback(): void {
    super.disconnectedCallback();
    document.removeEventListener('pointerdown', this.onOutside, true);
  }

  private buttons(): HTMLButtonElement[] {
    return [...this.renderRoot.querySelectorAll('button')];
  }

  private onKeydown(e: KeyboardEvent): void {
    if (e.key === 'Escape') {
      e.stopPropagation();
      this.close();
      (this.previousElementSibling as HTMLElement | null)?.focus();
      return;
    }
    if (e.key !== 'ArrowDown' && e.key !== 'ArrowUp') return;
    e.preventDefault();
    const enabled = this.buttons().filter((b) => !b.disabled);
    const at = enabled.indexOf((this.renderRoot as ShadowRoot).activeElement as HTMLButtonElement);
    const next = e.key === 'ArrowDown' ? (at + 1) % enabled.length : (at - 1 + enabled.length) % enabled.length;
    enabled[next]?.focus();
  }

  private choose(index: number): void {
    this.close();
    this.dispatchEvent(new CustomEvent('select', { detail: { index } }));
  }

  render() {
    if (!this.open) return nothing;
    return html`<div role="menu" @keydown=${(e: KeyboardEvent) => this.onKeydown(e)}>
      ${this.entries.map(
        (entry, i) => html`<button role="menuitem" class=${entry.negative ? 'negative' : ''} ?disabled=${!!entry.disabled}
          @click=${() => this.choose(i)}>
          ${entry.icon ? html`<zb-icon name=${entry.icon}></zb-icon>` : nothing}<span>${entry.label}</span>
        </button>`,
      )}
    </div>`;
  }
}

customElements.define('zb-popover-menu', ZbPopoverMenu);

declare global {
  interface HTMLElementTagNameMap {
    'zb-popover-menu': ZbPopoverMenu;
  }
}
