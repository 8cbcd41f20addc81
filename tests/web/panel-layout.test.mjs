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
  await page.evaluate((n) => {
    const engine = window.__mock.engine;
    engine.scale = Array.from({ length: n + 1 }, (_, i) => (i * 1200) / n);
    engine.name = n + "-EDO";
    engine.enabled = Array(n).fill(true);
    window.__mock.setParameter("tuning_temperamentPreset", 1 + (n % 9));
  }, degrees);
  await page.waitForFunction((n) => document.querySelector('[data-testid="tp-interval-count"]').textContent === `Intervals (${n} notes)`,
                             degrees, { timeout: 120000 });
  return page;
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

test("the pitch circle keeps every degree's dot and labels only as many as fit without overlap", async () => {
  for (const degrees of [12, 19, 72]) {
    const page = await openWithScale(degrees);
    const circle = await page.evaluate(() => {
      const svg = document.querySelector('[data-testid="tp-circle"]');
      const labels = [...svg.querySelectorAll(".tp-circle-label")].map((l) => ({ text: l.textContent, box: l.getBoundingClientRect() }));
      const overlaps = [];
      labels.forEach((a, i) => labels.slice(i + 1).forEach((b) => {
        if (a.box.left < b.box.right && b.box.left < a.box.right && a.box.top < b.box.bottom && b.box.top < a.box.bottom)
          overlaps.push(a.text + "/" + b.text);
      }));
      return { dots: svg.querySelectorAll('[data-testid^="tp-dot-"]').length, labels: labels.map((l) => l.text), overlaps };
    });
    assert.equal(circle.dots, degrees);
    assert.deepEqual(circle.overlaps, [], `${degrees} degrees`);
    assert.equal(circle.labels[0], degrees === 12 ? "C" : "0");
    assert.ok(circle.labels.length >= Math.min(degrees, 24), `${degrees} degrees: ${circle.labels.length} labels`);
    if (degrees <= 19) assert.equal(circle.labels.length, degrees);
    await page.close();
  }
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

test("every tab keeps its content 20 px inside the border, and fits without scrolling", async () => {
  const page = await openPanelPage(browser.context, server.url);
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
      return { outside, inner, overflow: pane.scrollHeight - pane.clientHeight,
               header: document.querySelector(".header").getBoundingClientRect().top - inner.top };
    }, tab);
    assert.deepEqual(fit.outside, [], `${tab}: ${JSON.stringify(fit.inner)}`);
    assert.equal(fit.header, 0, `${tab}: the header starts 20 px in`);
    assert.equal(fit.overflow, 0, `${tab}: the pane fits`);
  }
  assertNoPageErrors(page);
});
