import { css, html, nothing } from 'lit';
import { $l } from '../i18n/i18n';
import '../elements/button/button';
import '../elements/icon/icon';
import { Dialog } from './dialog';
import { ALERT_ICONS, type AlertOptions } from './types';

export interface AlertInput {
  message: string;
  options: AlertOptions;
}

/** A message with one or more buttons; the result is the index of the button chosen. */
export class ZbAlertDialog extends Dialog<AlertInput, number> {
  static properties = { ...Dialog.properties, input: { state: true } };
  static styles = [
    ...Dialog.styles,
    css`
      .head {
        display: flex;
        align-items: flex-start;
        gap: var(--space-3);
      }
      .icon {
        flex: none;
        font-size: 24px;
        color: var(--accent-text);
        margin-top: -2px;
      }
      .icon.warning,
      .icon.destructive {
        color: var(--warning-text);
      }
      .icon.destructive {
        color: var(--negative-text);
      }
      .icon.success {
        color: var(--positive-text);
      }
      .body {
        flex: 1;
        min-width: 0;
      }
    `,
  ];

  declare input: AlertInput;
  private visibilityHandler: (() => void) | null = null;

  constructor() {
    super();
    this.input = { message: '', options: {} };
  }

  protected prepare(input: AlertInput): void {
    const o = input.options;
    this.input = input;
    this.preventDismiss = !!o.preventDismiss;
    this.preventAutoClose = !!o.preventAutoClose;
    this.style.setProperty('--dialog-z', String(o.zIndex ?? 10));
    if (o.width) this.style.setProperty('--dialog-width', o.width);
    else this.style.removeProperty('--dialog-width');
    if (o.maxWidth) this.style.setProperty('--dialog-max-width', o.maxWidth);
    else this.style.removeProperty('--dialog-max-width');
    if (o.hideOnDocumentVisibilityChange && typeof document !== 'undefined') {
      this.visibilityHandler = () => this.done(-1);
      document.addEventListener('visibilitychange', this.visibilityHandler);
    }
    this.updateComplete.then(() => (this.renderRoot.querySelector('zb-button') as HTMLElement | null)?.focus());
  }

  done(result?: number): void {
    if (this.visibilityHandler) {
      document.removeEventListener('visibilitychange', this.visibilityHandler);
      this.visibilityHandler = null;
    }
    if (this.open && result !== undefined) this.input.options.doneHandler?.(result);
    super.done(result);
  }

  protected renderContent() {
    const { message, options: o } = this.input;
    const type = o.type ?? 'info';
    const labels = o.options?.length ? o.options : [$l('OK')];
    const vertical = o.vertical || labels.length > 2;
    const icon = o.icon ?? ALERT_ICONS[type];
    const firstVariant = type === 'destructive' ? 'negative' : type === 'choice' ? 'secondary' : 'primary';
    return html`<div class="head">
        ${icon ? html`<zb-icon class="icon ${type}" name=${icon}></zb-icon>` : nothing}
        <div class="body">
          ${o.title ? html`<h2>${o.title}</h2>` : nothing}
          <p class="message">${message}</p>
        </div>
      </div>
      <div class="buttons ${vertical ? 'vertical' : ''}">
        ${labels.map(
          (label, i) =>
            html`<zb-button variant=${i === 0 ? firstVariant : 'secondary'} @click=${() => this.done(i)}
              >${label}</zb-button
            >`,
        )}
      </div>`;
  }
}

customElements.define('zb-alert-dialog', ZbAlertDialog);

declare global {
  interface HTMLElementTagNameMap {
    'zb-alert-dialog': ZbAlertDialog;
  }
}
