import { css, html, nothing } from 'lit';
import { $l } from '../i18n/i18n';
import type { ZbButton } from '../elements/button/button';
import '../elements/button/button';
import type { ZbInput } from '../elements/input/input';
import '../elements/input/input';
import { Dialog } from './dialog';
import type { PromptOptions } from './types';
import '../elements/qr-code/qr-code';

export interface PromptInput {
  message: string;
  options: PromptOptions;
}

/** Asks for one text; the result is the text (or what `validate` made of it), undefined when cancelled. */
export class ZbPromptDialog extends Dialog<PromptInput, string> {
  static properties = { ...Dialog.properties, input: { state: true }, value: { state: true }, message: { state: true } };
  static styles = [
    ...Dialog.styles,
    css`
      .details {
        margin: var(--space-3) 0 0;
        display: grid;
        grid-template-columns: auto 1fr;
        gap: var(--space-1) var(--space-3);
        font-size: var(--text-s);
      }
      .details dt {
        color: var(--text-secondary);
      }
      .details dd {
        margin: 0;
        font-family: var(--font-mono);
        overflow-wrap: anywhere;
      }
      zb-input {
        margin-top: var(--space-4);
      }
    `,
  ];

  declare input: PromptInput;
  declare value: string;
  declare message: string;
  private focusTimer: ReturnType<typeof setTimeout> | undefined;

  constructor() {
    super();
    this.input = { message: '', options: {} };
    this.value = '';
    this.message = '';
  }

  protected prepare(input: PromptInput): void {
    const o = input.options;
    this.input = input;
    this.value = o.value ?? '';
    this.message = o.error ?? '';
    this.preventDismiss = o.preventDismiss ?? true;
    this.preventAutoClose = !!o.preventAutoClose;
    clearTimeout(this.focusTimer);
    this.focusTimer = setTimeout(() => this.inputEl?.focus(), 300);
  }

  private get inputEl(): ZbInput | null {
    return this.renderRoot.querySelector('zb-input');
  }

  private async confirm(): Promise<void> {
    const validate = this.input.options.validate;
    const el = this.inputEl;
    if (el && !el.reportValidity()) {
      this.rumble();
      return;
    }
    if (!validate) {
      this.done(this.value);
      return;
    }
    const button = this.renderRoot.querySelector('zb-button.confirm') as ZbButton | null;
    button?.start();
    this.message = '';
    try {
      const result = await validate(this.value, this);
      button?.success();
      this.done(result);
    } catch (e) {
      button?.fail();
      this.message = e instanceof Error ? e.message : String(e);
      this.rumble();
    }
  }

  protected renderContent() {
    const { message, options: o } = this.input;
    const cancelLabel = o.cancelLabel ?? $l('Cancel');
    return html`${o.title ? html`<h2>${o.title}</h2>` : nothing}
      ${message ? html`<p class="message">${message}</p>` : nothing}
      ${o.qrCode ? html`<zb-qr-code class="qr" .text=${o.qrCode} .label=${$l('QR Code')}></zb-qr-code>` : nothing}
      ${o.details?.length
        ? html`<dl class="details">
            ${o.details.map((d) => html`<dt>${d.label}</dt><dd>${d.value}</dd>`)}
          </dl>`
        : nothing}
      <zb-input
        .label=${o.label ?? ''}
        .type=${o.type ?? 'text'}
        .value=${this.value}
        .placeholder=${o.placeholder ?? ''}
        .pattern=${o.pattern ?? (o.digitsOnly ? '[0-9]*' : '')}
        .inputmode=${o.digitsOnly ? 'numeric' : ''}
        .revealable=${o.type === 'password'}
        .error=${this.message}
        @input=${(e: Event) => {
          this.value = (e.currentTarget as ZbInput).value;
          this.message = '';
        }}
        @enter=${() => this.confirm()}
      ></zb-input>
      <div class="buttons">
        <zb-button class="confirm" variant=${o.destructive ? 'negative' : 'primary'} @click=${() => this.confirm()}
          >${o.confirmLabel ?? $l('OK')}</zb-button
        >
        ${cancelLabel ? html`<zb-button @click=${() => this.done()}>${cancelLabel}</zb-button>` : nothing}
      </div>`;
  }
}

customElements.define('zb-prompt-dialog', ZbPromptDialog);

declare global {
  interface HTMLElementTagNameMap {
    'zb-prompt-dialog': ZbPromptDialog;
  }
}
