// What the import and export dialogs compute without the native side: chooser labels, which formats the
// chooser offers, which vaults take an import, and the items an export writes.
import { $l } from '../../i18n/i18n';
import type { ColumnInfo, FormatChoice } from '../../bridge/results';

export type { ColumnInfo, FormatChoice, ImportView } from '../../bridge/results';

/** Whether the chooser may switch from `current` to `choice`: only among CSV formats, or to itself. */
export function formatSelectable(formats: FormatChoice[], current: string, choice: FormatChoice): boolean {
  if (choice.value === current) return true;
  const from = formats.find((f) => f.value === current);
  return !!from?.csv && choice.csv;
}

/** A column in the name and tags choosers: "Display Name (Column 2)" with a header row, else "Column 2". */
export function columnLabel(column: ColumnInfo, index: number, headerRow: boolean): string {
  const number = $l('Column {0}', index + 1);
  return headerRow ? `${column.displayName} (${number})` : number;
}

/** The first column of a type, or −1. */
export function columnOfType(columns: ColumnInfo[], type: string): number {
  return columns.findIndex((c) => c.type === type);
}

export interface VaultChoice {
  id: string;
  label: string;
  writable: boolean;
  itemCount: number;
}

/** The vault an import goes to first: the main vault when it takes items, else the first that does. */
export function defaultImportVault(vaults: VaultChoice[], mainId: string | undefined): string {
  const main = vaults.find((v) => v.id === mainId && v.writable);
  return (main ?? vaults.find((v) => v.writable))?.id ?? '';
}

/** The items an export of `vault` writes ('' = every vault). */
export function exportCount(vaults: VaultChoice[], vault: string): number {
  return vault ? (vaults.find((v) => v.id === vault)?.itemCount ?? 0) : vaults.reduce((n, v) => n + v.itemCount, 0);
}
