import { describe, expect, it, vi } from 'vitest';
import { confirmLeave, type RoutingInterface } from './routing';

function view(active: boolean, hasChanges: boolean) {
  return { active, hasChanges, clearChanges: vi.fn() } as unknown as RoutingInterface & { clearChanges: ReturnType<typeof vi.fn> };
}

describe('confirmLeave', () => {
  it('asks only when an active view has changes, and discards them on yes', () => {
    const ask = vi.fn(() => true);
    const clean = view(true, false);
    const hidden = view(false, true);
    expect(confirmLeave([clean, hidden], ask)).toBe(true);
    expect(ask).not.toHaveBeenCalled();

    const editing = view(true, true);
    expect(confirmLeave([clean, editing], ask)).toBe(true);
    expect(ask).toHaveBeenCalledWith('Are you sure you want to leave this page? Any changes will be lost.');
    expect(editing.clearChanges).toHaveBeenCalledTimes(1);
  });

  it('keeps the edits when the user stays', () => {
    const editing = view(true, true);
    expect(confirmLeave([editing], () => false)).toBe(false);
    expect(editing.clearChanges).not.toHaveBeenCalled();
  });
});
