// Small helpers shared by the views: timing, sizes, file kinds, dates and masking.
import { getDefaultLanguage } from '../i18n/i18n';

export function wait(delay: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, delay));
}

/** Runs `fn` once the calls have stopped for `delay` ms, with the latest arguments. */
export function debounce<A extends unknown[]>(fn: (...args: A) => unknown, delay: number): (...args: A) => void {
  let timer: ReturnType<typeof setTimeout> | undefined;
  return (...args: A) => {
    if (timer !== undefined) clearTimeout(timer);
    timer = setTimeout(() => {
      timer = undefined;
      fn(...args);
    }, delay);
  };
}

/**
 * Runs `fn` at most once per `delay` ms: the first call runs at once; a later call replaces any pending run
 * with one carrying its arguments, due when `delay` has passed since the last run.
 */
export function throttle<A extends unknown[]>(fn: (...args: A) => unknown, delay: number): (...args: A) => void {
  let lastRun: number | undefined;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const run = (args: A) => {
    lastRun = Date.now();
    fn(...args);
  };
  return (...args: A) => {
    if (timer !== undefined) {
      clearTimeout(timer);
      timer = undefined;
    }
    if (lastRun === undefined) return run(args);
    const remaining = lastRun + delay - Date.now();
    if (remaining <= 0) return run(args);
    timer = setTimeout(() => {
      timer = undefined;
      if (lastRun === undefined || Date.now() - lastRun >= delay) run(args);
    }, remaining);
  };
}

/** A size in bytes as "1.24 KB" or "1.24 MB" (1000-based, rounded up to hundredths). */
export function fileSize(size = 0): string {
  return size < 1000000 ? `${Math.ceil(size / 10) / 100} KB` : `${Math.ceil(size / 10000) / 100} MB`;
}

const CERTIFICATE_SUBTYPES = new Set([
  'pkcs8', 'pkcs10', 'pkix-cert', 'pkix-crl', 'pkcs7-mime', 'x-x509-ca-cert', 'x-x509-user-cert', 'x-pkcs12',
  'x-pkcs7-certificates', 'x-pkcs7-mime', 'x-pkcs7-crl', 'x-pem-file', 'x-pkcs7-certreqresp',
]);
const ARCHIVE_SUBTYPES = new Set([
  'zip', 'x-7z-compressed', 'x-freearc', 'x-bzip', 'x-bzip2', 'java-archive', 'x-rar-compressed', 'x-tar',
]);

/** The kind of file a MIME type names: "image", "video", "audio", "text", "code", "pdf", "certificate", "archive" or "". */
export function mediaType(mimeType: string): string {
  const slash = mimeType.lastIndexOf('/');
  const type = slash < 0 ? mimeType : mimeType.slice(0, slash);
  const subtype = slash < 0 ? '' : mimeType.slice(slash + 1);
  switch (type) {
    case 'video':
    case 'audio':
    case 'image':
      return type;
    case 'text':
      return subtype === 'csv' || subtype === 'plain' ? 'text' : 'code';
    case 'application':
      if (subtype === 'pdf') return 'pdf';
      if (subtype === 'json') return 'code';
      if (CERTIFICATE_SUBTYPES.has(subtype)) return 'certificate';
      if (ARCHIVE_SUBTYPES.has(subtype)) return 'archive';
      return '';
    default:
      return '';
  }
}

export function fileIcon(mimeType: string): string {
  const kind = mediaType(mimeType);
  return kind ? `file-${kind}` : 'file';
}

type Timestamp = Date | number | string;

function toDate(t: Timestamp): Date {
  return t instanceof Date ? t : new Date(t);
}

/** Whole calendar months from `earlier` to `later` (later ≥ earlier). */
function wholeMonths(later: Date, earlier: Date): number {
  let months = (later.getFullYear() - earlier.getFullYear()) * 12 + (later.getMonth() - earlier.getMonth());
  if (months > 0) {
    const shifted = new Date(earlier.getTime());
    const day = earlier.getDate();
    shifted.setDate(1);
    shifted.setMonth(earlier.getMonth() + months);
    const lastDay = new Date(shifted.getFullYear(), shifted.getMonth() + 1, 0).getDate();
    shifted.setDate(Math.min(day, lastDay));
    if (shifted.getTime() > later.getTime()) months--;
  }
  return Math.max(0, months);
}

/** The distance from now as a Simplified Chinese phrase, e.g. "3 分钟前" or "大约 2 小时内". */
export function formatDateFromNow(timestamp: Timestamp, addSuffix = true, now: Timestamp = Date.now()): string {
  const date = toDate(timestamp);
  const base = toDate(now);
  const future = date.getTime() > base.getTime();
  const [earlier, later] = future ? [base, date] : [date, base];
  const offsetMs = (earlier.getTimezoneOffset() - later.getTimezoneOffset()) * 60000;
  const m = Math.round(Math.abs(later.getTime() - earlier.getTime() - offsetMs) / 60000);
  const language = getDefaultLanguage().toLowerCase();
  if (!language.startsWith('zh') && !language.startsWith('en')) {
    const phrase = engineRelative(language === 'tw' ? 'zh-TW' : language, m, future, addSuffix);
    if (phrase) return phrase;
  }
  const words = language.startsWith('zh') ? RELATIVE_ZH : RELATIVE_EN;
  let phrase: string;
  if (m === 0) phrase = words.lessThanAMinute;
  else if (m === 1) phrase = words.minutes(1);
  else if (m < 45) phrase = words.minutes(m);
  else if (m < 90) phrase = words.aboutHours(1);
  else if (m < 1440) phrase = words.aboutHours(Math.round(m / 60));
  else if (m < 2520) phrase = words.days(1);
  else if (m < 43200) phrase = words.days(Math.round(m / 1440));
  else if (m < 86400) phrase = words.aboutMonths(Math.round(m / 43200));
  else {
    const months = wholeMonths(later, earlier);
    if (months < 12) phrase = words.months(Math.round(m / 43200));
    else {
      const y = Math.floor(months / 12);
      const r = months % 12;
      if (r < 3) phrase = words.aboutYears(y);
      else if (r < 9) phrase = words.overYears(y);
      else phrase = words.almostYears(y + 1);
    }
  }
  return addSuffix ? words.suffix(phrase, future) : phrase;
}

/**
 * A relative time in another language, from the engine's own formats: `m` minutes in the largest unit
 * that fits (minutes, hours, days, months, years); null when the engine does not know the language.
 */
function engineRelative(locale: string, m: number, future: boolean, addSuffix: boolean): string | null {
  try {
    if (!Intl.RelativeTimeFormat.supportedLocalesOf([locale]).length) return null;
    const [value, unit]: [number, Intl.RelativeTimeFormatUnit] =
      m < 45 ? [m, 'minute'] : m < 1440 ? [Math.round(m / 60), 'hour'] : m < 43200 ? [Math.round(m / 1440), 'day'] : m < 525600 ? [Math.round(m / 43200), 'month'] : [Math.round(m / 525600), 'year'];
    if (!addSuffix) return new Intl.NumberFormat(locale, { style: 'unit', unit, unitDisplay: 'long' }).format(value);
    return new Intl.RelativeTimeFormat(locale, { numeric: 'auto' }).format(future ? value : -value, unit);
  } catch {
    return null;
  }
}

interface RelativeWords {
  lessThanAMinute: string;
  minutes(n: number): string;
  aboutHours(n: number): string;
  days(n: number): string;
  aboutMonths(n: number): string;
  months(n: number): string;
  aboutYears(n: number): string;
  overYears(n: number): string;
  almostYears(n: number): string;
  suffix(phrase: string, future: boolean): string;
}

const RELATIVE_ZH: RelativeWords = {
  lessThanAMinute: '不到 1 分钟',
  minutes: (n) => `${n} 分钟`,
  aboutHours: (n) => `大约 ${n} 小时`,
  days: (n) => `${n} 天`,
  aboutMonths: (n) => `大约 ${n} 个月`,
  months: (n) => `${n} 个月`,
  aboutYears: (n) => `大约 ${n} 年`,
  overYears: (n) => `超过 ${n} 年`,
  almostYears: (n) => `将近 ${n} 年`,
  suffix: (phrase, future) => phrase + (future ? '内' : '前'),
};

const plural = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;

const RELATIVE_EN: RelativeWords = {
  lessThanAMinute: 'less than a minute',
  minutes: (n) => plural(n, 'minute', 'minutes'),
  aboutHours: (n) => `about ${plural(n, 'hour', 'hours')}`,
  days: (n) => plural(n, 'day', 'days'),
  aboutMonths: (n) => `about ${plural(n, 'month', 'months')}`,
  months: (n) => plural(n, 'month', 'months'),
  aboutYears: (n) => `about ${plural(n, 'year', 'years')}`,
  overYears: (n) => `over ${plural(n, 'year', 'years')}`,
  almostYears: (n) => `almost ${plural(n, 'year', 'years')}`,
  suffix: (phrase, future) => (future ? `in ${phrase}` : `${phrase} ago`),
};

/** The date in the default locale's default format. */
export function formatDate(timestamp: Timestamp): string {
  return new Intl.DateTimeFormat(interfaceLocale()).format(toDate(timestamp));
}

/** Short date and medium time in the interface's language. */
export function formatDateTime(timestamp: Timestamp): string {
  return new Intl.DateTimeFormat(interfaceLocale(), { dateStyle: 'short', timeStyle: 'medium' }).format(toDate(timestamp));
}

/** The interface's language as a locale for dates (the engine's own when it does not know it). */
function interfaceLocale(): string | undefined {
  try {
    return Intl.DateTimeFormat.supportedLocalesOf([getDefaultLanguage()])[0];
  } catch {
    return undefined;
  }
}

/** Every character but line breaks as a bullet. */
export function mask(value: string): string {
  return value.replace(/[^\r\n]/gu, '\u2022');
}

/**
 * A tag's colour as a CSS value, or null: only hexadecimal colours and plain colour names pass, so a colour
 * text from a record can never add declarations to the style it is put into.
 */
export function cssColor(color: string | null | undefined): string | null {
  if (!color) return null;
  return /^#[0-9a-f]{3,8}$/i.test(color) || /^[a-z]{3,20}$/i.test(color) ? color : null;
}
