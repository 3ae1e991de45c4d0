// Design tokens as CSS custom properties on :root, for both themes. Plain text (no imports) so that the
// build can put it into the page itself and the colours hold before the script runs.

const light = `
  --gray-1: #fcfcfd; --gray-2: #f9f9fb; --gray-3: #f0f0f3; --gray-4: #e8e8ec; --gray-5: #e0e1e6; --gray-6: #d9d9e0;
  --gray-7: #cdced6; --gray-8: #b9bbc6; --gray-9: #8b8d98; --gray-10: #696c75; --gray-11: #60646c; --gray-12: #1c2024;
  --accent: #5b5bd6; --accent-hover: #5151cd; --accent-contrast: #ffffff; --accent-tint: #eeeffe; --accent-tint-strong: #e0e0fc;
  --accent-text: #4343b8;
  --positive: #2b9a66; --positive-tint: #e6f6eb; --positive-text: #17663f;
  --warning: #ffb224; --warning-tint: #fff4d5; --warning-text: #8a4b00;
  --negative: #d13a3f; --negative-hover: #c4282d; --negative-contrast: #ffffff; --negative-tint: #feebec; --negative-text: #c0262d;
  --surface-1: #ffffff; --surface-2: var(--gray-2); --surface-3: var(--gray-3);
  --border: var(--gray-5); --border-strong: var(--gray-6); --hairline: var(--gray-4);
  --text: var(--gray-12); --text-secondary: var(--gray-11); --text-tertiary: var(--gray-10);
  --app-backdrop-background: var(--gray-2); --app-backdrop-color: var(--gray-12);
  --dim: rgba(16, 16, 24, 0.4);
  --shadow-1: 0 1px 2px rgba(16, 16, 24, 0.06), 0 1px 3px rgba(16, 16, 24, 0.08);
  --shadow-2: 0 4px 12px rgba(16, 16, 24, 0.08), 0 2px 4px rgba(16, 16, 24, 0.06);
  --shadow-3: 0 16px 40px rgba(16, 16, 24, 0.16), 0 4px 12px rgba(16, 16, 24, 0.08);
  color-scheme: light;
`;

const dark = `
  --gray-1: #111113; --gray-2: #18191b; --gray-3: #212225; --gray-4: #272a2d; --gray-5: #2e3135; --gray-6: #363a3f;
  --gray-7: #43484e; --gray-8: #5a6169; --gray-9: #696e77; --gray-10: #898d96; --gray-11: #b0b4ba; --gray-12: #edeef0;
  --accent: #8b8bf5; --accent-hover: #9d9dff; --accent-contrast: #0f0f2a; --accent-tint: #20203f; --accent-tint-strong: #2b2b55;
  --accent-text: #b1b1ff;
  --positive: #3dd68c; --positive-tint: #132d21; --positive-text: #4cc38a;
  --warning: #ffc53d; --warning-tint: #302008; --warning-text: #f1a10d;
  --negative: #ff6369; --negative-hover: #ff7a7f; --negative-contrast: #1f0a0c; --negative-tint: #3b1219; --negative-text: #ff9592;
  --surface-1: var(--gray-2); --surface-2: var(--gray-1); --surface-3: var(--gray-3);
  --border: var(--gray-6); --border-strong: var(--gray-7); --hairline: var(--gray-4);
  --text: var(--gray-12); --text-secondary: var(--gray-11); --text-tertiary: var(--gray-10);
  --app-backdrop-background: var(--gray-1); --app-backdrop-color: var(--gray-12);
  --dim: rgba(0, 0, 0, 0.4);
  --shadow-1: 0 1px 2px rgba(0, 0, 0, 0.2);
  --shadow-2: 0 4px 12px rgba(0, 0, 0, 0.24);
  --shadow-3: 0 16px 40px rgba(0, 0, 0, 0.32);
  color-scheme: dark;
`;

/** The 19 tag colour presets (shown at 18 % behind the tag, full on its dot and border). */
export const tagColors = [
  '#e5484d', '#e54666', '#d6409f', '#ab4aba', '#8e4ec6', '#6e56cf', '#5b5bd6', '#3e63dd', '#0090ff', '#00a2c7',
  '#12a594', '#30a46c', '#46a758', '#7ce2fe', '#bdee63', '#ffe629', '#ffc53d', '#f76b15', '#a18072',
];

const shared = `
  --space-1: 4px; --space-2: 8px; --space-3: 12px; --space-4: 16px; --space-5: 20px; --space-6: 24px; --space-7: 32px; --space-8: 48px;
  --radius-s: 4px; --radius-m: 8px; --radius-l: 12px;
  --font-text: 'Inter Variable', 'Inter', system-ui, 'Noto Sans CJK SC', 'Source Han Sans SC', 'WenQuanYi Micro Hei', sans-serif;
  --font-mono: 'JetBrains Mono Variable', 'JetBrains Mono', ui-monospace, 'Noto Sans Mono CJK SC', monospace;
  --text-xs: 12px; --text-s: 13px; --text-m: 14px; --text-l: 16px; --text-xl: 20px; --text-xxl: 24px;
  --line-height: 1.45;
  --weight-regular: 400; --weight-medium: 500; --weight-bold: 600;
  --ease: cubic-bezier(0.2, 0, 0, 1); --duration-fast: 120ms; --duration-panel: 200ms; --duration-exit: 600ms;
  --focus-ring: 0 0 0 2px var(--surface-1), 0 0 0 4px var(--accent);
  --menu-width: 240px; --list-width: 360px;
${tagColors.map((c, i) => `  --tag-${i + 1}: ${c};`).join('\n')}
`;

/** All tokens; the default theme follows the system's appearance unless `data-theme` says otherwise. */
export const tokensCss = `:root {${shared}${light}}
@media (prefers-color-scheme: dark) { :root:not([data-theme=light]) {${dark}} }
:root[data-theme=dark] {${dark}}
@media (prefers-reduced-motion: reduce) { :root { --duration-fast: 0ms; --duration-panel: 0ms; --duration-exit: 0ms; } }
`;
