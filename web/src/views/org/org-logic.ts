// What the organization screens decide without touching the page: the invite dialog's address splitting
// and checks, the member's vault access through groups, the editors' name checks, routes and filters.
import type { OrgDetail, OrgGroupDetail, OrgMemberDetail } from '../../bridge/results';

/** The most addresses one invitation request may hold. */
export const MAX_INVITES = 50;

/** An address: non-space characters, "@", non-space characters, ".", non-space characters. */
const EMAIL_PATTERN = /^\S+@\S+\.\S+$/;

export function looksLikeEmail(address: string): boolean {
  return EMAIL_PATTERN.test(address);
}

/**
 * Splits typed text at commas, semicolons and white space: every complete piece joins the chips (those
 * already there are not added again); the last piece stays in the input unless `finish` (Enter, leaving
 * the input), which makes it a chip too.
 */
export function splitAddresses(chips: readonly string[], input: string, finish = false): { chips: string[]; input: string } {
  const pieces = input.split(/[,;\s]+/);
  const rest = finish ? '' : (pieces.pop() ?? '');
  const out = [...chips];
  for (const piece of pieces) {
    if (piece && !out.includes(piece)) out.push(piece);
  }
  return { chips: out, input: rest };
}

/** Why the addresses cannot be submitted (the message's source text), or null. */
export function inviteProblem(addresses: readonly string[]): string | null {
  if (!addresses.length) return 'Please enter at least one email address!';
  if (addresses.length > MAX_INVITES) return 'You have entered too many email addresses! Please delete some before submitting!';
  if (addresses.some((a) => !looksLikeEmail(a))) return 'Some of the emails you entered appear to be invalid!';
  return null;
}

/** A vault a member reaches only through groups: the groups' names, and whether any of them may write. */
export interface ViaGroupAccess {
  id: string;
  groups: string[];
  writable: boolean;
}

/**
 * The vaults a member reaches through its groups but has no direct access to (given the edited direct
 * vaults and group names), in the organization's vault order.
 */
export function viaGroupVaults(
  org: Pick<OrgDetail, 'groups' | 'vaults'>,
  groupNames: readonly string[],
  directVaults: readonly { id: string }[],
): ViaGroupAccess[] {
  const groups = org.groups.filter((g) => groupNames.includes(g.name));
  const out: ViaGroupAccess[] = [];
  for (const vault of org.vaults) {
    if (directVaults.some((v) => v.id === vault.id)) continue;
    const via = groups.filter((g) => g.vaults.some((v) => v.id === vault.id));
    if (!via.length) continue;
    out.push({
      id: vault.id,
      groups: via.map((g) => g.name),
      writable: via.some((g) => g.vaults.some((v) => v.id === vault.id && !v.readonly)),
    });
  }
  return out;
}

/** Why a vault cannot be saved with this name and these accessors: the message and title sources, or null. */
export function vaultSaveProblem(name: string, accessors: number): { message: string; title?: string } | null {
  const trimmed = name.trim();
  if (!trimmed) return { message: 'Please enter a Vault name!', title: 'Vault name required!' };
  if (trimmed.toLowerCase() === 'new') return { message: 'Please enter a different Vault name!', title: 'Reserved Name!' };
  if (accessors < 1) return { message: 'Please assign at least one member or group to this vault!' };
  return null;
}

/** The group editor's Save: a name and at least one member or vault. */
export function groupCanSave(name: string, members: number, vaults: number): boolean {
  return !!name.trim() && members + vaults > 0;
}

/** URL-safe base64 without padding of a text's UTF-8 bytes (the members' route segment). */
export function emailToSegment(email: string): string {
  const bytes = new TextEncoder().encode(email);
  let bin = '';
  for (const b of bytes) bin += String.fromCharCode(b);
  return btoa(bin).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

/** The e-mail address a members' route segment stands for; '' for a segment that is not one. */
export function segmentToEmail(segment: string): string {
  try {
    const b64 = segment.replace(/-/g, '+').replace(/_/g, '/');
    const bin = atob(b64 + '='.repeat((4 - (b64.length % 4)) % 4));
    return new TextDecoder('utf-8', { fatal: true }).decode(Uint8Array.from(bin, (c) => c.charCodeAt(0)));
  } catch {
    return '';
  }
}

/** Members whose e-mail address or name contains the lower-cased search text. */
export function filterMembers<M extends Pick<OrgMemberDetail, 'email' | 'name'>>(members: readonly M[], search: string): M[] {
  const text = search.trim().toLowerCase();
  if (!text) return [...members];
  return members.filter((m) => m.email.toLowerCase().includes(text) || m.name.toLowerCase().includes(text));
}

/** Groups sorted by name. */
export function sortedGroups(groups: readonly OrgGroupDetail[]): OrgGroupDetail[] {
  return [...groups].sort((a, b) => a.name.localeCompare(b.name));
}

/** How a person is named: the name, else the e-mail address. */
export function displayName(person: { name?: string | null; email: string }): string {
  return person.name || person.email;
}

/** The inviting member as the invitation page names them; null for "Someone". */
export function inviterLabel(by: { name: string; email: string } | null | undefined): string | null {
  if (!by || (!by.name && !by.email)) return null;
  if (!by.name) return by.email;
  return by.email ? `${by.name} <${by.email}>` : by.name;
}

/** The pages of an organization and who may see them. */
export const ORG_PAGES = ['dashboard', 'members', 'groups', 'vaults', 'invites', 'settings'] as const;
export type OrgPage = (typeof ORG_PAGES)[number];

/** Where an organization route goes: the page to show, or a path to redirect to. */
export function orgRoute(
  org: { isAdmin: boolean; isOwner: boolean } | undefined,
  orgId: string,
  page: string | undefined,
): { page: OrgPage } | { redirect: string } {
  if (!org || !org.isAdmin) return { redirect: '' };
  if (!page || !(ORG_PAGES as readonly string[]).includes(page)) return { redirect: `orgs/${orgId}/dashboard` };
  if ((page === 'invites' || page === 'settings') && !org.isOwner) return { redirect: '' };
  return { page: page as OrgPage };
}

/** Whether two vault access lists hold the same entries (order aside). */
export function sameAccess<T extends object>(a: readonly T[], b: readonly T[], key: (t: T) => string): boolean {
  if (a.length !== b.length) return false;
  const keys = new Set(a.map(key));
  return b.every((t) => keys.has(key(t)));
}
