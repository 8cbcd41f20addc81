// Figures of the editor page in Chromium: load until every control shows its value, the time a
// knob drag step takes to reach its text, and the page's script work while nothing changes.
//
// Run: (cd tests/web && npm ci) once, then `node bench/page/page-bench.mjs [runs]`.
import { startServer, launchBrowser, openPage } from "../../tests/web/mock-harness.mjs";

const runs = Number(process.argv[2] || 10);
const server = await startServer();
const browser = await launchBrowser();
const median = (values) => values.slice().sort((a, b) => a - b)[Math.floor(values.length / 2)];

try {
  // Load: from navigation start until all 46 controls show their relay values.
  const loads = [];
  const page = await openPage(browser.context, server.url);
  for (let i = 0; i < runs; ++i) {
    await page.reload();
    const handle = await page.waitForFunction(() => {
      const knobs = [...document.querySelectorAll("[data-testid^='knob-value-']")];
      const ready = knobs.length === 37 && knobs.every((e) => e.textContent.length > 0)
        && document.querySelectorAll("#intervalList .interval").length > 0
        && document.querySelector("[data-testid=switch-chorusBypass]").textContent.length > 0;
      return ready && performance.now();
    }, null, { polling: "raf" });
    loads.push(await handle.jsonValue());
  }
  console.log(`page load to all controls showing values: median ${median(loads).toFixed(1)} ms, max ${Math.max(...loads).toFixed(1)} ms (${runs} loads)`);

  // Drag: one mouse move step; the text must change in the same task, before the next frame.
  const drag = await page.evaluate(async () => {
    const dial = document.querySelector("[data-testid=knob-dial-complexity]");
    const text = document.querySelector("[data-testid=knob-value-complexity]");
    const r = dial.getBoundingClientRect();
    let y = r.top + r.height / 2;
    dial.dispatchEvent(new MouseEvent("mousedown", { bubbles: true, clientX: r.left + 5, clientY: y, button: 0 }));
    const times = [];
    let sameFrame = 0;
    for (let i = 0; i < 100; ++i) {
      const before = text.textContent;
      y += i < 50 ? -2 : 2;
      const t0 = performance.now();
      document.dispatchEvent(new MouseEvent("mousemove", { bubbles: true, clientX: r.left + 5, clientY: y }));
      const changed = text.textContent !== before;
      times.push(performance.now() - t0);
      if (changed) ++sameFrame;
      await new Promise((resolve) => requestAnimationFrame(resolve));
    }
    document.dispatchEvent(new MouseEvent("mouseup", { bubbles: true }));
    times.sort((a, b) => a - b);
    return { median: times[50], max: times[99], sameFrame };
  });
  console.log(`knob drag step to text: median ${drag.median.toFixed(3)} ms, max ${drag.max.toFixed(3)} ms; text updated before the next frame in ${drag.sameFrame}/100 steps`);

  // Idle: script and task time over five seconds with nothing changing.
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Performance.enable");
  const metric = async () => Object.fromEntries((await cdp.send("Performance.getMetrics")).metrics.map((m) => [m.name, m.value]));
  const a = await metric();
  await page.waitForTimeout(5000);
  const b = await metric();
  const script = (b.ScriptDuration - a.ScriptDuration) * 1000;
  const task = (b.TaskDuration - a.TaskDuration) * 1000;
  console.log(`idle page over 5 s: script ${script.toFixed(2)} ms, all tasks ${task.toFixed(2)} ms (${(task / 50).toFixed(3)} % of one core)`);
} finally {
  await browser.close();
  await server.close();
}
