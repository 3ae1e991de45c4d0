// The clock behind a one-time-password display: which code to show, how much of its period has passed,
// and when to look again. Kept apart from the element so that it runs without a page.

export interface TickerState {
  token: string;
  /** Elapsed part of the current period, 0 to 1. */
  fraction: number;
  error: string;
}

export interface TickerDeps {
  /** The code of a secret for a counter; rejects for a secret that cannot be decoded. */
  compute(secret: string, counter: number): Promise<string>;
  now(): number;
  /** Called whenever the state changed. */
  changed(state: TickerState): void;
  invalidText: string;
}

export const REFRESH_MS = 2000;

/** The code as shown: three digits, a non-breaking space, the next three. */
export function formatToken(token: string): string {
  return token ? `${token.slice(0, 3)}\u00a0${token.slice(3, 6)}` : '';
}

export class TotpTicker {
  state: TickerState = { token: '', fraction: 0, error: '' };
  private secret = '';
  private interval = 30;
  private counter: number | null = null;
  private computedFor: string | null = null;
  private timer: ReturnType<typeof setTimeout> | undefined;
  private generation = 0;

  constructor(private readonly deps: TickerDeps) {}

  /** Sets the secret and period and refreshes at once. */
  set(secret: string, interval = 30): void {
    if (secret !== this.secret) this.state = { ...this.state, error: '' };
    this.secret = secret;
    this.interval = interval > 0 ? interval : 30;
    void this.refresh();
  }

  /** Stops looking again (the display is hidden). */
  stop(): void {
    clearTimeout(this.timer);
    this.timer = undefined;
    this.generation++;
  }

  async refresh(): Promise<void> {
    clearTimeout(this.timer);
    this.timer = undefined;
    const generation = ++this.generation;
    const secret = this.secret;
    if (!secret) {
      this.counter = null;
      this.computedFor = null;
      this.publish({ token: '', fraction: 0, error: '' });
      return;
    }
    const seconds = this.deps.now() / 1000;
    const counter = Math.floor(seconds / this.interval);
    let token = this.state.token;
    if (counter !== this.counter || secret !== this.computedFor) {
      try {
        token = await this.deps.compute(secret, counter);
      } catch {
        if (generation !== this.generation) return;
        this.counter = null;
        this.computedFor = secret;
        this.publish({ token: '', fraction: 0, error: this.deps.invalidText });
        return;
      }
      if (generation !== this.generation) return;
      this.counter = counter;
      this.computedFor = secret;
    }
    this.publish({ token, fraction: (seconds % this.interval) / this.interval, error: '' });
    this.timer = setTimeout(() => void this.refresh(), REFRESH_MS);
  }

  private publish(state: TickerState): void {
    this.state = state;
    this.deps.changed(state);
  }
}
