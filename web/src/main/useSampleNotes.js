// The first-run offer of sample notes: offered while the current stack is
// empty and so is every other one (never in a smart stack), and adding
// them one after another to the current stack.
import { useState } from 'react'
import { noteCreate } from '../shell/commands.js'
import { sampleNotes, useFirstRunCheck } from '../stream/first_run.js'
import { problem } from './useNotice.js'

export function useSampleNotes({ stackCount, smart, stacks, current, say }) {
  const [adding, setAdding] = useState(false)
  const firstRun = useFirstRunCheck(stackCount === 0 && !smart, stacks, current?.id)
  const addSamples = async () => {
    if (adding || !current) return
    setAdding(true)
    try {
      for (const note of sampleNotes()) await noteCreate({ stackId: current.id, new: note })
    } catch (error) {
      say(problem('Couldn’t add the sample notes.', error))
    } finally {
      setAdding(false)
    }
  }
  return { offered: firstRun === 'yes' && !smart, adding, addSamples }
}
