// Failures reported by the native App, as they arrive over the bridge.

/** The wire codes the views act on; the native side may send others. */
export const ErrorCode = {
  UNKNOWN_ERROR: 'unknown_error',
  ENCODING_ERROR: 'encoding_error',
  FAILED_CONNECTION: 'failed_connection',
  INVALID_SESSION: 'invalid_session',
  SESSION_EXPIRED: 'session_expired',
  ACCOUNT_EXISTS: 'account_exists',
  AUTHENTICATION_REQUIRED: 'authentication_required',
  AUTHENTICATION_FAILED: 'authentication_failed',
  AUTHENTICATION_TRIES_EXCEEDED: 'authentication_tries_exceeded',
  OUTDATED_REVISION: 'outdated_revision',
  MISSING_ACCESS: 'missing_access',
  INVALID_CREDENTIALS: 'invalid_credentials',
  UNSUPPORTED_VERSION: 'unsupported_version',
  DECRYPTION_FAILED: 'decryption_failed',
  NOT_FOUND: 'not_found',
  NOT_SUPPORTED: 'not_supported',
} as const;

export type ErrorCodeValue = (typeof ErrorCode)[keyof typeof ErrorCode];

export class Err extends Error {
  /** Lower-case wire text, e.g. "decryption_failed". */
  readonly code: string;

  constructor(code: string, message = '') {
    super(message);
    this.name = 'Err';
    this.code = code;
  }

  /** Any thrown value as an `Err`; values that are not one become `unknown_error` with their message. */
  static from(e: unknown): Err {
    if (e instanceof Err) return e;
    if (e instanceof Error) return new Err(ErrorCode.UNKNOWN_ERROR, e.message);
    if (e && typeof e === 'object' && typeof (e as { code?: unknown }).code === 'string') {
      const o = e as { code: string; message?: unknown };
      return new Err(o.code, typeof o.message === 'string' ? o.message : '');
    }
    return new Err(ErrorCode.UNKNOWN_ERROR, e === undefined || e === null ? '' : String(e));
  }
}
