// The Tuning tab's layout in an 800 x 500 page against the stand-in engine: whatever view is on
// show and however many degrees the scale has, the pointer reaches every control of the
// right-hand column at its centre, and a table larger than the view area scrolls inside it.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startServer, launchBrowser } from "./mock-harness.mjs";
import { openPanelPage, byTestId, expectText, assertNoPageErrors } from "./panel-harness.mjs";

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
  await expectText(page, "tp-interval-count", `Intervals (${degrees} notes)`);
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
