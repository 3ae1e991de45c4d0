// zb-group-view: a group of an organization (or a new one): its name, members and vault accesses, saved
// together.
import { LitElement, html, nothing, type PropertyValues } from 'lit';
import { router } from '../../app/globals';
import type { OrgDetail, OrgGroupDetail } from '../../bridge/results';
import { alert, confirm } from '../../dialogs/dialog-api';
import type { ZbButton } from '../../elements/button/button';
import { $l } from '../../i18n/i18n';
import { StateMixin } from '../../mixins/state';
import { groupCanSave, sameAccess } from './org-logic';
import { actionsMenu, picker, showFailure } from './org-parts';
import { orgStyles } from './org.styles';
import { vaultAccessSection, type VaultAccess } from './vault-access';

const FAILED = 'Something went wrong. Please try again later!';

interface Entry {
  email: string;
  accountId: string | null;
}

export class ZbGroupView extends StateMixin(LitElement) {
  static properties = {
    org: { attribute: false },
    groupName: { type: String },
    navId: { type: Number },
    name: { state: true },
    members: { state: true },
    vaults: { state: true },
  };
  static styles = [orgStyles];

  declare org: OrgDetail | null;
  /** The stored group's name, "new" for a group being created, '' for none. */
  declare groupName: string;
  declare navId: number;
  declare name: string;
  declare members: Entry[];
  declare vaults: VaultAccess[];

  constructor() {
    super();
    this.org = null;
    this.groupName = '';
    this.navId = 0;
    this.name = '';
    this.members = [];
    this.vaults = [];
  }

  get isNew(): boolean {
    return this.groupName === 'new';
  }

  get group(): OrgGroupDetail | undefined {
    return this.isNew ? undefined : this.org?.groups.find((g) => g.name === this.groupName);
  }

  private differsFrom(g: OrgGroupDetail | undefined): boolean {
    if (this.isNew) return !!this.name || this.members.length > 0 || this.vaults.length > 0;
    if (!g) return false;
    return (
      this.name !== g.name ||
      !sameAccess(this.members, g.members, (m) => m.email) ||
      !sameAccess(this.vaults, g.vaults, (v) => `${v.id}:${v.readonly}`)
    );
  }

  get hasChanges(): boolean {
    return !this.settled && this.differsFrom(this.group);
  }

  // Saved and on the way to the stored group's route: nothing left to lose.
  private settled = false;

  reset(): void {
    this.settled = false;
    const g = this.group;
    this.name = g?.name ?? '';
    this.members = g ? g.members.map((m) => ({ ...m })) : [];
    this.vaults = g ? g.vaults.map((v) => ({ ...v })) : [];
  }

  protected willUpdate(changed: PropertyValues<this>): void {
    if (changed.has('navId') || changed.has('groupName')) this.reset();
    else if (changed.has('org')) {
      const before = (changed.get('org') as OrgDetail | null | undefined)?.groups.find((g) => g.name === this.groupName);
      if (!this.isNew && !this.differsFrom(before)) this.reset();
    }
  }

  protected updated(changed: PropertyValues<this>): void {
    if ((changed.has('navId') || changed.has('groupName')) && this.isNew)
      this.renderRoot.querySelector<HTMLInputElement>('input.name')?.focus();
  }

  private changed(): void {
    this.dispatchEvent(new CustomEvent('org-changed', { bubbles: true, composed: true }));
  }

  private payload() {
    return {
      members: this.members.map((m) => m.email),
      vaults: this.vaults.map((v) => v.id),
      writeVaults: this.vaults.filter((v) => !v.readonly).map((v) => v.id),
    };
  }

  private async save(): Promise<void> {
    const org = this.org;
    if (!org) return;
    const name = this.name.trim();
    if (!name) {
      await alert($l('Please enter a Group name!'), { title: $l('Group name required!'), type: 'warning' });
      this.renderRoot.querySelector<HTMLInputElement>('input.name')?.focus();
      return;
    }
    const button = this.renderRoot.querySelector<ZbButton>('zb-button.save');
    button?.start();
    try {
      const result = this.isNew
        ? await this.app.call('createGroup', { orgId: org.id, name, ...this.payload() })
        : await this.app.call('updateGroup', { orgId: org.id, name: this.groupName, newName: name, ...this.payload() });
      button?.success();
      this.settled = true;
      this.changed();
      router.go(`orgs/${org.id}/groups/${encodeURIComponent(result.name)}`, {}, true, true);
    } catch (e) {
      button?.fail();
      await showFailure(e, $l(FAILED));
    }
  }

  private cancel(): void {
    if (this.isNew) {
      this.settled = true;
      router.go(`orgs/${this.org?.id}/groups`, {});
    }
    else this.reset();
  }

  private async removeEntry(): Promise<void> {
    const org = this.org;
    if (!org) return;
    const yes = await confirm($l('Are you sure you want to remove this group from this organization?'), $l('Remove'), $l('Cancel'), {
      type: 'destructive',
      title: $l('Remove Group'),
      icon: 'delete',
    });
    if (!yes) return;
    try {
      await this.app.call('deleteGroup', { orgId: org.id, name: this.groupName });
      this.changed();
      router.go(`orgs/${org.id}/groups`, {});
    } catch (e) {
      await showFailure(e, $l(FAILED));
    }
  }

  private async duplicate(group: OrgGroupDetail): Promise<void> {
    const org = this.org;
    if (!org) return;
    try {
      const { name } = await this.app.call('createGroup', {
        orgId: org.id,
        name: `${group.name} (copy)`,
        members: group.members.map((m) => m.email),
        vaults: group.vaults.map((v) => v.id),
        writeVaults: group.vaults.filter((v) => !v.readonly).map((v) => v.id),
      });
      this.changed();
      router.go(`orgs/${org.id}/groups/${encodeURIComponent(name)}`, {});
    } catch (e) {
      await showFailure(e, $l(FAILED));
    }
  }

  private renderMembers(org: OrgDetail) {
    const others = org.members.filter((m) => !this.members.some((e) => e.email === m.email));
    const nameOf = (email: string) => org.members.find((m) => m.email === email)?.name ?? '';
    return html`<section class="members">
      <h2>${$l('Members')} <span class="count">${this.members.length}</span>
        ${picker($l('Members'), 'user', others.map((m) => m.email), $l('No more Members available'), (i) =>
          (this.members = [...this.members, { email: others[i].email, accountId: others[i].accountId }]), 'add-member')}
      </h2>
      ${this.members.map(
        (m) => html`<div class="entry" data-email=${m.email}>
          <zb-icon name="user"></zb-icon>
          <span class="grow"><span>${m.email}</span><span class="sub">${nameOf(m.email)}</span></span>
          <zb-button variant="icon" class="remove" label=${$l('Remove Member')}
            @click=${() => (this.members = this.members.filter((e) => e.email !== m.email))}><zb-icon name="close"></zb-icon></zb-button>
        </div>`,
      )}
      ${this.members.length ? nothing : html`<p class="section-empty">${$l('This group does not have any members yet.')}</p>`}
    </section>`;
  }

  render() {
    const org = this.org;
    const group = this.group;
    if (!org || (!this.isNew && !group)) return html`<div class="placeholder">${$l('No group selected.')}</div>`;
    const canSave = groupCanSave(this.name, this.members.length, this.vaults.length);
    return html`<div class="editor-head">
        <zb-button variant="icon" class="back" label=${$l('Back')} @click=${() => router.go(`orgs/${org.id}/groups`, {})}><zb-icon name="back"></zb-icon></zb-button>
        <input class="name" .value=${this.name} placeholder=${$l('Enter Group Name')} aria-label=${$l('Enter Group Name')}
          @input=${(e: Event) => (this.name = (e.target as HTMLInputElement).value)} />
        ${org.isAdmin && group
          ? actionsMenu([
              { label: $l('Delete'), icon: 'delete', negative: true, run: () => void this.removeEntry() },
              { label: $l('Duplicate'), icon: 'copy', run: () => void this.duplicate(group) },
            ])
          : nothing}
      </div>
      <div class="body">
        ${this.renderMembers(org)}
        ${vaultAccessSection(org, this.vaults, (v) => (this.vaults = v), $l('This group does not have access to any vaults yet.'))}
      </div>
      ${this.isNew || this.hasChanges
        ? html`<div class="actions">
            <zb-button class="save" variant="primary" ?disabled=${!canSave} @click=${() => void this.save()}>${$l('Save')}</zb-button>
            <zb-button class="cancel" @click=${() => this.cancel()}>${$l('Cancel')}</zb-button>
          </div>`
        : nothing}`;
  }
}

customElements.define('zb-group-view', ZbGroupView);

declare global {
  interface HTMLElementTagNameMap {
    'zb-group-view': ZbGroupView;
  }
}
