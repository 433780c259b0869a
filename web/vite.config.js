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
    rollupOptions: {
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
  },
})
