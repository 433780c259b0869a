// Whether what a screen shows can be read: every text at 4.5:1 against what
// is behind it (3:1 when large) and every icon at 3:1. The accessibility
// scan's colour-contrast rule judges plain text on plain colour, with the
// textures themes paint in pseudo-elements ignored as decoration. Where it
// cannot judge (text over a gradient, a picture or another element) and for
// icons, which it does not judge at all, the screen is read as pixels: the
// page is shot once as it is and once with its text and icons made
// invisible, so each mark's own colour and the ground right under it are
// both known, whatever filters, opacity or textures made them. Text the
// scan passes is read as pixels too: the scan cannot see a texture drawn
// in a pseudo-element, and a reading the pixels put below the bar fails.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { decodePng } from './png.mjs';

const require = createRequire(import.meta.url);
const AXE = readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');
const HIDE_MARKS = 'quillory-contrast-hide-marks';

const linear = (c) => {
  const s = c / 255;
  return s <= 0.04045 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
};
const luminance = ([r, g, b]) => 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
export function ratio(a, b) {
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}
const hex = (c) => `#${c.map((v) => Math.round(v).toString(16).padStart(2, '0')).join('')}`;
const over = ([r, g, b, a], ground) => [r, g, b].map((v, i) => v * a + ground[i] * (1 - a));

// In the page: the text and icon marks to read as pixels, each with the
// boxes of its own text or of its drawing as far as they are in view (cut
// to the viewport), its colour and the contrast it needs.
function marksToRead({ scope, skip, textSelectors, everyIcon }) {
  const root = scope ? document.querySelector(scope) : document.body;
  // The part of a box its scrolling and clipping ancestors leave in view, or
  // null where they hide most of it (a line scrolled half under an edge
  // shows only the ends of its glyphs, which are not what a reader reads).
  const inView = (el, box) => {
    let [l, t, r, b] = [Math.max(box.left, 0), Math.max(box.top, 0), Math.min(box.right, innerWidth), Math.min(box.bottom, innerHeight)];
    for (let at = el.parentElement; at; at = at.parentElement) {
      const style = getComputedStyle(at);
      if (style.overflowX === 'visible' && style.overflowY === 'visible') continue;
      const clip = at.getBoundingClientRect();
      [l, t, r, b] = [Math.max(l, clip.left), Math.max(t, clip.top), Math.min(r, clip.right), Math.min(b, clip.bottom)];
    }
    if (r - l < Math.min(4, box.width) || b - t < box.height * 0.6) return null;
    return new DOMRect(l, t, r - l, b - t);
  };
  // The part of `whole` a reader sees, or null where it is hidden or covered.
  const shown = (el, whole) => {
    const box = inView(el, whole);
    if (box === null || box.width < 4 || box.height < 4) return null;
    if (!el.checkVisibility({ checkOpacity: true, checkVisibilityCSS: true })) return null;
    const x = Math.min(Math.max(box.x + box.width / 2, 0), innerWidth - 1);
    const y = Math.min(Math.max(box.y + box.height / 2, 0), innerHeight - 1);
    const top = document.elementFromPoint(x, y);
    return top !== null && (el.contains(top) || top.contains(el) || top.closest('svg') === el) ? box : null;
  };
  // Controls out of use are not held to contrast.
  const inactive = (el) => el.closest('[aria-disabled=true], :disabled, .is-idle, [inert]') !== null;
  // An icon beside a text says nothing the text does not: only icons that
  // stand alone (an icon button, the pin) carry meaning of their own.
  // Where a screen asks for it (a bar of labelled buttons drawn in one
  // ink), every icon is read all the same.
  const alone = (svg) => {
    if (everyIcon) return true;
    const holder = svg.parentElement?.closest('button, a, [role], label, span, div');
    return holder !== null && holder !== undefined && holder.innerText.trim() === '';
  };
  // Selected text is drawn in the system's selection colours, not the theme's.
  const selection = getSelection();
  const selected = (el) => !selection.isCollapsed && selection.rangeCount > 0 && selection.containsNode(el, true);
  const skipped = (el) => skip.some((s) => el.closest(s)) || selected(el);
  // Any computed colour (rgb(), or color() and oklab() from a colour mix) as
  // [r, g, b, alpha], read back from a pixel drawn in it.
  const pen = Object.assign(document.createElement('canvas'), { width: 1, height: 1 }).getContext('2d', { willReadFrequently: true });
  const rgba = (text) => {
    pen.clearRect(0, 0, 1, 1);
    pen.fillStyle = '#000';
    pen.fillStyle = text;
    pen.fillRect(0, 0, 1, 1);
    const [r, g, b, a] = pen.getImageData(0, 0, 1, 1).data;
    return [r, g, b, a / 255];
  };
  const cut = (b) => {
    const x = Math.max(0, Math.floor(b.x));
    const y = Math.max(0, Math.floor(b.y));
    return { x, y, width: Math.min(innerWidth, Math.ceil(b.x + b.width)) - x, height: Math.min(innerHeight, Math.ceil(b.y + b.height)) - y };
  };
  const name = (el) => {
    const own = el.getAttribute('aria-label') || el.closest('[aria-label]')?.getAttribute('aria-label') || (el.textContent ?? '').trim().slice(0, 30);
    const cls = typeof el.className === 'string' ? el.className : el.getAttribute('class') ?? '';
    return `${el.tagName.toLowerCase()}${cls ? `.${cls.trim().split(/\s+/).slice(0, 3).join('.')}` : ''} "${own}"`;
  };
  const marks = [];
  for (const selector of textSelectors) {
    const el = document.querySelector(selector);
    if (!el || skipped(el) || inactive(el)) continue;
    const range = document.createRange();
    range.selectNodeContents(el);
    const box = shown(el, range.getBoundingClientRect());
    if (box === null) continue;
    const style = getComputedStyle(el);
    const size = parseFloat(style.fontSize);
    const large = size >= 24 || (size >= 18.66 && Number(style.fontWeight) >= 700);
    // The ink as drawn: the fill colour where it differs from the colour,
    // faded by the opacity of the element and of everything it sits in.
    const colour = rgba(style.webkitTextFillColor || style.color);
    for (let at = el; at; at = at.parentElement) colour[3] *= Number(getComputedStyle(at).opacity);
    // Its own text only: a child's text (a key cap in a sentence) is its own mark, on its own ground.
    const own = [...el.childNodes].filter((n) => n.nodeType === Node.TEXT_NODE && n.textContent.trim() !== '').flatMap((n) => {
      const line = document.createRange();
      line.selectNodeContents(n);
      return [...line.getClientRects()].filter((r) => r.width > 0 && r.height > 0).map((r) => inView(el, r)).filter(Boolean).map(cut);
    });
    marks.push({ kind: 'text', name: name(el), boxes: own.length > 0 ? own : [cut(box)], colour, needs: large ? 3 : 4.5 });
  }
  for (const svg of root.querySelectorAll('svg')) {
    if (skipped(svg) || inactive(svg) || !alone(svg)) continue;
    const box = shown(svg, svg.getBoundingClientRect());
    if (box === null) continue;
    marks.push({ kind: 'icon', name: name(svg.closest('button, a, [role], span, div') ?? svg), boxes: [cut(box)], needs: 3 });
  }
  return marks;
}

/**
 * What on the page as it is now fails to be read, one line each: screen,
 * element, colours and ratio. `scope` limits the reading to one element (a
 * dialog over the window); `skip` names elements left out (the theme
 * tiles' miniatures, which are pictures of themes); `everyIcon` reads the
 * icons beside a text too.
 */
export async function unreadable(page, { screen, scope = null, skip = [], everyIcon = false }) {
  if (!(await page.evaluate(() => 'axe' in window))) await page.evaluate(AXE);
  // A theme's fonts load when it is first worn, and move what they set.
  await page.evaluate(async () => {
    await new Promise(requestAnimationFrame);
    await document.fonts.ready;
  });
  const scan = await page.evaluate(async ({ scope, skip }) => {
    // A check's options given to configure replace all of its own, and the
    // rule without its thresholds judges nothing: the textures are ignored
    // on top of the defaults, once.
    const check = window.axe._audit.checks['color-contrast'];
    if (!check.options.ignorePseudo) window.axe.configure({ checks: [{ id: 'color-contrast', options: { ...check.options, ignorePseudo: true } }] });
    const context = { include: [scope ?? 'body'], exclude: skip.map((s) => [s]) };
    const result = await window.axe.run(context, { runOnly: ['color-contrast'], resultTypes: ['violations', 'incomplete', 'passes'] });
    const nodes = (list) => list.flatMap((r) => r.nodes.map((n) => ({ target: n.target.join(' '), html: n.html.slice(0, 60), data: n.any[0]?.data ?? {} })));
    return { violations: nodes(result.violations), incomplete: nodes(result.incomplete), passes: nodes(result.passes) };
  }, { scope, skip });
  const problems = scan.violations.map((n) =>
    `${screen}: ${n.target} ${n.html}: ${n.data.fgColor} on ${n.data.bgColor}, ${n.data.contrastRatio}:1 (needs ${n.data.expectedContrastRatio})`);

  // A scan that judged none of a screen's text was given options it cannot read.
  if (scan.violations.length + scan.incomplete.length + scan.passes.length === 0 &&
      await page.evaluate((sel) => (sel ? document.querySelector(sel) : document.body)?.innerText.trim() !== '', scope)) {
    problems.push(`${screen}: the contrast scan judged none of the text shown`);
  }
  const textSelectors = [...scan.incomplete, ...scan.passes].map((n) => n.target);
  const marks = await page.evaluate(marksToRead, { scope, skip, everyIcon, textSelectors });
  if (marks.length === 0) return problems;
  // Icons are shot with their strokes thickened, so that some of their
  // pixels are wholly stroke (a thin line between two pixel rows is drawn
  // in neither's colour); then text and icons are hidden to show the ground.
  const restyled = (text) => page.evaluate(([id, css]) => {
    document.getElementById(id)?.remove();
    if (css === null) return;
    const style = document.createElement('style');
    style.id = id;
    style.textContent = css;
    document.head.append(style);
  }, [HIDE_MARKS, text]);
  await restyled('svg,svg *{stroke-width:6px!important}');
  const shown = decodePng(await page.screenshot());
  await restyled('*,*::before,*::after{-webkit-text-fill-color:transparent!important;text-shadow:none!important;text-decoration-color:transparent!important;-webkit-text-stroke-color:transparent!important;caret-color:transparent!important}svg{visibility:hidden!important}');
  const bare = decodePng(await page.screenshot());
  await restyled(null);
  const scale = shown.width / page.viewportSize().width;

  for (const mark of marks) {
    const pairs = [];
    for (const box of mark.boxes) {
      for (let y = box.y; y < box.y + box.height; y++) {
        for (let x = box.x; x < box.x + box.width; x++) {
          const px = Math.floor(x * scale);
          const py = Math.floor(y * scale);
          if (px >= shown.width || py >= shown.height) continue;
          pairs.push([shown.rgb(px, py), bare.rgb(px, py)]);
        }
      }
    }
    if (pairs.length === 0) continue;
    let seen;
    if (mark.kind === 'text') {
      // The text's own colour against the ground under its glyphs (the
      // pixels the text changed; the whole box where it changed none, as
      // ink drawn in the ground's own colour does), taken where the ground
      // is least kind to it: all but the worst tenth.
      const glyphs = pairs.filter(([fg, g]) => Math.hypot(fg[0] - g[0], fg[1] - g[1], fg[2] - g[2]) > 24);
      const under = (glyphs.length > 0 ? glyphs : pairs).map(([, ground]) => ground);
      const ratios = under.map((g) => ({ g, r: ratio(over(mark.colour, g), g) })).sort((a, b) => a.r - b.r);
      seen = ratios[Math.floor(ratios.length / 10)];
      seen.fg = over(mark.colour, seen.g);
      // Ink a blend, a filter or a clip drew in another colour than its own
      // is read as drawn: its glyphs' core against the ground right under it.
      const core = glyphs.map(([fg, g]) => ({ fg, g, r: ratio(fg, g) })).sort((a, b) => b.r - a.r)[0];
      const expected = core && over(mark.colour, core.g);
      if (core && Math.hypot(...core.fg.map((v, i) => v - expected[i])) > 96 && core.r < seen.r) seen = core;
    } else {
      // An icon's stroke as drawn: the pixels it changed most, each against
      // the ground right under it; the best of them is the stroke's core.
      const changed = pairs.map(([fg, g]) => ({ fg, g, r: ratio(fg, g) })).sort((a, b) => b.r - a.r);
      seen = changed[0];
    }
    if (seen.r < mark.needs) {
      problems.push(`${screen}: ${mark.kind} ${mark.name}: ${hex(seen.fg)} on ${hex(seen.g)}, ${seen.r.toFixed(2)}:1 (needs ${mark.needs})`);
    }
  }
  return problems;
}
