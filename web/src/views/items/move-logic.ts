// The target vaults of the move dialog (zb-move-items-dialog), as a pure function.

export interface MoveVault {
  id: string;
  label: string;
  /** The user may write to the vault (the snapshot's `writable`, the core's hasWritePermissions). */
  writable: boolean;
  /** The vault is editable (the core's isEditable); non-editable targets are listed but disabled. Defaults to `writable`. */
  editable?: boolean;
}

export interface MoveTarget {
  id: string;
  label: string;
  disabled: boolean;
}

/**
 * The vaults the user may write to, in the given order; when every item comes from one vault, that vault is
 * left out. Targets that are not editable are kept but disabled.
 */
export function moveTargets(vaults: readonly MoveVault[], itemVaults: readonly string[]): MoveTarget[] {
  const from = new Set(itemVaults);
  const only = from.size === 1 ? itemVaults[0] : undefined;
  return vaults
    .filter((v) => v.writable && v.id !== only)
    .map((v) => ({ id: v.id, label: v.label, disabled: !(v.editable ?? v.writable) }));
}

/** The target chosen at first: the first one that is not disabled, else none. */
export function firstTarget(targets: readonly MoveTarget[]): string {
  return targets.find((t) => !t.disabled)?.id ?? '';
}
