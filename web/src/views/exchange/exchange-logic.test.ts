import { describe, expect, it } from 'vitest';
import { columnLabel, defaultImportVault, exportCount, formatSelectable, type FormatChoice } from './exchange-logic';

const formats: FormatChoice[] = [
  { value: 'csv', label: 'CSV', csv: true },
  { value: 'zembra', label: 'Encrypted Container', csv: false },
  { value: 'lastpass', label: 'LastPass', csv: true },
  { value: 'bitwarden', label: 'Bitwarden (JSON)', csv: false },
];

describe('formatSelectable', () => {
  const cases: [string, string, boolean][] = [
    ['csv', 'lastpass', true],
    ['lastpass', 'csv', true],
    ['csv', 'zembra', false],
    ['zembra', 'csv', false],
    ['bitwarden', 'zembra', false],
    ['bitwarden', 'bitwarden', true],
  ];
  it.each(cases)('from %s to %s: %s', (from, to, expected) => {
    expect(formatSelectable(formats, from, formats.find((f) => f.value === to)!)).toBe(expected);
  });
});

describe('columnLabel', () => {
  const column = { name: 'url', displayName: 'URL', type: 'url', preview: '' };
  it('names the column with or without a header row', () => {
    expect(columnLabel(column, 1, true)).toBe('URL (Column 2)');
    expect(columnLabel(column, 1, false)).toBe('Column 2');
  });
});

describe('vault choices', () => {
  const vaults = [
    { id: 'shared', label: 'Team', writable: false, itemCount: 4 },
    { id: 'main', label: 'My Vault', writable: true, itemCount: 3 },
    { id: 'other', label: 'Other', writable: true, itemCount: 0 },
  ];
  it('imports into the main vault, or the first writable one', () => {
    expect(defaultImportVault(vaults, 'main')).toBe('main');
    expect(defaultImportVault(vaults.map((v) => (v.id === 'main' ? { ...v, writable: false } : v)), 'main')).toBe('other');
    expect(defaultImportVault([vaults[0]], 'main')).toBe('');
  });
  it('counts the items of one vault or of all', () => {
    expect(exportCount(vaults, 'shared')).toBe(4);
    expect(exportCount(vaults, '')).toBe(7);
    expect(exportCount(vaults, 'gone')).toBe(0);
  });
});
