// Locks the client after a period without clicks or key presses.

export interface AutoLockHost {
  /** `autoLock` and `autoLockDelay` (minutes) of the settings. */
  settings(): { autoLock: boolean; autoLockDelay: number } | undefined;
  isLocked(): boolean;
  isSyncing(): boolean;
  /** Closes dialogs, locks and shows the unlock screen. */
  lock(): void;
}

export class AutoLock {
  private timer: ReturnType<typeof setTimeout> | undefined;
  private suspendedAt: number | undefined;

  constructor(private readonly host: AutoLockHost) {}

  /** The delay in ms, or 0 when auto-lock is off. */
  private delay(): number {
    const s = this.host.settings();
    if (!s || !s.autoLock) return 0;
    const minutes = Number.isFinite(s.autoLockDelay) ? s.autoLockDelay : 5;
    return Math.max(0, minutes * 60 * 1000);
  }

  /** A click or a key press: restarts the countdown. */
  activity(): void {
    this.cancel();
    const delay = this.delay();
    if (delay > 0 && !this.host.isLocked()) this.timer = setTimeout(() => this.expired(), delay);
  }

  cancel(): void {
    if (this.timer !== undefined) clearTimeout(this.timer);
    this.timer = undefined;
  }

  get pending(): boolean {
    return this.timer !== undefined;
  }

  private expired(): void {
    this.timer = undefined;
    // Locked meanwhile by other means: nothing to do until the next activity.
    if (this.host.isLocked()) return;
    if (this.host.isSyncing()) {
      this.activity();
      return;
    }
    this.host.lock();
  }

  /** The host went to sleep. */
  suspended(now = Date.now()): void {
    this.suspendedAt = now;
  }

  /** The host woke up: lock at once when the delay passed meanwhile, then count again. */
  resumed(now = Date.now()): void {
    const delay = this.delay();
    const since = this.suspendedAt;
    this.suspendedAt = undefined;
    if (since !== undefined && delay > 0 && !this.host.isLocked() && now - since > delay) {
      this.cancel();
      this.host.lock();
    }
    this.activity();
  }
}
