import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { TotpTicker, formatToken, type TickerState } from './totp-ticker';

describe('TotpTicker', () => {
  let now: number;
  let computed: [string, number][];
  let states: TickerState[];
  let ticker: TotpTicker;

  beforeEach(() => {
    vi.useFakeTimers();
    now = 1_000_000_000_000; // an exact multiple of 30 s after 10 s
    computed = [];
    states = [];
    ticker = new TotpTicker({
      compute: async (secret, counter) => {
        computed.push([secret, counter]);
        if (secret.includes('=')) throw new Error('ENCODING_ERROR');
        return String(100000 + (counter % 900000));
      },
      now: () => now,
      changed: (s) => states.push(s),
      invalidText: 'Invalid Code',
    });
  });
  afterEach(() => {
    ticker.stop();
    vi.useRealTimers();
  });

  const last = () => states[states.length - 1];

  it('computes once per period and refreshes every two seconds', async () => {
    ticker.set('JBSWY3DPEHPK3PXP');
    await vi.advanceTimersByTimeAsync(0);
    const counter = Math.floor(now / 30000);
    expect(computed).toEqual([['JBSWY3DPEHPK3PXP', counter]]);
    expect(last().fraction).toBeCloseTo(((now / 1000) % 30) / 30);
    now += 2000;
    await vi.advanceTimersByTimeAsync(2000);
    expect(computed).toHaveLength(1);
    now += 30000;
    await vi.advanceTimersByTimeAsync(2000);
    expect(computed.at(-1)).toEqual(['JBSWY3DPEHPK3PXP', counter + 1]);
  });

  it('shows "Invalid Code" for a secret that cannot be decoded and stops until the secret changes', async () => {
    ticker.set('JBSW Y3DP===');
    await vi.advanceTimersByTimeAsync(0);
    expect(last()).toEqual({ token: '', fraction: 0, error: 'Invalid Code' });
    await vi.advanceTimersByTimeAsync(10000);
    expect(computed).toHaveLength(1);
    ticker.set('JBSWY3DPEHPK3PXP');
    await vi.advanceTimersByTimeAsync(0);
    expect(last().error).toBe('');
    expect(last().token).not.toBe('');
  });

  it('shows nothing and schedules nothing for an empty secret', async () => {
    ticker.set('');
    await vi.advanceTimersByTimeAsync(10000);
    expect(computed).toEqual([]);
    expect(last()).toEqual({ token: '', fraction: 0, error: '' });
  });

  it('does not look again once stopped', async () => {
    ticker.set('JBSWY3DPEHPK3PXP');
    await vi.advanceTimersByTimeAsync(0);
    ticker.stop();
    now += 60000;
    await vi.advanceTimersByTimeAsync(60000);
    expect(computed).toHaveLength(1);
  });
});

it('formats a code as three and three digits', () => {
  expect(formatToken('123456')).toBe('123\u00a0456');
  expect(formatToken('')).toBe('');
});
