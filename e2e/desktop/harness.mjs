// Drives the real quorvane window through WebKitWebDriver against a real quorvane-server with a mail
// outbox. Each test gets its own server, data directories and window.

import { spawn } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, mkdirSync, writeFileSync, existsSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createRequire } from 'node:module';

const require = createRequire(join(process.env.QV_WEB_DIR, 'package.json'));
const { WebDriver } = require('selenium-webdriver/lib/webdriver');
const { Executor, HttpClient } = require('selenium-webdriver/http');
const { Capabilities } = require('selenium-webdriver/lib/capabilities');

export const SHELL = process.env.QV_SHELL_BINARY;
export const SERVER = process.env.QV_SERVER_BINARY;
export const CLI = process.env.QV_CLI_BINARY;
export const SHOTS = process.env.QV_SCREENSHOT_DIR || join(tmpdir(), 'quorvane-screens');

/** The ids of a process's children (Linux). */
function childrenOf(pid) {
  try {
    return readFileSync(`/proc/${pid}/task/${pid}/children`, 'utf8').trim().split(/\s+/).filter(Boolean).map(Number);
  } catch {
    return [];
  }
}

function alive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

export function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

async function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
    server.on('error', reject);
  });
}

async function waitFor(what, check, timeout = 30000, interval = 100) {
  const start = Date.now();
  const deadline = start + timeout;
  let last;
  while (Date.now() < deadline) {
    try {
      const value = await check();
      if (value) {
        if (Date.now() - start > 5000) console.log(`# waited ${Date.now() - start} ms for ${what}`);
        return value;
      }
    } catch (e) {
      last = e;
    }
    await sleep(interval);
  }
  throw new Error(`timed out waiting for ${what}${last ? `: ${last.message}` : ''}`);
}
export { waitFor };

/** A quorvane-server on a free loopback port with its mails in an outbox. */
export class Server {
  constructor(dir) {
    this.dir = dir;
    this.outbox = join(dir, 'outbox');
    mkdirSync(this.outbox, { recursive: true });
  }
  async start() {
    this.port ??= await freePort();
    this.log = '';
    this.process = spawn(SERVER, ['--listen', `127.0.0.1:${this.port}`, '--data-dir', join(this.dir, 'data'),
      '--mail', `outbox:${this.outbox}`], { stdio: ['ignore', 'pipe', 'pipe'] });
    this.process.stdout.on('data', (d) => { this.log += d; });
    this.process.stderr.on('data', (d) => { this.log += d; });
    this.url = `http://127.0.0.1:${this.port}/server/`;
    await waitFor('the server', () => this.log.includes('listening on'));
  }
  async stop() {
    if (!this.process) return;
    const exited = new Promise((resolve) => this.process.once('exit', resolve));
    this.process.kill('SIGTERM');
    await exited;
    this.process = undefined;
  }
  /** The code in the newest mail to an address. */
  async codeFor(email, after = 0) {
    return waitFor(`a code for ${email}`, () => {
      const mails = readdirSync(this.outbox).map((name) => join(this.outbox, name)).sort();
      for (const file of mails.reverse()) {
        const text = readFileSync(file, 'utf8');
        if (!text.includes(`To: ${email}`)) continue;
        const match = /code is: ([0-9]{6})/.exec(text);
        if (match && mails.length > after) return match[1];
      }
      return undefined;
    });
  }
  mailCount() {
    return readdirSync(this.outbox).length;
  }
}

/** A shipped translation table (source text → translation). */
export function translationTable(key) {
  return new Map(JSON.parse(readFileSync(join(process.env.QV_SOURCE_DIR, `locale/res/translations/${key}.json`), 'utf8')));
}

/** The window, driven through WebKitWebDriver. */
export class Window {
  constructor(server, dataDir, extraArgs = []) {
    this.server = server;
    this.dataDir = dataDir;
    this.extraArgs = extraArgs;
  }
  async open() {
    this.driverPort = await freePort();
    this.driverLog = '';
    this.driverProcess = spawn('WebKitWebDriver', [`--port=${this.driverPort}`], { stdio: ['ignore', 'pipe', 'pipe'] });
    this.driverProcess.stdout.on('data', (d) => { this.driverLog += d; });
    this.driverProcess.stderr.on('data', (d) => { this.driverLog += d; });
    const url = `http://127.0.0.1:${this.driverPort}`;
    await waitFor('WebKitWebDriver', async () => (await fetch(`${url}/status`)).ok);
    const capabilities = new Capabilities({
      'webkitgtk:browserOptions': {
        binary: SHELL,
        args: ['--server', this.server.url, '--data-dir', this.dataDir, '--key-store', 'file',
          '--breach-service', 'http://127.0.0.1:9/', '--favicon-service', '', '--automation', ...this.extraArgs],
      },
    });
    this.driver = await WebDriver.createSession(new Executor(new HttpClient(url)), capabilities);
    await this.driver.get('quorvane://app/');
    await this.waitForScript('the page', () => document.querySelector('zb-app') !== null && !document.querySelector('.spinner, #spinner'));
    return this;
  }
  /**
   * Opens the window on a logged-in account, unlocks it with `password` and waits for the item list.
   * Returns how the window words a source text: in Chinese when it shows Chinese, else as written.
   */
  async openUnlocked(password) {
    await this.open();
    await this.waitForPath('unlock', 60000);
    await this.type(await this.find('zb-input[type=password]'), password);
    await this.click('zb-button#unlock');
    await this.waitForPath('items', 60000);
    await sleep(500);
    const zh = translationTable('zh-cn');
    const chinese = (await this.text()).includes(zh.get('New Vault Item'));
    return (source) => (chinese && zh.get(source)) || source;
  }
  async close() {
    // The programs the driver started (the window): they must not outlive the test, or their copies of
    // the driver's output pipes keep this process waiting for ever.
    const started = this.driverProcess ? childrenOf(this.driverProcess.pid) : [];
    try {
      await this.driver?.quit();
    } catch (e) {
      // The window is gone already: say what it wrote last (a crash report, for example).
      const log = (this.driverLog ?? '').split('\n').slice(-60).map((line) => `# ${line}`).join('\n');
      console.log(`# the window ended before the test did (${e.name}); its last output:\n${log}`);
    }
    this.driverProcess?.kill('SIGTERM');
    for (const pid of started) {
      const deadline = Date.now() + 5000;
      while (alive(pid) && Date.now() < deadline) await sleep(100);
      if (alive(pid)) {
        console.log(`# the window (pid ${pid}) outlived its session: killed`);
        try { process.kill(pid, 'SIGKILL'); } catch { /* gone meanwhile */ }
      }
    }
    this.driverProcess?.stdout?.destroy();
    this.driverProcess?.stderr?.destroy();
  }
  /** Runs a function in the page; its result comes back. */
  async script(fn, ...args) {
    return this.driver.executeScript(`return (${fn}).apply(null, arguments)`, ...args);
  }
  async waitForScript(what, fn, timeout = 30000, ...args) {
    return waitFor(what, () => this.script(fn, ...args), timeout);
  }
  /** Every element matching a selector, through all shadow roots, whose text contains `text` (when given). */
  async find(selector, text, timeout = 20000, scope = null) {
    return waitFor(`${selector}${text ? ` "${text}"` : ''}`, async () => {
      const element = await this.script(deepFind, selector, text ?? null, scope);
      return element ?? undefined;
    }, timeout);
  }
  /** Whether a matching element is shown now. */
  async shown(selector, text) {
    return (await this.script(deepFind, selector, text ?? null, null)) !== null;
  }
  /** Clicks the first matching element (inside the open dialog `within`, when given). */
  async click(selector, text, within = null) {
    const scope = within ? await this.find(within) : null;
    const element = await this.find(selector, text, 20000, scope);
    await this.script((el) => el.click(), element);
  }
  /** Types into the input of a zb-input (found by its text or label, or an element given). */
  async type(label, value, within = null) {
    const scope = within ? await this.find(within) : null;
    const input = typeof label === 'string' ? await this.find('zb-input', label, 20000, scope) : label;
    await this.script((host, v) => {
      const field = host.shadowRoot.querySelector('input, textarea');
      field.focus();
      field.value = v;
      field.dispatchEvent(new Event('input', { bubbles: true, composed: true }));
      field.dispatchEvent(new Event('change', { bubbles: true, composed: true }));
    }, input, value);
  }
  /** Sets the text of a plain input or text area (an element found before) as typing would. */
  async fill(element, value) {
    await this.script((field, v) => {
      field.focus();
      field.value = v;
      field.dispatchEvent(new Event('input', { bubbles: true, composed: true }));
    }, element, value);
  }
  async pressEnter(label) {
    const input = await this.find('zb-input', label);
    await this.script((host) => {
      const field = host.shadowRoot.querySelector('input, textarea');
      for (const type of ['keydown', 'keyup']) field.dispatchEvent(new KeyboardEvent(type, { key: 'Enter', bubbles: true, composed: true }));
    }, input);
  }
  async path() {
    return this.script(() => window.router ? window.router.path : location.pathname);
  }
  async waitForPath(path, timeout = 30000) {
    try {
      return await waitFor(`path ${path}`, async () => (await this.path()) === path, timeout);
    } catch (e) {
      throw new Error(`${e.message} (the path is ${await this.path().catch(() => '?')}; the page shows: ${(await this.text().catch(() => '?')).slice(0, 300)})`);
    }
  }
  async text() {
    return this.script(deepText);
  }
  async waitForText(text, timeout = 20000) {
    return waitFor(`text "${text}"`, async () => (await this.text()).includes(text), timeout);
  }
  async screenshot(name) {
    mkdirSync(SHOTS, { recursive: true });
    const png = await this.driver.takeScreenshot();
    writeFileSync(join(SHOTS, `${name}.png`), Buffer.from(png, 'base64'));
  }
  /** Screenshots of the screen shown, in the light and the dark theme, and in the narrow window (600 x 800). */
  async screens(name) {
    for (const theme of ['light', 'dark']) {
      await this.call('setSettings', { theme });
      await sleep(300);
      await this.screenshot(`${name}-${theme}`);
    }
    const rect = await this.driver.manage().window().getRect();
    await this.driver.manage().window().setRect({ width: 600, height: 800 });
    await sleep(400);
    await this.screenshot(`${name}-narrow-dark`);
    await this.call('setSettings', { theme: 'auto' });
    await this.driver.manage().window().setRect({ width: rect.width, height: rect.height });
    await sleep(300);
  }
  /** Calls the bridge from the page, as a view would. */
  async call(op, args = {}) {
    return this.driver.executeAsyncScript(`const done = arguments[arguments.length - 1];
      window.webkit.messageHandlers.qv.postMessage(JSON.stringify({op: arguments[0], args: arguments[1]}))
        .then((text) => {
          const answer = JSON.parse(text);
          // The page sees the state this call changed, as it would after its own call.
          if (answer.state && window.qvReceive) window.qvReceive(JSON.stringify({type: 'state', state: answer.state}));
          done(answer);
        }, (e) => done({thrown: String(e)}));`, op, args);
  }
}

// Runs in the page: the first element matching the selector (through shadow roots) whose text has `text`.
function deepFind(selector, text, scope) {
  const visible = (el) => {
    const r = el.getBoundingClientRect();
    return r.width > 0 && r.height > 0;
  };
  const textOf = (el) => {
    let t = el.innerText || el.textContent || '';
    for (const attr of ['label', 'aria-label', 'placeholder', 'title']) t += ' ' + (el.getAttribute(attr) || '');
    if (el.shadowRoot) t += ' ' + (el.shadowRoot.textContent || '');
    return t;
  };
  const walk = (root) => {
    for (const el of root.querySelectorAll(selector))
      if (visible(el) && (text === null || textOf(el).includes(text))) return el;
    for (const el of root.querySelectorAll('*')) {
      if (el.shadowRoot) {
        const found = walk(el.shadowRoot);
        if (found) return found;
      }
    }
    return null;
  };
  return walk(scope ? scope.shadowRoot ?? scope : document);
}

// Runs in the page: the text a user sees, through shadow roots.
function deepText() {
  const parts = [];
  const walk = (node) => {
    if (node.nodeType === Node.TEXT_NODE) {
      const parent = node.parentElement;
      if (parent && parent.getClientRects().length > 0 && getComputedStyle(parent).visibility !== 'hidden') parts.push(node.textContent);
      return;
    }
    if (node.shadowRoot) walk(node.shadowRoot);
    if (node.tagName === 'SLOT') for (const n of node.assignedNodes()) walk(n);
    for (const child of node.childNodes) walk(child);
  };
  walk(document.body);
  return parts.join(' ').replace(/\s+/g, ' ');
}

/** A fresh directory for one test. */
/** Runs the command-line client with lines for its prompts; with `codeFor`, the mailed code comes first. */
export function cli(server, dataDir, args, lines = [], codeFor = null) {
  return new Promise((resolve, reject) => {
    // The code comes from a mail sent after the command started (an earlier one to the address is stale).
    const mailsBefore = codeFor ? server.mailCount() : 0;
    const child = spawn(CLI, ['--server', server.url, '--data-dir', dataDir, '--key-store', 'file', ...args],
      { stdio: ['pipe', 'pipe', 'pipe'] });
    let out = '';
    child.stdout.on('data', (d) => { out += d; });
    child.stderr.on('data', (d) => { out += d; });
    child.on('exit', (code) => (code === 0 ? resolve(out) : reject(new Error(`quorvane-cli ${args[0]}: ${out}`))));
    (async () => {
      if (codeFor) child.stdin.write(`${await server.codeFor(codeFor, mailsBefore)}\n`);
      for (const line of lines) child.stdin.write(`${line}\n`);
      child.stdin.end();
    })().catch(reject);
  });
}

export function scratch(name) {
  return mkdtempSync(join(tmpdir(), `qv-${name}-`));
}

export function exists(path) {
  return existsSync(path);
}
