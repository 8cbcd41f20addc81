// What one large page message costs the page server: the time from posting one getTonicNote
// call whose arguments are 12 MiB of JSON until its answer arrives, and the server's memory
// growth (peak, and what is still held after the answer), for arguments of several shapes.
// Every run starts a fresh page server, so that the peak belongs to that one message.
//
// Run: (cd tests/web && npm ci) once, then `node bench/page/message-bench.mjs [runs]` after a
// build; TESSAVINE_PAGE_SERVER names another page server. Medians over the runs are printed.
import { readFileSync } from "node:fs";
import { openEditorPage } from "../../tests/web/harness.mjs";

const runs = Number(process.argv[2] || 3);
const size = 12 * 1024 * 1024;
const median = (values) => values.slice().sort((a, b) => a - b)[Math.floor(values.length / 2)];

// The arguments' JSON text, built in the page: a unit repeated until the text is `size` long.
const shapes = [
  ["one string", "string"],
  ["numbers [0,0,...]", "0"],
  ["empty arrays [[],[],...]", "[]"],
  ["arrays nested 65 deep", "[".repeat(65) + "]".repeat(65)],
  ["17-member objects", "{" + Array.from({ length: 17 }, (_, i) => `"m${i}":${i}`).join(",") + "}"],
];

/** Resident and peak resident memory of a process, in MB. */
function memoryOf(pid) {
  const status = readFileSync(`/proc/${pid}/status`, "utf8");
  const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, "m").exec(status)[1]) / 1024;
  return { rss: field("VmRSS"), peak: field("VmHWM") };
}

console.log(`one getTonicNote whose arguments are ${size / 1048576} MiB of JSON; medians of ${runs} fresh page servers`);
console.log("| Arguments | Time to the answer | Peak memory growth | Held after the answer |");
console.log("|---|---|---|---|");

for (const [label, unit] of shapes) {
  const times = [], peaks = [], kept = [];

  for (let run = 0; run < runs; ++run) {
    const session = await openEditorPage();
    try {
      const { page, server } = session;
      // The page's own first calls are answered before the measurement starts.
      await page.waitForFunction(() => document.querySelectorAll("#intervalList .interval").length > 0);
      await page.evaluate(([unit, size]) => {
        let text;
        if (unit === "string") {
          text = JSON.stringify(["a".repeat(size - 4)]);
        } else {
          const count = Math.floor((size - 2) / (unit.length + 1));
          text = "[" + Array(count).fill(unit).join(",") + "]";
        }
        window.__benchArguments = JSON.parse(text);
      }, [unit, size]);

      const before = memoryOf(server.process.pid);
      const elapsed = await page.evaluate(() => new Promise((resolve) => {
        const backend = window.__JUCE__.backend;
        const id = 987654321;
        const start = performance.now();
        const handle = backend.addEventListener("__juce__complete", (answer) => {
          if (answer.promiseId !== id) return;
          backend.removeEventListener(handle);
          resolve(performance.now() - start);
        });
        backend.emitEvent("__juce__invoke", { name: "getTonicNote", params: window.__benchArguments, resultId: id });
      }));
      const after = memoryOf(server.process.pid);

      times.push(elapsed);
      peaks.push(after.peak - before.rss);
      kept.push(after.rss - before.rss);
    } finally {
      await session.close();
    }
  }

  console.log(`| ${label} | ${(median(times) / 1000).toFixed(2)} s | +${median(peaks).toFixed(0)} MB | +${median(kept).toFixed(0)} MB |`);
}
