// How the shown stack is shown: its filters and view as chosen (a smart
// stack's own; a stack's saved choice, or one still being saved), the
// body's view attribute and the appearance mirror kept to that view, and
// the current stack's theme handed to the window once the stacks and
// settings are in.
import { useCallback, useEffect, useLayoutEffect } from 'react'
import { setBodyView, writeAppearanceMirror } from '../shell/appearance.js'
import { useStackViewChoices } from '../stream/stack_view_choices.js'
import { problem } from './useNotice.js'

/** `saveSmart(next)` saves a smart stack's choice (see useStackTabs). */
export function useStackLook({ stacksQ, smart, current, loaded, saveSmart, say, onStackTheme }) {
  const viewChoices = useStackViewChoices(stacksQ, (stack, error) => say(problem(`Couldn’t save that choice for ${stack.name}.`, error)))
  const choice = smart ? { filters: smart.filters, view: smart.view } : current ? viewChoices.of(current) : { filters: { filter: 'all', sort: 'newest', tag: null }, view: 'stream' }

  useEffect(() => { if (loaded) onStackTheme(current?.theme ?? null) }, [loaded, current?.theme, onStackTheme])
  useLayoutEffect(() => {
    setBodyView(document, choice.view)
    writeAppearanceMirror(localStorage, { view: choice.view === 'grid' ? 'grid' : 'stream' })
  }, [choice.view])

  const onChoose = useCallback(async (next) => {
    if (smart) return saveSmart(next)
    if (!current) return false
    return viewChoices.choose(current, next)
  }, [smart, saveSmart, current, viewChoices])

  return { choice, onChoose }
}
