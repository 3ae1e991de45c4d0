import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setTransport } from '../bridge/bridge';
import { clearClipboard, setClipboard, setClipboardView, type ClipboardNotice } from './clipboard';

describe('the copy service', () => {
  let clipboard: string[];
  let notices: (ClipboardNotice | null)[];

  beforeEach(() => {
    vi.useFakeTimers();
    clipboard = [];
    notices = [];
    setTransport(async (text) => {
      const { op, args } = JSON.parse(text);
      if (op === 'setClipboard') clipboard.push(args.text);
      return JSON.stringify({ ok: {} });
    });
    setClipboardView((n) => notices.push(n));
  });
  afterEach(() => {
    vi.useRealTimers();
    setTransport(null);
  });

  it('holds the value for the duration, counting down, then leaves a single blank', async () => {
    let cleared = false;
    const copy = setClipboard('s3cret', 'Bank / Password').then(() => (cleared = true));
    await vi.advanceTimersByTimeAsync(0);
    expect(clipboard).toEqual(['s3cret']);
    expect(notices.at(-1)).toEqual({ label: 'Bank / Password', secondsLeft: 60, duration: 60 });
    await vi.advanceTimersByTimeAsync(30_000);
    expect(notices.at(-1)?.secondsLeft).toBe(30);
    expect(cleared).toBe(false);
    await vi.advanceTimersByTimeAsync(30_000);
    await copy;
    expect(clipboard).toEqual(['s3cret', ' ']);
    expect(notices.at(-1)).toBeNull();
  });

  it('clears at once when cancelled', async () => {
    const copy = setClipboard('s3cret');
    await vi.advanceTimersByTimeAsync(0);
    await clearClipboard();
    await copy;
    expect(clipboard).toEqual(['s3cret', ' ']);
    expect(notices.at(-1)).toBeNull();
  });

  it('lets a second copy replace the first, whose completion never comes', async () => {
    let firstDone = false;
    void setClipboard('one', 'one', 60).then(() => (firstDone = true));
    await vi.advanceTimersByTimeAsync(10_000);
    const second = setClipboard('two', 'two', 60);
    await vi.advanceTimersByTimeAsync(59_000);
    expect(clipboard).toEqual(['one', 'two']);
    await vi.advanceTimersByTimeAsync(1_000);
    await second;
    expect(clipboard).toEqual(['one', 'two', ' ']);
    expect(firstDone).toBe(false);
  });
});
