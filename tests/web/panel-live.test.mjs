// The live displays against stand-in events: the mini keyboard lit by difference, the note list
// grouped by MIDI note with badges, arrows and cents, and the waveform views' collapsed requests
// and first fetch with retries.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startServer, launchBrowser } from "./mock-harness.mjs";
import { openPanelPage, byTestId, calls, expectText, assertNoPageErrors, settle } from "./panel-harness.mjs";

let server, browser;
before(async () => { server = await startServer(); browser = await launchBrowser(); });
after(async () => { await browser?.close(); await server?.close(); });

const note = (midi, { gain = 1, cents = 0, layers = 1 } = {}) =>
  Array.from({ length: layers }, (_, k) => ({ midi, pc: ((midi % 12) + 12) % 12, oct: Math.floor(midi / 12) - 1,
    hz: 440 * Math.pow(2, (midi - 69 + cents / 100) / 12), cents, gain: typeof gain === "function" ? gain(k) : gain }));
const send = async (page, notes) => {
  await page.evaluate((n) => window.__mock.sendActiveNotes(n), notes.flat());
  await settle(page);
};
const litKeys = (page) => page.$$eval(".kb-key.lit", (keys) => keys.map((k) => [Number(k.dataset.midi), k.querySelector(".kb-light").style.opacity]));

async function recordTuningCalls(page) {
  await page.waitForFunction(() => typeof window.tuningNoteOn === "function");
  await page.evaluate(() => {
    window.__tuningCalls = [];
    for (const name of ["tuningNoteOn", "tuningNoteOff"]) {
      const original = window[name];
      window[name] = (midi) => { window.__tuningCalls.push([name, midi]); original(midi); };
    }
  });
}
const takeTuningCalls = (page) => page.evaluate(() => window.__tuningCalls.splice(0));

test("the keyboard spans C2..B5 with 28 white keys of 25 px and black keys 7 px before the next white", async () => {
  const page = await openPanelPage(browser.context, server.url);
  const geometry = await page.$$eval(".kb-key", (keys) => keys.map((k) => [Number(k.dataset.midi), k.classList.contains("kb-black"), parseInt(k.style.left), parseInt(k.style.width)]));
  assert.equal(geometry.length, 48);
  assert.deepEqual(geometry[0], [36, false, 0, 25]);
  assert.deepEqual(geometry[1], [37, true, 18, 15]);
  assert.deepEqual(geometry[47], [83, false, 675, 25]);
  assert.equal(geometry.filter((g) => !g[1]).length, 28);
  assert.deepEqual(await page.$$eval(".kb-label", (l) => l.map((e) => e.textContent)), ["C2", "C3", "C4", "C5"]);
  await expectText(page, "note-placeholder", "Play a note to see chord voicing");
});

test("keys light by difference; the tuning panel hears note-on and note-off once per change", async () => {
  const page = await openPanelPage(browser.context, server.url);
  await recordTuningCalls(page);
  await send(page, [note(60), note(64, { gain: 0.5 }), note(67)]);
  assert.deepEqual(await litKeys(page), [[60, "1"], [64, "0.5"], [67, "1"]]);
  assert.deepEqual(await takeTuningCalls(page), [["tuningNoteOn", 60], ["tuningNoteOn", 64], ["tuningNoteOn", 67]]);

  // The same chord again touches no key.
  await page.evaluate(() => {
    window.__keyMutations = 0;
    new MutationObserver((m) => { window.__keyMutations += m.length; })
      .observe(document.querySelector(".kb"), { attributes: true, subtree: true, childList: true });
  });
  await send(page, [note(60), note(64, { gain: 0.5 }), note(67)]);
  assert.equal(await page.evaluate(() => window.__keyMutations), 0);
  assert.deepEqual(await takeTuningCalls(page), []);

  await send(page, [note(60), note(64, { gain: 0.25 }), note(69)]);
  assert.deepEqual(await litKeys(page), [[60, "1"], [64, "0.25"], [69, "1"]]);
  assert.deepEqual(await takeTuningCalls(page), [["tuningNoteOff", 67], ["tuningNoteOn", 69]]);

  // An empty list clears everything.
  await send(page, []);
  assert.deepEqual(await litKeys(page), []);
  assert.deepEqual((await takeTuningCalls(page)).sort(), [["tuningNoteOff", 60], ["tuningNoteOff", 64], ["tuningNoteOff", 69]]);
  await expectText(page, "note-placeholder", "Play a note to see chord voicing");
});

test("a repeated activeNotes text is applied once; a changed one is applied and a broken one logged every time", async () => {
  const page = await openPanelPage(browser.context, server.url);
  await page.waitForFunction(() => typeof window.updateHeldNotes === "function");
  await page.evaluate(() => {
    window.__held = [];
    const original = window.updateHeldNotes;
    window.updateHeldNotes = (notes, freqs) => { window.__held.push(notes); original(notes, freqs); };
  });
  const chord = [note(60), note(64, { gain: 0.5 })].flat();
  for (let i = 0; i < 3; ++i) await send(page, chord);
  assert.deepEqual(await page.evaluate(() => window.__held), [[60, 64]]);
  await send(page, [note(60)]);
  await send(page, chord);
  assert.deepEqual(await page.evaluate(() => window.__held), [[60, 64], [60], [60, 64]]);
  assert.deepEqual(await litKeys(page), [[60, "1"], [64, "0.5"]]);

  for (let i = 0; i < 2; ++i) await page.evaluate(() => window.__mock.sendRawActiveNotes("[oops"));
  await settle(page);
  assert.equal(page.consoleMessages.filter((m) => m.includes("Failed to parse activeNotes:")).length, 2);
  // A broken text changed nothing, so the chord on show needs no second application.
  await send(page, chord);
  assert.equal((await page.evaluate(() => window.__held)).length, 3);
  assert.deepEqual(await litKeys(page), [[60, "1"], [64, "0.5"]]);
});

test("the note list groups layers, marks notes off the keyboard and writes cents as it should", async () => {
  const page = await openPanelPage(browser.context, server.url);
  await send(page, [
    note(84, { cents: 5 }),
    note(60, { layers: 3, gain: (k) => [0.2, 0.8, 0.5][k], cents: 0.4 }),
    note(35, { cents: -12.34, gain: 0 }),
    note(64, { cents: -0.4 }),
  ]);
  const items = await page.$$eval('[data-testid="note-item"]', (items) => items.map((i) => ({
    name: i.querySelector(".note-name").textContent, arrow: i.querySelector(".note-arrow")?.textContent ?? "",
    badge: i.querySelector(".note-badge")?.textContent ?? "", hz: i.querySelector(".note-hz").textContent,
    cents: i.querySelector(".note-cents").textContent, tone: i.querySelector(".note-cents").classList[1],
    outside: i.classList.contains("outside"), opacity: i.style.opacity })));
  assert.deepEqual(items.map((i) => [i.name, i.arrow, i.badge, i.cents, i.tone, i.outside, i.opacity]), [
    ["B1", "↓", "", "-12.3¢", "flat", true, "0.3"],
    ["C4", "", "×3", "0¢", "zero", false, "0.86"],
    ["E4", "", "", "0¢", "zero", false, "1"],
    ["C6", "↑", "", "+5.0¢", "sharp", true, "1"],
  ]);
  assert.equal(items[1].hz, (440 * Math.pow(2, (60 - 69 + 0.004) / 12)).toFixed(1) + " Hz");
  assert.deepEqual(await litKeys(page), [[60, "0.8"], [64, "1"]]);

  await page.evaluate(() => window.__mock.sendRawActiveNotes("{not json"));
  await settle(page);
  assert.equal(await page.locator('[data-testid="note-item"]').count(), 4);
  assert.ok(page.consoleMessages.some((m) => m.includes("Failed to parse activeNotes:")));
});

test("the waveform view asks for the bank and position of its relays, collapsing requests in flight", async () => {
  const page = await openPanelPage(browser.context, server.url);
  await page.waitForFunction(() => window.TessavineLive.waveformViews.every((w) => w.view.samples));
  await settle(page, 100);
  await page.evaluate(() => { window.__mock.control.frameDelayMs = 300; });
  const before = (await calls(page, "getWavetableFrameForPosition")).length;
  // The ten moves come while the bank's frame is being fetched: in the page, right after that
  // fetch went out, and long before its answer.
  await page.evaluate(async (n) => {
    window.__mock.setParameter("wavetableBank", 3);
    while (window.__mock.calls("getWavetableFrameForPosition").length <= n) await new Promise((r) => setTimeout(r, 1));
    for (let i = 1; i <= 10; ++i) window.__mock.setParameter("wavetablePos", 0.5 + i / 100);
  }, before);
  await page.waitForFunction((n) => window.__mock.calls("getWavetableFrameForPosition").length >= n + 2, before);
  await settle(page, 800);
  const sent = (await calls(page, "getWavetableFrameForPosition")).slice(before);
  assert.equal(sent.length, 2, JSON.stringify(sent));
  assert.deepEqual(sent[0], [3, 0.5]);
  assert.deepEqual(sent[1], [3, 0.6]);

  // Views on a hidden tab (the Voice tab is on show) ask for nothing on modulated positions.
  await page.evaluate(() => { window.__mock.control.frameDelayMs = 0; });
  const hidden = (await calls(page, "getWavetableFrameForPosition")).length;
  await page.evaluate(() => window.__mock.sendModPos(0.25, 0.75));
  await settle(page, 100);
  assert.equal((await calls(page, "getWavetableFrameForPosition")).length, hidden);

  // On show, modulated positions fetch both views with their own banks.
  await byTestId(page, "tab-synth").click();
  await settle(page, 100);
  await page.evaluate(() => window.__mock.sendModPos(0.25, 0.75));
  await page.waitForFunction(() => JSON.stringify(window.__mock.calls("getWavetableFrameForPosition").slice(-2).map((c) => c.args))
    === JSON.stringify([[3, 0.25], [1, 0.75]]), null, { timeout: 30000 }).catch(() => {});
  assert.deepEqual((await calls(page, "getWavetableFrameForPosition")).slice(-2), [[3, 0.25], [1, 0.75]]);

  // The frame on show for the same bank and position is not asked for again; B without LFO
  // stays quiet while A moves on.
  const shown = (await calls(page, "getWavetableFrameForPosition")).length;
  await page.evaluate(() => window.__mock.sendModPos(0.25, 0.75));
  await settle(page, 100);
  assert.equal((await calls(page, "getWavetableFrameForPosition")).length, shown);
  await page.evaluate(() => window.__mock.sendModPos(0.3, 0.75));
  await page.waitForFunction((n) => window.__mock.calls("getWavetableFrameForPosition").length > n, shown, { timeout: 30000 })
    .catch(() => {});
  await settle(page, 100);
  assert.deepEqual((await calls(page, "getWavetableFrameForPosition")).slice(shown), [[3, 0.3]]);
  assertNoPageErrors(page);
});

test("the first fetch retries every 500 ms while the backend answers nothing, at most eight times", async () => {
  // The page's timers run on the test's clock: a loaded machine cannot make the attempts late.
  const page = await openPanelPage(browser.context, server.url, {
    before: () => { window.__mock.control.frameFailuresLeft = 1e9; }, clock: true,
  });
  await page.clock.runFor(5200);
  const after = (await calls(page, "getWavetableFrameForPosition")).length;
  await page.clock.runFor(1200);
  assert.equal((await calls(page, "getWavetableFrameForPosition")).length, after, "attempts stopped");
  // Two views, eight timed attempts each, plus the fetches of the relays' first values.
  assert.ok(after >= 16 && after <= 20, String(after));
  assert.ok(await page.evaluate(() => window.TessavineLive.waveformViews.every((w) => !w.view.samples)));

  // A late backend: the retries pick the frame up once it answers.
  const late = await openPanelPage(browser.context, server.url, {
    before: () => { window.__mock.control.frameFailuresLeft = 5; },
  });
  await late.waitForFunction(() => window.TessavineLive.waveformViews.every((w) => w.view.samples), null, { timeout: 30000 });
});

test("waveform canvases are sized by the device pixel ratio and draw the frame", async () => {
  const context = browser.context;
  const page = await openPanelPage(context, server.url);
  await byTestId(page, "tab-synth").click();
  await page.waitForFunction(() => window.TessavineLive.waveformViews.every((w) => w.view.samples));
  const info = await page.$eval('[data-testid="waveform-a-canvas"]', (canvas) => {
    const g = canvas.getContext("2d");
    const px = (x, y) => Array.from(g.getImageData(x, y, 1, 1).data.slice(0, 3));
    return { size: [canvas.width, canvas.height], ratio: window.devicePixelRatio, corner: px(0, 0), ground: px(5, 60) };
  });
  assert.deepEqual(info.size, [120 * info.ratio, 68 * info.ratio]);
  assert.deepEqual(info.corner, [0x5c, 0x40, 0x33]);
  assert.deepEqual(info.ground, [0x1a, 0x1a, 0x1a]);
  // At twice the pixel ratio the buffer doubles while the drawing keeps its page size.
  await page.evaluate(() => {
    Object.defineProperty(window, "devicePixelRatio", { value: 2, configurable: true });
    for (const w of window.TessavineLive.waveformViews) w.view.resize();
  });
  assert.deepEqual(await page.$eval('[data-testid="waveform-a-canvas"]', (c) => [c.width, c.height]), [240, 136]);
});

test("damaged note events are skipped item by item and never break the page", async () => {
  const page = await openPanelPage(browser.context, server.url);
  const payloads = [
    "null", "{}", "42", '"text"', "[null, 1, \"x\", []]",
    JSON.stringify([{ midi: "sixty" }, { midi: 60.5 }, { midi: null }]),
    JSON.stringify([{ midi: 61, pc: "<img src=x onerror=window.__pwned=1>", oct: "<b>", hz: "x", cents: "y", gain: "z" }]),
    JSON.stringify([{ midi: 62, pc: 99, oct: 4, hz: 293.7, cents: 1e308, gain: 7 }]),
  ];
  for (const text of payloads) await page.evaluate((t) => window.__mock.sendRawActiveNotes(t), text);
  await settle(page, 50);
  assert.equal(await page.evaluate(() => window.__pwned), undefined);
  // The last one stands: its name comes from its MIDI number, its gain is held to 1.
  assert.deepEqual(await page.$$eval('[data-testid="note-name"]', (e) => e.map((x) => x.textContent)), ["D4"]);
  assert.deepEqual(await litKeys(page), [[62, "1"]]);
  assertNoPageErrors(page, ["Failed to parse activeNotes:"]);
});

test("a held chord whose gains move keeps its note items and only takes the new opacity", async () => {
  const page = await openPanelPage(browser.context, server.url);
  await send(page, [note(60, { gain: 1 }), note(64, { gain: 1 })]);
  await settle(page, 50);
  await page.evaluate(() => { window.__items = [...document.querySelectorAll('[data-testid="note-item"]')]; });
  await send(page, [note(60, { gain: 0 }), note(64, { gain: 0.5 })]);
  await settle(page, 50);
  const kept = await page.evaluate(() => [...document.querySelectorAll('[data-testid="note-item"]')].every((e, i) => e === window.__items[i]));
  assert.ok(kept, "the items were rebuilt although only the gains moved");
  assert.deepEqual(await page.$$eval('[data-testid="note-item"]', (items) => items.map((e) => Number(e.style.opacity))), [0.3, 0.65]);

  // Another note rebuilds the list.
  await send(page, [note(60, { gain: 1 }), note(67, { gain: 1 })]);
  await settle(page, 50);
  assert.deepEqual(await page.$$eval('[data-testid="note-item"]', (items) => items.map((e) => e.dataset.midi)), ["60", "67"]);
  assertNoPageErrors(page);
});
