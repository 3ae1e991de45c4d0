// zb-note-dialog: a note's rich-text editor filling the window. It completes with the edited text when its
// full-window toggle is pressed and also when it is dismissed any other way, so no edit is lost.
import { css, html } from 'lit';
import { Dialog } from '../../dialogs/dialog';

let loading: Promise<unknown> | null = null;

export class ZbNoteDialog extends Dialog<string, string> {
  static properties = { ...Dialog.properties, value: { state: true }, ready: { state: true } };
  static styles = [
    ...Dialog.styles,
    css`
      .panel {
        width: calc(100vw - 2 * var(--space-4));
        max-width: none;
        height: calc(100vh - 2 * var(--space-4));
        max-height: none;
        display: flex;
        flex-direction: column;
      }
      zb-rich-input {
        flex: 1;
        min-height: 0;
      }
    `,
  ];

  declare value: string;
  declare ready: boolean;

  constructor() {
    super();
    this.value = '';
    this.ready = false;
  }

  protected prepare(value: string): void {
    this.value = value;
    loading ??= import('../../elements/rich-input/rich-input');
    void loading.then(() => (this.ready = true));
  }

  /** Any way of closing hands back the text as edited. */
  done(result?: string): void {
    super.done(result ?? this.value);
  }

  protected renderContent() {
    if (!this.ready) return html``;
    return html`<zb-rich-input .value=${this.value} fullscreen
      @input=${(e: CustomEvent<{ value: string }>) => {
        e.stopPropagation();
        this.value = e.detail.value;
      }}
      @toggle-fullscreen=${() => this.done(this.value)}></zb-rich-input>`;
  }
}

customElements.define('zb-note-dialog', ZbNoteDialog);

declare global {
  interface HTMLElementTagNameMap {
    'zb-note-dialog': ZbNoteDialog;
  }
}
