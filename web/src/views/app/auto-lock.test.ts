import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AutoLock } from './auto-lock';

const MIN = 60_000;

function setup(settings = { autoLock: true, autoLockDelay: 5 }) {
  const s = { settings, locked: false, syncing: false };
  const lock = vi.fn(() => {
    s.locked = true;
  });
  const autoLock = new AutoLock({
    settings: () => s.settings,
    isLocked: () => s.locked,
    isSyncing: () => s.syncing,
    lock,
  });
  return { s, lock, autoLock };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('AutoLock', () => {
  it('locks after the delay without activity; activity restarts the countdown', () => {
    const { lock, autoLock } = setup();
    autoLock.activity();
    vi.advanceTimersByTime(4 * MIN);
    autoLock.activity();
    vi.advanceTimersByTime(4 * MIN);
    expect(lock).not.toHaveBeenCalled();
    vi.advanceTimersByTime(MIN);
    expect(lock).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['auto-lock off', { autoLock: false, autoLockDelay: 5 }],
    ['delay 0', { autoLock: true, autoLockDelay: 0 }],
  ])('runs no countdown with %s', (_name, settings) => {
    const { lock, autoLock } = setup(settings);
    autoLock.activity();
    expect(autoLock.pending).toBe(false);
    vi.advanceTimersByTime(60 * MIN);
    expect(lock).not.toHaveBeenCalled();
  });

  it('starts no countdown while locked', () => {
    const { s, autoLock } = setup();
    s.locked = true;
    autoLock.activity();
    expect(autoLock.pending).toBe(false);
  });

  it('does nothing when the client was locked meanwhile', () => {
    const { s, lock, autoLock } = setup();
    autoLock.activity();
    s.locked = true;
    vi.advanceTimersByTime(5 * MIN);
    expect(lock).not.toHaveBeenCalled();
  });

  it('postpones by a full delay while a synchronisation runs', () => {
    const { s, lock, autoLock } = setup();
    autoLock.activity();
    s.syncing = true;
    vi.advanceTimersByTime(5 * MIN);
    expect(lock).not.toHaveBeenCalled();
    s.syncing = false;
    vi.advanceTimersByTime(5 * MIN - 1);
    expect(lock).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(lock).toHaveBeenCalledTimes(1);
  });

  it('locks on resumption after a suspension longer than the delay', () => {
    const { lock, autoLock } = setup();
    autoLock.suspended(0);
    autoLock.resumed(5 * MIN - 1);
    expect(lock).not.toHaveBeenCalled();
    autoLock.suspended(0);
    autoLock.resumed(5 * MIN + 1);
    expect(lock).toHaveBeenCalledTimes(1);
  });
});
