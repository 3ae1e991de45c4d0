// The horizontally scrolling strip of a list row's cells: when its arrow buttons show, and where they
// scroll to.

/** A cell's place in the strip's content (pixels from the content's left edge). */
export interface CellBox {
  left: number;
  width: number;
}

/** Pixels that must be hidden on a side before its arrow shows. */
export const HIDDEN_MIN = 8;

/** Whether the strip can scroll to the left and to the right. */
export function stripArrows(scrollLeft: number, scrollWidth: number, clientWidth: number): { left: boolean; right: boolean } {
  return { left: scrollLeft > HIDDEN_MIN, right: scrollWidth - clientWidth - scrollLeft > HIDDEN_MIN };
}

/**
 * Where an arrow scrolls the strip. Right: the first cell that ends beyond the visible area then starts
 * just after the left button. Left: the last cell that starts left of the visible area then ends at the
 * right button. Buttons are `button` pixels wide; the result stays within the content.
 */
export function stripTarget(
  cells: CellBox[],
  scrollLeft: number,
  clientWidth: number,
  scrollWidth: number,
  button: number,
  direction: 'left' | 'right',
): number {
  const max = Math.max(scrollWidth - clientWidth, 0);
  const clamp = (x: number) => Math.min(Math.max(Math.round(x), 0), max);
  // A cell wider than the strip would leave it where it is: it then moves by the room between the buttons.
  const page = Math.max(clientWidth - 2 * button, 1);
  if (direction === 'right') {
    const cell = cells.find((c) => c.left + c.width > scrollLeft + clientWidth);
    const target = cell ? cell.left - button : max;
    return clamp(target > scrollLeft ? target : scrollLeft + page);
  }
  const before = cells.filter((c) => c.left < scrollLeft);
  const cell = before[before.length - 1];
  const target = cell ? cell.left + cell.width - clientWidth + button : 0;
  return clamp(target < scrollLeft ? target : scrollLeft - page);
}
