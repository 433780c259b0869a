// WebKit re-serialises HTML pasted from another program before the page sees
// it, and in doing so escapes the text of the raw-text elements <xmp> and
// <plaintext> as if it were ordinary text: "<xmp><b></xmp>" reaches the page
// as "<xmp style=…>&lt;b&gt;</xmp>". Parsed as HTML, a raw-text element keeps
// its entities as written, so the note would show "&lt;b&gt;" and store it
// escaped once more. Blink hands the markup over as the other program wrote
// it, and the note gets the literal text. WebKit's form becomes a plain span
// holding the same escaped text, which parses to that literal text.
// (No imports: the real-window paste check runs this file as it stands.)

// A raw-text element runs to its first end tag (<plaintext> to the end of the
// markup), whatever it holds. Its contents are only taken as ordinary text
// when they hold no "<": then the two readings differ only in entities.
const XMP = /<xmp(?:[\s/][^>]*)?>([^<]*)<\/xmp(?=[\s/>])[^>]*>/gi
const PLAINTEXT = /<plaintext(?:[\s/][^>]*)?>([^<]*)$/i

/** Whether this engine escapes raw-text elements in pasted HTML (WebKit does, Blink does not). */
export function pasteEscapesRawText(userAgent = globalThis.navigator?.userAgent ?? '') {
  return /AppleWebKit\//.test(userAgent) && !/(Chrome|Chromium|Edg)\//.test(userAgent)
}

/** WebKit's pasted markup with each escaped <xmp> and <plaintext> as a span of the text it held. */
export function unescapeRawText(html) {
  return html.replace(XMP, '<span>$1</span>').replace(PLAINTEXT, '<span>$1</span>')
}
