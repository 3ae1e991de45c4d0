import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vitest/config';

// The build supplies the `qv:` modules (inlined icons, font faces); tests get empty stand-ins.
export default defineConfig({
  resolve: {
    alias: {
      'qv:icon-svgs': fileURLToPath(new URL('./src/testing/icon-svgs.ts', import.meta.url)),
      'qv:fonts': fileURLToPath(new URL('./src/testing/fonts.ts', import.meta.url)),
    },
  },
  test: {
    include: ['src/**/*.test.ts'],
    environment: 'node',
  },
});
