// Builds the page the desktop shell embeds: index.html, main.js, the fonts it uses and the translation
// tables. Same input gives byte-identical output.
//   node build.mjs [--outdir DIR]   (default: dist)
import { createHash } from 'node:crypto';
import { mkdir, readFile, readdir, rm, writeFile, copyFile } from 'node:fs/promises';
import { existsSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import * as esbuild from 'esbuild';

const root = dirname(fileURLToPath(import.meta.url));
const args = process.argv.slice(2);
let outdir = 'dist';
for (let i = 0; i < args.length; i++) {
  if (args[i] === '--outdir' && args[i + 1]) outdir = args[++i];
  else if (args[i].startsWith('--outdir=')) outdir = args[i].slice('--outdir='.length);
  else {
    console.error(`build: unknown argument ${args[i]}`);
    process.exit(2);
  }
}
outdir = resolve(process.cwd(), outdir);
const translationsDir = resolve(root, '../locale/res/translations');
const modules = join(root, 'node_modules');

// The fonts: latin and latin-ext subsets of the two families, upright, variable weight.
const FONTS = [
  { css: '@fontsource-variable/inter/wght.css', subsets: ['inter-latin-wght-normal', 'inter-latin-ext-wght-normal'] },
  {
    css: '@fontsource-variable/jetbrains-mono/wght.css',
    subsets: ['jetbrains-mono-latin-wght-normal', 'jetbrains-mono-latin-ext-wght-normal'],
  },
];

/** Evaluates the build-time tables of the sources (icon names, theme tokens) without a second copy of them. */
async function loadSourceTables() {
  const result = await esbuild.build({
    stdin: {
      contents: `export { ICONS } from './src/elements/icon/icons.ts'; export { tokensCss } from './src/styles/tokens.ts';`,
      resolveDir: root,
      loader: 'ts',
    },
    bundle: true,
    format: 'esm',
    platform: 'neutral',
    write: false,
    logLevel: 'silent',
  });
  const code = result.outputFiles[0].text;
  return import(`data:text/javascript;base64,${Buffer.from(code).toString('base64')}`);
}

async function buildFonts() {
  const files = []; // { name, data }
  let css = '';
  for (const font of FONTS) {
    const cssPath = join(modules, font.css);
    const text = await readFile(cssPath, 'utf8');
    for (const subset of font.subsets) {
      const block = text.match(new RegExp(`@font-face\\s*{[^}]*?/${subset}\\.woff2[^}]*}`));
      if (!block) throw new Error(`font subset ${subset} not found in ${font.css}`);
      const file = join(dirname(cssPath), 'files', `${subset}.woff2`);
      const data = await readFile(file);
      const name = `${createHash('md5').update(data).digest('hex')}.woff2`;
      files.push({ name, data });
      css += block[0].replace(/url\([^)]*\)/, `url(/${name})`).replace(/\s+/g, ' ') + '\n';
    }
  }
  return { files, css };
}

async function iconSvgs(icons) {
  const svgs = {};
  for (const name of [...new Set(Object.values(icons))].sort()) {
    const file = join(modules, '@phosphor-icons/core/assets/regular', `${name}.svg`);
    if (!existsSync(file)) throw new Error(`no Phosphor icon "${name}"`);
    svgs[name] = (await readFile(file, 'utf8')).trim();
  }
  return svgs;
}

function indexHtml(tokensCss) {
  return `<!doctype html>
<html lang="en">
  <head>
    <meta charset="utf-8" />
    <meta http-equiv="Content-Security-Policy" content="__QV_CSP__" />
    <meta name="viewport" content="width=device-width, initial-scale=1.0, viewport-fit=cover" />
    <title>Quorvane</title>
    <style>
${tokensCss}
      html, body { margin: 0; padding: 0; height: 100%; }
      body {
        position: fixed; inset: 0; overflow: hidden;
        background: var(--app-backdrop-background); color: var(--app-backdrop-color);
        font-family: var(--font-text); font-size: var(--text-m); line-height: var(--line-height);
        -webkit-font-smoothing: antialiased;
      }
      #spinner {
        position: fixed; top: 50%; left: 50%; width: 50px; height: 50px; margin: -25px 0 0 -25px;
        animation: qv-spinner-turn 1.2s linear infinite;
      }
      #spinner circle {
        fill: none; stroke: var(--accent); stroke-width: 10; stroke-linecap: round;
        stroke-dasharray: 252; stroke-dashoffset: 240;
        animation: qv-spinner-dash 1.5s cubic-bezier(0.44, 0.22, 0.64, 0.86) infinite alternate;
      }
      @keyframes qv-spinner-turn { to { transform: rotate(360deg); } }
      @keyframes qv-spinner-dash { from { stroke-dashoffset: 240; } to { stroke-dashoffset: 40; } }
    </style>
    <script type="module" src="/main.js"></script>
  </head>
  <body>
    <svg id="spinner" viewBox="0 0 100 100" aria-hidden="true"><circle cx="50" cy="50" r="40" /></svg>
  </body>
</html>
`;
}

async function main() {
  const started = Date.now();
  const { ICONS, tokensCss } = await loadSourceTables();
  const [fonts, svgs] = await Promise.all([buildFonts(), iconSvgs(ICONS)]);

  const virtualModules = {
    'qv:icon-svgs': `export default ${JSON.stringify(svgs)};`,
    'qv:fonts': `export default ${JSON.stringify(fonts.css)};`,
  };
  const result = await esbuild.build({
    absWorkingDir: root,
    entryPoints: ['src/index.ts'],
    bundle: true,
    format: 'esm',
    target: 'es2022',
    minify: true,
    sourcemap: false,
    legalComments: 'none',
    charset: 'utf8',
    write: false,
    // The note editor (and whatever else is imported on demand) becomes a chunk of its own, loaded the
    // first time it is needed.
    splitting: true,
    outdir: 'out',
    entryNames: 'main',
    chunkNames: 'chunk-[hash]',
    logLevel: 'warning',
    plugins: [
      {
        name: 'qv-virtual',
        setup(build) {
          build.onResolve({ filter: /^qv:/ }, (a) => ({ path: a.path, namespace: 'qv' }));
          build.onLoad({ filter: /.*/, namespace: 'qv' }, (a) => {
            if (!(a.path in virtualModules)) return { errors: [{ text: `unknown module ${a.path}` }] };
            return { contents: virtualModules[a.path], loader: 'js' };
          });
        },
      },
    ],
  });

  await rm(outdir, { recursive: true, force: true });
  await mkdir(join(outdir, 'locale'), { recursive: true });
  for (const file of result.outputFiles) await writeFile(join(outdir, file.path.split('/').pop()), file.contents);
  await writeFile(join(outdir, 'index.html'), indexHtml(tokensCss));
  for (const f of fonts.files) await writeFile(join(outdir, f.name), f.data);
  const tables = existsSync(translationsDir) ? (await readdir(translationsDir)).filter((f) => f.endsWith('.json')).sort() : [];
  for (const t of tables) {
    const pairs = JSON.parse(await readFile(join(translationsDir, t), 'utf8'));
    if (!Array.isArray(pairs)) throw new Error(`${t}: not a list of pairs`);
    await copyFile(join(translationsDir, t), join(outdir, 'locale', t.toLowerCase()));
  }
  console.log(
    `build: ${outdir}: ${result.outputFiles.map((f) => `${f.path.split('/').pop()} ${f.contents.length}`).join(', ')} bytes, ${fonts.files.length} fonts, ` +
      `${Object.keys(svgs).length} icons, ${tables.length} translation tables, ${Date.now() - started} ms`,
  );
}

main().catch((e) => {
  console.error(`build: ${e.message ?? e}`);
  process.exit(1);
});
