// Saves an editor's text by itself a while after the last change: at most
// one save in flight, a change during a save saved right after it, a failed
// save retried with the next change or flush. Single-threaded (the page).
import { useEffect, useRef } from 'react'
import { registerFlusher } from '../shell/boot.js'
import { toCommandError } from '../shell/bridge.js'

export const SAVE_DELAY_MS = 800

export class DebouncedSaver {
  constructor(delay = SAVE_DELAY_MS) {
    this.delay = delay
    this.dirty = false
    this.timer = null
    this.running = null
    this.rerun = false
    this.save = async () => {}
    this.onError = () => {}
  }

  use(save, onError) {
    this.save = save
    this.onError = onError
  }

  changed() {
    this.dirty = true
    clearTimeout(this.timer)
    this.timer = setTimeout(() => { this.timer = null; this.run() }, this.delay)
  }

  run() {
    if (this.running) {
      this.rerun = true
      return this.running
    }
    if (!this.dirty) return Promise.resolve()
    this.dirty = false
    this.running = (async () => {
      try {
        await this.save()
      } catch (error) {
        this.dirty = true
        this.onError(toCommandError(error))
      }
    })().finally(() => {
      this.running = null
      if (this.rerun) {
        this.rerun = false
        this.run()
      }
    })
    return this.running
  }

  async flush() {
    clearTimeout(this.timer)
    this.timer = null
    if (this.dirty) this.run()
    while (this.running) await this.running
  }

  close() {
    return this.flush()
  }
}

/** One saver bound to an editor's life; a window flush saves what is pending. */
export function useDebouncedSave(save, onError, delay = SAVE_DELAY_MS) {
  const saverRef = useRef(null)
  if (saverRef.current === null) saverRef.current = new DebouncedSaver(delay)
  const saver = saverRef.current
  saver.use(save, onError)
  useEffect(() => {
    const unregister = registerFlusher(() => saver.flush())
    return () => {
      saver.close().finally(unregister)
    }
  }, [saver])
  return saver
}
