// The copy service: every copy goes through it, and the copied text is cleared from the system clipboard
// again after a while, with a notice that counts down.
import { call } from '../bridge/bridge';

/** What the notice shows; `null` hides it. */
export interface ClipboardNotice {
  label: string;
  /** Whole seconds left. */
  secondsLeft: number;
  /** The whole duration in seconds. */
  duration: number;
}

type NoticeView = (notice: ClipboardNotice | null) => void;

let view: NoticeView = () => {};
let timer: ReturnType<typeof setInterval> | undefined;
let finish: (() => void) | undefined;

let defaultDuration = 60;

/** How long copies stay on the clipboard unless a call says otherwise, in seconds. */
export function setDefaultClipboardDuration(seconds: number): void {
  if (Number.isFinite(seconds) && seconds > 0) defaultDuration = seconds;
}

/** Connects the notice view (created once, kept for the life of the window). */
export function setClipboardView(v: NoticeView): void {
  view = v;
}

/**
 * Puts `value` on the system clipboard and clears it after `duration` seconds (or on `clearClipboard`);
 * completes once cleared. A later copy replaces this one, whose completion then never comes.
 */
export async function setClipboard(value: string, label = value, duration = defaultDuration): Promise<void> {
  if (timer !== undefined) clearInterval(timer);
  timer = undefined;
  finish = undefined;
  await call('setClipboard', { text: value });
  const start = Date.now();
  const done = new Promise<void>((resolve) => (finish = resolve));
  const tick = () => {
    const left = start + duration * 1000 - Date.now();
    if (left <= 0) {
      void clearClipboard();
      return;
    }
    view({ label, secondsLeft: Math.floor(left / 1000), duration });
  };
  tick();
  timer = setInterval(tick, 1000);
  return done;
}

/** Clears at once: a single blank replaces the copied text, the notice goes, the pending copy completes. */
export async function clearClipboard(): Promise<void> {
  if (timer !== undefined) clearInterval(timer);
  timer = undefined;
  view(null);
  const resolve = finish;
  finish = undefined;
  try {
    await call('setClipboard', { text: ' ' });
  } finally {
    resolve?.();
  }
}
