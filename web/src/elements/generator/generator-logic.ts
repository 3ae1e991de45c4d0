// The generator's settings and what they ask the App for.
import { $l } from '../../i18n/i18n';

export type GeneratorMode = 'words' | 'chars';

export interface GeneratorSettings {
  mode: GeneratorMode;
  /** Words mode: "" until chosen, which means "-". */
  separator: string;
  /** Words mode: "" until chosen, which means the device's locale. */
  language: string;
  words: number;
  /** Chars mode. */
  lower: boolean;
  upper: boolean;
  numbers: boolean;
  other: boolean;
  length: number;
}

export const DEFAULT_SETTINGS: GeneratorSettings = {
  mode: 'words',
  separator: '',
  language: '',
  words: 4,
  lower: true,
  upper: true,
  numbers: true,
  other: false,
  length: 20,
};

export const AVAILABLE_LANGUAGES = [
  { value: 'en', label: 'English' },
  { value: 'de', label: 'Deutsch' },
  { value: 'es', label: 'Español' },
  { value: 'pt', label: 'Português' },
  { value: 'fr', label: 'Français' },
] as const;

export function separators(): { value: string; label: string }[] {
  return [
    { value: '-', label: `${$l('Dash')} ( - )` },
    { value: '_', label: `${$l('Underscore')} ( _ )` },
    { value: '/', label: `${$l('Slash')} ( / )` },
    { value: ' ', label: `${$l('Space')} (   )` },
  ];
}

export type GeneratorCall =
  | { op: 'generatePassphrase'; args: { words: number; separator: string; language: string } }
  | { op: 'randomString'; args: { length: number; lower: boolean; upper: boolean; numbers: boolean; other: boolean } }
  | { op: 'none' };

/** The App call that makes a value for the settings ("none" when no character class is on). */
export function generatorCall(s: GeneratorSettings, deviceLocale: string): GeneratorCall {
  if (s.mode === 'words') {
    return { op: 'generatePassphrase', args: { words: s.words, separator: s.separator || '-', language: s.language || deviceLocale || 'en' } };
  }
  if (!s.lower && !s.upper && !s.numbers && !s.other) return { op: 'none' };
  return { op: 'randomString', args: { length: s.length, lower: s.lower, upper: s.upper, numbers: s.numbers, other: s.other } };
}
