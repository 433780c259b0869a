// The words and starting values of the theme actions, their dialogs, the
// theme editor and the theme shelf: pure functions of the back end's
// answers, kept apart from the components that show them.

/** The status once a theme is installed, saved or taken from the shelf. */
export const readyText = (name) => `${name} is ready. Choose its tile to use it.`

/** The sentence under the import dialog's title about an id collision, or null. */
export function collisionText({ collision, builtIn }) {
  if (!collision) return null
  return builtIn
    ? 'This ID belongs to a built-in theme. Keep both creates a separate copy.'
    : 'A theme with this ID is installed. Replace updates it; Keep both creates a separate copy.'
}

/** The status after a removal: an added shelf theme comes back by adding it. */
export const removedText = (added) =>
  `Theme removed. Stacks keep their saved choice and use the app theme until it is ${added ? 'added' : 'installed'} again.`

/** The remove dialog's first sentence. */
export const removeLeadText = (name, added) =>
  `${added ? `This takes ${name} off your added themes.` : 'This removes the installed theme files.'} Your notes stay as they are.`

/** A stack's line in the remove dialog. */
export const stackLine = (stack) => (stack.archived ? `${stack.name} (archived)` : stack.name)

/** Today as year-month-day in UTC. */
export const utcDay = (now = new Date()) => now.toISOString().slice(0, 10)

/** The editor's starting manifest and folder name, made from an edit source. */
export function editorStart(source, now = new Date()) {
  const manifest = source.manifest
  return {
    manifest: { ...manifest, name: `${manifest.name} copy`, version: '1.0.0', author: { name: '' }, date: utcDay(now) },
    folder: `${manifest.id.slice(0, 34)}-copy`,
  }
}

/** The tokens of one mode in the manifest's order: the light ones, overridden by the dark ones for dark. */
export function modeTokens(tokens, mode) {
  const light = tokens?.light ?? {}
  if (mode !== 'dark') return Object.entries(light)
  const dark = tokens?.dark ?? {}
  const rows = Object.entries(light).map(([name, value]) => [name, name in dark ? dark[name] : value])
  for (const [name, value] of Object.entries(dark)) if (!(name in light)) rows.push([name, value])
  return rows
}

/** A token's label: its name without the leading "--", hyphens as spaces. */
export const tokenLabel = (name) => name.replace(/^--/, '').replaceAll('-', ' ')

/** Whether a value is a colour the colour input can show. */
export const isHexColor = (value) => /^#[0-9a-fA-F]{6}$/.test(value)

/** Author fields: an emptied optional field drops its key. */
export function withAuthorField(author, key, value) {
  const next = { ...author }
  if (key !== 'name' && value === '') delete next[key]
  else next[key] = value
  return next
}

/** A shelf package's download size: MB to one decimal from 1 MiB up, else whole KB (at least 1). */
export function sizeText(bytes) {
  if (bytes >= 1048576) return `${(bytes / 1048576).toFixed(1)} MB`
  return `${Math.max(1, Math.round(bytes / 1024))} KB`
}

/** The shelf lead, naming the host the shelf is read from. */
export const shelfLeadText = (host) =>
  `Free themes from ${host}. Get adds one that comes with Quillory; Install downloads a new one and checks it the way Import theme… does.`

/** The next focus index for a key in a wrapping list of `count` items, or undefined for other keys. */
export function wrapIndex(key, at, count) {
  const to = { ArrowRight: at + 1, ArrowDown: at + 1, ArrowLeft: at - 1, ArrowUp: at - 1, Home: 0, End: count - 1 }[key]
  return to === undefined ? undefined : (to + count) % count
}
