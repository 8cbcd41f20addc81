// The Tuning tab's layout in an 800 x 500 page against the stand-in engine: whatever view is on
// show and however many degrees the scale has, the pointer reaches every control of the
// right-hand column at its centre, and a table larger than the view area scrolls inside it.
// Scales of any size the engine takes leave the page responsive: the views and lists draw what
// is in sight, and the pitch circle labels only as many degrees as fit.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startServer, launchBrowser } from "./mock-harness.mjs";
import { openPanelPage, byTestId, assertNoPageErrors } from "./panel-harness.mjs";

let server, browser;
before(async () => { server = await startServer(); browser = await launchBrowser(); });
after(async () => { await browser?.close(); await server?.close(); });

const VIEWS = ["circle", "polar", "matrix", "truekeys", "rotation"];
const FIRST_SIGHT = ["tp-file-loadScl", "tp-file-loadKbm", "tp-ref-knob"];

/** Opens the Tuning tab with an equal division of the octave into `degrees` steps. */
async function openWithScale(degrees) {
  const page = await openPanelPage(browser.context, server.url);
  await byTestId(page, "tab-tuning").click();
  await showScale(page, equalSteps(degrees), degrees + "-EDO");
  return page;
}

/** `count` equal steps of `period` cents from 0, the period last. */
const equalSteps = (count, period = 1200) => Array.from({ length: count + 1 }, (_, i) => (i * period) / count);

/** Gives the engine the scale (cents of its degrees, the period last) and waits until the panel shows it. */
async function showScale(page, cents, name) {
  await page.evaluate(([cents, name]) => window.__mock.changeScale(cents, name), [cents, name]);
  await page.waitForFunction(([n, name]) => document.querySelector('[data-testid="tp-interval-count"]').textContent === `Intervals (${n} notes)`
                                           && document.querySelector('[data-testid="tp-scale-name"]').textContent === name,
                             [cents.length - 1, name], { timeout: 120000 });
}

/**
 * The controls of the right-hand column whose centre the pointer does not reach. With
 * `scroll`, each control is first scrolled into view within the column.
 */
function unreachable(page, { testids, scroll }) {
  return page.evaluate(({ testids, scroll }) => {
    const column = document.querySelector(".tp-right");
    const controls = testids
      ? testids.map((t) => document.querySelector(`[data-testid="${t}"]`))
      : [...column.querySelectorAll("button, input, select, .tp-ref-knob, .tp-section-header")]
          .filter((e) => e.getClientRects().length > 0);
    const missed = [];
    for (const control of controls) {
      if (scroll) control.scrollIntoView({ block: "nearest", inline: "nearest" });
      const box = control.getBoundingClientRect();
      const hit = document.elementFromPoint(box.x + box.width / 2, box.y + box.height / 2);
      if (!hit || !(hit === control || control.contains(hit)))
        missed.push(`${control.dataset.testid || control.className} -> ${hit ? hit.tagName + "." + hit.className : "nothing"}`);
    }
    column.scrollTop = 0;
    return { missed, count: controls.length };
  }, { testids, scroll });
}

for (const degrees of [12, 19, 72]) {
  test(`${degrees} degrees: every view leaves the right-hand column to the pointer`, async () => {
    const page = await openWithScale(degrees);
    for (const view of VIEWS) {
      await byTestId(page, `tp-view-${view}`).click();
      const first = await unreachable(page, { testids: FIRST_SIGHT, scroll: false });
      assert.deepEqual(first.missed, [], `${view}: Load .SCL, Load .KBM and A4 REF at first sight`);
      const all = await unreachable(page, { scroll: true });
      assert.deepEqual(all.missed, [], `${view}: every control of the column`);
      assert.ok(all.count >= 10, `${view}: ${all.count} controls found`);
    }

    // With both sections open the column is taller than the panel: it scrolls by itself.
    await byTestId(page, "tp-library-header").click();
    await page.waitForSelector('[data-testid="tp-library-item"]');
    await byTestId(page, "tp-generator-header").click();
    for (const view of ["matrix", "rotation", "circle"]) {
      await byTestId(page, `tp-view-${view}`).click();
      const all = await unreachable(page, { scroll: true });
      assert.deepEqual(all.missed, [], `${view} with open sections`);
      assert.ok(all.count >= 15, `${view}: ${all.count} controls found with open sections`);
    }

    // The view area holds what it draws: tables never reach past it, and scroll inside it.
    const bounds = await page.evaluate(() => {
      const area = document.querySelector('[data-testid="tp-view-area"]').getBoundingClientRect();
      const column = document.querySelector(".tp-right").getBoundingClientRect();
      const pane = document.querySelector('[data-testid="tp-pane-circle"]').getBoundingClientRect();
      return { areaRight: area.right, areaBottom: area.bottom, columnLeft: column.left, paneRight: pane.right,
               paneBottom: pane.bottom, pageHeight: document.querySelector('[data-testid="app"]').getBoundingClientRect().bottom };
    });
    assert.ok(bounds.areaRight <= bounds.columnLeft, JSON.stringify(bounds));
    assert.ok(bounds.paneRight <= bounds.areaRight + 0.5 && bounds.paneBottom <= bounds.areaBottom + 0.5, JSON.stringify(bounds));
    assert.ok(bounds.areaBottom <= bounds.pageHeight, JSON.stringify(bounds));

    await byTestId(page, "tp-view-matrix").click();
    const scrolled = await page.evaluate(() => {
      const pane = document.querySelector('[data-testid="tp-pane-matrix"]');
      const wider = pane.scrollWidth > pane.clientWidth;
      pane.scrollLeft = pane.scrollWidth;
      pane.scrollTop = pane.scrollHeight;
      return { wider, left: pane.scrollLeft, top: pane.scrollTop };
    });
    if (degrees >= 19) assert.ok(scrolled.wider && scrolled.left > 0, JSON.stringify(scrolled));
    if (degrees >= 72) assert.ok(scrolled.top > 0, JSON.stringify(scrolled));
    assertNoPageErrors(page);
  });
}

/** The built-in library's tunings (source/tuning/TuningLibrary.cpp): name, degrees in cents, period. */
const BUILT_IN_TUNINGS = [
  ["Young 1799", [0, 93.9, 195.8, 297.8, 391.7, 499.6, 591.7, 697.6, 795.8, 893.7, 999.6, 1091.7], 1200],
  ["Neidhardt III", [0, 94.1, 196.1, 296.1, 392.2, 498.0, 592.2, 698.0, 796.1, 894.1, 996.1, 1092.2], 1200],
  ["Kellner Bach", [0, 90.2, 194.5, 294.1, 386.3, 498.0, 588.3, 696.1, 792.2, 890.2, 996.1, 1088.3], 1200],
  ["Bach/Lehman", [0, 98.0, 196.1, 298.0, 392.2, 502.0, 596.1, 698.0, 796.1, 894.1, 1000.0, 1094.1], 1200],
  ["Valotti", [0, 94.1, 196.1, 298.0, 392.2, 502.0, 592.2, 698.0, 796.1, 894.1, 1000.0, 1090.2], 1200],
  ["Ptolemy Intense Diatonic", [0, 111.7, 203.9, 315.6, 386.3, 498.0, 609.8, 702.0, 813.7, 884.4, 1017.6, 1088.3], 1200],
  ["5-Limit JI", [0, 111.7, 203.9, 315.6, 386.3, 498.0, 582.5, 702.0, 813.7, 884.4, 1017.6, 1088.3], 1200],
  ["7-Limit JI", [0, 111.7, 203.9, 315.6, 386.3, 498.0, 582.5, 702.0, 813.7, 884.4, 968.8, 1088.3], 1200],
  ["Partch 43-Tone", [0, 21.5, 53.3, 84.5, 111.7, 150.6, 182.4, 203.9, 231.2, 266.9, 294.1, 315.6, 347.4, 386.3, 417.5,
                      435.1, 470.8, 498.0, 519.5, 551.3, 582.5, 617.5, 648.7, 680.5, 702.0, 729.2, 764.9, 782.5, 813.7,
                      852.6, 884.4, 905.9, 933.1, 968.8, 996.1, 1017.6, 1049.4, 1088.3, 1115.5, 1146.7, 1178.5], 1200],
  ...[17, 19, 22, 31, 41, 53].map((n) => [`${n}-EDO`, equalSteps(n).slice(0, -1), 1200]),
  ["Bohlen-Pierce (Equal)", Array.from({ length: 13 }, (_, k) => k * 146.30423076923077), 1901.955],
  ["Carlos Alpha", Array.from({ length: 16 }, (_, k) => k * 78), 1248],
  ["Carlos Beta", Array.from({ length: 19 }, (_, k) => Math.round(k * 638) / 10), 1212.2],
  ["Carlos Gamma", Array.from({ length: 21 }, (_, k) => Math.round(k * 351) / 10), 737.1],
  ["Arabic 24-TET", equalSteps(24).slice(0, -1), 1200],
  ["Turkish Makam", [0, 90.2, 180.5, 203.9, 294.1, 384.4, 407.8, 498.0, 588.3, 678.5, 701.9, 792.2, 882.4, 905.9, 996.1,
                     1086.3, 1109.8], 1200],
  ["Indian 22-Shruti", [0, 90.2, 111.7, 182.4, 203.9, 294.1, 315.6, 386.3, 407.8, 498.0, 519.6, 590.2, 609.8, 701.9,
                        792.2, 813.7, 884.4, 905.9, 996.1, 1017.6, 1088.3, 1109.8], 1200],
  ["Gamelan Slendro", [0, 240, 480, 720, 960], 1200],
  ["Gamelan Pelog", [0, 120, 270, 540, 670, 780, 950], 1200],
];

/** The pitch circle as drawn: see circleLabels in panel-mock.js. */
const drawnCircle = (page) => page.evaluate(() => window.__mock.circleLabels());

// Each scale, under a name of its own (the panel shows the name once it has loaded the scale):
// its cents (the period last), the dots and spokes it draws (above 360 degrees one per occupied
// 1/720 of the circle), and what its labels show besides keeping clear of each other and inside
// the drawing and leaving out (up to 5000 degrees) only degrees whose label would overlap a
// drawn one: the first label, at least `least` labels, or exactly `exactly`.
const CIRCLE_CASES = [
  ...[12, 19, 72].map((n) => ({ name: `${n} equal steps`, cents: equalSteps(n), dots: n, first: n === 12 ? "C" : "0",
                                least: Math.min(n, 24) })),
  ...BUILT_IN_TUNINGS.map(([name, cents, period]) => ({ name, cents: [...cents, period], dots: cents.length,
                                                         first: cents.length === 12 ? "C" : "0" })),
  // Degrees crowding towards 0: labels tried every few degrees first, then the rest where they fit.
  { name: "300 crowding degrees", cents: [...Array.from({ length: 300 }, (_, i) => 1200 * (i / 300) ** 2), 1200], dots: 300,
    first: "0", least: 24 },
  // Two degrees 3 cents apart: their labels would overlap, so the second is dropped.
  { name: "Close pair", cents: [0, 200, 203, 500, 700, 900, 1100, 1200], dots: 7, first: "0", exactly: ["0", "1", "3", "4", "5", "6"] },
  // Past a thousand degrees every label that fits is still drawn.
  ...[1001, 4000].map((n) => ({ name: `${n} equal steps`, cents: equalSteps(n), dots: 720, first: "0", least: 24 })),
  { name: "500000 equal steps", cents: equalSteps(500000), dots: 720, first: "0", least: 8 },
];

test("the pitch circle keeps every degree's dot and labels only as many as fit without overlap", { timeout: 240000 }, async (t) => {
  const page = await openPanelPage(browser.context, server.url);
  await t.test("a scale loaded while the tab is hidden, once the tab is shown", async () => {
    const [, cents, period] = BUILT_IN_TUNINGS.find(([name]) => name === "Partch 43-Tone");
    await showScale(page, [...cents, period], "Partch 43-Tone, loaded unseen");
    await byTestId(page, "tab-tuning").click();
    await page.waitForFunction(() => document.querySelectorAll(".tp-circle-label").length > 0, null, { timeout: 30000 });
    const circle = await drawnCircle(page);
    const what = `${circle.labels.length} labels (${circle.labels.join(" ")})`;
    assert.deepEqual({ overlaps: circle.overlaps, outside: circle.outside, fitting: circle.fitting },
                     { overlaps: [], outside: [], fitting: [] }, what);
    assert.ok(circle.labels.length >= 24, what);
  });

  for (const { name, cents, dots, first, least, exactly } of CIRCLE_CASES) {
    await t.test(name, async () => {
      await showScale(page, cents, name);
      const circle = await drawnCircle(page);
      const what = `${name}: ${circle.labels.length} of ${cents.length - 1} labelled (${circle.labels.join(" ")})`;
      assert.equal(circle.dots, dots, `${name}: dots`);
      assert.equal(circle.spokes, dots, `${name}: spokes`);
      assert.deepEqual(circle.overlaps, [], `${what}: overlapping labels`);
      assert.deepEqual(circle.outside, [], `${what}: labels reaching out of the drawing`);
      assert.deepEqual(circle.fitting, [], `${what}: degrees whose label would overlap no drawn one`);
      assert.equal(circle.labels[0], first, what);
      if (least) assert.ok(circle.labels.length >= least, what);
      if (exactly) assert.deepEqual(circle.labels, exactly, what);
    });
  }
  assertNoPageErrors(page);
  await page.close();
});

/** The whole page's element count: what the views and lists cost. */
const elementCount = (page) => page.evaluate(() => document.querySelectorAll("*").length);

/**
 * The table cell at the centre of a table view scrolled half way, with the texts of its row's and
 * column's headers (the headers stay in sight while scrolling).
 */
function cellInSight(page, mode) {
  return page.evaluate(async (mode) => {
    const pane = document.querySelector(`[data-testid="tp-pane-${mode}"]`);
    pane.scrollTop = (pane.scrollHeight - pane.clientHeight) / 2;
    pane.scrollLeft = (pane.scrollWidth - pane.clientWidth) / 2;
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    const area = pane.getBoundingClientRect();
    const x = area.left + area.width / 2, y = area.top + area.height / 2;
    const cell = document.elementFromPoint(x, y);
    const head = document.elementsFromPoint(x, area.top + 4).find((e) => e.tagName === "TH");
    return { tag: cell.tagName, text: cell.textContent, row: cell.parentElement.firstElementChild.textContent,
             column: head && head.textContent, cells: pane.querySelectorAll("td").length };
  }, mode);
}

/** The entry at the centre of a scrolling list scrolled half way: its index and texts. */
function entryInSight(page, listSelector, entrySelector) {
  return page.evaluate(async ([listSelector, entrySelector]) => {
    const list = document.querySelector(listSelector);
    list.scrollTop = (list.scrollHeight - list.clientHeight) / 2;
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    const box = list.getBoundingClientRect();
    const hit = document.elementFromPoint(box.left + 40, box.top + box.height / 2);
    const entry = hit && hit.closest(entrySelector);
    return entry && { index: Number(entry.dataset.index), text: entry.textContent, value: entry.querySelector("input")?.value,
                      entries: list.querySelectorAll(entrySelector).length };
  }, [listSelector, entrySelector]);
}

const ELEMENTS_MAX = 6000;

for (const degrees of [2000, 500000]) {
  test(`${degrees} degrees: the page stays responsive and draws only what is in sight`, { timeout: 240000 }, async () => {
    const page = await openWithScale(degrees);
    const cents = (k) => ((k * 1200) / degrees).toFixed(1);
    const bounded = async (what) => {
      const count = await elementCount(page);
      assert.ok(count < ELEMENTS_MAX, `${what}: ${count} elements`);
    };
    await bounded("after loading the scale");

    for (const mode of ["matrix", "rotation"]) {
      await byTestId(page, `tp-view-${mode}`).click();
      const cell = await cellInSight(page, mode);
      assert.equal(cell.tag, "TD", `${mode}: ${JSON.stringify(cell)}`);
      const [row, column] = [Number(cell.row), Number(cell.column)];
      assert.ok(row > degrees / 4 && column > degrees / 4, `${mode}: ${JSON.stringify(cell)}`);
      // Equal steps: a matrix cell holds the step from its row's degree up to its column's; a
      // rotation's mode m, step i holds i steps whatever m is.
      const steps = mode === "matrix" ? (column - row + degrees) % degrees : column;
      assert.equal(cell.text, cents(steps), `${mode}: ${JSON.stringify(cell)}`);
      assert.ok(cell.cells < 4000, `${mode}: ${cell.cells} cells`);
      await bounded(mode);
    }
    for (const mode of ["circle", "polar", "truekeys"]) {
      await byTestId(page, `tp-view-${mode}`).click();
      await bounded(mode);
    }

    const field = await entryInSight(page, '[data-testid="tp-interval-list"]', ".tp-interval-row");
    assert.ok(field && field.index > degrees / 4, JSON.stringify(field));
    assert.equal(field.value, cents(field.index));
    assert.ok(field.text.startsWith(String(field.index)), JSON.stringify(field));
    assert.ok(field.entries < 200, `${field.entries} interval rows`);

    await byTestId(page, "tab-voice").click();
    await page.waitForFunction((n) => document.querySelector("#intervalList [data-testid='interval-1'] .name")?.textContent === "1"
                                      && document.querySelector("#intervalList").scrollHeight > 1000, degrees, { timeout: 120000 });
    const entry = await entryInSight(page, "#intervalList", ".interval");
    assert.ok(entry && entry.index > degrees / 4, JSON.stringify(entry));
    assert.equal(entry.text, `${entry.index}${cents(entry.index)}c`);
    assert.ok(entry.entries < 400, `${entry.entries} selector entries`);
    await bounded("voice tab");
    assertNoPageErrors(page);
    await page.close();
  });
}

// Each setting of the parameters and, where it moves them, the end of their ranges.
const SETTINGS = [["defaults", null], ["every parameter at its start", false], ["every parameter at its end", true]];
// What tabLayout (panel-mock.js) lists as faults; none may be listed. The WebKit page test
// (tests/integration/test_page_webkit.py) takes the same measure.
const FAULTS = ["scrolls", "overlaps", "clipped", "unlabelled", "narrow"];

test("every tab keeps its content 20 px inside the border, and fits without scrolling with its pieces whole and apart", async () => {
  const page = await openPanelPage(browser.context, server.url);
  for (const [setting, end] of SETTINGS) {
    if (end !== null) {
      await page.evaluate((e) => window.__mock.setEveryParameter(e), end);
      // The last parameter of the instrument's list has reached its knob.
      await page.waitForFunction((text) => document.querySelector('[data-testid="knob-value-reverbMix"]').textContent === text,
                                 end ? "100%" : "0%", { timeout: 30000 });
    }
    for (const tab of ["voice", "tuning", "synth", "effects"]) {
      await byTestId(page, `tab-${tab}`).click();
      const fit = await page.evaluate((tab) => {
        const app = document.querySelector('[data-testid="app"]');
        const style = getComputedStyle(app);
        const outer = app.getBoundingClientRect();
        const border = parseFloat(style.borderTopWidth);
        const inner = { left: outer.left + border + 20, top: outer.top + border + 20,
                        right: outer.right - border - 20, bottom: outer.bottom - border - 20 };
        const pane = document.querySelector(`[data-testid="pane-${tab}"]`);
        const outside = [];
        for (const element of [document.querySelector(".header"), document.querySelector('[data-testid="preset-bar"]'), pane,
                               ...pane.children]) {
          const r = element.getBoundingClientRect();
          if (r.left < inner.left - 0.5 || r.top < inner.top - 0.5 || r.right > inner.right + 0.5 || r.bottom > inner.bottom + 0.5)
            outside.push(`${element.className || element.tagName} ${JSON.stringify([r.left, r.top, r.right, r.bottom])}`);
        }
        return { outside, inner, header: document.querySelector(".header").getBoundingClientRect().top - inner.top,
                 layout: window.__mock.tabLayout() };
      }, tab);
      const what = `${setting}, ${tab}: ${fit.layout.pane.content} px of content in ${fit.layout.pane.box}`;
      assert.deepEqual(fit.outside, [], `${what}: ${JSON.stringify(fit.inner)}`);
      assert.equal(fit.header, 0, `${tab}: the header starts 20 px in`);
      assert.deepEqual(Object.fromEntries(FAULTS.map((f) => [f, fit.layout[f]])), Object.fromEntries(FAULTS.map((f) => [f, []])), what);
    }
  }

  // The tuning panel's sections open, with their menus; the column then scrolls by itself.
  await byTestId(page, "tab-tuning").click();
  await byTestId(page, "tp-library-header").click();
  await byTestId(page, "tp-generator-header").click();
  assert.deepEqual((await page.evaluate(() => window.__mock.tabLayout())).narrow, [], "the tuning panel's menus");
  assertNoPageErrors(page);
});
