// Answers a fake shell's recorded calls inside React's act, for component
// tests: every call of a command not answered yet gets the value (a function
// of the call is called; an Error is a refusal with its `cause` as the
// command error).
import { act } from 'react'

export const settle = () => act(async () => { for (let i = 0; i < 5; i++) await new Promise((r) => setTimeout(r, 0)) })

export function callAnswerer(fake) {
  const answered = new Set()
  return async (command, value) => {
    await settle()
    await act(async () => {
      for (const call of fake().callsOf(command)) {
        if (answered.has(call)) continue
        answered.add(call)
        if (value instanceof Error) call.reject(value.cause)
        else call.resolve(typeof value === 'function' ? value(call) : value)
      }
    })
    await settle()
  }
}
