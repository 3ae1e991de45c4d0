// zb-create-invites-dialog: takes up to 50 e-mail addresses (typed or pasted, shown as chips) and invites
// them to an organization; completes with the new invitations.
import { css, html, nothing } from 'lit';
import { app } from '../app/globals';
import { Err } from '../bridge/err';
import type { InviteDetail } from '../bridge/results';
import type { ZbButton } from '../elements/button/button';
import { $l } from '../i18n/i18n';
import { MAX_INVITES, inviteProblem, looksLikeEmail, splitAddresses } from '../views/org/org-logic';
import { Dialog } from './dialog';
import '../elements/button/button';
import '../elements/icon/icon';

export class ZbCreateInvitesDialog extends Dialog<{ orgId: string }, InviteDetail[]> {
  static properties = { ...Dialog.properties, chips: { state: true }, text: { state: true }, error: { state: true } };
  static styles = [
    ...Dialog.styles,
    css`
      .hint {
        margin: var(--space-2) 0 var(--space-3);
        color: var(--text-secondary);
        font-size: var(--text-s);
      }
      .box {
        display: flex;
        flex-wrap: wrap;
        gap: var(--space-1);
        padding: var(--space-2);
        border: 1px solid var(--border-strong);
        border-radius: var(--radius-s);
        background: var(--surface-2);
      }
      .box:focus-within {
        outline: 2px solid var(--accent);
        outline-offset: 2px;
      }
      .chip {
        display: inline-flex;
        align-items: center;
        gap: 4px;
        padding: 2px 4px 2px 10px;
        border-radius: 999px;
        background: var(--accent-tint);
        color: var(--accent-text);
        font-size: var(--text-s);
      }
      .chip.invalid {
        background: var(--warning-tint);
        color: var(--warning-text);
      }
      .chip button {
        display: inline-flex;
        padding: 0;
        border: none;
        background: none;
        color: inherit;
        cursor: pointer;
      }
      input {
        flex: 1;
        min-width: 180px;
        height: 28px;
        border: none;
        background: none;
        color: var(--text);
        font: inherit;
        outline: none;
      }
      .meta {
        display: flex;
        gap: var(--space-3);
        margin-top: var(--space-1);
        font-size: var(--text-s);
      }
      .error {
        flex: 1;
        color: var(--negative-text);
      }
      .counter {
        color: var(--text-secondary);
        font-variant-numeric: tabular-nums;
      }
      .counter.over {
        color: var(--negative-text);
      }
    `,
  ];

  declare chips: string[];
  declare text: string;
  declare error: string;
  private orgId = '';

  constructor() {
    super();
    this.chips = [];
    this.text = '';
    this.error = '';
  }

  protected prepare(input: { orgId: string }): void {
    this.orgId = input.orgId;
    this.chips = [];
    this.text = '';
    this.error = '';
    void this.updateComplete.then(() => this.renderRoot.querySelector<HTMLInputElement>('input')?.focus());
  }

  private take(text: string, finish: boolean): void {
    const { chips, input } = splitAddresses(this.chips, text, finish);
    if (chips.length !== this.chips.length) this.error = '';
    this.chips = chips;
    this.text = input;
    const el = this.renderRoot.querySelector<HTMLInputElement>('input');
    if (el && el.value !== input) el.value = input;
  }

  private onKeydown(e: KeyboardEvent): void {
    const el = e.target as HTMLInputElement;
    if (e.key === 'Enter') {
      e.preventDefault();
      this.take(el.value, true);
    } else if (e.key === 'Backspace' && !el.value && this.chips.length) {
      this.chips = this.chips.slice(0, -1);
      this.error = '';
    }
  }

  async submit(): Promise<void> {
    this.take(this.text, true);
    const problem = inviteProblem(this.chips);
    if (problem) {
      this.error = $l(problem);
      this.rumble();
      return;
    }
    const button = this.renderRoot.querySelector<ZbButton>('zb-button.submit');
    button?.start();
    this.error = '';
    try {
      const { invites } = await app.call('createInvites', { orgId: this.orgId, emails: this.chips });
      button?.success();
      this.done(invites);
    } catch (e) {
      button?.fail();
      this.error = Err.from(e).message || $l('Something went wrong! Please try again later!');
      this.rumble();
    }
  }

  protected renderContent() {
    const count = this.chips.length;
    return html`<h2>${$l('Invite New Members')}</h2>
      <p class="hint">
        ${$l('Please enter up to {0} email addresses of the persons you would like to invite, separated by spaces or commas!', MAX_INVITES)}
      </p>
      <div class="box" @click=${() => this.renderRoot.querySelector<HTMLInputElement>('input')?.focus()}>
        ${this.chips.map(
          (chip) => html`<span class="chip ${looksLikeEmail(chip) ? '' : 'invalid'}">
            ${looksLikeEmail(chip) ? nothing : html`<zb-icon name="warning"></zb-icon>`}${chip}
            <button aria-label=${$l('Remove')} @click=${() => {
              this.chips = this.chips.filter((c) => c !== chip);
              this.error = '';
            }}><zb-icon name="close"></zb-icon></button>
          </span>`,
        )}
        <input type="text" inputmode="email" autocomplete="off" class="email" placeholder=${$l('Enter Email Address')} aria-label=${$l('Enter Email Address')}
          .value=${this.text}
          @input=${(e: Event) => this.take((e.target as HTMLInputElement).value, false)}
          @keydown=${(e: KeyboardEvent) => this.onKeydown(e)}
          @blur=${(e: Event) => this.take((e.target as HTMLInputElement).value, true)} />
      </div>
      <div class="meta">
        <span class="error" role="alert">${this.error}</span>
        <span class="counter ${count > MAX_INVITES ? 'over' : ''}">${count} / ${MAX_INVITES}</span>
      </div>
      <div class="buttons">
        <zb-button class="submit" variant="primary" @click=${() => void this.submit()}>${$l('Submit')}</zb-button>
        <zb-button class="cancel" @click=${() => this.done()}>${$l('Cancel')}</zb-button>
      </div>`;
  }
}

customElements.define('zb-create-invites-dialog', ZbCreateInvitesDialog);

declare global {
  interface HTMLElementTagNameMap {
    'zb-create-invites-dialog': ZbCreateInvitesDialog;
  }
}
