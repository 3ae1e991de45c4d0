// zb-member-view: one member of an organization: its groups and direct vaults (edited, then saved
// together), its role and status (changed at once, after asking).
import { LitElement, html, nothing, type PropertyValues } from 'lit';
import type { OrgDetail, OrgMemberDetail } from '../../bridge/results';
import { alert, confirm } from '../../dialogs/dialog-api';
import type { ZbButton } from '../../elements/button/button';
import { $l } from '../../i18n/i18n';
import { StateMixin } from '../../mixins/state';
import { router } from '../../app/globals';
import { displayName, emailToSegment, sameAccess, viaGroupVaults } from './org-logic';
import { actionsMenu, memberTags, picker, showFailure } from './org-parts';
import { orgStyles } from './org.styles';
import { vaultAccessSection, type VaultAccess } from './vault-access';

const FAILED = 'Something went wrong while processing your request. Please try again later!';

export class ZbMemberView extends StateMixin(LitElement) {
  static properties = {
    org: { attribute: false },
    email: { type: String },
    navId: { type: Number },
    vaults: { state: true },
    groups: { state: true },
  };
  static styles = [orgStyles];

  declare org: OrgDetail | null;
  declare email: string;
  /** Changes on every navigation to the editor: the edits start afresh. */
  declare navId: number;
  declare vaults: VaultAccess[];
  declare groups: string[];

  constructor() {
    super();
    this.org = null;
    this.email = '';
    this.navId = 0;
    this.vaults = [];
    this.groups = [];
  }

  get member(): OrgMemberDetail | undefined {
    return this.org?.members.find((m) => m.email === this.email);
  }

  get hasChanges(): boolean {
    const m = this.member;
    if (!m) return false;
    return !sameAccess(this.vaults, m.vaults, (v) => `${v.id}:${v.readonly}`) || !sameAccess(this.groups.map((name) => ({ name })), m.groups.map((name) => ({ name })), (g) => g.name);
  }

  /** Takes a fresh copy of the stored member. */
  reset(): void {
    const m = this.member;
    this.vaults = m ? m.vaults.map((v) => ({ ...v })) : [];
    this.groups = m ? [...m.groups] : [];
  }

  protected willUpdate(changed: PropertyValues<this>): void {
    if (changed.has('navId') || changed.has('email')) this.reset();
    else if (changed.has('org') && !this.hasChangesAgainst(changed.get('org') as OrgDetail | null | undefined)) this.reset();
  }

  // Whether the edits differ from the member as it was in the organization before it changed.
  private hasChangesAgainst(before: OrgDetail | null | undefined): boolean {
    const m = before?.members.find((x) => x.email === this.email);
    if (!m) return false;
    return !sameAccess(this.vaults, m.vaults, (v) => `${v.id}:${v.readonly}`) || !sameAccess(this.groups.map((name) => ({ name })), m.groups.map((name) => ({ name })), (g) => g.name);
  }

  private changed(): void {
    this.dispatchEvent(new CustomEvent('org-changed', { bubbles: true, composed: true }));
  }

  private get saveButton(): ZbButton | null {
    return this.renderRoot.querySelector<ZbButton>('zb-button.save');
  }

  private async run(action: () => Promise<unknown>): Promise<boolean> {
    const button = this.saveButton;
    button?.start();
    try {
      await action();
      button?.success();
      this.changed();
      return true;
    } catch (e) {
      button?.fail();
      await showFailure(e, $l(FAILED));
      return false;
    }
  }

  private async save(): Promise<void> {
    const org = this.org;
    if (!org) return;
    await this.run(() =>
      this.app.call('updateMember', {
        orgId: org.id,
        email: this.email,
        vaults: this.vaults.map((v) => v.id),
        writeVaults: this.vaults.filter((v) => !v.readonly).map((v) => v.id),
        groups: this.groups,
      }),
    );
  }

  private async removeEntry(): Promise<void> {
    const org = this.org;
    if (!org) return;
    const yes = await confirm($l('Are you sure you want to remove this member from this organization?'), $l('Remove'), $l('Cancel'), {
      type: 'destructive',
      title: $l('Remove Member'),
    });
    if (!yes) return;
    if (await this.run(() => this.app.call('removeMember', { orgId: org.id, email: this.email })))
      router.go(`orgs/${org.id}/members`, {});
  }

  private async setRole(role: 'admin' | 'member'): Promise<void> {
    const org = this.org;
    if (!org) return;
    const yes =
      role === 'admin'
        ? await confirm($l('Are you sure you want to make this member an admin? Admins can manage vaults, groups and permissions.'), $l('Make Admin'), $l('Cancel'))
        : await confirm($l('Are you sure you want to remove this member as admin?'), $l('Remove Admin'), $l('Cancel'), { type: 'destructive' });
    if (yes) await this.run(() => this.app.call('updateMember', { orgId: org.id, email: this.email, role }));
  }

  private async makeOwner(member: OrgMemberDetail): Promise<void> {
    const org = this.org;
    if (!org) return;
    const yes = await confirm($l("Are you sure you want to transfer this organization's ownership to {0}?", displayName(member)), $l('Make Owner'), $l('Cancel'));
    if (!yes) return;
    if (await this.run(() => this.app.call('transferOwnership', { orgId: org.id, email: member.email })))
      await alert($l('The organization ownership was transferred successfully!'), { type: 'success' });
  }

  private async suspend(): Promise<void> {
    const org = this.org;
    if (!org) return;
    const yes = await confirm($l('Are you sure you want to suspend this member?'), $l('Suspend Member'), $l('Cancel'), { type: 'destructive' });
    if (yes) await this.run(() => this.app.call('updateMember', { orgId: org.id, email: this.email, status: 'suspended' }));
  }

  /** A suspended member is re-confirmed through a membership confirmation invitation, which opens. */
  private async unsuspend(): Promise<void> {
    const org = this.org;
    if (!org) return;
    let inviteId = '';
    const ok = await this.run(async () => {
      const { invites } = await this.app.call('createInvites', { orgId: org.id, emails: [this.email], purpose: 'confirm_membership' });
      inviteId = invites[0]?.id ?? '';
    });
    if (ok && inviteId) router.go(`orgs/${org.id}/invites/${inviteId}`, {});
  }

  private renderMenu(member: OrgMemberDetail) {
    const org = this.org!;
    const self = member.email === this.state?.account?.email;
    if (!org.isOwner || self || member.role === 'owner') return nothing;
    return actionsMenu([
      { label: $l('Remove'), icon: 'delete', negative: true, run: () => void this.removeEntry() },
      member.status === 'suspended'
        ? { label: $l('Unsuspend'), icon: 'unlock', run: () => void this.unsuspend() }
        : { label: $l('Suspend'), icon: 'lock', run: () => void this.suspend() },
      member.role === 'admin'
        ? { label: $l('Remove Admin'), icon: 'user', run: () => void this.setRole('member') }
        : { label: $l('Make Admin'), icon: 'key', run: () => void this.setRole('admin') },
      { label: $l('Make Owner'), icon: 'key', run: () => void this.makeOwner(member) },
    ]);
  }

  private renderGroups(org: OrgDetail) {
    if (!org.groups.length) return nothing;
    const others = org.groups.filter((g) => !this.groups.includes(g.name));
    return html`<section class="groups">
      <h2>${$l('Groups')} <span class="count">${this.groups.length}</span>
        ${picker($l('Groups'), 'users', others.map((g) => g.name), $l('No more Groups available'), (i) => (this.groups = [...this.groups, others[i].name]), 'add-group')}
      </h2>
      ${this.groups.map(
        (name) => html`<div class="entry" data-group=${name}>
          <zb-icon name="users"></zb-icon><span class="grow">${name}</span>
          <zb-button variant="icon" class="remove" label=${$l('Remove From Group')}
            @click=${() => (this.groups = this.groups.filter((g) => g !== name))}><zb-icon name="close"></zb-icon></zb-button>
        </div>`,
      )}
      ${this.groups.length ? nothing : html`<p class="section-empty">${$l('This member is not part of any groups yet.')}</p>`}
    </section>`;
  }

  render() {
    const org = this.org;
    const member = this.member;
    if (!org || !member) return html`<div class="placeholder">${$l('No member selected.')}</div>`;
    const via = viaGroupVaults(org, this.groups, this.vaults);
    const tag = memberTags(member).slice(0, 1);
    return html`<div class="editor-head">
        <zb-button variant="icon" class="back" label=${$l('Back')} @click=${() => router.go(`orgs/${org.id}/members`, {})}><zb-icon name="back"></zb-icon></zb-button>
        <div class="who"><strong>${member.name || member.email}</strong><span class="sub">${member.email}</span></div>
        ${tag}
        ${this.renderMenu(member)}
      </div>
      <div class="body">
        ${this.renderGroups(org)}
        ${vaultAccessSection(org, this.vaults, (v) => (this.vaults = v), $l('This member does not have access to any vaults yet.'), via)}
      </div>
      ${this.hasChanges
        ? html`<div class="actions">
            <zb-button class="save" variant="primary" ?disabled=${!org.isAdmin} @click=${() => void this.save()}>${$l('Save')}</zb-button>
            <zb-button class="cancel" @click=${() => this.reset()}>${$l('Cancel')}</zb-button>
          </div>`
        : html`<zb-button class="save" hidden></zb-button>`}`;
  }
}

customElements.define('zb-member-view', ZbMemberView);

declare global {
  interface HTMLElementTagNameMap {
    'zb-member-view': ZbMemberView;
  }
}

/** The route of a member's editor. */
export function memberPath(orgId: string, email: string): string {
  return `orgs/${orgId}/members/${emailToSegment(email)}`;
}
