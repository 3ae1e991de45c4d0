// What the item list shows for a route: its filter, title, icon, empty state, and whether items can be added.
import { $l } from '../../i18n/i18n';
import type { IconName } from '../../elements/icon/icons';
import type { AppSnapshot, VaultSummary } from '../../bridge/snapshot';
import type { Params } from '../../router/router';

export const REPORT_TYPES = ['weak_password', 'reused_password', 'compromised_password', 'expired_item'] as const;
export type ReportType = (typeof REPORT_TYPES)[number];

export interface ListFilter {
  vault?: string;
  tag?: string;
  favorites: boolean;
  attachments: boolean;
  recent: boolean;
  host: boolean;
  report?: string;
}

/** The filter of a route's parameters (booleans are true only for the text "true"). */
export function filterFromParams(params: Params): ListFilter {
  return {
    vault: params.vault || undefined,
    tag: params.tag || undefined,
    favorites: params.favorites === 'true',
    attachments: params.attachments === 'true',
    recent: params.recent === 'true',
    host: params.host === 'true',
    report: params.report || undefined,
  };
}

/** The arguments of `queryItems` for a filter or a search (a search looks through all vaults). */
export function queryArgs(filter: ListFilter, search: string): Record<string, string | boolean> {
  if (search) return { search };
  const args: Record<string, string | boolean> = {};
  if (filter.vault) args.vault = filter.vault;
  if (filter.tag) args.tag = filter.tag;
  for (const key of ['favorites', 'recent', 'attachments', 'host'] as const) if (filter[key]) args[key] = true;
  if (filter.report && (REPORT_TYPES as readonly string[]).includes(filter.report)) args.report = filter.report;
  return args;
}

export function reportTitle(type: string | undefined): string {
  switch (type) {
    case 'weak_password': return $l('Weak Passwords');
    case 'reused_password': return $l('Reused Passwords');
    case 'compromised_password': return $l('Compromised Passwords');
    case 'expired_item': return $l('Expired Items');
    default: return $l('Insecure');
  }
}

export function reportIcon(type: string | undefined): IconName {
  switch (type) {
    case 'weak_password': return 'weak';
    case 'reused_password': return 'reused';
    case 'compromised_password': return 'compromised';
    case 'expired_item': return 'expired';
    default: return 'audit-fail';
  }
}

/** What a finding of the type means (shown beside its badge). */
export function reportDescription(type: string | undefined): string {
  switch (type) {
    case 'weak_password':
      return $l(
        "Passwords are considered weak if they're too short, don't have a lot of variation or contain commonly used words or phrases. These passwords generally don't offer enough protection against automated guessing attempts and should be replaced with strong, randomly generated passwords.",
      );
    case 'reused_password':
      return $l(
        'Using the same password in multiple places is strongly discouraged as a data leak in one of those places will automatically compromise all other accounts/logins using the same password. We recommend generating strong, random and unique passwords for every single vault item.',
      );
    case 'compromised_password':
      return $l(
        'Compromised passwords are those that have been identified as having been leaked in the past by comparing them against a database of known data breaches. These passwords can no longer be considered secure and should be changed immediately.',
      );
    case 'expired_item':
      return $l(
        "Expired items are those that have been identified as being past their set expiry date, which haven't been updated in a given number of days. These items should be rotated as soon as possible.",
      );
    default:
      return '';
  }
}

/** A vault's name as the views show it: the organization's name and the vault's, or the user's own vault in the interface's language. */
export function vaultLabel(vault: Pick<VaultSummary, 'label' | 'orgId'> | undefined): string {
  if (!vault) return '';
  return vault.orgId ? vault.label : $l('My Vault');
}

/** The vault's title: an organization's vault is preceded by the organization's name, cut at 10 characters. */
export function vaultTitle(vault: VaultSummary, orgs: AppSnapshot['orgs']): string {
  const org = vault.orgId ? orgs.find((o) => o.id === vault.orgId) : undefined;
  if (!org) return vault.orgId ? vault.name : $l('My Vault');
  const orgName = [...org.name].length > 10 ? `${[...org.name].slice(0, 10).join('')}…` : org.name;
  return `${orgName} / ${vault.name}`;
}

/** The header's title and icon for a filter (first match wins). */
export function titleFor(filter: ListFilter, state: Pick<AppSnapshot, 'vaults' | 'orgs'> | null): { title: string; icon: IconName } {
  if (filter.favorites) return { title: $l('Favorites'), icon: 'favorite' };
  if (filter.recent) return { title: $l('Recently Used'), icon: 'time' };
  if (filter.attachments) return { title: $l('Attachments'), icon: 'attachment' };
  if (filter.vault) {
    const vault = state?.vaults.find((v) => v.id === filter.vault);
    return { title: vault ? vaultTitle(vault, state!.orgs) : '', icon: 'vaults' };
  }
  if (filter.tag) return { title: filter.tag, icon: 'tags' };
  if (filter.report) return { title: reportTitle(filter.report), icon: reportIcon(filter.report) };
  return { title: $l('All Vaults'), icon: 'vaults' };
}

/** The empty state's icon and text (first match wins). */
export function emptyStateFor(filter: ListFilter, searching: boolean): { icon: IconName; text: string } {
  if (searching) return { icon: 'search', text: $l('Your search did not match any items.') };
  if (filter.vault) return { icon: 'vault', text: $l('This vault does not have any items yet.') };
  if (filter.attachments) return { icon: 'attachment', text: $l("You don't have any attachments yet.") };
  if (filter.favorites) return { icon: 'favorite', text: $l("You don't have any favorites yet.") };
  if (filter.recent) return { icon: 'time', text: $l("You don't have any recently used items!") };
  if (filter.report) {
    const texts: Record<string, string> = {
      weak_password: $l("You don't have any items with weak passwords!"),
      reused_password: $l("You don't have any items with reused passwords!"),
      compromised_password: $l("You don't have any items with compromised passwords!"),
      expired_item: $l("You don't have any expired items!"),
    };
    return { icon: 'audit-pass', text: texts[filter.report] ?? $l("You don't have any insecure items!") };
  }
  return { icon: 'vaults', text: $l("You don't have any items yet.") };
}

/** Items can be added to the filtered vault when it is editable, or without a vault filter to any editable one. */
export function canCreateItems(filter: ListFilter, vaults: VaultSummary[]): boolean {
  if (filter.vault) return !!vaults.find((v) => v.id === filter.vault)?.writable;
  return vaults.some((v) => v.writable);
}
