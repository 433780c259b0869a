// The bullet and number styles a list may wear, kept as one class on the
// list element; anything else in a stored class is dropped.
import { Extension } from '@tiptap/core'

export const bulletListStyles = Object.freeze([
  { value: null, name: 'Round bullets •' },
  { value: 'list-dash', name: 'Dash bullets -' },
  { value: 'list-triangle', name: 'Triangle bullets ‣' },
  { value: 'list-flower', name: 'Flower bullets ⁕' },
])

export const orderedListStyles = Object.freeze([
  { value: null, name: 'Numbers 1, 2, 3' },
  { value: 'list-roman', name: 'Roman numbers I, II, III' },
  { value: 'list-upper', name: 'Capital letters A, B, C' },
  { value: 'list-lower', name: 'Letters a, b, c' },
])

/** The value when it is an allowed style of that kind of list, else null. */
export function listStyleOf(value, numbered) {
  const styles = numbered ? orderedListStyles : bulletListStyles
  return value != null && styles.some((s) => s.value === value) ? value : null
}

export const ListStyles = Extension.create({
  name: 'listStyles',
  addGlobalAttributes() {
    return [
      ['bulletList', false],
      ['orderedList', true],
    ].map(([type, numbered]) => ({
      types: [type],
      attributes: {
        listStyle: {
          default: null,
          parseHTML: (el) => listStyleOf(el.getAttribute('class'), numbered),
          renderHTML: (attrs) => {
            const value = listStyleOf(attrs.listStyle, numbered)
            return value ? { class: value } : {}
          },
        },
      },
    }))
  },
})
