// Per-keystroke timings from the browser's Event Timing records: for each
// key, the delay before its first handler ran, the time until its last
// handler ended (its handling) and the time until the next frame painted.
//
// The page's PerformanceObserver only hands out event records of 16 ms or
// more, which would leave out exactly the fast keys; Chromium writes the same
// PerformanceEventTiming record of every event (startTime, processingStart,
// processingEnd, duration, unrounded) to its timeline trace, so the records
// are read from there over the DevTools protocol.

const CATEGORIES = ['devtools.timeline'];
const KEY_EVENTS = new Set(['keydown', 'keypress', 'beforeinput', 'input']);

/** Runs `act` with the page's timeline traced; resolves to its main frame's Event Timing records, oldest first. */
export async function eventTimings(page, act) {
  const session = await page.context().newCDPSession(page);
  const { frameTree } = await session.send('Page.getFrameTree');
  const events = [];
  session.on('Tracing.dataCollected', ({ value }) => events.push(...value));
  const complete = new Promise((resolve) => session.once('Tracing.tracingComplete', resolve));
  await session.send('Tracing.start', { traceConfig: { includedCategories: CATEGORIES }, transferMode: 'ReportEvents' });
  try {
    await act();
    // The last key's frame is drawn before the trace stops.
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 50))));
  } finally {
    await session.send('Tracing.end');
    await complete;
    await session.detach();
  }
  return events
    .filter((e) => e.name === 'EventTiming' && e.ph === 'b' && e.args?.data?.frame === frameTree.frame.id)
    .map((e) => e.args.data)
    .sort((a, b) => a.timeStamp - b.timeStamp);
}

/**
 * Groups the records into keystrokes: a keydown and the keypress, beforeinput
 * and input that follow it. Each keystroke gives {delay, handling, paint} in
 * milliseconds from the keydown's start.
 */
export function keystrokes(records) {
  const keys = [];
  let key = null;
  for (const r of records) {
    if (r.type === 'keydown') {
      key = { start: r.timeStamp, firstHandler: r.processingStart, lastHandler: r.processingEnd, painted: r.timeStamp + r.duration };
      keys.push(key);
    } else if (key && KEY_EVENTS.has(r.type)) {
      key.lastHandler = Math.max(key.lastHandler, r.processingEnd);
      key.painted = Math.max(key.painted, r.timeStamp + r.duration);
    }
  }
  return keys.map((k) => ({ delay: k.firstHandler - k.start, handling: k.lastHandler - k.start, paint: k.painted - k.start }));
}

/** "median … ms, p95 … ms, max … ms" of the values. */
export function spread(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const pick = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return `median ${pick(0.5).toFixed(2)} ms, p95 ${pick(0.95).toFixed(2)} ms, max ${sorted[sorted.length - 1].toFixed(2)} ms`;
}
