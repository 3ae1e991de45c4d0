// Pieces every organization page uses: the list rows of members, groups, vaults and invitations, the add
// picker, and the helpers that report a failed change.
import { html, nothing, type TemplateResult } from 'lit';
import { Err } from '../../bridge/err';
import type { InviteDetail, OrgDetail, OrgGroupDetail, OrgMemberDetail, OrgVaultDetail } from '../../bridge/results';
import { alert } from '../../dialogs/dialog-api';
import type { ZbPopoverMenu } from '../../elements/popover-menu/popover-menu';
import type { IconName } from '../../elements/icon/icons';
import { $l } from '../../i18n/i18n';
import { formatDateFromNow } from '../../lib/util';
import '../../elements/button/button';
import '../../elements/fingerprint/fingerprint';
import '../../elements/icon/icon';
import '../../elements/popover-menu/popover-menu';

/** The tag of a member: its role, or its status when that is not "active". */
export function memberTags(member: OrgMemberDetail): TemplateResult[] {
  const tags: TemplateResult[] = [];
  if (member.role === 'owner') tags.push(html`<span class="tag highlight">${$l('Owner')}</span>`);
  else if (member.role === 'admin') tags.push(html`<span class="tag highlight">${$l('Admin')}</span>`);
  if (member.status === 'provisioned') tags.push(html`<span class="tag">${$l('Provisioned')}</span>`);
  else if (member.status === 'suspended') tags.push(html`<span class="tag warning">${$l('Suspended')}</span>`);
  return tags;
}

/** A member row; in a picker without groups and tags. */
export function memberRow(member: OrgMemberDetail, open: (m: OrgMemberDetail) => void, current = false, picker = false) {
  const groups = member.groups.length === 1 ? member.groups[0] : member.groups.length > 1 ? String(member.groups.length) : '';
  return html`<li>
    <button class="row member" data-email=${member.email} aria-current=${current ? 'true' : 'false'} @click=${() => open(member)}>
      <zb-fingerprint key=${member.publicKey ?? ''}></zb-fingerprint>
      <span class="main">
        <span class="title">${member.email}</span>
        <span class="sub">${member.name}</span>
      </span>
      ${picker
        ? nothing
        : html`<span class="tags">
            ${groups ? html`<span class="tag"><zb-icon name="users"></zb-icon>${groups}</span>` : nothing}${memberTags(member)}
          </span>`}
    </button>
  </li>`;
}

export function groupRow(group: OrgGroupDetail, open: (g: OrgGroupDetail) => void, current = false) {
  return html`<li>
    <button class="row group" data-name=${group.name} aria-current=${current ? 'true' : 'false'} @click=${() => open(group)}>
      <zb-icon name="users"></zb-icon>
      <span class="main"><span class="title">${group.name}</span></span>
      <span class="counts">
        <span title=${$l('Members')}><zb-icon name="user"></zb-icon>${group.members.length}</span>
        <span title=${$l('Vaults')}><zb-icon name="vaults"></zb-icon>${group.vaults.length}</span>
      </span>
    </button>
  </li>`;
}

export function vaultRow(vault: OrgVaultDetail, open: (v: OrgVaultDetail) => void, current = false) {
  return html`<li>
    <button class="row vault" data-id=${vault.id} aria-current=${current ? 'true' : 'false'} @click=${() => open(vault)}>
      <zb-icon name="vault"></zb-icon>
      <span class="main"><span class="title">${vault.name}</span></span>
      <span class="counts">
        <span title=${$l('Groups')}><zb-icon name="users"></zb-icon>${vault.groups.length}</span>
        <span title=${$l('Members')}><zb-icon name="user"></zb-icon>${vault.members.length}</span>
      </span>
    </button>
  </li>`;
}

/** The status tag of an invitation: expired, accepted, or the time until it expires. */
export function inviteStatusTag(invite: InviteDetail) {
  if (invite.expired) return html`<span class="tag negative">${$l('expired')}</span>`;
  if (invite.accepted) return html`<span class="tag highlight">${$l('accepted')}</span>`;
  return html`<span class="tag"><zb-icon name="time"></zb-icon>${formatDateFromNow(invite.expires, false)}</span>`;
}

export function inviteRow(invite: InviteDetail, open: (i: InviteDetail) => void, current = false) {
  return html`<li>
    <button class="row invite" data-id=${invite.id} aria-current=${current ? 'true' : 'false'} @click=${() => open(invite)}>
      <zb-icon name="mail"></zb-icon>
      <span class="main"><span class="title">${invite.email}</span></span>
      <span class="tags">${inviteStatusTag(invite)}</span>
    </button>
  </li>`;
}

/** An add button with a menu of choices; a single disabled entry saying so when there are none. */
export function picker(label: string, icon: IconName, choices: string[], none: string, pick: (index: number) => void, cls = '') {
  const entries = choices.length ? choices.map((c) => ({ label: c, icon })) : [{ label: none, disabled: true }];
  return html`<span class="anchor ${cls}">
    <zb-button variant="icon" class="add" label=${label}
      @click=${(e: Event) => ((e.currentTarget as HTMLElement).nextElementSibling as ZbPopoverMenu | null)?.toggle()}>
      <zb-icon name="add"></zb-icon>
    </zb-button>
    <zb-popover-menu .entries=${entries} @select=${(e: CustomEvent<{ index: number }>) => choices.length && pick(e.detail.index)}></zb-popover-menu>
  </span>`;
}

/** A "more" button with a menu of actions. */
export function actionsMenu(entries: { label: string; icon?: IconName; negative?: boolean; run: () => void }[]) {
  if (!entries.length) return nothing;
  return html`<span class="anchor">
    <zb-button variant="icon" class="more" label=${$l('More Options')}
      @click=${(e: Event) => ((e.currentTarget as HTMLElement).nextElementSibling as ZbPopoverMenu | null)?.toggle()}>
      <zb-icon name="more"></zb-icon>
    </zb-button>
    <zb-popover-menu .entries=${entries.map(({ label, icon, negative }) => ({ label, icon, negative }))}
      @select=${(e: CustomEvent<{ index: number }>) => entries[e.detail.index]?.run()}></zb-popover-menu>
  </span>`;
}

/** Shows a failure's message (or `fallback`) as a warning. */
export async function showFailure(e: unknown, fallback: string): Promise<void> {
  await alert(Err.from(e).message || fallback, { type: 'warning' });
}

/** A vault's name in an organization ('' when gone). */
export function vaultName(org: OrgDetail, id: string): string {
  return org.vaults.find((v) => v.id === id)?.name ?? '';
}
