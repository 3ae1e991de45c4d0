import { describe, expect, it } from 'vitest';
import { pruneSelection, splitByWriteAccess, splitForMove, type MultiSelection } from './multi-select-logic';

const selection: MultiSelection = new Map([
  ['a', { vaultId: 'mine', attachments: 0 }],
  ['b', { vaultId: 'shared-ro', attachments: 0 }],
  ['c', { vaultId: 'mine', attachments: 2 }],
  ['d', { vaultId: 'shared-ro', attachments: 1 }],
  ['e', { vaultId: 'team', attachments: 0 }],
]);
const writable = (vault: string) => vault !== 'shared-ro';

describe('multi-selection', () => {
  it('deletes only from vaults the user may change, keeping the selection order', () => {
    expect(splitByWriteAccess(selection, writable)).toEqual({ allowed: ['a', 'c', 'e'], readOnly: ['b', 'd'] });
  });

  it('moves neither items with attachments nor items from read-only vaults', () => {
    expect(splitForMove(selection, writable)).toEqual({
      withAttachments: ['c', 'd'],
      allowed: ['a', 'e'],
      readOnly: ['b'],
    });
  });

  it('prunes items no longer listed and keeps the same map when nothing went', () => {
    expect([...pruneSelection(selection, new Set(['e', 'a', 'x'])).keys()]).toEqual(['a', 'e']);
    const all = new Set(selection.keys());
    expect(pruneSelection(selection, all)).toBe(selection);
    expect(pruneSelection(new Map(), new Set()).size).toBe(0);
  });
});
