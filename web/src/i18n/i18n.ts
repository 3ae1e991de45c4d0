// Translation of the interface texts. Every text is written in English in the code and looked up in the
// table of the current language; "{0}", "{1}", ... are filled with the arguments.

/** Reads the table of a language: a list of [source, translation] pairs. Fails when there is none. */
export type TableLoader = (key: string) => Promise<[string, string][]>;

const loadedTables = new Map<string, Map<string, string>>();
const pendingLoads = new Map<string, Promise<void>>();
let currentKey = 'zh-CN';

/** Fetches `/locale/<key>.json` from the page's origin. */
export const fetchTable: TableLoader = async (key) => {
  const res = await fetch(`/locale/${encodeURIComponent(key)}.json`);
  if (!res.ok) throw new Error(`No translation table for "${key}".`);
  const data: unknown = await res.json();
  if (!Array.isArray(data)) throw new Error(`Malformed translation table for "${key}".`);
  return data as [string, string][];
};

let loader: TableLoader = fetchTable;

/** Replaces the way tables are read (tests); forgets every table loaded so far. */
export function setTableLoader(l: TableLoader): void {
  loader = l;
  loadedTables.clear();
  pendingLoads.clear();
  currentKey = 'zh-CN';
}

export function setDefaultLanguage(key: string): void {
  currentKey = key;
}

export function getDefaultLanguage(): string {
  return currentKey;
}

export function translate(source: string, ...args: (string | number)[]): string {
  const found = loadedTables.get(currentKey)?.get(source);
  let text = found ? found : source;
  for (let i = 0; i < args.length; i++) text = text.split(`{${i}}`).join(String(args[i]));
  return text;
}

export const $l = translate;

function buildTable(pairs: [string, string][]): Map<string, string> {
  const table = new Map<string, string>();
  for (const pair of pairs) {
    if (Array.isArray(pair) && typeof pair[0] === 'string' && typeof pair[1] === 'string' && pair[1]) {
      table.set(pair[0], pair[1]);
    }
  }
  return table;
}

/**
 * Loads the table of a language (once per key) and, when asked, makes it current. A key with a region
 * ("de-at") falls back to the key without its last part when it has no table of its own.
 */
export function loadLanguage(language: string, makeCurrent = true): Promise<void> {
  const key = language.toLowerCase();
  const pending = pendingLoads.get(key);
  if (pending) return pending;
  const load = (async () => {
    let pairs: [string, string][];
    // The texts are written in English: English needs no table.
    if (key === 'en' || key.startsWith('en-')) {
      loadedTables.set(key, new Map());
      if (makeCurrent) currentKey = key;
      return;
    }
    try {
      pairs = await loader(key);
    } catch (e) {
      const dash = key.lastIndexOf('-');
      if (dash < 0) throw e;
      return loadLanguage(key.slice(0, dash));
    }
    loadedTables.set(key, buildTable(pairs));
    if (makeCurrent) currentKey = key;
  })();
  pendingLoads.set(key, load);
  return load;
}

/** The best of `supported` for a locale such as "zh-CN": the longest matching prefix, else the first. */
export function resolveLanguage(locale: string, supported: string[]): string {
  const parts = locale.toLowerCase().split('-');
  const keys = new Set(supported.map((s) => s.toLowerCase()));
  while (parts.length) {
    const candidate = parts.join('-');
    if (keys.has(candidate)) return supported.find((s) => s.toLowerCase() === candidate)!;
    parts.pop();
  }
  return supported[0];
}
