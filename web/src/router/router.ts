// Navigation of the window: a path and query parameters per history entry, kept in this process so that
// the page works the same on any origin (the shell serves it from its own scheme).

export type Params = Record<string, string>;
export type ParamChanges = Record<string, string | undefined | null>;
export type Direction = 'forward' | 'backward';

export interface RouteDetail {
  path: string;
  direction: Direction;
}

interface Entry {
  path: string;
  query: string;
  historyIndex: number;
}

function parseQuery(query: string): Params {
  const params: Params = {};
  for (const [k, v] of new URLSearchParams(query)) params[k] = v;
  return params;
}

function queryText(params: ParamChanges): string {
  const q = new URLSearchParams();
  for (const [k, v] of Object.entries(params)) if (v !== undefined && v !== null) q.append(k, v);
  return q.toString();
}

function dropAbsent(params: ParamChanges): Params {
  const out: Params = {};
  for (const [k, v] of Object.entries(params)) if (v !== undefined && v !== null) out[k] = v;
  return out;
}

export class Router extends EventTarget {
  readonly basePath: string;
  /** Paths of the entries this window created, oldest first. */
  history: string[];
  private entries: Entry[];
  private cursor = 0;
  private forceNext = false;

  /** `location` is the starting address's path and query, e.g. "/items/x?vault=y". */
  constructor(basePath = '/', location = '/') {
    super();
    this.basePath = basePath;
    const q = location.indexOf('?');
    let pathname = q < 0 ? location : location.slice(0, q);
    const query = q < 0 ? '' : location.slice(q + 1).split('#')[0];
    pathname = pathname.split('#')[0];
    try {
      pathname = decodeURI(pathname);
    } catch {
      // keep the raw text
    }
    const path = pathname.startsWith(basePath) ? pathname.slice(basePath.length) : pathname.replace(/^\//, '');
    this.entries = [{ path, query, historyIndex: 0 }];
    this.history = [path];
  }

  private get entry(): Entry {
    return this.entries[this.cursor];
  }

  get path(): string {
    return this.entry.path;
  }

  get params(): Params {
    return parseQuery(this.entry.query);
  }

  /** Replaces the query of the current entry and announces it; not a route change. */
  set params(params: ParamChanges) {
    this.entry.query = queryText(params);
    this.mirror();
    this.dispatchEvent(new CustomEvent('params-changed', { detail: { params: this.params } }));
  }

  /** Merges `changes` into the parameters (absent values remove keys). */
  setParams(changes: ParamChanges): void {
    this.params = { ...this.params, ...changes };
  }

  get canGoBack(): boolean {
    return this.history.length > 1;
  }

  /** The address of the current entry below the base path, query included. */
  get url(): string {
    const { path, query } = this.entry;
    return this.basePath + path + (query ? `?${query}` : '');
  }

  go(path: string, params?: ParamChanges, replace = false, force = false): void {
    const query = params ? queryText(params) : this.entry.query;
    if (path === this.entry.path && query === this.entry.query) return;
    let replaced: Entry | undefined;
    if (replace) {
      replaced = this.entry;
      this.entries[this.cursor] = { path, query, historyIndex: this.history.length - 1 };
    } else {
      this.entries.splice(this.cursor + 1);
      this.entries.push({ path, query, historyIndex: this.history.length });
      this.cursor++;
    }
    this.forceNext = force;
    this.pathChanged(replaced);
  }

  back(alternate = ''): void {
    if (!this.canGoBack || this.cursor === 0) {
      this.go(alternate);
      return;
    }
    this.cursor--;
    this.pathChanged();
  }

  forward(): void {
    if (this.cursor >= this.entries.length - 1) return;
    this.cursor++;
    this.pathChanged();
  }

  private pathChanged(replaced?: Entry): void {
    const index = this.entry.historyIndex;
    const direction: Direction = this.history.length < index + 1 ? 'forward' : 'backward';
    const historyBefore = this.history.slice();
    if (this.history.length === index) this.history.push(this.entry.path);
    else {
      this.history.splice(index + 1);
      this.history[index] = this.entry.path;
    }

    if (!this.forceNext) {
      const before = new CustomEvent<RouteDetail>('before-route-changed', {
        detail: { path: this.path, direction },
        cancelable: true,
      });
      if (!this.dispatchEvent(before)) {
        // Undo the step; the location goes back to where it was and views are told so.
        this.forceNext = true;
        if (replaced) {
          this.entries[this.cursor] = replaced;
          this.history = historyBefore;
          this.forceNext = false;
          return;
        }
        if (direction === 'forward') this.back();
        else this.forward();
        return;
      }
    }
    this.forceNext = false;
    this.mirror();
    this.dispatchEvent(new CustomEvent<RouteDetail>('route-changed', { detail: { path: this.path, direction } }));
  }

  /** Keeps the web view's address in step where the origin allows it (no entries are added there). */
  private mirror(): void {
    try {
      if (typeof window !== 'undefined' && window.history?.replaceState) window.history.replaceState(null, '', this.url);
    } catch {
      // Some origins refuse address changes; the in-process entries are what counts.
    }
  }
}

export { dropAbsent, parseQuery, queryText };
