// zb-generator-dialog: "Generate Password" around zb-generator; "Use" completes with the current value,
// "Discard" or a tap outside completes with nothing. Each opening generates a new value.
import { css, html } from 'lit';
import { Dialog } from '../../dialogs/dialog';
import { $l } from '../../i18n/i18n';
import '../button/button';
import './generator';
import type { ZbGenerator } from './generator';

export class ZbGeneratorDialog extends Dialog<void, string> {
  static styles = [
    ...Dialog.styles,
    css`
      :host {
        --dialog-width: 480px;
      }
      zb-generator {
        margin-top: var(--space-4);
      }
    `,
  ];

  private get generator(): ZbGenerator | null {
    return this.renderRoot.querySelector('zb-generator');
  }

  protected prepare(): void {
    this.dismissOnTapOutside = true;
    this.preventDismiss = false;
    // The content exists after the first render; a new value for every opening.
    void this.updateComplete.then(() => {
      const generator = this.generator;
      if (!generator) return;
      generator.value = '';
      void generator.generate();
    });
  }

  protected renderContent() {
    return html`<h2>${$l('Generate Password')}</h2>
      <zb-generator></zb-generator>
      <div class="buttons">
        <zb-button class="use" variant="primary" @click=${() => this.done(this.generator?.value ?? '')}>${$l('Use')}</zb-button>
        <zb-button class="discard" @click=${() => this.done()}>${$l('Discard')}</zb-button>
      </div>`;
  }
}

customElements.define('zb-generator-dialog', ZbGeneratorDialog);

declare global {
  interface HTMLElementTagNameMap {
    'zb-generator-dialog': ZbGeneratorDialog;
  }
}
