import { describe, expect, it } from 'vitest';
import { Router } from './router';

function record(router: Router) {
  const events: string[] = [];
  for (const type of ['before-route-changed', 'route-changed', 'params-changed']) {
    router.addEventListener(type, (e) => {
      const d = (e as CustomEvent).detail;
      events.push(`${type}:${d.path ?? JSON.stringify(d.params)}${d.direction ? `:${d.direction}` : ''}`);
    });
  }
  return events;
}

describe('Router', () => {
  it('reads the starting location', () => {
    const r = new Router('/', '/items/abc?vault=v1&search=a%20b');
    expect(r.path).toBe('items/abc');
    expect(r.params).toEqual({ vault: 'v1', search: 'a b' });
    expect(r.canGoBack).toBe(false);
  });

  it('sends nothing and adds no entry when going where it already is', () => {
    const r = new Router('/', '/items?vault=v1');
    const events = record(r);
    r.go('items', { vault: 'v1' });
    r.go('items');
    expect(events).toEqual([]);
    expect(r.history).toEqual(['items']);
  });

  it('pushes entries, drops absent parameters and carries the current ones over', () => {
    const r = new Router('/', '/items?vault=v1');
    const events = record(r);
    r.go('settings');
    expect(r.params).toEqual({ vault: 'v1' });
    r.go('items', { vault: undefined, tag: 't' });
    expect(r.url).toBe('/items?tag=t');
    expect(r.history).toEqual(['items', 'settings', 'items']);
    expect(events).toEqual([
      'before-route-changed:settings:forward',
      'route-changed:settings:forward',
      'before-route-changed:items:forward',
      'route-changed:items:forward',
    ]);
  });

  it('replaces the current entry', () => {
    const r = new Router('/', '/');
    r.go('items');
    r.go('start', {}, true);
    expect(r.history).toEqual(['', 'start']);
    r.back();
    expect(r.path).toBe('');
  });

  it('moves back and forward', () => {
    const r = new Router('/', '/a');
    r.go('b');
    r.go('c');
    const events = record(r);
    r.back();
    expect(r.path).toBe('b');
    expect(r.canGoBack).toBe(true);
    r.back();
    expect(r.path).toBe('a');
    expect(r.canGoBack).toBe(false);
    r.forward();
    expect(r.path).toBe('b');
    expect(events.filter((e) => e.startsWith('route-changed'))).toEqual([
      'route-changed:b:backward',
      'route-changed:a:backward',
      'route-changed:b:forward',
    ]);
    // Without an entry to go back to, back goes to the alternate.
    r.back();
    r.back('items');
    expect(r.path).toBe('items');
  });

  it('undoes a cancelled navigation and skips the question for the undo', () => {
    const r = new Router('/', '/items/x/edit');
    const events = record(r);
    let cancel = true;
    r.addEventListener('before-route-changed', (e) => {
      if (cancel) e.preventDefault();
    });
    r.go('settings');
    expect(r.path).toBe('items/x/edit');
    expect(events).toEqual(['before-route-changed:settings:forward', 'route-changed:items/x/edit:backward']);
    cancel = false;
    r.go('settings');
    expect(r.path).toBe('settings');
    expect(r.history).toEqual(['items/x/edit', 'settings']);
  });

  it('a cancelled replacement keeps the entry it would have replaced', () => {
    const r = new Router('/', '/items?a=1');
    r.addEventListener('before-route-changed', (e) => e.preventDefault());
    r.go('start', {}, true);
    expect(r.url).toBe('/items?a=1');
  });

  it('a forced navigation asks nobody', () => {
    const r = new Router('/', '/a');
    const events = record(r);
    r.addEventListener('before-route-changed', (e) => e.preventDefault());
    r.go('b', undefined, false, true);
    expect(r.path).toBe('b');
    expect(events).toEqual(['route-changed:b:forward']);
  });

  it('changes parameters without a route change', () => {
    const r = new Router('/', '/items?vault=v1&tag=t');
    const events = record(r);
    r.setParams({ tag: undefined, search: 'x y' });
    expect(r.params).toEqual({ vault: 'v1', search: 'x y' });
    expect(r.url).toBe('/items?vault=v1&search=x+y');
    expect(events).toEqual(['params-changed:{"vault":"v1","search":"x y"}']);
    expect(r.history).toEqual(['items']);
  });
});
