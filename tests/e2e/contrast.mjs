// Whether what a screen shows can be read: every text at 4.5:1 against what
// is behind it (3:1 when large) and every icon at 3:1. The accessibility
// scan's colour-contrast rule judges plain text on plain colour, with the
// textures themes paint in pseudo-elements ignored as decoration. Where it
// cannot judge (text over a gradient, a picture or another element) and for
// icons, which it does not judge at all, the screen is read as pixels: the
// page is shot once as it is and once with its text and icons made
// invisible, so each mark's own colour and the ground right under it are
// both known, whatever filters, opacity or textures made them.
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

// In the page: the text and icon marks axe left to the pixels, each with
// its box (cut to the viewport), colour and the contrast it needs.
function marksToRead({ scope, skip, textSelectors, everyIcon }) {
  const root = scope ? document.querySelector(scope) : document.body;
  const visible = (el, box) => {
    if (box.width < 4 || box.height < 4) return false;
    if (!el.checkVisibility({ checkOpacity: true, checkVisibilityCSS: true })) return false;
    const x = Math.min(Math.max(box.x + box.width / 2, 0), innerWidth - 1);
    const y = Math.min(Math.max(box.y + box.height / 2, 0), innerHeight - 1);
    const top = document.elementFromPoint(x, y);
    return top !== null && (el.contains(top) || top.contains(el) || top.closest('svg') === el);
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
  const skipped = (el) => skip.some((s) => el.closest(s));
  const rgba = (text) => {
    const m = /rgba?\(([\d.]+),?\s*([\d.]+),?\s*([\d.]+)(?:,?\s*\/?\s*([\d.]+))?\)/.exec(text);
    return m ? [Number(m[1]), Number(m[2]), Number(m[3]), m[4] === undefined ? 1 : Number(m[4])] : null;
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
    const box = range.getBoundingClientRect();
    if (!visible(el, box)) continue;
    const style = getComputedStyle(el);
    const size = parseFloat(style.fontSize);
    const large = size >= 24 || (size >= 18.66 && Number(style.fontWeight) >= 700);
    marks.push({ kind: 'text', name: name(el), box: cut(box), colour: rgba(style.color), needs: large ? 3 : 4.5 });
  }
  for (const svg of root.querySelectorAll('svg')) {
    if (skipped(svg) || inactive(svg) || !alone(svg)) continue;
    const box = svg.getBoundingClientRect();
    if (!visible(svg, box)) continue;
    marks.push({ kind: 'icon', name: name(svg.closest('button, a, [role], span, div') ?? svg), box: cut(box), needs: 3 });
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
    window.axe.configure({ checks: [{ id: 'color-contrast', options: { ignorePseudo: true } }] });
    const context = { include: [scope ?? 'body'], exclude: skip.map((s) => [s]) };
    const result = await window.axe.run(context, { runOnly: ['color-contrast'], resultTypes: ['violations', 'incomplete'] });
    const nodes = (list) => list.flatMap((r) => r.nodes.map((n) => ({ target: n.target.join(' '), html: n.html.slice(0, 60), data: n.any[0]?.data ?? {} })));
    return { violations: nodes(result.violations), incomplete: nodes(result.incomplete) };
  }, { scope, skip });
  const problems = scan.violations.map((n) =>
    `${screen}: ${n.target} ${n.html}: ${n.data.fgColor} on ${n.data.bgColor}, ${n.data.contrastRatio}:1 (needs ${n.data.expectedContrastRatio})`);

  const marks = await page.evaluate(marksToRead, { scope, skip, everyIcon, textSelectors: scan.incomplete.map((n) => n.target) });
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
    for (let y = mark.box.y; y < mark.box.y + mark.box.height; y++) {
      for (let x = mark.box.x; x < mark.box.x + mark.box.width; x++) {
        const px = Math.floor(x * scale);
        const py = Math.floor(y * scale);
        if (px >= shown.width || py >= shown.height) continue;
        pairs.push([shown.rgb(px, py), bare.rgb(px, py)]);
      }
    }
    if (pairs.length === 0) continue;
    let seen;
    if (mark.kind === 'text') {
      // The text's own colour against the ground under it, taken where the
      // ground is least kind to it (all but the worst tenth of the box).
      const grounds = pairs.map(([, ground]) => ground);
      const ratios = grounds.map((g) => ({ g, r: ratio(over(mark.colour, g), g) })).sort((a, b) => a.r - b.r);
      seen = ratios[Math.floor(ratios.length / 10)];
      seen.fg = over(mark.colour, seen.g);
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
