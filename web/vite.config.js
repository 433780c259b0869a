import { defineConfig } from 'vite'
import { SHEET, THEME_LIST, previewStylePlugin } from './scripts/preview-style.mjs'
import { themeLayersPlugin } from './scripts/theme-layers.mjs'
import { mixFallbacksPlugin } from './scripts/mix-fallbacks.mjs'

export default defineConfig({
  // JSX through esbuild's automatic runtime; no React plug-in needed.
  esbuild: { jsx: 'automatic' },
  // The theme sheets laid into the page's cascade layers, and theme
  // previews' style text, both made from the page's own style sources; the
  // built sheets then get a plain fall-back before each mixed colour.
  plugins: [themeLayersPlugin(SHEET, THEME_LIST), previewStylePlugin(), mixFallbacksPlugin()],
  base: '/',
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    // Font files under 4 KiB go into the sheet as data: URLs (the page's
    // policy admits data: fonts).
    assetsInlineLimit: 4096,
    // No source maps: the shell embeds every file it is given.
    sourcemap: false,
    // The runtime chunk (UI library, editor, shell bridge) is loaded from
    // the executable, not a network; one larger chunk is the cheaper load.
    chunkSizeWarningLimit: 800,
    rollupOptions: {
      output: {
        // The entry stays small; both windows share the module loader and
        // the runtime chunk, which the entry document preloads.
        manualChunks(id) {
          if (id.includes('vite/preload-helper')) return 'loader'
          if (id.includes('/node_modules/') || id.includes('/src/shell/') || id.includes('/src/editor/')) return 'runtime'
          return undefined
        },
      },
      onwarn(warning, warn) {
        // "use client" markers in the icon library mean nothing to a page
        // that renders only in the client.
        if (warning.code === 'MODULE_LEVEL_DIRECTIVE') return
        warn(warning)
      },
    },
  },
  test: {
    environment: 'happy-dom',
    include: ['src/**/*_test.{js,jsx}'],
    // Each test file still gets its own module graph and globals, in a fresh
    // context of a reused worker thread rather than a fresh process: the
    // suite then costs a fifth of the CPU, most of which went to starting
    // processes and setting up the page environment over again.
    pool: 'vmThreads',
    // The suite runs beside the whole C++ suite; a rendering test that takes
    // 2 s alone can take well over 5 s on a busy machine.
    testTimeout: 30000,
  },
})
