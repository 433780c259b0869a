// The built-in themes' speed figures, measured inside the main window's page
// so that every engine runs the same code: the real WebKitGTK program
// (bench/theme_window_figures.cpp serves this file beside its page) and
// headless Chromium through the test host (tests/e2e/themes_bench.mjs
// evaluates it in the page). Each decorated built-in theme, light and dark,
// against the same page in `basic`, interleaved, best of 5:
//   switching the window to a theme: from setting the body's theme to the
//   next frame drawn (target: at most 1.5x `basic`);
//   scrolling a stream of 1,000 cards a fixed step each frame: the mean time
//   between frames, and the slowest tenth (target: the mean at most 1.5x).
// It first seeds a stack of 1,000 notes in every paper colour and opens it.
// When an installed theme `worst-passing` is there (a package whose sheet
// meets the theme contract's bounds at their limits and spends its whole
// paint budget), the window is made to wear it, and it is measured the same
// way and set against the heaviest built-in theme of each figure (target: at
// most 1.5x).
//
// Lines go to `window.__QUILLORY_FIGURES__` ({line(text), done(failure), and
// optionally themes: the built-in themes to measure, all when absent})
// when a harness set one before this script ran; otherwise to the shell's
// "figure_line" and "figures_done" calls, which only the measuring program
// answers. `failure` is null when every figure was measured.
(() => {
  'use strict';
  const ROUNDS = 5;
  const TARGET = 1.5;
  const NOTES = 1000;
  const WORST = 'worst-passing';
  const DECORATED = ['sticky', 'jotter', 'admiral', 'bubble', 'starship', 'halftone', 'comic', 'terminal', 'blueprint',
    'receipt', 'snapshot', 'chalkboard', 'zine', 'arcade', 'legalpad', 'newsprint', 'frosted', 'torn', 'notepad',
    'glassy', 'orbit'];
  const COLORS = ['yellow', 'pink', 'blue', 'green', 'orange', 'purple', 'teal', 'gray', null];
  const WORDS = ['invoice', 'garden', 'router', 'recipe', 'ticket', 'meeting', 'battery', 'lantern', 'harbor', 'violin',
    'pepper', 'glacier', 'compass', 'thimble', 'orchard', 'saddle', 'quartz', 'meadow', 'cobalt', 'falcon'];

  // The main window's page has no window parameter; others leave it alone.
  if (new URLSearchParams(window.location.search).has('w')) return;
  const shell = window.__QUILLORY_SHELL__;
  const sink = window.__QUILLORY_FIGURES__ || {
    line: (text) => shell.invoke('figure_line', { text }),
    done: (failure) => shell.invoke('figures_done', { failure }),
  };

  // The real program's bench passes its QUILLORY_THEME_FIGURES=a,b here.
  const chosen = sink.themes ?? window.__QUILLORY_FIGURE_THEMES__;
  const themes = Array.isArray(chosen) ? DECORATED.filter((t) => chosen.includes(t)) : DECORATED;
  const wearsWorst = () => (document.getElementById('quillory-installed-themes')?.textContent ?? '')
    .includes(`[data-theme="${WORST}"]`);
  const best = (xs) => Math.min(...xs);
  const noteText = (i) => {
    const w = (k) => WORDS[(i * 7 + k * 13) % WORDS.length];
    return `Note ${i}: ${w(0)} ${w(1)} ${w(2)} and the ${w(3)}`;
  };
  const describe = (e) => (e && typeof e === 'object' && 'message' in e ? e.message : String(e));

  const waitFor = (what, find, limitMs = 60000) => new Promise((resolve, reject) => {
    const until = performance.now() + limitMs;
    const look = () => {
      const found = find();
      if (found) resolve(found);
      else if (performance.now() > until) reject(new Error(`no ${what} within ${limitMs / 1000} s`));
      else setTimeout(look, 50);
    };
    look();
  });

  // A thousand notes in every paper colour and none, a hundred a call.
  async function seed() {
    const stack = await shell.invoke('stack_create', { new: { name: 'Thousand', color: null, theme: null } });
    for (let start = 0; start < NOTES; start += 100) {
      const pieces = Array.from({ length: 100 }, (_, k) => noteText(start + k));
      const colors = pieces.map((_, k) => COLORS[(start + k) % COLORS.length] ?? 'gray');
      const text = pieces.join('\n\n\n');
      await shell.invoke('quick_capture_commit', { stackId: stack.id, text, colors, vaulted: false })
        .catch(() => shell.invoke('quick_capture_commit', { stackId: stack.id, text, colors: [], vaulted: false }));
    }
    return stack;
  }

  // The smallest step the page's clock moves by (engines coarsen it).
  function clockStep() {
    let step = Infinity;
    for (let i = 0; i < 5; i++) {
      const t0 = performance.now();
      let t1 = t0;
      while (t1 === t0) t1 = performance.now();
      step = Math.min(step, t1 - t0);
    }
    return step;
  }

  // Resolves just after the next frame has been drawn.
  const frameDrawn = () => new Promise((resolve) => {
    requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => resolve();
      channel.port2.postMessage(null);
    });
  });

  // Setting the theme, then the next frame: style, layout and paint of the
  // whole window in the new theme. Every switch starts just after a frame was
  // drawn, so none finds part of its work already done by a frame under way
  // (a switch made from inside a frame callback would, and would look cheap).
  const switchTo = async (theme) => {
    await frameDrawn();
    const start = performance.now();
    document.body.dataset.theme = theme;
    await frameDrawn();
    return performance.now() - start;
  };

  // Scrolling the stream a step each frame for a while: the frame times.
  const scroll = () => new Promise((resolve, reject) => {
    const region = document.querySelector('.scroll');
    region.scrollTop = 0;
    const gaps = [];
    let last = 0;
    let frames = 0;
    const step = (now) => {
      if (last) gaps.push(now - last);
      last = now;
      region.scrollTop += 37;
      if (++frames < 45) requestAnimationFrame(step);
      else if (region.scrollTop === 0) {
        reject(new Error(`the stream did not scroll in ${document.body.dataset.theme}`));
      } else {
        gaps.sort((a, b) => a - b);
        resolve({ mean: gaps.reduce((a, b) => a + b, 0) / gaps.length, slow: gaps[Math.floor(gaps.length * 0.9)] });
      }
    };
    requestAnimationFrame(step);
  });

  // An installed `worst-passing` (the real program's bench puts one in its
  // data folder) is worn before anything is measured: set as the window's
  // theme, then, if the page does not take it up, from the next load.
  // Answers whether this page goes on to measure.
  async function wearWorst() {
    if (wearsWorst()) return true;
    const { themes: installed = [], skipped = [] } = await shell.invoke('installed_themes');
    if (!installed.some((t) => t.id === WORST)) {
      const refused = skipped.find((s) => JSON.stringify(s).includes(WORST));
      if (refused) await sink.line(`the worst sheet that passes the bounds was refused: ${JSON.stringify(refused)}`);
      return true;
    }
    await shell.invoke('set_appearance_settings', { patch: { theme: WORST } });
    try {
      await waitFor('the worst sheet worn', wearsWorst, 5000);
      return true;
    } catch {
      window.location.reload();
      return false;
    }
  }

  async function measure() {
    await waitFor('stack tabs', () => document.querySelector('[id^="stack-tab-"]'));
    if (!(await wearWorst())) return false;
    const stack = await seed();
    const tab = await waitFor('tab of the seeded stack', () => document.getElementById(`stack-tab-${stack.id}`));
    tab.click();
    await waitFor('cards of the seeded stack', () => tab.getAttribute('aria-selected') === 'true'
      && [...document.querySelectorAll('article.card')].some((c) => c.textContent.includes('Note ')));
    const cards = document.querySelectorAll('article.card').length;
    const clock = clockStep();
    // The window holds the focus throughout (its tab has it), so a sheet's
    // paint under the window's focus is drawn as a user typing would see it.
    tab.focus({ preventScroll: true });
    const focused = document.querySelector('.window')?.matches(':focus-within') ?? false;
    await sink.line(`window inner size ${window.innerWidth}x${window.innerHeight} (device pixel ratio `
      + `${window.devicePixelRatio}); ${cards} cards drawn; page clock step ${clock.toFixed(3)} ms; `
      + `the window ${focused ? 'holds' : 'does not hold'} the focus`);

    const worst = { into: { ratio: 0, what: '', missed: 0 }, frames: { ratio: 0, what: '', missed: 0 } };
    const note = (slot, ratio, what) => {
      const w = worst[slot];
      if (ratio > TARGET) w.missed++;
      if (ratio > w.ratio) Object.assign(w, { ratio, what });
    };
    // Each theme against basic, interleaved: its best switch and scroll figures.
    const against = async (theme) => {
      const into = { theme: [], basic: [] };
      const frames = { theme: [], basic: [], themeSlow: [], basicSlow: [] };
      for (let i = 0; i < ROUNDS; i++) {
        await switchTo('basic');
        into.theme.push(await switchTo(theme));
        const a = await scroll();
        frames.theme.push(a.mean);
        frames.themeSlow.push(a.slow);
        into.basic.push(await switchTo('basic'));
        const b = await scroll();
        frames.basic.push(b.mean);
        frames.basicSlow.push(b.slow);
      }
      return { into, frames };
    };
    const heaviest = {};
    for (const mode of ['light', 'dark']) {
      document.body.dataset.mode = mode;
      heaviest[mode] = { into: { ms: 0, what: '' }, frames: { ms: 0, what: '' } };
      for (const theme of themes) {
        const { into, frames } = await against(theme);
        const h = heaviest[mode];
        if (best(into.theme) > h.into.ms) h.into = { ms: best(into.theme), what: theme };
        if (best(frames.theme) > h.frames.ms) h.frames = { ms: best(frames.theme), what: theme };
        // A coarse clock can read 0 for a fast switch; the ratio then divides by its step.
        const intoRatio = best(into.theme) / Math.max(best(into.basic), clock);
        const frameRatio = best(frames.theme) / Math.max(best(frames.basic), clock);
        note('into', intoRatio, `${theme} (${mode})`);
        note('frames', frameRatio, `${theme} (${mode})`);
        await sink.line(`figure: switching the window to ${theme} (${mode}), to the next frame: `
          + `${best(into.theme).toFixed(1)} ms; to basic ${best(into.basic).toFixed(1)} ms (best of ${ROUNDS}); `
          + `ratio ${intoRatio.toFixed(2)} (target at most ${TARGET})`);
        await sink.line(`figure: scrolling 1,000 cards in ${theme} (${mode}), mean frame ${best(frames.theme).toFixed(1)} ms `
          + `(slowest tenth ${best(frames.themeSlow).toFixed(1)} ms); basic ${best(frames.basic).toFixed(1)} ms `
          + `(${best(frames.basicSlow).toFixed(1)} ms) (best of ${ROUNDS}); ratio ${frameRatio.toFixed(2)} `
          + `(target at most ${TARGET})`);
      }
    }
    const pairs = themes.length * 2;
    const verdict = (slot, what) => {
      const w = worst[slot];
      return `summary: ${what}, ${pairs} themes and modes: ${w.missed ? `MISSED by ${w.missed}` : 'met'}; `
        + `worst ${w.what}, ratio ${w.ratio.toFixed(2)} (target at most ${TARGET})`;
    };
    await sink.line(verdict('into', 'switching the window to a theme'));
    await sink.line(verdict('frames', 'scrolling 1,000 cards'));
    if (wearsWorst()) await measureWorst(heaviest, against);
    return true;
  }

  // The worst sheet that passes the bounds against the heaviest built-in
  // theme of each figure, in each mode.
  const measureWorst = async (heaviest, against) => {
    let missed = 0;
    for (const mode of ['light', 'dark']) {
      document.body.dataset.mode = mode;
      const { into, frames } = await against(WORST);
      const h = heaviest[mode];
      const intoRatio = best(into.theme) / Math.max(h.into.ms, clockStep());
      const frameRatio = best(frames.theme) / Math.max(h.frames.ms, clockStep());
      missed += (intoRatio > TARGET) + (frameRatio > TARGET);
      await sink.line(`figure: switching the window to the worst sheet that passes the bounds (${mode}), to the next `
        + `frame: ${best(into.theme).toFixed(1)} ms; the heaviest built-in, ${h.into.what}, ${h.into.ms.toFixed(1)} ms; `
        + `basic ${best(into.basic).toFixed(1)} ms (best of ${ROUNDS}); ratio to the heaviest ${intoRatio.toFixed(2)} `
        + `(target at most ${TARGET})`);
      await sink.line(`figure: scrolling 1,000 cards in the worst sheet that passes the bounds (${mode}), mean frame `
        + `${best(frames.theme).toFixed(1)} ms (slowest tenth ${best(frames.themeSlow).toFixed(1)} ms); the heaviest `
        + `built-in, ${h.frames.what}, ${h.frames.ms.toFixed(1)} ms; basic ${best(frames.basic).toFixed(1)} ms `
        + `(best of ${ROUNDS}); ratio to the heaviest ${frameRatio.toFixed(2)} (target at most ${TARGET})`);
    }
    await sink.line(`summary: the worst sheet that passes the bounds against the heaviest built-in theme: `
      + `${missed ? `MISSED by ${missed} of 4` : 'met'}`);
  };

  const start = () => measure().then((measured) => measured && sink.done(null), (e) => sink.done(describe(e)));
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start, { once: true });
  else start();
})();
