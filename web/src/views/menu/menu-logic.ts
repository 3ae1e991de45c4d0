// What the navigation menu shows and selects, apart from drawing it.
import { $l } from '../../i18n/i18n';
import type { AppSnapshot } from '../../bridge/snapshot';
import type { Params } from '../../router/router';

export const PRODUCT = 'Quorvane';
export const VERSION = '1.0.0';

export interface MenuSelection {
  /** The entry shown as current (see `selectionFor`). */
  selected: string;
  /** The sub-lists open: `org-vaults/<org id>`, `tags`, `org-manage/<org id>`. */
  expanded: Set<string>;
}

/** The entry that a route selects, and the sub-lists it opens (every navigation starts from none open). */
export function selectionFor(path: string, params: Params, state: Pick<AppSnapshot, 'vaults'> | null): MenuSelection {
  const expanded = new Set<string>();
  const segments = path.split('/');
  if (segments[0] === 'items') {
    if (params.vault) {
      const vault = state?.vaults.find((v) => v.id === params.vault);
      if (vault?.orgId) expanded.add(`org-vaults/${vault.orgId}`);
      return { selected: `vault/${params.vault}`, expanded };
    }
    if (params.tag) {
      expanded.add('tags');
      return { selected: `tag/${params.tag}`, expanded };
    }
    for (const filter of ['favorites', 'recent', 'attachments', 'host'] as const) {
      if (params[filter] === 'true') return { selected: filter, expanded };
    }
    return { selected: 'items', expanded };
  }
  if (segments[0] === 'orgs' && segments[1]) {
    expanded.add(`org-manage/${segments[1]}`);
    return { selected: `orgs/${segments[1]}/${segments[2] || 'dashboard'}`, expanded };
  }
  if (segments[0] === 'invite' && segments[1] && segments[2]) {
    return { selected: `invite/${segments[1]}/${segments[2]}`, expanded };
  }
  return { selected: segments[0], expanded };
}

/** The tags the menu lists: those used by an item and not unlisted, in the App's order. */
export function listedTags(tags: AppSnapshot['tags']): AppSnapshot['tags'] {
  return tags.filter((t) => !t.unlisted && t.count > 0);
}

/** The theme setting after a press of the theme button. */
export function nextTheme(theme: string): 'auto' | 'dark' | 'light' {
  return theme === 'auto' ? 'dark' : theme === 'dark' ? 'light' : 'auto';
}

/** The title and message shown for a vault whose last synchronisation failed. */
export function vaultErrorMessage(error: { code: string; message?: string }): { title: string; message: string } {
  let title = $l('Sync Failed');
  let message: string;
  switch (error.code) {
    case 'UNSUPPORTED_VERSION':
      title = $l('Update Required');
      message = $l(
        'A newer version of {0} is required to synchronize this vault. Please update to the latest version now!',
        PRODUCT,
      );
      break;
    case 'MISSING_ACCESS':
      message = $l('This vault could not be synchronized because you no longer have access to it.');
      break;
    case 'DECRYPTION_FAILED':
    case 'ENCRYPTION_FAILED':
      message = $l("This vault could not be synchronized because you currently don't have access to it's data.");
      break;
    default:
      message = $l(
        'An unknown error occured while synchronizing this vault. If this problem persists please contact customer support.',
      );
  }
  return { title, message: error.message || message };
}
