import { afterEach, describe, expect, it, vi } from 'vitest';
import { call, onPush, onState, receive, setTransport } from './bridge';
import { Err } from './err';
import type { AppSnapshot } from './snapshot';

afterEach(() => setTransport(null));

describe('call', () => {
  it('sends the operation and its arguments and answers the result', async () => {
    const transport = vi.fn(async (_text: string) => JSON.stringify({ ok: { value: 'a-b' } }));
    setTransport(transport);
    await expect(call('generatePassphrase', { words: 4, separator: '-', language: 'en' })).resolves.toEqual({
      value: 'a-b',
    });
    expect(JSON.parse(transport.mock.calls[0][0])).toEqual({
      op: 'generatePassphrase',
      args: { words: 4, separator: '-', language: 'en' },
    });
  });

  it.each([
    ['an error answer', async () => JSON.stringify({ err: { code: 'DECRYPTION_FAILED', message: 'no' } }), 'decryption_failed', 'no'],
    ['a failing transport', async () => Promise.reject(new Error('gone')), 'unknown_error', 'gone'],
    ['an unreadable answer', async () => '{', 'encoding_error', 'Unreadable answer to "lock".'],
    ['no native side', undefined, 'not_supported', 'No native side for "lock".'],
  ])('fails with Err on %s', async (_name, transport, code, message) => {
    if (transport) setTransport(transport);
    const e = await call('lock', {}).catch((x) => x);
    expect(e).toBeInstanceOf(Err);
    expect(e).toMatchObject({ code, message });
  });

  it.each([
    ['succeeds', { ok: {} }],
    ['fails', { err: { code: 'decryption_failed', message: 'no' } }],
  ])('applies the state an answer brings before the caller sees that it %s', async (_name, answer) => {
    const seen: boolean[] = [];
    const stop = onState((state) => seen.push(state.locked));
    setTransport(async () => JSON.stringify({ ...answer, state: { locked: false } }));
    await call('unlock', { password: 'x' }).then(
      () => seen.push(true),
      () => seen.push(true),
    );
    stop();
    expect(seen).toEqual([false, true]);
  });
});

describe('receive', () => {
  it('delivers pushes to their subscribers and drops malformed ones', () => {
    const states: AppSnapshot[] = [];
    const progress = vi.fn();
    const offState = onState((s) => states.push(s));
    const offProgress = onPush('progress', progress);
    receive(JSON.stringify({ type: 'state', state: { loaded: true } }));
    receive(JSON.stringify({ type: 'progress', op: 'sync', loaded: 1, total: 2 }));
    receive('not json');
    receive(JSON.stringify({ nothing: 1 }));
    expect(states).toEqual([{ loaded: true }]);
    expect(progress).toHaveBeenCalledWith({ type: 'progress', op: 'sync', loaded: 1, total: 2 });
    offState();
    offProgress();
    receive(JSON.stringify({ type: 'state', state: { loaded: false } }));
    expect(states).toHaveLength(1);
  });
});
