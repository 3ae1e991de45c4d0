// Views that read the App: `app`, `state` and the resolved `theme`; re-rendered on every state change and
// every change of the system's appearance.
import type { AppClient } from '../app/app';
import { app } from '../app/globals';
import type { AppSnapshot } from '../bridge/snapshot';
import type { Constructor, LitConstructor } from './types';

export type Theme = 'dark' | 'light';

// One query for the page: matchMedia gives a new object on every call, and a listener removed from another
// object than it was added to stays, keeping its view alive for good.
let darkQueryList: MediaQueryList | null | undefined;
const darkQuery = (): MediaQueryList | null => {
  if (darkQueryList === undefined) {
    darkQueryList =
      typeof window !== 'undefined' && typeof window.matchMedia === 'function'
        ? window.matchMedia('(prefers-color-scheme: dark)')
        : null;
  }
  return darkQueryList;
};

/** "auto" follows the system's preference. */
export function resolveTheme(setting: string | undefined, systemPrefersDark: boolean): Theme {
  if (setting === 'dark' || setting === 'light') return setting;
  return systemPrefersDark ? 'dark' : 'light';
}

export interface StateMixinInterface {
  readonly app: AppClient;
  readonly state: AppSnapshot | null;
  readonly theme: Theme;
  stateChanged(): void;
}

export function StateMixin<T extends LitConstructor>(base: T): T & Constructor<StateMixinInterface> {
  class StateView extends base {
    private _onState = () => this.stateChanged();

    get app(): AppClient {
      return app;
    }

    get state(): AppSnapshot | null {
      return app.state;
    }

    get theme(): Theme {
      return resolveTheme(app.state?.settings.theme, !!darkQuery()?.matches);
    }

    connectedCallback(): void {
      super.connectedCallback();
      app.addEventListener('state-changed', this._onState);
      darkQuery()?.addEventListener('change', this._onState);
    }

    disconnectedCallback(): void {
      super.disconnectedCallback();
      app.removeEventListener('state-changed', this._onState);
      darkQuery()?.removeEventListener('change', this._onState);
    }

    stateChanged(): void {
      this.requestUpdate();
    }
  }
  return StateView;
}
