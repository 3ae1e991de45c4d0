import { beforeEach, describe, expect, it, vi, type Mock } from 'vitest';
import { $l, getDefaultLanguage, type TableLoader, loadLanguage, resolveLanguage, setTableLoader, translate } from './i18n';

const tables: Record<string, [string, string][]> = {
  'zh-cn': [
    ['o f f l i n e', '离 线'],
    ['Empty', ''],
  ],
  fr: [['o f f l i n e', 'hors ligne']],
  de: [['{0} on {1}', '{1}: {0}']],
};

let loader: Mock<TableLoader>;

beforeEach(() => {
  loader = vi.fn<TableLoader>(async (key: string) => {
    if (!(key in tables)) throw new Error(`no table ${key}`);
    return tables[key];
  });
  setTableLoader(loader);
});

describe('translate', () => {
  it('fills placeholders when no table is loaded', () => {
    expect(getDefaultLanguage()).toBe('zh-CN');
    expect(translate('Export {0} Items', '12')).toBe('Export 12 Items');
    expect($l('{0} on {1}', 'a', 'b')).toBe('a on b');
    expect($l('{0} and {0}', 'x')).toBe('x and x');
    expect($l('{0} of {1}', 'x')).toBe('x of {1}');
  });

  it('uses the current table and falls back to the source text', async () => {
    await loadLanguage('zh-CN');
    expect(getDefaultLanguage()).toBe('zh-cn');
    expect($l('o f f l i n e')).toBe('离 线');
    expect($l('Empty')).toBe('Empty');
    expect($l('Not in the table')).toBe('Not in the table');
  });

  it('inserts arguments into the translated text', async () => {
    await loadLanguage('de');
    expect($l('{0} on {1}', 'a', 'b')).toBe('b: a');
  });
});

describe('loadLanguage', () => {
  it('falls back from a region to the language', async () => {
    await loadLanguage('fr-CA');
    expect(getDefaultLanguage()).toBe('fr');
    expect($l('o f f l i n e')).toBe('hors ligne');
    expect(loader.mock.calls.map((c) => c[0])).toEqual(['fr-ca', 'fr']);
  });

  it('fails for a language without a table and keeps the current one', async () => {
    await loadLanguage('fr');
    await expect(loadLanguage('xx-YY')).rejects.toThrow();
    expect(getDefaultLanguage()).toBe('fr');
  });

  it('takes English, the language of the texts themselves, without a table', async () => {
    await loadLanguage('fr');
    await loadLanguage('en-US');
    expect(getDefaultLanguage()).toBe('en-us');
    expect($l('o f f l i n e')).toBe('o f f l i n e');
  });

  it('loads each key once, and can leave the current language as it is', async () => {
    await Promise.all([loadLanguage('de', false), loadLanguage('DE', false)]);
    expect(loader).toHaveBeenCalledTimes(1);
    expect(getDefaultLanguage()).toBe('zh-CN');
  });
});

describe('resolveLanguage', () => {
  it.each([
    ['zh-CN', ['en', 'zh-cn', 'de'], 'zh-cn'],
    ['de-AT', ['en', 'de'], 'de'],
    ['zh-Hant-TW', ['en', 'zh'], 'zh'],
    ['fr', ['en', 'de'], 'en'],
  ])('%s among %j → %s', (locale, supported, expected) => {
    expect(resolveLanguage(locale, supported)).toBe(expected);
  });
});
