// zb-vault-view: a shared vault of an organization (or a new one): its name and the groups and members
// with access, saved together.
import { LitElement, html, nothing, type PropertyValues } from 'lit';
import { router } from '../../app/globals';
import { Err } from '../../bridge/err';
import type { OrgDetail, OrgVaultDetail } from '../../bridge/results';
import { alert, prompt } from '../../dialogs/dialog-api';
import type { ZbButton } from '../../elements/button/button';
import { $l } from '../../i18n/i18n';
import { StateMixin } from '../../mixins/state';
import { sameAccess, vaultSaveProblem } from './org-logic';
import { actionsMenu, picker, showFailure } from './org-parts';
import { orgStyles } from './org.styles';
import '../../elements/checkbox/checkbox';

const FAILED = 'Something went wrong. Please try again later!';

interface MemberAccess {
  email: string;
  name: string;
  readonly: boolean;
}

interface GroupAccess {
  name: string;
  readonly: boolean;
}

export class ZbVaultView extends StateMixin(LitElement) {
  static properties = {
    org: { attribute: false },
    vaultId: { type: String },
    navId: { type: Number },
    name: { state: true },
    members: { state: true },
    groups: { state: true },
  };
  static styles = [orgStyles];

  declare org: OrgDetail | null;
  /** The vault's id, "new" for a vault being created, '' for none. */
  declare vaultId: string;
  declare navId: number;
  declare name: string;
  declare members: MemberAccess[];
  declare groups: GroupAccess[];
  private settled = false;

  constructor() {
    super();
    this.org = null;
    this.vaultId = '';
    this.navId = 0;
    this.name = '';
    this.members = [];
    this.groups = [];
  }

  get isNew(): boolean {
    return this.vaultId === 'new';
  }

  get vault(): OrgVaultDetail | undefined {
    return this.isNew ? undefined : this.org?.vaults.find((v) => v.id === this.vaultId);
  }

  /** The access a new vault starts with: the user, who may write. */
  private startingMembers(): MemberAccess[] {
    const account = this.state?.account;
    const me = account && this.org?.members.find((m) => m.email === account.email);
    return me ? [{ email: me.email, name: me.name, readonly: false }] : [];
  }

  private differsFrom(v: OrgVaultDetail | undefined): boolean {
    if (this.isNew) return !!this.name.trim() || !sameAccess(this.members, this.startingMembers(), (m) => m.email) || this.groups.length > 0;
    if (!v) return false;
    return (
      this.name !== v.name ||
      !sameAccess(this.members, v.members, (m) => `${m.email}:${m.readonly}`) ||
      !sameAccess(this.groups, v.groups, (g) => `${g.name}:${g.readonly}`)
    );
  }

  get hasChanges(): boolean {
    return !this.settled && this.differsFrom(this.vault);
  }

  reset(): void {
    this.settled = false;
    const v = this.vault;
    this.name = v?.name ?? '';
    this.members = v ? v.members.map((m) => ({ ...m })) : this.isNew ? this.startingMembers() : [];
    this.groups = v ? v.groups.map((g) => ({ ...g })) : [];
  }

  protected willUpdate(changed: PropertyValues<this>): void {
    if (changed.has('navId') || changed.has('vaultId')) this.reset();
    else if (changed.has('org')) {
      const before = (changed.get('org') as OrgDetail | null | undefined)?.vaults.find((v) => v.id === this.vaultId);
      if (this.isNew ? !this.members.length : !this.differsFrom(before)) this.reset();
    }
  }

  protected updated(changed: PropertyValues<this>): void {
    if ((changed.has('navId') || changed.has('vaultId')) && this.isNew)
      this.renderRoot.querySelector<HTMLInputElement>('input.name')?.focus();
  }

  private changed(): void {
    this.dispatchEvent(new CustomEvent('org-changed', { bubbles: true, composed: true }));
  }

  private async save(): Promise<void> {
    const org = this.org;
    if (!org) return;
    const problem = vaultSaveProblem(this.name, this.members.length + this.groups.length);
    if (problem) {
      await alert($l(problem.message), { title: problem.title ? $l(problem.title) : undefined, type: 'warning' });
      this.renderRoot.querySelector<HTMLInputElement>('input.name')?.focus();
      return;
    }
    const access = {
      name: this.name.trim(),
      members: this.members.map((m) => m.email),
      writeMembers: this.members.filter((m) => !m.readonly).map((m) => m.email),
      groups: this.groups.map((g) => g.name),
      writeGroups: this.groups.filter((g) => !g.readonly).map((g) => g.name),
    };
    const button = this.renderRoot.querySelector<ZbButton>('zb-button.save');
    button?.start();
    try {
      if (this.isNew) {
        const { id } = await this.app.call('createVault', { orgId: org.id, ...access });
        button?.success();
        this.settled = true;
        this.changed();
        router.go(`orgs/${org.id}/vaults/${id}`, {}, true, true);
      } else {
        await this.app.call('updateVaultAccess', { orgId: org.id, vaultId: this.vaultId, ...access });
        button?.success();
        this.settled = true;
        this.changed();
      }
    } catch (e) {
      button?.fail();
      await showFailure(e, $l(FAILED));
    }
  }

  private cancel(): void {
    if (this.isNew) {
      this.settled = true;
      router.go(`orgs/${this.org?.id}/vaults`, {});
    } else this.reset();
  }

  private async removeEntry(): Promise<void> {
    const org = this.org;
    if (!org) return;
    const typed = await prompt(
      $l('Are you sure you want to delete this vault? All the data stored in it will be lost! This action can not be undone.'),
      {
        title: $l('Delete Vault'),
        confirmLabel: $l('Delete'),
        destructive: true,
        placeholder: $l("Type 'DELETE' to confirm"),
        validate: async (value) => {
          if (value !== 'DELETE') throw new Err('encoding_error', $l("Type 'DELETE' to confirm"));
          await this.app.call('deleteVault', { orgId: org.id, vaultId: this.vaultId });
          return value;
        },
      },
    );
    if (typed !== 'DELETE') return;
    this.settled = true;
    this.changed();
    await alert($l('Vault deleted successfully!'), { title: $l('Delete Vault'), type: 'success' });
    router.go(`orgs/${org.id}/vaults`, {});
  }

  private renderGroups(org: OrgDetail) {
    if (!org.groups.length) return nothing;
    const others = org.groups.filter((g) => !this.groups.some((a) => a.name === g.name));
    return html`<section class="groups">
      <h2>${$l('Groups')} <span class="count">${this.groups.length}</span>
        ${picker($l('Groups'), 'users', others.map((g) => g.name), $l('No more Groups available'), (i) =>
          (this.groups = [...this.groups, { name: others[i].name, readonly: false }]), 'add-group')}
      </h2>
      ${this.groups.map(
        (g) => html`<div class="entry" data-group=${g.name}>
          <zb-icon name="users"></zb-icon><span class="grow">${g.name}</span>
          <label title=${$l('Allow Editing')}>
            <zb-checkbox class="write" ?checked=${!g.readonly}
              @change=${(e: Event) => (this.groups = this.groups.map((x) => (x.name === g.name ? { ...x, readonly: !(e.target as HTMLInputElement).checked } : x)))}
            ></zb-checkbox>${$l('Write Permission')}
          </label>
          <zb-button variant="icon" class="remove" label=${$l('Remove Group')}
            @click=${() => (this.groups = this.groups.filter((x) => x.name !== g.name))}><zb-icon name="close"></zb-icon></zb-button>
        </div>`,
      )}
      ${this.groups.length ? nothing : html`<p class="section-empty">${$l('No Groups have been given access to this vault yet.')}</p>`}
    </section>`;
  }

  private renderMembers(org: OrgDetail) {
    const others = org.members.filter((m) => !this.members.some((a) => a.email === m.email));
    return html`<section class="members">
      <h2>${$l('Members')} <span class="count">${this.members.length}</span>
        ${picker($l('Members'), 'user', others.map((m) => m.email), $l('No more Members available'), (i) =>
          (this.members = [...this.members, { email: others[i].email, name: others[i].name, readonly: false }]), 'add-member')}
      </h2>
      ${this.members.map(
        (m) => html`<div class="entry" data-email=${m.email}>
          <zb-icon name="user"></zb-icon>
          <span class="grow"><span>${m.email}</span><span class="sub">${m.name}</span></span>
          <label title=${$l('Allow Editing')}>
            <zb-checkbox class="write" ?checked=${!m.readonly}
              @change=${(e: Event) => (this.members = this.members.map((x) => (x.email === m.email ? { ...x, readonly: !(e.target as HTMLInputElement).checked } : x)))}
            ></zb-checkbox>${$l('Write Permission')}
          </label>
          <zb-button variant="icon" class="remove" label=${$l('Remove Member')}
            @click=${() => (this.members = this.members.filter((x) => x.email !== m.email))}><zb-icon name="close"></zb-icon></zb-button>
        </div>`,
      )}
      ${this.members.length ? nothing : html`<p class="section-empty">${$l('No Members have been given access to this vault yet.')}</p>`}
    </section>`;
  }

  render() {
    const org = this.org;
    if (!org || (!this.isNew && !this.vault)) return html`<div class="placeholder">${$l('No vault selected.')}</div>`;
    return html`<div class="editor-head">
        <zb-button variant="icon" class="back" label=${$l('Back')} @click=${() => router.go(`orgs/${org.id}/vaults`, {})}><zb-icon name="back"></zb-icon></zb-button>
        <input class="name" .value=${this.name} placeholder=${$l('Enter Vault Name')} aria-label=${$l('Enter Vault Name')}
          @input=${(e: Event) => (this.name = (e.target as HTMLInputElement).value)} />
        ${org.isAdmin && !this.isNew ? actionsMenu([{ label: $l('Delete'), icon: 'delete', negative: true, run: () => void this.removeEntry() }]) : nothing}
      </div>
      <div class="body">${this.renderGroups(org)} ${this.renderMembers(org)}</div>
      ${this.isNew || this.hasChanges
        ? html`<div class="actions">
            <zb-button class="save" variant="primary" @click=${() => void this.save()}>${$l('Save')}</zb-button>
            <zb-button class="cancel" @click=${() => this.cancel()}>${$l('Cancel')}</zb-button>
          </div>`
        : nothing}`;
  }
}

customElements.define('zb-vault-view', ZbVaultView);

declare global {
  interface HTMLElementTagNameMap {
    'zb-vault-view': ZbVaultView;
  }
}
