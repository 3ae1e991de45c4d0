// The keys of every list (menu, item list, pickers): Arrow Down and Arrow Up move between entries,
// wrapping around at both ends; Enter activates the focused entry.

/** The entry the focus moves to from `current` (−1: none focused yet), or null for a key that does not move it. */
export function nextEntry(count: number, current: number, key: string): number | null {
  if (count <= 0) return null;
  if (key === 'ArrowDown') return current < 0 ? 0 : (current + 1) % count;
  if (key === 'ArrowUp') return current < 0 ? count - 1 : (current - 1 + count) % count;
  return null;
}

/**
 * Arrow keys over a list of focusable entries found in the DOM: moves the focus and keeps only the focused
 * entry (or the first) in the tab order. Returns true when the key was handled.
 */
export function moveFocusAmong(entries: HTMLElement[], active: Element | null, e: KeyboardEvent): boolean {
  const next = nextEntry(entries.length, entries.indexOf(active as HTMLElement), e.key);
  if (next === null) return false;
  e.preventDefault();
  rove(entries, entries[next]);
  entries[next].focus();
  return true;
}

/** Makes `current` the only entry reached by Tab (the first entry when none is given). */
export function rove(entries: HTMLElement[], current: HTMLElement | null = null): void {
  const target = current && entries.includes(current) ? current : entries[0];
  for (const entry of entries) entry.tabIndex = entry === target ? 0 : -1;
}
