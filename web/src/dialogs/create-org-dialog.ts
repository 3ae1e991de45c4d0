// zb-create-org-dialog: names a new organization and creates it; completes with the organization's id.
import { css, html } from 'lit';
import { app } from '../app/globals';
import { Err } from '../bridge/err';
import type { ZbButton } from '../elements/button/button';
import type { ZbInput } from '../elements/input/input';
import { $l } from '../i18n/i18n';
import { Dialog } from './dialog';
import '../elements/button/button';
import '../elements/icon/icon';
import '../elements/input/input';

/** The longest organization name. */
export const ORG_NAME_MAX_LENGTH = 100;

export class ZbCreateOrgDialog extends Dialog<void, { id: string }> {
  static properties = { ...Dialog.properties, name: { state: true }, error: { state: true } };
  static styles = [
    ...Dialog.styles,
    css`
      .head {
        display: flex;
        align-items: center;
        gap: var(--space-2);
      }
      .head h2 {
        flex: 1;
        margin: 0;
      }
      zb-input {
        display: block;
        margin-top: var(--space-3);
      }
      .error {
        min-height: 1.4em;
        margin: var(--space-1) 0 0;
        color: var(--negative-text);
        font-size: var(--text-s);
      }
    `,
  ];

  declare name: string;
  declare error: string;
  /** Created by an earlier try whose later steps failed: a retry reuses it. */
  private created = '';

  constructor() {
    super();
    this.name = '';
    this.error = '';
  }

  protected prepare(): void {
    this.name = '';
    this.error = '';
    this.created = '';
    void this.updateComplete.then(() => this.renderRoot.querySelector<ZbInput>('zb-input')?.focus());
  }

  async submit(): Promise<void> {
    const name = this.name.trim();
    if (!name) {
      this.error = $l('Please enter an organization name!');
      this.rumble();
      return;
    }
    const button = this.renderRoot.querySelector<ZbButton>('zb-button.create');
    button?.start();
    this.error = '';
    try {
      if (!this.created) this.created = (await app.call('createOrg', { name })).id;
      button?.success();
      this.done({ id: this.created });
    } catch (e) {
      button?.fail();
      this.error = Err.from(e).message || $l('Something went wrong. Please try again later!');
      this.rumble();
    }
  }

  protected renderContent() {
    return html`<div class="head">
        <h2>${$l('Create Organization')}</h2>
        <zb-button variant="icon" class="close" label=${$l('Close')} @click=${() => this.done()}><zb-icon name="close"></zb-icon></zb-button>
      </div>
      <zb-input label=${$l('Organization Name')} .value=${this.name} maxlength=${ORG_NAME_MAX_LENGTH}
        @input=${(e: Event) => (this.name = (e.target as ZbInput).value)} @enter=${() => void this.submit()}></zb-input>
      <p class="error" role="alert">${this.error}</p>
      <div class="buttons">
        <zb-button class="create" variant="primary" @click=${() => void this.submit()}>${$l('Create')}</zb-button>
      </div>`;
  }
}

customElements.define('zb-create-org-dialog', ZbCreateOrgDialog);

declare global {
  interface HTMLElementTagNameMap {
    'zb-create-org-dialog': ZbCreateOrgDialog;
  }
}
