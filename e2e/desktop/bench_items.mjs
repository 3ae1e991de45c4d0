// Figures of the item list in the real window (not a test): typing into the search, scrolling the whole
// list, opening an item, and the web process's memory, on accounts with 10,000 and 100,000 synthetic items
// (quorvane-csv-fixture, the core benchmarks' generator, imported with quorvane-cli).
// Run by scripts/desktop_bench under xvfb-run, with the binaries named in the environment:
//   QV_CLI_BINARY, QV_CSV_FIXTURE_BINARY   to make the accounts (once; they are kept in QV_BENCH_CACHE)
//   QV_BENCH_CACHE   the server's and the clients' data (default /tmp/qv-bench-items; delete it after a
//                    change of the stored formats)
//   QV_BENCH_SIZES   the item counts (default 10000,100000)
//   QV_BENCH_SCROLL_STEP   pixels scrolled per frame (default 2048, 32 rows)

import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { createRequire } from 'node:module';
import { Server, Window, cli, sleep, waitFor } from './harness.mjs';

const { Key } = createRequire(join(process.env.QV_WEB_DIR, 'package.json'))('selenium-webdriver/lib/input');

const CLI = process.env.QV_CLI_BINARY;
const FIXTURE = process.env.QV_CSV_FIXTURE_BINARY;
const CACHE = process.env.QV_BENCH_CACHE || '/tmp/qv-bench-items';
const SIZES = (process.env.QV_BENCH_SIZES || '10000,100000').split(',').map(Number);
const SCROLL_STEP = Number(process.env.QV_BENCH_SCROLL_STEP || 2048);
// QV_BENCH_SCROLL=0 leaves the scroll out (for quick looks at the search and the opening).
const SCROLL = process.env.QV_BENCH_SCROLL !== '0';
const PASSWORD = 'correct horse battery staple 42';

const sorted = (xs) => [...xs].sort((a, b) => a - b);
const quantile = (xs, q) => sorted(xs)[Math.min(xs.length - 1, Math.floor(xs.length * q))];
const ms = (x) => (x === undefined || x === null ? '-' : `${x.toFixed(1)}`);


/** The client data directory of an account with `count` items (made once, then reused from the cache). */
async function accountWithItems(server, count) {
  const dataDir = join(CACHE, `client-${count}`);
  const ready = join(CACHE, `ready-${count}`);
  if (existsSync(ready)) return dataDir;
  if (!CLI || !FIXTURE) throw new Error('QV_CLI_BINARY and QV_CSV_FIXTURE_BINARY are needed to make the accounts');
  rmSync(dataDir, { recursive: true, force: true });
  const email = `items-${count}-${Date.now()}@example.org`;
  const started = Date.now();
  await cli(server, dataDir, ['signup', email, '--name', `Items ${count}`], [PASSWORD, PASSWORD], email);
  const csv = join(CACHE, `items-${count}.csv`);
  const made = spawnSync(FIXTURE, [csv, String(count)], { stdio: 'inherit' });
  if (made.status !== 0) throw new Error('quorvane-csv-fixture failed');
  await cli(server, dataDir, ['import', csv], [PASSWORD]);
  rmSync(csv, { force: true });
  writeFileSync(ready, `${email}\n`);
  console.log(`# made the account with ${count} items in ${((Date.now() - started) / 1000).toFixed(0)} s`);
  return dataDir;
}

/** Processes below `pid` (through any sandbox launcher) with their names and resident sizes. */
function descendants(pid) {
  const parents = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const close = stat.lastIndexOf(')');
      const ppid = Number(stat.slice(close + 2).split(' ')[1]);
      parents.set(Number(name), ppid);
    } catch {
      // gone meanwhile
    }
  }
  const out = [];
  const walk = (p) => {
    for (const [child, parent] of parents) {
      if (parent !== p) continue;
      try {
        const status = readFileSync(`/proc/${child}/status`, 'utf8');
        const name = /^Name:\s*(.*)$/m.exec(status)?.[1] ?? '?';
        const rss = Number(/^VmRSS:\s*(\d+) kB$/m.exec(status)?.[1] ?? 0) / 1024;
        const hwm = Number(/^VmHWM:\s*(\d+) kB$/m.exec(status)?.[1] ?? 0) / 1024;
        out.push({ pid: child, name, rss, hwm });
      } catch {
        // gone meanwhile
      }
      walk(child);
    }
  };
  walk(pid);
  return out;
}

function webProcessMemory(win) {
  const procs = descendants(win.driverProcess.pid);
  const web = procs.filter((p) => p.name.startsWith('WebKitWebProces'));
  const shell = procs.find((p) => p.name === 'quorvane');
  if (web.length !== 1) console.log(`# web processes: ${JSON.stringify(web)}`);
  return { web: web[0], shell };
}

// Page-side helpers: the list, the item view, and the check that the list shows the rows of its current query.
const PAGE_HELPERS = `
  const deep = (root, selector) => {
    const hit = root.querySelector(selector);
    if (hit) return hit;
    for (const el of root.querySelectorAll('*')) if (el.shadowRoot) { const f = deep(el.shadowRoot, selector); if (f) return f; }
    return null;
  };
  const list = () => deep(document, 'zb-items-list');
  const itemView = () => deep(document, 'zb-item-view');
  // The list's current query has its first rows in the DOM (or its empty state), with no update pending.
  const listShown = (l) => {
    if (l.isUpdatePending || !l.loaded) return false;
    if (l.total === 0) return !!l.renderRoot.querySelector('.empty');
    const first = l.pages.get(Math.floor(l.range[0] / 100));
    if (!first) return false;
    const row = l.renderRoot.querySelector('.row:not(.placeholder)');
    return !!row && l.renderRoot.querySelectorAll('.row.placeholder').length === 0;
  };
  // Calls back after the frame that is drawn next (a task queued from its animation frame callback).
  const afterPaint = (cb) => requestAnimationFrame(() => { const c = new MessageChannel(); c.port1.onmessage = () => cb(performance.now()); c.port2.postMessage(0); });
`;

/** Unlocks through the unlock screen and waits for the list to show its first rows. */
async function unlock(win, count) {
  await win.waitForPath('unlock', 60000);
  await sleep(300);
  await win.type(await win.find('zb-input[type=password]'), PASSWORD);
  await win.click('zb-button#unlock');
  await win.waitForPath('items', 120000);
  // Scripted scrolling is no activity of the user's: the auto-lock would end a long run.
  await win.call('setSettings', { autoLock: false });
  await waitFor(`the list of ${count} items`, () => win.script(new Function(`${PAGE_HELPERS}
    const l = list(); return !!l && l.total >= ${count} && listShown(l);`)), 120000);
  await sleep(2000); // the synchronization after the unlock
  // Every bridge call of the page from now on, with its start and end, to split the figures into steps.
  await win.script(new Function(`${PAGE_HELPERS}
    const app = list().app; const call = app.call; window.__qvbCalls = []; window.__qvbInFlight = 0;
    app.call = async function (op, args) { const t = performance.now(); ++window.__qvbInFlight; try { return await call.call(this, op, args); } finally { --window.__qvbInFlight; window.__qvbCalls.push({ op, t, ms: performance.now() - t }); } };`));
}

/** Frame intervals of the idle window (nothing changes): the floor of the frame figures. */
async function idleFrames(win) {
  return win.driver.executeAsyncScript(`const done = arguments[arguments.length - 1];
    const frames = []; let last = null;
    const tick = (ts) => { if (last !== null) frames.push(ts - last); last = ts; if (frames.length < 120) requestAnimationFrame(tick); else done(frames); };
    requestAnimationFrame(tick);`);
}

/** Keystrokes into the search: from the key's keydown to the frame that shows the new query's first rows. */
async function searchTyping(win) {
  await win.script(new Function(`${PAGE_HELPERS} list().search('', true);`));
  await win.waitForScript('the search field', new Function(`${PAGE_HELPERS}
    const s = list().renderRoot.querySelector('#search'); const i = s && s.renderRoot.querySelector('input');
    if (!i) return false; i.focus(); return s.renderRoot.activeElement === i;`));
  const keys = [];
  for (const text of ['alpha bravo 12', 'zulu 7', 'kilo']) {
    for (const c of text) keys.push(c);
    for (let i = 0; i < text.length; ++i) keys.push(Key.BACK_SPACE);
  }
  const times = [];
  const results = [];
  for (const key of keys) {
    await win.script(new Function(`${PAGE_HELPERS}
      const l = list();
      const input = l.renderRoot.querySelector('#search').renderRoot.querySelector('input');
      const g0 = l.generation;
      window.__qvbSearch = new Promise((resolve) => {
        let t0 = null;
        input.addEventListener('keydown', () => { t0 = performance.now(); }, { capture: true, once: true });
        const deadline = performance.now() + 20000;
        const tick = () => {
          if (t0 !== null && l.generation !== g0 && listShown(l)) {
            const dom = performance.now() - t0;
            const calls = window.__qvbCalls.filter((c) => c.t >= t0 && c.op === 'queryItems');
            afterPaint((t) => resolve({ ms: t - t0, dom, total: l.total, text: l.searchText, query: calls.length ? Math.max(...calls.map((c) => c.ms)) : 0, queryStart: calls.length ? calls[0].t - t0 : 0 }));
          } else if (performance.now() > deadline) resolve({ timeout: true, text: l.searchText });
          else requestAnimationFrame(tick);
        };
        requestAnimationFrame(tick);
      });`));
    await win.driver.actions().sendKeys(key).perform();
    const r = await win.driver.executeAsyncScript('window.__qvbSearch.then(arguments[arguments.length - 1]);');
    if (r.timeout) throw new Error(`the search "${r.text}" did not show its rows`);
    times.push(r.ms);
    results.push(r);
    await sleep(150);
  }
  await win.script(new Function(`${PAGE_HELPERS} list().cancelSearch();`));
  return { times, results };
}

/** Scrolls the list from the top to the bottom, SCROLL_STEP pixels a frame, and records every frame. */
async function scrollThrough(win) {
  await win.script(new Function(`${PAGE_HELPERS} const s = list().renderRoot.querySelector('.scroller'); s.scrollTop = 0;`));
  await sleep(1000);
  return win.driver.executeAsyncScript(`${PAGE_HELPERS}
    const done = arguments[arguments.length - 1];
    const step = arguments[0];
    const l = list();
    const scroller = l.renderRoot.querySelector('.scroller');
    const supported = (window.PerformanceObserver && PerformanceObserver.supportedEntryTypes) || [];
    const longTasks = [];
    let observer = null;
    if (supported.includes('longtask')) {
      observer = new PerformanceObserver((entries) => { for (const e of entries.getEntries()) longTasks.push(e.duration); });
      observer.observe({ type: 'longtask' });
    }
    // Time spent in the list's own updates (render and commit) and in its bridge calls.
    const update = l.update;
    const updates = [];
    l.update = function (changed) { const t = performance.now(); try { return update.call(this, changed); } finally { updates.push(performance.now() - t); } };
    const app = l.app;
    const call = app.call;
    const calls = [];
    app.call = async function (op, args) { const t = performance.now(); try { return await call.call(this, op, args); } finally { if (op === 'queryItems') calls.push(performance.now() - t); } };
    const heap = () => (performance.memory ? performance.memory.usedJSHeapSize / 1048576 : null);
    const heapStart = heap();
    let heapMax = heapStart;
    const frames = [];
    const scripts = [];
    let blank = 0;
    let last = null;
    let settle = 0;
    const started = performance.now();
    const tick = (ts) => {
      if (last !== null) frames.push(ts - last);
      last = ts;
      const t = performance.now();
      // Rows in sight without their data yet are blank frames.
      if (l.renderRoot.querySelector('.row.placeholder')) ++blank;
      const h = heap();
      if (h !== null && h > heapMax) heapMax = h;
      if (!l.isConnected || scroller.clientHeight === 0) {
        l.update = update;
        app.call = call;
        done({ error: 'the list went away during the scroll (' + (window.router && window.router.path) + ')' });
        return;
      }
      if (scroller.scrollTop + scroller.clientHeight >= scroller.scrollHeight - 1) {
        if (++settle > 30) {
          l.update = update;
          app.call = call;
          observer && observer.disconnect();
          done({ frames, updates, calls, longTasks, longTaskSupported: !!observer, blank, heapStart, heapMax,
            heapEnd: heap(), seconds: (performance.now() - started) / 1000, bottomShown: listShown(l),
            lastRow: l.range[1], total: l.total, viewport: scroller.clientHeight });
          return;
        }
      } else scroller.scrollTop += step;
      scripts.push(performance.now() - t);
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);`, SCROLL_STEP);
}

/** Opens rows of the list one after the other: from the click to the frame that shows the item. */
async function openItems(win, runs) {
  const times = [];
  const steps = [];
  for (let run = 0; run < runs; ++run) {
    const r = await win.driver.executeAsyncScript(`${PAGE_HELPERS}
      const done = arguments[arguments.length - 1];
      const run = arguments[0];
      const l = list();
      const scroller = l.renderRoot.querySelector('.scroller');
      // Every fifth run jumps somewhere else in the list first (not timed).
      const go = () => {
        const rows = [...l.renderRoot.querySelectorAll('.row:not(.placeholder)')]
          .filter((r) => { const b = r.getBoundingClientRect(), s = scroller.getBoundingClientRect(); return b.top >= s.top && b.bottom <= s.bottom && !r.classList.contains('selected'); });
        if (!rows.length) { setTimeout(go, 50); return; } // the rows in sight are not laid out yet
        const row = rows[(run * 3) % rows.length];
        const id = row.dataset.id;
        const name = row.querySelector('.name').textContent;
        const t0 = performance.now();
        row.click();
        const clickSync = performance.now() - t0;
        const deadline = t0 + 60000;
        const tick = () => {
          const v = itemView();
          // The item's name is shown as a heading or in the name field, depending on the view's version.
          const h1 = v && v.renderRoot.querySelector('h1, input.name');
          const shownName = h1 ? (h1.tagName === 'INPUT' ? h1.value : h1.textContent) : '';
          if (v && !v.isUpdatePending && v.item && v.item.id === id && shownName.includes(name)) {
            const dom = performance.now() - t0;
            const calls = window.__qvbCalls.filter((c) => c.t >= t0 && c.op === 'getItem');
            afterPaint((t) => done({ ms: t - t0, dom, clickSync, getItem: calls.length ? calls[0].ms : 0, getItemStart: calls.length ? calls[0].t - t0 : 0 }));
          } else if (performance.now() > deadline) done({ timeout: true, id, name, path: window.router.path, view: v ? { itemId: v.itemId, item: v.item && v.item.id, h1: shownName, pending: v.isUpdatePending } : null });
          else requestAnimationFrame(tick);
        };
        requestAnimationFrame(tick);
      };
      if (run % 5 === 0) {
        scroller.scrollTop = Math.floor(Math.random() * (scroller.scrollHeight - scroller.clientHeight));
        const wait = () => (listShown(l) ? setTimeout(go, 300) : setTimeout(wait, 20));
        setTimeout(wait, 50);
      } else go();`, run);
    if (r.timeout) throw new Error(`item ${r.id} was not shown: ${JSON.stringify(r)}`);
    times.push(r.ms);
    steps.push(r);
    await sleep(200);
  }
  return { times, steps };
}

const rows = [];
mkdirSync(CACHE, { recursive: true });
const server = new Server(CACHE);
const portFile = join(CACHE, 'port');
if (existsSync(portFile)) server.port = Number(readFileSync(portFile, 'utf8'));
await server.start();
writeFileSync(portFile, String(server.port));
try {
  for (const count of SIZES) {
    const dataDir = await accountWithItems(server, count);
    const win = await new Window(server, dataDir).open();
    const shellPid = webProcessMemory(win).shell?.pid;
    try {
      await win.driver.manage().window().setRect({ width: 1280, height: 960 });
      await win.driver.manage().setTimeouts({ script: 900000 });
      const t = Date.now();
      await unlock(win, count);
      console.log(`# ${count}: unlocked and shown in ${Date.now() - t} ms (with the 2 s wait for the sync)`);
      const memShown = webProcessMemory(win);
      const idle = await idleFrames(win);
      console.log(`# ${count}: idle window frame intervals: median ${ms(quantile(idle, 0.5))} ms, max ${ms(Math.max(...idle))} ms`);
      const search = await searchTyping(win);
      console.log(`# ${count}: search keystrokes ${search.times.map((x) => x.toFixed(0)).join(' ')}`);
      console.log(`# ${count}: search totals ${search.results.map((x) => x.total).join(' ')}`);
      {
        const med = (xs) => ms(quantile(xs, 0.5));
        console.log(`# ${count}: search steps (median): keydown→queryItems sent ${med(search.results.map((r) => r.queryStart))}, queryItems round trip ${med(search.results.map((r) => r.query))} (max ${ms(Math.max(...search.results.map((r) => r.query)))}), keydown→rows in the DOM ${med(search.results.map((r) => r.dom))}, →painted ${med(search.times)} ms`);
      }
      const scroll = SCROLL
        ? await scrollThrough(win)
        : { frames: [0], updates: [0], calls: [], seconds: 0, blank: 0, longTaskSupported: false, heapMax: null };
      if (scroll.error) throw new Error(scroll.error);
      const memScrolled = webProcessMemory(win);
      const frames = scroll.frames;
      const row = { count };
      console.log(`# ${count}: scroll ${frames.length} frames in ${scroll.seconds.toFixed(1)} s, viewport ${scroll.viewport} px, bottom row ${scroll.lastRow}/${scroll.total} shown: ${scroll.bottomShown}; frame intervals p50 ${ms(quantile(frames, 0.5))}, p90 ${ms(quantile(frames, 0.9))}, p99 ${ms(quantile(frames, 0.99))}, max ${ms(Math.max(...frames))} ms, ${frames.filter((f) => f > 32).length} over 32 ms`);
      console.log(`# ${count}: list updates max ${ms(Math.max(0, ...scroll.updates))} ms, p95 ${ms(quantile(scroll.updates, 0.95))} ms; queryItems round trips during the scroll: ${scroll.calls.length}, median ${ms(scroll.calls.length ? quantile(scroll.calls, 0.5) : null)} ms, max ${ms(scroll.calls.length ? Math.max(...scroll.calls) : null)} ms; frames with blank rows ${scroll.blank}`);
      const backlog = Date.now();
      await waitFor('the bridge calls of the scroll', () => win.script(() => window.__qvbInFlight === 0), 600000);
      console.log(`# ${count}: the bridge answered the scroll's last calls ${Date.now() - backlog} ms after the scroll ended`);
      const { times: open, steps: openSteps } = await openItems(win, 25);
      const memEnd = webProcessMemory(win);
      Object.assign(row, {
        searchMedian: quantile(search.times, 0.5),
        searchP95: quantile(search.times, 0.95),
        searchMax: Math.max(...search.times),
        frameMedian: quantile(frames, 0.5),
        frameMax: Math.max(...frames),
        framesOver32: frames.filter((f) => f > 32).length,
        frames: frames.length,
        updateMax: Math.max(0, ...scroll.updates),
        queryMedian: scroll.calls.length ? quantile(scroll.calls, 0.5) : null,
        queryMax: scroll.calls.length ? Math.max(...scroll.calls) : null,
        queries: scroll.calls.length,
        blank: scroll.blank,
        longTasks: scroll.longTaskSupported ? `${scroll.longTasks.length} (max ${ms(Math.max(0, ...scroll.longTasks))})` : 'n/a',
        heap: scroll.heapMax === null ? 'n/a' : `${scroll.heapStart.toFixed(0)}→${scroll.heapMax.toFixed(0)} MB`,
        openMedian: quantile(open, 0.5),
        openP95: quantile(open, 0.95),
        openMax: Math.max(...open),
        rssShown: memShown.web?.rss,
        rssScrolled: memScrolled.web?.rss,
        rssEnd: memEnd.web?.rss,
        hwm: memEnd.web?.hwm,
        shellRss: memEnd.shell?.rss,
      });
      rows.push(row);
      console.log(`# ${count}: open ${open.map((x) => x.toFixed(0)).join(' ')}`);
      const med = (xs) => ms(quantile(xs, 0.5));
      console.log(`# ${count}: open steps (median): the click's own handling ${med(openSteps.map((r) => r.clickSync))}, click→getItem sent ${med(openSteps.map((r) => r.getItemStart))}, getItem round trip ${med(openSteps.map((r) => r.getItem))}, click→view in the DOM ${med(openSteps.map((r) => r.dom))}, →painted ${med(open)} ms`);
    } finally {
      await win.close();
      // A window that outlived its driver's session is ended here (by its own process id).
      if (shellPid) {
        await sleep(500);
        try { process.kill(shellPid, 'SIGTERM'); } catch { /* ended already */ }
      }
    }
  }
} finally {
  await server.stop();
}

console.log('\nitems | search median / p95 / max (ms) | scroll frame median / max (ms), frames > 32 ms | long tasks | JS heap | open median / p95 / max (ms) | web process RSS shown / scrolled / end, peak (MB)');
for (const r of rows) {
  console.log(`${r.count} | ${ms(r.searchMedian)} / ${ms(r.searchP95)} / ${ms(r.searchMax)} | ${ms(r.frameMedian)} / ${ms(r.frameMax)}, ${r.framesOver32} of ${r.frames} | ${r.longTasks} | ${r.heap} | ${ms(r.openMedian)} / ${ms(r.openP95)} / ${ms(r.openMax)} | ${ms(r.rssShown)} / ${ms(r.rssScrolled)} / ${ms(r.rssEnd)}, ${ms(r.hwm)}`);
}
console.log('targets at 100,000 items: search median ≤ 50 ms, p95 ≤ 100 ms; no frame of ours > 32 ms; JS heap < 100 MB; open ≤ 30 ms');
process.exit(0);
