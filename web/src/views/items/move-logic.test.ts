import { describe, expect, it } from 'vitest';
import { firstTarget, moveTargets, type MoveVault } from './move-logic';

const vaults: MoveVault[] = [
  { id: 'main', label: 'My Vault', writable: true },
  { id: 'ro', label: 'Acme / Read only', writable: false },
  { id: 'team', label: 'Acme / Team', writable: true },
  { id: 'frozen', label: 'Acme / Frozen', writable: true, editable: false },
];

describe('moveTargets', () => {
  it.each([
    ['all from one vault: that vault is left out', ['main', 'main'], ['team', 'frozen!']],
    ['one item', ['team'], ['main', 'frozen!']],
    ['from several vaults: every writable vault', ['main', 'team'], ['main', 'team', 'frozen!']],
    ['from a read-only vault', ['ro'], ['main', 'team', 'frozen!']],
    ['no items', [], ['main', 'team', 'frozen!']],
  ])('%s', (_title, from, want) => {
    expect(moveTargets(vaults, from).map((t) => t.id + (t.disabled ? '!' : ''))).toEqual(want);
  });

  it('has no targets when the only writable vault is the items’ own', () => {
    expect(moveTargets([vaults[0], vaults[1]], ['main'])).toEqual([]);
  });
});

describe('firstTarget', () => {
  it('is the first enabled target, or none', () => {
    expect(firstTarget(moveTargets(vaults, ['main']))).toBe('team');
    expect(firstTarget(moveTargets(vaults, ['team']))).toBe('main');
    expect(firstTarget(moveTargets([vaults[3]], []))).toBe('');
    expect(firstTarget([])).toBe('');
  });
});
