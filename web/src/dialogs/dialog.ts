// The base of every dialog: opening with an input, completing with a result, dismissal, closing all.
import { LitElement, html, nothing, type TemplateResult } from 'lit';
import { classMap } from 'lit/directives/class-map.js';
import '../elements/spinner/spinner';
import { dialogStyles } from './dialog.styles';

// eslint-disable-next-line @typescript-eslint/no-explicit-any
type AnyDialog = Dialog<any, any>;

export abstract class Dialog<I, R> extends LitElement {
  static properties = {
    open: { type: Boolean, reflect: true },
    preventDismiss: { type: Boolean },
    preventAutoClose: { type: Boolean },
    dismissOnTapOutside: { type: Boolean },
    loading: { type: Boolean },
    hideApp: { type: Boolean },
    rumbling: { state: true },
  };
  static styles = [dialogStyles];

  /** Every dialog now open, of any kind. */
  static openDialogs = new Set<AnyDialog>();

  /** Completes every open dialog that may be closed automatically. */
  static closeAll(): void {
    for (const d of [...Dialog.openDialogs]) if (!d.preventAutoClose) d.done();
  }

  declare open: boolean;
  declare preventDismiss: boolean;
  declare preventAutoClose: boolean;
  declare dismissOnTapOutside: boolean;
  declare loading: boolean;
  declare hideApp: boolean;
  declare rumbling: boolean;
  private resolveResult: ((r: R | undefined) => void) | null = null;
  private rumbleTimer: ReturnType<typeof setTimeout> | undefined;

  constructor() {
    super();
    this.open = false;
    this.preventDismiss = false;
    this.preventAutoClose = false;
    this.dismissOnTapOutside = true;
    this.loading = false;
    this.hideApp = false;
    this.rumbling = false;
  }

  /** Opens the dialog with `input`; resolves with the result, or undefined when dismissed or closed. */
  show(input: I): Promise<R | undefined> {
    if (this.resolveResult) this.done();
    this.prepare(input);
    this.open = true;
    Dialog.openDialogs.add(this);
    const active = typeof document !== 'undefined' ? (document.activeElement as HTMLElement | null) : null;
    active?.blur?.();
    this.dispatchEvent(new CustomEvent('dialog-open', { bubbles: true, composed: true, detail: { dialog: this } }));
    return new Promise<R | undefined>((resolve) => {
      this.resolveResult = resolve;
    });
  }

  /** Delivers `result` and closes the dialog. */
  done(result?: R): void {
    const resolve = this.resolveResult;
    this.resolveResult = null;
    this.open = false;
    this.loading = false;
    Dialog.openDialogs.delete(this);
    this.dispatchEvent(new CustomEvent('dialog-close', { bubbles: true, composed: true, detail: { dialog: this } }));
    resolve?.(result);
  }

  /** A tap outside or the back action: closes without a result unless dismissal is prevented. */
  dismiss(): void {
    if (this.preventDismiss || !this.open) return;
    this.dispatchEvent(new CustomEvent('dialog-dismiss', { bubbles: true, composed: true }));
    this.done();
  }

  /** Shakes the dialog to show that an input was refused. */
  rumble(): void {
    clearTimeout(this.rumbleTimer);
    this.rumbling = false;
    requestAnimationFrame(() => {
      this.rumbling = true;
      this.rumbleTimer = setTimeout(() => (this.rumbling = false), 200);
    });
  }

  /** Sets the dialog up for an input before it opens. */
  protected abstract prepare(input: I): void;

  protected abstract renderContent(): TemplateResult;

  private onScrimClick(e: MouseEvent): void {
    if (e.target === e.currentTarget && this.dismissOnTapOutside) this.dismiss();
  }

  render() {
    return html`<div class="scrim" @click=${this.onScrimClick}>
      <div class=${classMap({ panel: true, rumble: this.rumbling })} role="dialog" aria-modal="true">
        ${this.renderContent()}
        ${this.loading ? html`<div class="loading"><zb-spinner></zb-spinner></div>` : nothing}
      </div>
    </div>`;
  }
}
