// Figures of the tuning panel and the live displays in Chromium, timed by the page itself:
// one "activeNotes" event with 24 sounding layers, a redraw of each tuning view, and opening the
// tuning library (from the click until its list is drawn).
//
// Run: (cd tests/web && npm ci) once, then `node bench/page/panel-bench.mjs [events]`.
import { startServer, launchBrowser } from "../../tests/web/mock-harness.mjs";
import { openPanelPage } from "../../tests/web/panel-harness.mjs";

const events = Number(process.argv[2] || 300);
const server = await startServer();
const browser = await launchBrowser();
const summary = (values) => {
  const sorted = values.slice().sort((a, b) => a - b);
  return `median ${sorted[Math.floor(sorted.length / 2)].toFixed(3)} ms, p95 ${sorted[Math.floor(sorted.length * 0.95)].toFixed(3)} ms, max ${sorted[sorted.length - 1].toFixed(3)} ms`;
};

try {
  const page = await openPanelPage(browser.context, server.url);

  // 24 layers: eight voices of a three-note chord, each note on three octave layers, moving every event.
  for (const view of ["circle", "truekeys"]) {
    await page.click(`[data-testid="tab-tuning"]`);
    await page.click(`[data-testid="tp-view-${view}"]`);
    const times = await page.evaluate((count) => {
      const times = [];
      for (let e = 0; e < count; ++e) {
        const notes = [];
        for (let v = 0; v < 8; ++v)
          for (let layer = 0; layer < 3; ++layer) {
            const midi = 36 + ((e + v * 5) % 24) + layer * 12;
            notes.push({ midi, pc: midi % 12, oct: Math.floor(midi / 12) - 1, hz: 440 * 2 ** ((midi - 69) / 12),
                         cents: (v - 4) * 3.3, gain: 0.5 + layer * 0.2 });
          }
        const text = JSON.stringify(notes);
        const t0 = performance.now();
        window.TessavineLive.updateActiveNotes(JSON.parse(text));
        times.push(performance.now() - t0);
      }
      return times;
    }, events);
    console.log(`activeNotes event, 24 layers, ${view} view shown: ${summary(times)} (${events} events)`);
  }

  // View redraws for a 12-degree and a 72-degree scale.
  for (const [label, id] of [["12 degrees", null], ["72 degrees", "edo/72"]]) {
    if (id) await page.evaluate(() => {
      const e = window.__mock.engine;
      e.scale = Array.from({ length: 73 }, (_, i) => (i * 1200) / 72);
      e.name = "72-EDO";
      window.__mock.setParameter("tuning_temperamentPreset", 10);
    });
    if (id) await page.waitForFunction(() => document.querySelector('[data-testid="tp-interval-count"]').textContent === "Intervals (72 notes)");
    for (const view of ["circle", "polar", "matrix", "truekeys", "rotation"]) {
      const times = await page.evaluate((v) => {
        const button = document.querySelector(`[data-testid="tp-view-${v}"]`);
        const times = [];
        for (let i = 0; i < 30; ++i) {
          const t0 = performance.now();
          button.click();
          times.push(performance.now() - t0);
        }
        return times;
      }, view);
      console.log(`view redraw, ${label}, ${view}: ${summary(times)}`);
    }
  }

  // Library: click on the closed section until its list is drawn (first opening fetches the list).
  const opens = [];
  for (let i = 0; i < 10; ++i) {
    const fresh = await openPanelPage(browser.context, server.url);
    await fresh.click(`[data-testid="tab-tuning"]`);
    const t = await fresh.evaluate(() => new Promise((resolve) => {
      const t0 = performance.now();
      const list = document.querySelector('[data-testid="tp-library-list"]');
      new MutationObserver(() => { if (list.children.length > 0) resolve(performance.now() - t0); })
        .observe(list, { childList: true });
      document.querySelector('[data-testid="tp-library-header"]').click();
    }));
    opens.push(t);
    await fresh.close();
  }
  console.log(`library open (first opening, list fetched and drawn): ${summary(opens)}`);
} finally {
  await browser.close();
  await server.close();
}
