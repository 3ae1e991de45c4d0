// The page's view of the native App: the latest published snapshot and the calls into it.
import { call, lastState, onState } from '../bridge/bridge';
import type { OperationName, Operations } from '../bridge/operations';
import type { Results } from '../bridge/results';
import type { AppSnapshot } from '../bridge/snapshot';

export interface ErrorEntry {
  code: string;
  message: string;
}

export class AppClient extends EventTarget {
  /** The latest snapshot; null until the first one arrived. */
  state: AppSnapshot | null = null;
  /** Failures that reached the root view unhandled during this run (shown beside the App's own). */
  pageErrors: ErrorEntry[] = [];
  private loadedPromise: Promise<AppSnapshot> | null = null;
  private unsubscribe: (() => void) | null = null;

  constructor() {
    super();
    this.state = lastState();
    this.unsubscribe = onState((s) => this.setState(s));
  }

  call<K extends OperationName>(op: K, args: Operations[K]): Promise<Results[K]> {
    return call(op, args);
  }

  get loaded(): boolean {
    return !!this.state?.loaded;
  }

  /** Resolves with the first snapshot of a loaded App (pushed, or asked for with `getState`). */
  whenLoaded(): Promise<AppSnapshot> {
    if (!this.loadedPromise) {
      this.loadedPromise = new Promise<AppSnapshot>((resolve, reject) => {
        if (this.state?.loaded) return resolve(this.state);
        const onChange = () => {
          if (this.state?.loaded) {
            this.removeEventListener('state-changed', onChange);
            resolve(this.state);
          }
        };
        this.addEventListener('state-changed', onChange);
        call('getState', {}).then(
          (s) => {
            // A push may have brought a newer snapshot meanwhile.
            if (!this.state?.loaded) this.setState(s);
          },
          (e) => {
            if (!this.state?.loaded) {
              this.removeEventListener('state-changed', onChange);
              this.loadedPromise = null;
              reject(e);
            }
          },
        );
      });
    }
    return this.loadedPromise;
  }

  /** Adds a failure to this run's error list and announces a state change. */
  addError(e: ErrorEntry): void {
    this.pageErrors = [...this.pageErrors, e];
    this.dispatchEvent(new Event('state-changed'));
  }

  setState(s: AppSnapshot): void {
    this.state = s;
    this.dispatchEvent(new Event('state-changed'));
  }

  dispose(): void {
    this.unsubscribe?.();
  }
}
