// Text limits as the store counts them: in characters (code points), where a
// field's own maxlength would count UTF-16 units and stop emoji at half.

/** The text cut to its first `max` characters, or the text itself when shorter. */
export function capChars(text, max) {
  const chars = [...text]
  return chars.length > max ? chars.slice(0, max).join('') : text
}
