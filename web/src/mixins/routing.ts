// Views that react to navigation: each has a path pattern, is active while it matches, and is told the
// captured segments and parameters after every (collapsed) route change.
import { $l } from '../i18n/i18n';
import { app, router } from '../app/globals';
import type { ParamChanges, Params } from '../router/router';
import type { Constructor, LitConstructor } from './types';

export interface RoutingInterface {
  routePattern: RegExp;
  active: boolean;
  hasChanges: boolean;
  readonly router: typeof router;
  handleRoute(captures: string[], params: Params, path: string): void;
  go(path?: string | null, params?: ParamChanges, replace?: boolean, force?: boolean): void;
  redirect(path: string): void;
  clearChanges(): void;
}

/** The routed views now attached; the leave confirmation asks those that are active. */
const routedViews = new Set<RoutingInterface>();
let guardsInstalled = false;

/** Asks before leaving unsaved edits; on yes they are discarded. Returns whether to go on. */
export function confirmLeave(views: Iterable<RoutingInterface>, ask: (q: string) => boolean): boolean {
  const dirty = [...views].filter((v) => v.active && v.hasChanges);
  if (!dirty.length) return true;
  if (!ask($l('Are you sure you want to leave this page? Any changes will be lost.'))) return false;
  for (const v of dirty) v.clearChanges();
  return true;
}

function installGuards(): void {
  if (guardsInstalled || typeof window === 'undefined') return;
  guardsInstalled = true;
  router.addEventListener('before-route-changed', (e) => {
    if (!confirmLeave(routedViews, (q) => window.confirm(q))) e.preventDefault();
  });
  window.addEventListener('beforeunload', (e) => {
    if ([...routedViews].some((v) => v.active && v.hasChanges)) {
      e.preventDefault();
      e.returnValue = '';
    }
  });
}

export function Routing<T extends LitConstructor>(base: T): T & Constructor<RoutingInterface> {
  class RoutedView extends base {
    static properties = { active: { type: Boolean, reflect: true } };

    routePattern: RegExp = /^$/;
    active = false;
    hasChanges = false;
    private _routeTimer: ReturnType<typeof setTimeout> | undefined;
    private _routeReached = false;
    private _onRoute = () => {
      this._routeReached = true;
      clearTimeout(this._routeTimer);
      this._routeTimer = setTimeout(() => this._dispatchRoute(), 10);
    };

    get router() {
      return router;
    }

    connectedCallback(): void {
      super.connectedCallback();
      installGuards();
      routedViews.add(this);
      router.addEventListener('route-changed', this._onRoute);
      app.whenLoaded().then(
        () => {
          if (!this._routeReached && this.isConnected) {
            this._routeReached = true;
            this._dispatchRoute();
          }
        },
        () => undefined,
      );
    }

    disconnectedCallback(): void {
      super.disconnectedCallback();
      routedViews.delete(this);
      router.removeEventListener('route-changed', this._onRoute);
      clearTimeout(this._routeTimer);
    }

    private _dispatchRoute(): void {
      const path = router.path;
      const match = path.match(this.routePattern);
      this.active = !!match;
      if (match) this.handleRoute(match.slice(1), router.params, path);
    }

    handleRoute(_captures: string[], _params: Params, _path: string): void {}

    go(path?: string | null, params: ParamChanges = router.params, replace = false, force = false): void {
      const clean: Params = {};
      for (const [k, v] of Object.entries(params)) if (v !== undefined && v !== null) clean[k] = v;
      router.go(path ?? router.path, clean, replace, force);
    }

    redirect(path: string): void {
      this.go(path, router.params, true);
    }

    clearChanges(): void {}

    protected shouldUpdate(changed: Map<PropertyKey, unknown>): boolean {
      // An inactive view keeps what it showed; it renders again when it becomes active.
      return (this.active || changed.has('active')) && super.shouldUpdate(changed);
    }
  }
  return RoutedView;
}
