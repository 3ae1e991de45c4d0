// The item list's multi-selection: what of it may be deleted or moved, and pruning it to the entries shown.

/** What the list keeps of a selected item. */
export interface SelectedItem {
  vaultId: string;
  /** Number of attachments. */
  attachments: number;
}

/** Insertion-ordered, by item id. */
export type MultiSelection = Map<string, SelectedItem>;

/** The selection split into the items in vaults the user may change and the others. */
export function splitByWriteAccess(selection: MultiSelection, writable: (vaultId: string) => boolean) {
  const allowed: string[] = [];
  const readOnly: string[] = [];
  for (const [id, item] of selection) (writable(item.vaultId) ? allowed : readOnly).push(id);
  return { allowed, readOnly };
}

/** For a move: items with attachments (which cannot move), then the rest split by write access. */
export function splitForMove(selection: MultiSelection, writable: (vaultId: string) => boolean) {
  const withAttachments: string[] = [];
  const rest: MultiSelection = new Map();
  for (const [id, item] of selection) {
    if (item.attachments > 0) withAttachments.push(id);
    else rest.set(id, item);
  }
  return { withAttachments, ...splitByWriteAccess(rest, writable) };
}

/** The selection without the items that are no longer among the entries (same order). */
export function pruneSelection(selection: MultiSelection, present: ReadonlySet<string>): MultiSelection {
  let changed = false;
  const kept: MultiSelection = new Map();
  for (const [id, item] of selection) {
    if (present.has(id)) kept.set(id, item);
    else changed = true;
  }
  return changed ? kept : selection;
}
