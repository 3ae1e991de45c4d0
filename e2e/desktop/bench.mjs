// Figures of the window (not a test): cold start against the engine's own floor, the bridge's round trip,
// and the unlock of a 10,000-item account through the unlock screen to the items route.
// Run by scripts/desktop_bench under xvfb-run, with the binaries named in the environment.

import { spawn } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { Server, Window, cli, scratch, sleep, SHELL } from './harness.mjs';

const FLOOR = process.env.QV_FLOOR_BINARY;
const CLI = process.env.QV_CLI_BINARY;
const PASSWORD = 'correct horse battery staple 42';

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const range = (xs) => `min ${Math.min(...xs).toFixed(0)}, max ${Math.max(...xs).toFixed(0)}`;

/** Milliseconds from spawning a program to its "first-call" moment (the page's first script call). */
function coldStart(binary, args) {
  return new Promise((resolve, reject) => {
    const started = performance.now();
    const child = spawn(binary, args, { env: { ...process.env, QUORVANE_TIMING: '1' }, stdio: ['ignore', 'ignore', 'pipe'] });
    let text = '';
    let elapsed;
    child.stderr.on('data', (d) => {
      text += d;
      if (elapsed === undefined && text.includes('quorvane-timing first-call')) {
        elapsed = performance.now() - started;
        setTimeout(() => child.kill('SIGTERM'), 200);
      }
    });
    child.on('exit', () => (elapsed !== undefined ? resolve(elapsed) : reject(new Error(`${binary}: ${text}`))));
  });
}


async function accountWithItems(server, dir, count) {
  const dataDir = join(dir, 'unlock');
  const email = 'unlock@example.org';
  await cli(server, dataDir, ['signup', email, '--name', 'Unlock'], [PASSWORD, PASSWORD], email);
  const csv = ['name,url,username,password,notes'];
  for (let i = 0; i < count; ++i) csv.push(`Site ${i},https://site${i}.example.com/login,user${i}@example.com,pw-${i}-${(i * 7919) % 100003},note ${i}`);
  const file = join(dir, 'items.csv');
  writeFileSync(file, `${csv.join('\n')}\n`);
  await cli(server, dataDir, ['import', file], [PASSWORD]);
  return dataDir;
}

async function unlockThroughScreen(server, dataDir, runs) {
  const win = await new Window(server, dataDir).open();
  const times = [];
  let total = 0;
  try {
    for (let run = 0; run < runs; ++run) {
      await win.waitForPath('unlock', 60000);
      await sleep(300);
      await win.type(await win.find('zb-input[type=password]'), PASSWORD);
      const button = await win.find('zb-button#unlock');
      times.push(await win.driver.executeAsyncScript(`const done = arguments[arguments.length - 1];
        const start = performance.now();
        arguments[0].click();
        const poll = () => (window.router.path === 'items' ? done(performance.now() - start) : setTimeout(poll, 1));
        poll();`, button));
      total = (await win.call('getState')).ok.counts.total;
      await sleep(1500); // the synchronization that follows an unlock ends before the next run
      await win.call('lock');
      await win.script(() => window.router.go('unlock'));
    }
  } finally {
    await win.close();
  }
  return { times: times.slice(6), total }; // the first runs warm the caches up
}

const dir = scratch('bench');
const server = new Server(dir);
await server.start();
try {
  const ours = [];
  const floor = [];
  for (let i = 0; i < 9; ++i) {
    ours.push(await coldStart(SHELL, ['--server', server.url, '--data-dir', join(dir, `cold-${i}`), '--key-store', 'file']));
    if (FLOOR) floor.push(await coldStart(FLOOR, []));
  }
  console.log(`cold start, process start to the page's first call: median ${median(ours).toFixed(0)} ms (${range(ours)})`);
  if (FLOOR) {
    console.log(`engine floor, process start to an inline page's first call: median ${median(floor).toFixed(0)} ms (${range(floor)})`);
    console.log(`ratio to the floor (interleaved runs): ${(median(ours) / median(floor)).toFixed(2)}`);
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

  if (CLI) {
    const dataDir = await accountWithItems(server, dir, 10000);
    const { times, total } = await unlockThroughScreen(server, dataDir, 16);
    console.log(`unlock of ${total} items through the screen to the items route: median ${median(times).toFixed(0)} ms (${range(times)}); compare BM_App_Unlock_10k`);
  }
} finally {
  await server.stop();
}
