// Figures of the window (not a test): cold start to the page's first call, and the bridge's round trip.
// Run by scripts/desktop_bench under xvfb-run, with the binaries named in the environment.

import { spawn } from 'node:child_process';
import { join } from 'node:path';
import { Server, Window, scratch, SHELL } from './harness.mjs';

const median = (xs) => xs[Math.floor(xs.length / 2)];

async function coldStart(server, dataDir) {
  return new Promise((resolve, reject) => {
    const child = spawn(SHELL, ['--server', server.url, '--data-dir', dataDir, '--key-store', 'file'], {
      env: { ...process.env, QUORVANE_TIMING: '1' },
      stdio: ['ignore', 'ignore', 'pipe'],
    });
    const moments = {};
    let text = '';
    child.stderr.on('data', (d) => {
      text += d;
      for (const m of text.matchAll(/quorvane-timing (\S+) ([0-9.]+)/g)) moments[m[1]] = Number(m[2]);
      if (moments['first-call'] !== undefined) setTimeout(() => child.kill('SIGTERM'), 300);
    });
    child.on('exit', () => (moments['first-call'] !== undefined ? resolve(moments) : reject(new Error(text))));
  });
}

const dir = scratch('bench');
const server = new Server(dir);
await server.start();
try {
  const runs = [];
  for (let i = 0; i < 7; ++i) runs.push(await coldStart(server, join(dir, `cold-${i}`)));
  for (const moment of ['window-shown', 'page-loaded', 'first-call']) {
    const xs = runs.map((r) => r[moment]).filter((x) => x !== undefined).sort((a, b) => a - b);
    if (xs.length === 0) continue;
    console.log(`cold start, ${moment}: median ${median(xs).toFixed(0)} ms (min ${xs[0].toFixed(0)}, max ${xs[xs.length - 1].toFixed(0)})`);
  }

  const win = await new Window(server, join(dir, 'bridge')).open();
  try {
    const figures = await win.driver.executeAsyncScript(`const done = arguments[arguments.length - 1];
      (async () => {
        const qv = window.webkit.messageHandlers.qv;
        for (let i = 0; i < 200; ++i) await qv.postMessage('{"op":"noop"}');
        const times = [];
        const start = performance.now();
        for (let i = 0; i < 5000; ++i) {
          const t = performance.now();
          await qv.postMessage('{"op":"noop"}');
          times.push(performance.now() - t);
        }
        const total = performance.now() - start;
        times.sort((a, b) => a - b);
        done({ median: times[2500], p99: times[4950], perSecond: 5000 / total * 1000 });
      })();`);
    console.log(`bridge no-op round trip: median ${figures.median.toFixed(3)} ms, p99 ${figures.p99.toFixed(3)} ms, ${figures.perSecond.toFixed(0)} calls/s`);
  } finally {
    await win.close();
  }
} finally {
  await server.stop();
}
