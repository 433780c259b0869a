// A small reading of the page's style sheets for tests: blocks with their
// preludes and declarations, and selector lists split at their commas.

/** Splits at top-level commas (not inside parentheses, brackets or strings). */
export function splitTopLevel(text) {
  const parts = []
  let depth = 0
  let quote = null
  let start = 0
  for (let i = 0; i < text.length; i++) {
    const c = text[i]
    if (quote) {
      if (c === '\\') i++
      else if (c === quote) quote = null
    } else if (c === '"' || c === "'") quote = c
    else if (c === '(' || c === '[') depth++
    else if (c === ')' || c === ']') depth--
    else if (c === ',' && depth === 0) {
      parts.push(text.slice(start, i))
      start = i + 1
    }
  }
  parts.push(text.slice(start))
  return parts.map((p) => p.trim())
}

/**
 * The sheet as a tree: {prelude, declarations, children} per block, with
 * comments dropped and strings kept whole. Throws on unbalanced braces.
 */
export function parseSheet(css) {
  const text = css.replace(/\/\*[\s\S]*?\*\//g, '')
  const root = { prelude: '', children: [], declarations: '' }
  const stack = [root]
  let buffer = ''
  let quote = null
  for (let i = 0; i < text.length; i++) {
    const c = text[i]
    if (quote) {
      buffer += c
      if (c === '\\') buffer += text[++i]
      else if (c === quote) quote = null
      continue
    }
    if (c === '"' || c === "'") {
      quote = c
      buffer += c
    } else if (c === '{') {
      const block = { prelude: buffer.trim(), children: [], declarations: '' }
      stack.at(-1).children.push(block)
      stack.push(block)
      buffer = ''
    } else if (c === '}') {
      if (stack.length === 1) throw new Error('a closing brace without its block')
      stack.pop().declarations += buffer
      buffer = ''
    } else if (c === ';' && stack.length > 1) {
      stack.at(-1).declarations += buffer + ';'
      buffer = ''
    } else buffer += c
  }
  if (stack.length !== 1 || quote) throw new Error('a block or string left open')
  if (buffer.trim()) throw new Error(`text outside every rule: ${buffer.trim().slice(0, 40)}`)
  return root.children
}
