// Stores of many notes for the browser tests and figures, made through the
// back end's own commands (quick capture: up to 100 notes per call, one
// write transaction each).
export async function backendCall(host, command, args = {}, label = 'main') {
  const { status, text } = await host.request('POST', `/w/${label}/ipc/${command}`, args);
  if (status !== 200) throw new Error(`${command} answered ${status}`);
  const envelope = JSON.parse(text);
  if (!envelope.ok) throw new Error(`${command} failed: ${JSON.stringify(envelope.error)}`);
  return envelope.value;
}

const WORDS = ['invoice', 'garden', 'router', 'recipe', 'ticket', 'meeting', 'battery', 'lantern', 'harbor', 'violin',
  'pepper', 'glacier', 'compass', 'thimble', 'orchard', 'saddle', 'quartz', 'meadow', 'cobalt', 'falcon'];

/** The text of note `i`: a few words that vary with i, and its number. */
export function fixtureText(i) {
  const w = (k) => WORDS[(i * 7 + k * 13) % WORDS.length];
  return `Note ${i}: ${w(0)} ${w(1)} ${w(2)} and the ${w(3)}`;
}

/** A new stack named `name` holding `count` notes (note 0 the oldest). */
export async function stackWithNotes(host, name, count) {
  const stack = await backendCall(host, 'stack_create', { new: { name, color: null, theme: null } });
  for (let start = 0; start < count; start += 100) {
    const end = Math.min(count, start + 100);
    const pieces = [];
    for (let i = start; i < end; i++) pieces.push(fixtureText(i));
    const made = await backendCall(host, 'quick_capture_commit', { stackId: stack.id, text: pieces.join('\n\n\n'), colors: [], vaulted: false });
    if (made !== end - start) throw new Error(`quick capture made ${made} of ${end - start} notes`);
  }
  return stack;
}
