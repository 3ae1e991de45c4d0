import { describe, expect, it } from 'vitest';
import { DEFAULT_SETTINGS, generatorCall } from './generator-logic';

describe('generatorCall', () => {
  it.each([
    [{}, 'zh-CN', { op: 'generatePassphrase', args: { words: 4, separator: '-', language: 'zh-CN' } }],
    [{ separator: ' ', words: 12, language: 'de' }, 'zh-CN', { op: 'generatePassphrase', args: { words: 12, separator: ' ', language: 'de' } }],
    [{ mode: 'chars' }, 'en', { op: 'randomString', args: { length: 20, lower: true, upper: true, numbers: true, other: false } }],
    [{ mode: 'chars', lower: false, upper: false, numbers: true, length: 150 }, 'en',
      { op: 'randomString', args: { length: 150, lower: false, upper: false, numbers: true, other: false } }],
    [{ mode: 'chars', lower: false, upper: false, numbers: false, other: false }, 'en', { op: 'none' }],
  ])('%j on %s asks for %j', (changes, locale, call) => {
    expect(generatorCall({ ...DEFAULT_SETTINGS, ...changes } as typeof DEFAULT_SETTINGS, locale)).toEqual(call);
  });
});
