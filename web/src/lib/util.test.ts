import { afterEach, describe, expect, it, vi } from 'vitest';
import { setDefaultLanguage } from '../i18n/i18n';
import { cssColor, debounce, fileIcon, fileSize, formatDateFromNow, mask, mediaType, throttle } from './util';

describe('fileSize', () => {
  it.each([
    [0, '0 KB'],
    [1000, '1 KB'],
    [1234, '1.24 KB'],
    [999999, '1000 KB'],
    [1000000, '1 MB'],
    [1234567, '1.24 MB'],
  ])('%i bytes → %s', (size, text) => expect(fileSize(size)).toBe(text));
});

describe('mediaType and fileIcon', () => {
  it.each([
    ['image/png', 'image'],
    ['video/mp4', 'video'],
    ['audio/ogg', 'audio'],
    ['text/plain', 'text'],
    ['text/csv', 'text'],
    ['text/html', 'code'],
    ['application/json', 'code'],
    ['application/pdf', 'pdf'],
    ['application/x-pem-file', 'certificate'],
    ['application/pkix-cert', 'certificate'],
    ['application/zip', 'archive'],
    ['application/x-tar', 'archive'],
    ['application/octet-stream', ''],
    ['font/woff2', ''],
    ['', ''],
  ])('%s → "%s"', (mime, kind) => {
    expect(mediaType(mime)).toBe(kind);
    expect(fileIcon(mime)).toBe(kind ? `file-${kind}` : 'file');
  });
});

describe('formatDateFromNow', () => {
  const now = new Date(2024, 0, 15, 12, 0, 0);
  const minutes = (m: number) => new Date(now.getTime() - m * 60000);
  it.each([
    [0.4, '不到 1 分钟前'],
    [1, '1 分钟前'],
    [44, '44 分钟前'],
    [45, '大约 1 小时前'],
    [89, '大约 1 小时前'],
    [90, '大约 2 小时前'],
    [1439, '大约 24 小时前'],
    [1440, '1 天前'],
    [2519, '1 天前'],
    [2520, '2 天前'],
    [43199, '30 天前'],
    [43200, '大约 1 个月前'],
    [86399, '大约 2 个月前'],
  ])('%f minutes ago → %s', (m, text) => expect(formatDateFromNow(minutes(m), true, now)).toBe(text));

  it.each([
    [new Date(2023, 8, 15, 12), '4 个月前'],
    [new Date(2023, 0, 15, 12), '大约 1 年前'],
    [new Date(2022, 9, 15, 12), '超过 1 年前'],
    [new Date(2022, 3, 15, 12), '将近 2 年前'],
  ])('%s → %s', (date, text) => expect(formatDateFromNow(date, true, now)).toBe(text));

  it('says 内 for the future and nothing without the suffix', () => {
    expect(formatDateFromNow(new Date(now.getTime() + 5 * 60000), true, now)).toBe('5 分钟内');
    expect(formatDateFromNow(minutes(5), false, now)).toBe('5 分钟');
  });

  it.each([
    ['de', 90, true, 'vor 2 Stunden'],
    ['fr', 2 * 1440, true, 'avant-hier'],
    ['ru', 5, true, '5 минут назад'],
    ['tw', 5, true, '5 分鐘前'],
    ['de', 5, false, '5 Minuten'],
  ] as const)('in %s, %i minutes (suffix %s) → %s', (language, m, suffix, text) => {
    setDefaultLanguage(language);
    try {
      expect(formatDateFromNow(minutes(m), suffix, now)).toBe(text);
    } finally {
      setDefaultLanguage('zh-CN');
    }
  });

  it('speaks English in English', () => {
    setDefaultLanguage('en');
    try {
      expect(formatDateFromNow(minutes(0.4), true, now)).toBe('less than a minute ago');
      expect(formatDateFromNow(minutes(1), true, now)).toBe('1 minute ago');
      expect(formatDateFromNow(minutes(90), true, now)).toBe('about 2 hours ago');
      expect(formatDateFromNow(new Date(2022, 3, 15, 12), true, now)).toBe('almost 2 years ago');
      expect(formatDateFromNow(new Date(now.getTime() + 2 * 1440 * 60000), true, now)).toBe('in 2 days');
    } finally {
      setDefaultLanguage('zh-CN');
    }
  });
});

describe('mask', () => {
  it('keeps line breaks only', () => {
    expect(mask('ab c\nd')).toBe('••••\n•');
    expect(mask('')).toBe('');
  });
});

describe('timing', () => {
  afterEach(() => vi.useRealTimers());

  it('throttle runs at once, then once at the end of the delay with the latest arguments', () => {
    vi.useFakeTimers();
    const fn = vi.fn();
    const t = throttle(fn, 1000);
    t(0);
    vi.advanceTimersByTime(100);
    t(100);
    vi.advanceTimersByTime(100);
    t(200);
    expect(fn.mock.calls).toEqual([[0]]);
    vi.advanceTimersByTime(799);
    expect(fn).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(1);
    expect(fn.mock.calls).toEqual([[0], [200]]);
    vi.advanceTimersByTime(5000);
    t(6000);
    expect(fn.mock.calls.at(-1)).toEqual([6000]);
  });

  it('debounce runs once the calls stopped', () => {
    vi.useFakeTimers();
    const fn = vi.fn();
    const d = debounce(fn, 100);
    d(1);
    vi.advanceTimersByTime(50);
    d(2);
    vi.advanceTimersByTime(99);
    expect(fn).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(fn.mock.calls).toEqual([[2]]);
  });
});

describe('cssColor', () => {
  it.each([
    ['#fc5c65', '#fc5c65'],
    ['#FFF', '#FFF'],
    ['rebeccapurple', 'rebeccapurple'],
    ['', null],
    [null, null],
    ['red; background: url(https://example.com/x)', null],
    ['#fff;x', null],
    ['var(--accent)', null],
  ])('%j → %j', (input, output) => {
    expect(cssColor(input)).toBe(output);
  });
});
