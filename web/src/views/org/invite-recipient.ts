// zb-invite-recipient: an invitation as the invited user sees it (route invite/<org id>/<invite id>):
// who invited them to which organization, and the confirmation code to accept it with.
import { LitElement, css, html, nothing } from 'lit';
import { router } from '../../app/globals';
import { Err } from '../../bridge/err';
import type { InviteDetail } from '../../bridge/results';
import { alert, confirm } from '../../dialogs/dialog-api';
import type { ZbButton } from '../../elements/button/button';
import type { ZbInput } from '../../elements/input/input';
import { $l } from '../../i18n/i18n';
import { Routing } from '../../mixins/routing';
import { StateMixin } from '../../mixins/state';
import { pageStyles } from '../../styles/page';
import { inviterLabel } from './org-logic';
import { inviteStatus } from './invite-view';
import { orgStyles } from './org.styles';
import '../../elements/button/button';
import '../../elements/icon/icon';
import '../../elements/input/input';
import '../../elements/spinner/spinner';

export class ZbInviteRecipient extends StateMixin(Routing(LitElement)) {
  static properties = { invite: { state: true }, loading: { state: true }, code: { state: true } };
  static styles = [
    pageStyles,
    orgStyles,
    css`
      :host {
        display: flex;
      }
      .card {
        width: min(480px, 100% - 2 * var(--space-4));
        margin: var(--space-8) auto;
        padding: var(--space-5) var(--space-6);
        border: 1px solid var(--border);
        border-radius: var(--radius-l);
        background: var(--surface-1);
        box-shadow: var(--shadow-1);
        text-align: center;
      }
      .card p {
        margin: 0 0 var(--space-3);
      }
      .org {
        font-size: var(--text-xl);
        font-weight: var(--weight-bold);
        margin-bottom: var(--space-4) !important;
      }
      zb-input {
        display: block;
        margin-bottom: var(--space-3);
        text-align: left;
      }
      .buttons {
        display: flex;
        gap: var(--space-2);
      }
      .buttons zb-button {
        flex: 1;
      }
      h1 {
        flex: 1;
      }
      .loading {
        display: flex;
        justify-content: center;
        padding: var(--space-8);
      }
    `,
  ];

  declare invite: InviteDetail | null;
  declare loading: boolean;
  declare code: string;
  private orgId = '';
  private inviteId = '';

  constructor() {
    super();
    this.routePattern = /^invite\/([^/]+)\/([^/]+)$/;
    this.invite = null;
    this.loading = false;
    this.code = '';
  }

  handleRoute([orgId, inviteId]: string[]): void {
    if (orgId === this.orgId && inviteId === this.inviteId && (this.invite || this.loading)) return;
    this.orgId = orgId;
    this.inviteId = inviteId;
    this.code = '';
    void this.load();
  }

  private async load(): Promise<void> {
    const [orgId, inviteId] = [this.orgId, this.inviteId];
    this.loading = true;
    this.invite = null;
    let invite: InviteDetail | null = null;
    try {
      invite = (await this.app.call('getInvite', { orgId, inviteId })).invite;
    } catch {
      invite = null;
    }
    if (orgId !== this.orgId || inviteId !== this.inviteId) return;
    this.loading = false;
    this.invite = invite;
    // Addressed to somebody else: the owner's view of it.
    const email = this.state?.account?.email;
    if (invite && email && invite.email !== email) this.redirect(`orgs/${orgId}/invites/${inviteId}`);
  }

  private async submit(): Promise<void> {
    const code = this.code.trim();
    if (!code) {
      await alert($l('Please enter a confirmation code!'), { type: 'warning' });
      return;
    }
    const button = this.renderRoot.querySelector<ZbButton>('zb-button.submit');
    button?.start();
    try {
      const { accepted } = await this.app.call('acceptInvite', { orgId: this.orgId, inviteId: this.inviteId, code: code.toLowerCase() });
      if (!accepted) {
        button?.fail();
        await alert($l('Wrong confirmation code. Please try again!'), { type: 'warning' });
        return;
      }
      button?.success();
      await alert($l("You have successfully accepted the invite. You'll be notified once you've been granted access."), {
        title: $l('Invite Accepted'),
        type: 'success',
      });
      router.go('', {});
    } catch (e) {
      button?.fail();
      await alert(Err.from(e).message || $l('Something went wrong. Please try again later!'), { type: 'warning' });
    }
  }

  private async dismiss(): Promise<void> {
    const yes = await confirm($l('Are you sure you want to dismiss this invite?'), $l('Dismiss'), $l('Cancel'), { title: $l('Dismiss Invite') });
    if (yes) router.go('', {});
  }

  private renderInvite(invite: InviteDetail) {
    const who = inviterLabel(invite.invitedBy) ?? $l('Someone');
    const done = invite.accepted || invite.expired;
    return html`<div class="card">
      <p>${invite.purpose === 'confirm_membership' ? $l('{0} requested to confirm your membership with', who) : $l('{0} invited to join', who)}</p>
      <p class="org">${invite.orgName}</p>
      ${done
        ? html`<p>${invite.accepted ? $l('You have already accepted this invite!') : $l('This invite has expired!')}</p>
            <div class="buttons"><zb-button class="dismiss" @click=${() => router.go('', {})}>${$l('Dismiss')}</zb-button></div>`
        : html`<p>${$l('Please enter the confirmation code provided to you by the organization owner!')}</p>
            <zb-input class="code" label=${$l('Confirmation Code')} .value=${this.code}
              @input=${(e: Event) => (this.code = (e.target as ZbInput).value)} @enter=${() => void this.submit()}></zb-input>
            <div class="buttons">
              <zb-button class="submit" variant="primary" @click=${() => void this.submit()}>${$l('Submit')}</zb-button>
              <zb-button class="dismiss" @click=${() => void this.dismiss()}>${$l('Dismiss')}</zb-button>
            </div>`}
    </div>`;
  }

  render() {
    const invite = this.invite;
    return html`<header>
        <zb-button variant="icon" class="back" label=${$l('Back')} @click=${() => router.back()}><zb-icon name="back"></zb-icon></zb-button>
        <h1 @click=${() => this.dispatchEvent(new CustomEvent('toggle-menu', { bubbles: true, composed: true }))}>${$l('Invite')}</h1>
        ${invite ? inviteStatus(invite) : nothing}
      </header>
      <div class="content">
        ${this.loading
          ? html`<div class="loading"><zb-spinner></zb-spinner></div>`
          : invite
            ? this.renderInvite(invite)
            : html`<div class="card"><p>${$l('Invite not found.')}</p>
                <div class="buttons"><zb-button class="back-home" @click=${() => router.go('', {})}>${$l('Back')}</zb-button></div></div>`}
      </div>`;
  }
}

customElements.define('zb-invite-recipient', ZbInviteRecipient);

declare global {
  interface HTMLElementTagNameMap {
    'zb-invite-recipient': ZbInviteRecipient;
  }
}
