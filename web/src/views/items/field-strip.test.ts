import { describe, expect, it } from 'vitest';
import { stripArrows, stripTarget, type CellBox } from './field-strip';

// Five cells of 100 px with 10 px gaps: 0–100, 110–210, 220–320, 330–430, 440–540; the strip shows 250 px.
const cells: CellBox[] = [0, 110, 220, 330, 440].map((left) => ({ left, width: 100 }));
const WIDTH = 250;
const CONTENT = 540;
const BUTTON = 24;

describe('field strip', () => {
  it.each([
    [0, { left: false, right: true }],
    [8, { left: false, right: true }],
    [9, { left: true, right: true }],
    [CONTENT - WIDTH - 8, { left: true, right: false }],
    [CONTENT - WIDTH, { left: true, right: false }],
  ])('arrows at scroll %i', (scroll, arrows) => {
    expect(stripArrows(scroll, CONTENT, WIDTH)).toEqual(arrows);
  });

  it.each([
    // right: the first cell ending past 250 (+scroll) starts after the left button
    ['right', 0, 220 - BUTTON],
    ['right', 50, 220 - BUTTON], // the cell cut off at the right edge comes in whole
    ['right', 280, CONTENT - WIDTH], // clamped to the end
    // left: the last cell starting before the scroll ends at the right button
    ['left', 290, 320 - WIDTH + BUTTON],
    ['left', 120, 0], // would end before the start: clamped
    ['left', 0, 0],
  ] as const)('%s from %i goes to %i', (direction, scroll, target) => {
    expect(stripTarget(cells, scroll, WIDTH, CONTENT, BUTTON, direction)).toBe(target);
  });

  it('moves on even past a cell wider than the strip', () => {
    const wide: CellBox[] = [{ left: 0, width: 600 }, { left: 610, width: 100 }];
    expect(stripTarget(wide, 0, WIDTH, 710, BUTTON, 'right')).toBe(WIDTH - 2 * BUTTON);
    expect(stripTarget(wide, 300, WIDTH, 710, BUTTON, 'left')).toBe(300 - (WIDTH - 2 * BUTTON));
  });
});
