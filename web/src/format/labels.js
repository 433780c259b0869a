// The check and cleaning of a sealed note's label.

// Zero-width and direction-control characters a label may not hide behind.
const INVISIBLE = /[\u200B-\u200F\u202A-\u202E\u2060-\u2064\u2066-\u2069\uFEFF]/g

export const LABEL_PROBLEM = 'A label needs 1 to 80 characters.'

export function cleanLabel(text) {
  return String(text ?? '').replace(INVISIBLE, '').trim()
}

export function labelProblem(text) {
  const length = [...cleanLabel(text)].length
  return length >= 1 && length <= 80 ? null : LABEL_PROBLEM
}
