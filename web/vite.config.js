import { defineConfig } from 'vite'

export default defineConfig({
  // JSX through esbuild's automatic runtime; no React plug-in needed.
  esbuild: { jsx: 'automatic' },
  base: '/',
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    // Font files under 4 KiB go into the sheet as data: URLs (the page's
    // policy admits data: fonts).
    assetsInlineLimit: 4096,
    // No source maps: the shell embeds every file it is given.
    sourcemap: false,
  },
  test: {
    environment: 'happy-dom',
    include: ['src/**/*_test.{js,jsx}'],
  },
})
