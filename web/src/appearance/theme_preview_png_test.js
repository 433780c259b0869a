import { describe, expect, it, vi } from 'vitest'
import { assetAllowed, familyNames, inlineAssets, looksBlank, pictureSize, portableFontSource } from './theme_preview_png.js'

const page = 'http://127.0.0.1:5000'
const allowed = (href) => assetAllowed(new URL(href, `${page}/w/main/`), 'sea-ink', page, '/w/main/assets/')

describe('the preview picture', () => {
  it('is at most twice the box, 1024 wide and 512 high', () => {
    expect(pictureSize(200.2, 100)).toEqual({ w: 201, h: 100, pw: 402, ph: 200 })
    expect(pictureSize(800, 100)).toEqual({ w: 800, h: 100, pw: 1024, ph: 128 })
    expect(pictureSize(0, 0)).toEqual({ w: 1, h: 1, pw: 2, ph: 2 })
  })

  it('takes the one portable font source: a .woff2 file, a woff2 data URL or a woff2 format', () => {
    expect(portableFontSource('url("a.woff") format("woff"), url("/assets/a.woff2") format("woff2")')).toBe('url("/assets/a.woff2") format("woff2")')
    expect(portableFontSource('url(data:font/woff2;base64,AAAA)')).toBe('url(data:font/woff2;base64,AAAA)')
    expect(portableFontSource('url("x") format("woff2")')).toBe('url("x") format("woff2")')
    expect(portableFontSource('url("a.woff") format("woff"), local(Arial)')).toBeNull()
    expect(familyNames('"Space Grotesk", Inter ,serif')).toEqual(['space grotesk', 'inter', 'serif'])
  })

  it.each([
    ['http://theme.localhost/sea-ink/images/bg_1.png', true],
    ['theme://localhost/sea-ink/fonts/body.woff2', true],
    ['http://theme.localhost/other/images/bg.png', false],
    ['http://theme.localhost/sea-ink/images/bg.png?x=1', false],
    ['http://theme.localhost/sea-ink/images/Bg.png', false],
    ['http://theme.localhost/sea-ink/images/bg.svg', false],
    ['/assets/inter-400.woff2', true],
    ['/node_modules/@fontsource/inter/files/inter.woff2', true],
    ['/assets/inter-400.woff', false],
    ['/w/main/x.woff2', false],
    ['/w/main/assets/inter.woff2', true],
    ['https://example.com/assets/a.woff2', false],
  ])('allows %s: %s', (href, ok) => expect(allowed(href)).toBe(ok))

  it('calls a picture blank with too few drawn pixels or colours', () => {
    const pixels = (colours) => new Uint8ClampedArray(colours.flatMap((c) => [c, c, c, 255]))
    expect(looksBlank(pixels([1, 2, 3, 4]))).toBe(false)
    expect(looksBlank(pixels([1, 1, 2, 3]))).toBe(true)
    expect(looksBlank(new Uint8ClampedArray(16))).toBe(true)
  })

  it('carries drawings and the build\'s woff2 data as they are, and refuses any other data URL', async () => {
    const fetched = vi.fn()
    vi.stubGlobal('fetch', fetched)
    try {
      const kept = 'a{background:url("data:image/svg+xml,%3Csvg%3E%3C/svg%3E")}\n@font-face{src:url(data:font/woff2;base64,AAAA)}'
      await expect(inlineAssets(kept, 'sea-ink', `${page}/w/main/`, page)).resolves.toBe(kept)
      await expect(inlineAssets('a{background:url(data:image/png;base64,AA)}', 'sea-ink', `${page}/w/main/`, page))
        .rejects.toMatchObject({ code: 'theme_preview', message: 'The theme preview contains an unsupported asset.' })
      expect(fetched).not.toHaveBeenCalled()
    } finally {
      vi.unstubAllGlobals()
    }
  })
})
