// Failures that no view handled: one at a time, in arrival order, turned into messages by code.
import { Err, ErrorCode } from '../../bridge/err';
import { $l } from '../../i18n/i18n';
import type { AlertOptions } from '../../dialogs/types';

export interface ErrorHandlingHost {
  hasSession(): boolean;
  alert(message: string, options: AlertOptions): Promise<unknown>;
  logout(): Promise<unknown>;
  navigate(path: string): void;
  /** Records a failure in the error list and announces the change. */
  addError(e: Err): void;
}

const IGNORED: string[] = [
  ErrorCode.ACCOUNT_EXISTS,
  ErrorCode.AUTHENTICATION_REQUIRED,
  ErrorCode.AUTHENTICATION_FAILED,
  ErrorCode.AUTHENTICATION_TRIES_EXCEEDED,
  ErrorCode.OUTDATED_REVISION,
  ErrorCode.MISSING_ACCESS,
  ErrorCode.INVALID_CREDENTIALS,
];

export class ErrorHandling {
  private chain: Promise<unknown> = Promise.resolve();

  constructor(private readonly host: ErrorHandlingHost) {}

  /** Queues a failure; resolves with whether it was handled. */
  handleError(failure: unknown): Promise<boolean> {
    const run = this.chain.then(() => this.handleOne(Err.from(failure)));
    this.chain = run.catch(() => undefined);
    return run.catch((e) => {
      console.error(e);
      return false;
    });
  }

  private async handleOne(e: Err): Promise<boolean> {
    switch (e.code) {
      case ErrorCode.FAILED_CONNECTION:
        return true;
      case ErrorCode.INVALID_SESSION:
      case ErrorCode.SESSION_EXPIRED:
        if (!this.host.hasSession()) return false;
        await this.host.alert($l('Your session has expired. Please log in again!'), { preventAutoClose: true });
        try {
          await this.host.logout();
        } finally {
          this.host.navigate('login');
        }
        return true;
      case ErrorCode.UNSUPPORTED_VERSION:
        await this.host.alert(
          e.message ||
            $l(
              'Some data associated with your account was saved with a newer version of this app and cannot be decoded. Please install the latest version!',
            ),
          { title: $l('Update Required'), type: 'warning' },
        );
        this.host.addError(e);
        return false;
      default:
        if (IGNORED.includes(e.code)) return true;
        console.error(e);
        this.host.addError(e);
        return false;
    }
  }
}
