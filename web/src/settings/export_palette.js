// The colours a rich export paints with, read from the theme the window
// shows now: a hidden probe card takes each colour class in turn, and each
// computed colour is painted on a 1×1 canvas to read it back as hex (the
// computed form may be any CSS colour syntax, color-mix included).

export const PAPERS = Object.freeze(['none', 'yellow', 'pink', 'blue', 'green', 'orange', 'purple', 'teal', 'gray'])
export const TEXT_COLORS = Object.freeze(['red', 'orange', 'green', 'teal', 'blue', 'purple'])
export const HIGHLIGHTS = Object.freeze(['yellow', 'green', 'blue', 'pink', 'orange', 'purple'])
export const PALETTE_FAILED = 'The export palette could not be read.'

const hex2 = (n) => n.toString(16).padStart(2, '0')

/** The 128 colours, each "#rrggbb": ground and ink, then per paper its card background and ink, six text colours and six highlights. */
export function readExportPalette() {
  const canvas = document.createElement('canvas')
  canvas.width = 1
  canvas.height = 1
  let paint = null
  try { paint = canvas.getContext('2d', { willReadFrequently: true }) } catch { paint = null }
  if (!paint) throw new Error(PALETTE_FAILED)
  const toHex = (css) => {
    paint.clearRect(0, 0, 1, 1)
    paint.fillStyle = '#000000'
    paint.fillStyle = css
    paint.fillRect(0, 0, 1, 1)
    const [r, g, b] = paint.getImageData(0, 0, 1, 1).data
    return `#${hex2(r)}${hex2(g)}${hex2(b)}`
  }

  const article = document.createElement('article')
  article.setAttribute('aria-hidden', 'true')
  Object.assign(article.style, { position: 'fixed', left: '0', top: '0', width: '1px', opacity: '0', pointerEvents: 'none', contain: 'strict' })
  const body = document.createElement('div')
  body.className = 'card-body'
  const span = document.createElement('span')
  body.append(span)
  article.append(body)
  const host = document.querySelector('.window') ?? document.body
  host.append(article)
  try {
    const colours = []
    const variable = (name) => {
      span.className = ''
      span.style.color = `var(${name})`
      const value = getComputedStyle(span).color
      span.style.color = ''
      return toHex(value)
    }
    colours.push(variable('--ground'), variable('--ink'))
    for (const paper of PAPERS) {
      article.className = `card kind-note color-${paper}`
      span.className = ''
      const card = getComputedStyle(article)
      colours.push(toHex(card.backgroundColor), toHex(card.color))
      for (const c of TEXT_COLORS) {
        span.className = `tc-${c}`
        colours.push(toHex(getComputedStyle(span).color))
      }
      for (const c of HIGHLIGHTS) {
        span.className = `hl-${c}`
        colours.push(toHex(getComputedStyle(span).backgroundColor))
      }
    }
    return colours
  } catch {
    throw new Error(PALETTE_FAILED)
  } finally {
    article.remove()
  }
}
