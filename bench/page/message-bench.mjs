// What one large page message costs the page server: the time from posting one getTonicNote
// call until its answer arrives, and the server's memory growth (peak, and what is still held
// after the answer), for a call whose arguments are 12 MiB of JSON of several shapes, and for
// one whose id is a 16 MiB string, plain or all escapes, which the answer echoes. Every run
// starts a fresh page server, so that the peak belongs to that one message.
//
// Run: (cd tests/web && npm ci) once, then `node bench/page/message-bench.mjs [runs]` after a
// build; TESSAVINE_PAGE_SERVER names another page server. Medians over the runs are printed.
import { readFileSync } from "node:fs";
import { openEditorPage } from "../../tests/web/harness.mjs";

const runs = Number(process.argv[2] || 3);
const median = (values) => values.slice().sort((a, b) => a - b)[Math.floor(values.length / 2)];
const MiB = 1024 * 1024;

// Each call's JSON text is built in the page: the arguments as a unit repeated until their text
// is `size` long, or the id as one string whose JSON text is `size` long.
const tables = [
  ["Arguments", 12 * MiB, "params", [
    ["one string", "string"],
    ["numbers [0,0,...]", "0"],
    ["empty arrays [[],[],...]", "[]"],
    ["arrays nested 65 deep", "[".repeat(65) + "]".repeat(65)],
    ["17-member objects", "{" + Array.from({ length: 17 }, (_, i) => `"m${i}":${i}`).join(",") + "}"],
  ]],
  // The id as long as a message may carry it: the page server reads messages of up to 16 MiB.
  ["Id (echoed by the answer)", 16 * MiB - 4096, "resultId", [
    ["one plain string", "a"],
    ["one string of \\\" escapes", "\""],
  ]],
];

/** Resident and peak resident memory of a process, in MB. */
function memoryOf(pid) {
  const status = readFileSync(`/proc/${pid}/status`, "utf8");
  const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, "m").exec(status)[1]) / 1024;
  return { rss: field("VmRSS"), peak: field("VmHWM") };
}

for (const [heading, size, part, shapes] of tables) {
  console.log(`\none getTonicNote whose ${part} is ${(size / MiB).toFixed(2)} MiB of JSON; medians of ${runs} fresh page servers`);
  console.log(`| ${heading} | Time to the answer | Peak memory growth | Held after the answer |`);
  console.log("|---|---|---|---|");

  for (const [label, unit] of shapes) {
    const times = [], peaks = [], kept = [];

    for (let run = 0; run < runs; ++run) {
      const session = await openEditorPage();
      try {
        const { page, server } = session;
        // The page's own first calls are answered before the measurement starts.
        await page.waitForFunction(() => document.querySelectorAll("#intervalList .interval").length > 0);
        await page.evaluate(([part, unit, size]) => {
          const call = { params: [], resultId: 987654321 };
          if (part === "resultId") {
            // A character whose JSON is two bytes (an escape) is repeated half as often.
            call.resultId = unit.repeat((size - 2) / JSON.stringify(unit).slice(1, -1).length);
          } else if (unit === "string") {
            call.params = [ "a".repeat(size - 4) ];
          } else {
            const count = Math.floor((size - 2) / (unit.length + 1));
            call.params = JSON.parse("[" + Array(count).fill(unit).join(",") + "]");
          }
          window.__benchCall = call;
        }, [part, unit, size]);

        const before = memoryOf(server.process.pid);
        const elapsed = await page.evaluate(() => new Promise((resolve) => {
          const backend = window.__JUCE__.backend;
          const call = window.__benchCall;
          const start = performance.now();
          const handle = backend.addEventListener("__juce__complete", (answer) => {
            if (answer.promiseId !== call.resultId) return;
            backend.removeEventListener(handle);
            resolve(performance.now() - start);
          });
          backend.emitEvent("__juce__invoke", { name: "getTonicNote", params: call.params, resultId: call.resultId });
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
}
