import { describe, expect, it } from 'vitest';
import { nextEntry } from './list-keys';

describe('list keys', () => {
  it.each([
    [5, -1, 'ArrowDown', 0],
    [5, -1, 'ArrowUp', 4],
    [5, 0, 'ArrowDown', 1],
    [5, 4, 'ArrowDown', 0], // wraps at the end
    [5, 0, 'ArrowUp', 4], // and at the start
    [1, 0, 'ArrowDown', 0],
    [0, -1, 'ArrowDown', null],
    [5, 2, 'Enter', null],
    [5, 2, 'ArrowLeft', null],
  ])('%i entries, at %i, %s → %s', (count, current, key, next) => {
    expect(nextEntry(count, current, key)).toBe(next);
  });
});
