// Where dialogs and popovers draw: the main window's `.window` element, else
// the document body.

export function overlayHost(doc = document) {
  return doc.querySelector('.window') ?? doc.body
}

/** Every focusable control of a dialog, in document order. */
export const FOCUSABLE = 'input:not([disabled]), select:not([disabled]), button:not([disabled]), [tabindex]:not([tabindex="-1"])'

export function focusablesIn(element) {
  return [...element.querySelectorAll(FOCUSABLE)]
}
