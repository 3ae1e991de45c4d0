import { describe, expect, it } from 'vitest';
import { moveInOrder } from './settings-logic';

describe('moveInOrder', () => {
  const cases: [number, -1 | 1, string[]][] = [
    [1, -1, ['b', 'a', 'c']],
    [1, 1, ['a', 'c', 'b']],
    [0, -1, ['a', 'b', 'c']],
    [2, 1, ['a', 'b', 'c']],
    [5, -1, ['a', 'b', 'c']],
  ];
  it.each(cases)('moves index %i by %i', (index, by, expected) => {
    expect(moveInOrder(['a', 'b', 'c'], index, by)).toEqual(expected);
  });
});
