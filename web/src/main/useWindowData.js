// The reads the main window's parts share, each kept fresh: the open
// stacks, the smart stacks and the general settings, with their values
// once they are in.
import { areaBundles } from '../shell/areas.js'
import { reads } from '../shell/commands.js'
import { useQuery } from '../shell/query.js'

export function useWindowData() {
  const stacksQ = useQuery(reads.stackList({ includeArchived: false }), ['stacks'])
  const smartQ = useQuery(reads.smartStackList(), ['settings'])
  const generalQ = useQuery(reads.generalSettings(), areaBundles.generalSettings)
  return {
    stacksQ,
    smartQ,
    generalQ,
    stacks: stacksQ.read.status === 'ready' ? stacksQ.read.value : null,
    smartList: smartQ.read.status === 'ready' ? smartQ.read.value : [],
    general: generalQ.read.status === 'ready' ? generalQ.read.value : null,
  }
}
