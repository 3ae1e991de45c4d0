// zb-invite-view: an invitation on the owner's side: to whom it went, its confirmation code to pass on,
// and confirming, resending or deleting it.
import { LitElement, css, html, type PropertyValues } from 'lit';
import { router } from '../../app/globals';
import { Err } from '../../bridge/err';
import type { InviteDetail, OrgDetail } from '../../bridge/results';
import { alert, confirm } from '../../dialogs/dialog-api';
import type { ZbButton } from '../../elements/button/button';
import { $l } from '../../i18n/i18n';
import { formatDateFromNow } from '../../lib/util';
import { StateMixin } from '../../mixins/state';
import { displayName, emailToSegment } from './org-logic';
import { showFailure } from './org-parts';
import { orgStyles } from './org.styles';
import '../../elements/spinner/spinner';

/** The status tag of an invitation in its own view. */
export function inviteStatus(invite: InviteDetail) {
  if (invite.expired) return html`<span class="tag negative">${$l('This invite has expired')}</span>`;
  if (invite.accepted) return html`<span class="tag highlight">${$l('Accepted')}</span>`;
  return html`<span class="tag">${$l('expires {0}', formatDateFromNow(invite.expires))}</span>`;
}

export class ZbInviteView extends StateMixin(LitElement) {
  static properties = { org: { attribute: false }, inviteId: { type: String }, code: { state: true }, codeError: { state: true } };
  static styles = [
    orgStyles,
    css`
      .body p {
        margin: 0 0 var(--space-3);
      }
      .email {
        font-weight: var(--weight-bold);
        font-size: var(--text-l);
      }
      .code {
        display: flex;
        align-items: center;
        justify-content: center;
        min-height: 72px;
        margin: var(--space-3) 0;
        border-radius: var(--radius-m);
        background: var(--surface-2);
        font-family: var(--font-mono);
        font-size: var(--text-xxl);
        letter-spacing: 0.15em;
        user-select: all;
      }
      .error {
        color: var(--negative-text);
        font-size: var(--text-s);
      }
      .buttons {
        display: flex;
        gap: var(--space-2);
      }
      .buttons zb-button {
        flex: 1;
      }
      h1 {
        margin: 0;
        flex: 1;
        font-size: var(--text-l);
      }
    `,
  ];

  declare org: OrgDetail | null;
  declare inviteId: string;
  declare code: string;
  declare codeError: string;

  constructor() {
    super();
    this.org = null;
    this.inviteId = '';
    this.code = '';
    this.codeError = '';
  }

  get invite(): InviteDetail | undefined {
    return this.org?.invites.find((i) => i.id === this.inviteId);
  }

  protected willUpdate(changed: PropertyValues<this>): void {
    if (changed.has('inviteId')) {
      this.code = '';
      this.codeError = '';
      if (this.inviteId && this.org) void this.loadCode();
    } else if (changed.has('org') && this.org && this.invite && !this.code && !this.codeError) {
      void this.loadCode();
    }
  }

  private loading = '';

  /** The code is read by unlocking the organization, then the invitation. */
  private async loadCode(): Promise<void> {
    const org = this.org;
    const id = this.inviteId;
    if (!org || !this.invite || this.loading === id) return;
    this.loading = id;
    try {
      const { code } = await this.app.call('inviteCode', { orgId: org.id, inviteId: id });
      if (this.inviteId === id) this.code = code;
    } catch (e) {
      if (this.inviteId === id) this.codeError = Err.from(e).message;
    } finally {
      if (this.loading === id) this.loading = '';
    }
  }

  private changed(): void {
    this.dispatchEvent(new CustomEvent('org-changed', { bubbles: true, composed: true }));
  }

  private async deleteInvite(): Promise<void> {
    const org = this.org;
    if (!org) return;
    const yes = await confirm($l('Are you sure you want to delete this invite?'), $l('Delete'), $l('Cancel'), {
      title: $l('Delete Invite'),
      type: 'destructive',
    });
    if (!yes) return;
    try {
      await this.app.call('deleteInvite', { orgId: org.id, inviteId: this.inviteId });
      this.changed();
      router.go(`orgs/${org.id}/invites`, {});
    } catch (e) {
      await showFailure(e, '');
    }
  }

  private async resend(invite: InviteDetail): Promise<void> {
    const org = this.org;
    if (!org) return;
    const button = this.renderRoot.querySelector<ZbButton>('zb-button.resend');
    button?.start();
    try {
      const { invites } = await this.app.call('createInvites', { orgId: org.id, emails: [invite.email], purpose: invite.purpose });
      button?.success();
      this.changed();
      if (invites[0]) router.go(`orgs/${org.id}/invites/${invites[0].id}`, {}, true);
    } catch (e) {
      button?.fail();
      await showFailure(e, '');
    }
  }

  private async confirmMember(): Promise<void> {
    const org = this.org;
    if (!org) return;
    const button = this.renderRoot.querySelector<ZbButton>('zb-button.confirm');
    button?.start();
    try {
      const member = await this.app.call('confirmInvite', { orgId: org.id, inviteId: this.inviteId });
      button?.success();
      this.changed();
      await alert($l('{0} was successfully added to your organization!', displayName(member)), { title: $l('Member Added'), type: 'success' });
      router.go(`orgs/${org.id}/members/${emailToSegment(member.email)}`, {});
    } catch (e) {
      button?.fail();
      await showFailure(e, '');
    }
  }

  render() {
    const org = this.org;
    const invite = this.invite;
    if (!org || !invite) return html`<div class="placeholder">${$l('No invite selected.')}</div>`;
    const confirmation = invite.purpose === 'confirm_membership';
    return html`<div class="editor-head">
        <zb-button variant="icon" class="back" label=${$l('Back')} @click=${() => router.go(`orgs/${org.id}/invites`, {})}><zb-icon name="back"></zb-icon></zb-button>
        <h1>${$l('Invite')}</h1>
        ${inviteStatus(invite)}
      </div>
      <div class="body">
        <p>${confirmation ? $l('A membership confirmation request was sent to:') : $l('An invite was sent to:')}</p>
        <p class="email">${invite.email}</p>
        <p>${$l('They will also need the following confirmation code, which you should communicate to them separately:')}</p>
        <div class="code" aria-live="polite">${this.code ? this.code : this.codeError ? html`<span class="error">${this.codeError}</span>` : html`<zb-spinner></zb-spinner>`}</div>
        <div class="buttons">
          ${invite.accepted
            ? html`<zb-button class="confirm" variant="primary" ?disabled=${invite.expired} @click=${() => void this.confirmMember()}
                >${confirmation ? $l('Confirm') : $l('Add Member')}</zb-button>`
            : html`<zb-button class="resend" @click=${() => void this.resend(invite)}>${$l('Resend')}</zb-button>`}
          <zb-button class="delete" variant="negative" @click=${() => void this.deleteInvite()}>${$l('Delete')}</zb-button>
        </div>
      </div>`;
  }
}

customElements.define('zb-invite-view', ZbInviteView);

declare global {
  interface HTMLElementTagNameMap {
    'zb-invite-view': ZbInviteView;
  }
}

