import { describe, expect, it, vi } from 'vitest';
import { Err } from '../../bridge/err';
import { ErrorHandling } from './error-handling';

function setup(hasSession = true) {
  const log: string[] = [];
  let answer: () => void = () => undefined;
  const host = {
    hasSession: () => hasSession,
    alert: vi.fn((message: string, options: { title?: string }) => {
      log.push(`alert:${options.title ?? ''}:${message}`);
      return new Promise<number>((r) => (answer = () => r(0)));
    }),
    logout: vi.fn(async () => log.push('logout')),
    navigate: vi.fn((p: string) => log.push(`go:${p}`)),
    addError: vi.fn((e: Err) => log.push(`error:${e.code}`)),
  };
  return { log, host, answer: () => answer(), errors: new ErrorHandling(host) };
}

const flush = () => new Promise((r) => setTimeout(r, 0));

describe('ErrorHandling', () => {
  it('reports an expired session, logs out and shows the login', async () => {
    const { log, errors, answer, host } = setup();
    const handled = errors.handleError(new Err('session_expired', 'x'));
    await flush();
    expect(log).toEqual(['alert::Your session has expired. Please log in again!']);
    expect(host.alert.mock.calls[0][1]).toMatchObject({ preventAutoClose: true });
    answer();
    expect(await handled).toBe(true);
    expect(log.slice(1)).toEqual(['logout', 'go:login']);
  });

  it('shows nothing for an expired session while logged out', async () => {
    const { log, errors } = setup(false);
    expect(await errors.handleError(new Err('invalid_session'))).toBe(false);
    expect(log).toEqual([]);
  });

  it.each(['failed_connection', 'account_exists', 'invalid_credentials', 'outdated_revision'])(
    'takes %s as handled without a word',
    async (code) => {
      const { log, errors } = setup();
      expect(await errors.handleError(new Err(code))).toBe(true);
      expect(log).toEqual([]);
    },
  );

  it('records other failures, and plain errors as unknown ones', async () => {
    const { log, errors, host } = setup();
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    expect(await errors.handleError(new Err('decryption_failed', 'bad'))).toBe(false);
    expect(await errors.handleError(new TypeError('oops'))).toBe(false);
    expect(log).toEqual(['error:decryption_failed', 'error:unknown_error']);
    expect(host.addError.mock.calls[1][0].message).toBe('oops');
  });

  it('asks for an update on unsupported data, with the default text when there is no message', async () => {
    const { log, errors, answer } = setup();
    const done = errors.handleError(new Err('unsupported_version'));
    await flush();
    answer();
    await done;
    expect(log[0]).toMatch(/^alert:Update Required:Some data associated with your account was saved with a newer version/);
    expect(log[1]).toBe('error:unsupported_version');
  });

  it('handles one failure at a time, in arrival order', async () => {
    const { log, errors, answer } = setup();
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const first = errors.handleError(new Err('session_expired'));
    const second = errors.handleError(new Err('not_found'));
    await flush();
    expect(log).toHaveLength(1);
    answer();
    await Promise.all([first, second]);
    expect(log.slice(1)).toEqual(['logout', 'go:login', 'error:not_found']);
  });
});
