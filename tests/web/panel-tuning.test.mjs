// The tuning panel against a stand-in engine: labels that follow the tonic, tonic arrows, interval
// edits, generators and their names, the library, file buttons, relay-bound controls, the five
// views' geometry and the degree highlight of sounding notes.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startServer, launchBrowser } from "./mock-harness.mjs";
import { openPanelPage, byTestId, textOf, calls, expectText, assertNoPageErrors, settle } from "./panel-harness.mjs";

let server, browser;
before(async () => { server = await startServer(); browser = await launchBrowser(); });
after(async () => { await browser?.close(); await server?.close(); });

const openTuning = async () => {
  const page = await openPanelPage(browser.context, server.url);
  await byTestId(page, "tab-tuning").click();
  return page;
};
const degreeLabels = (page) => page.$$eval('[data-testid^="tp-degree-label-"]', (e) => e.map((x) => x.textContent));

async function loadFromLibrary(page, id) {
  if (!(await page.locator(".tp-library.open").count())) await byTestId(page, "tp-library-header").click();
  await page.locator(`[data-testid="tp-library-item"][data-id="${id}"]`).click();
}

test("labels follow the tonic; tonic arrows wrap through the twelve pitch classes", async () => {
  const page = await openTuning();
  assert.deepEqual(await degreeLabels(page), ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B", "C"]);
  await byTestId(page, "tp-tonic-up").click();
  await byTestId(page, "tp-tonic-up").click();
  await expectText(page, "tp-tonic-name", "D");
  assert.deepEqual(await degreeLabels(page), ["D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B", "C", "C#", "D"]);
  assert.deepEqual(await calls(page, "setTonicNote"), [[1], [2]]);

  const fresh = await openTuning();
  await byTestId(fresh, "tp-tonic-down").click();
  await expectText(fresh, "tp-tonic-name", "B");
  await byTestId(fresh, "tp-tonic-up").click();
  await expectText(fresh, "tp-tonic-name", "C");
  assert.deepEqual(await calls(fresh, "setTonicNote"), [[11], [0]]);
  assertNoPageErrors(page);
});

test("a 19-degree scale is labelled by number, its period row 19; the tonic still runs through 12", async () => {
  const page = await openTuning();
  await loadFromLibrary(page, "edo/19");
  await expectText(page, "tp-interval-count", "Intervals (19 notes)");
  assert.deepEqual(await degreeLabels(page), Array.from({ length: 20 }, (_, i) => String(i)));
  await expectText(page, "tp-scale-name", "19-EDO");
  for (let i = 0; i < 12; ++i) await byTestId(page, "tp-tonic-up").click();
  await expectText(page, "tp-tonic-name", "C");
  // The page's interval selector heard "tuningScaleChanged".
  await page.waitForFunction(() => document.querySelectorAll("[data-testid^='interval-'].interval").length === 19);
});

test("generators send their fields as typed and name the scale", async () => {
  // type, fields to type, native and its arguments, the name sent with the scale
  const CASES = [
    ["edo", { divisions: "19", period: "1200" }, "generateEDO", [19, 1200], "19-EDO"],
    ["edo", { divisions: "19", period: "1902" }, "generateEDO", [19, 1902], "19-EDO (1902c)"],
    ["edo", { divisions: "100", period: "1200" }, "generateEDO", [100, 1200], null],
    ["harmonic", { start: "8", end: "16" }, "generateHarmonicSeries", [8, 16], "Harmonics 8-16"],
    ["rank2", { generator: "696.6", period: "1200", count: "12" }, "generateRank2", [696.6, 1200, 12], "Rank-2 (696.6c, 12 notes)"],
  ];
  const page = await openTuning();
  await byTestId(page, "tp-generator-header").click();
  for (const [type, fields, native, args, name] of CASES) {
    await byTestId(page, "tp-generator-type").selectOption(type);
    for (const [key, value] of Object.entries(fields)) await byTestId(page, `tp-gen-${type}-${key}`).fill(value);
    const before = (await calls(page, "applyGeneratedScale")).length;
    await byTestId(page, "tp-generate").click();
    await page.waitForFunction((n) => window.__mock.calls("applyGeneratedScale").length > n, before);
    const sent = await calls(page, native);
    assert.deepEqual(sent[sent.length - 1], args, `${type} ${JSON.stringify(fields)}`);
    if (name) {
      const applied = await calls(page, "applyGeneratedScale");
      assert.equal(applied[applied.length - 1][1], name);
      await expectText(page, "tp-scale-name", name);
    }
  }
  // Switching the type redraws the fields with their defaults.
  await byTestId(page, "tp-generator-type").selectOption("edo");
  assert.equal(await byTestId(page, "tp-gen-edo-divisions").inputValue(), "19");
});

test("an interval field takes numbers and restores anything else", async () => {
  const page = await openTuning();
  const field = byTestId(page, "tp-cents-1");
  await field.fill("abc");
  await field.press("Enter");
  assert.equal(await field.inputValue(), "100.0");
  await field.fill("");
  await field.press("Enter");
  assert.equal(await field.inputValue(), "100.0");
  assert.deepEqual(await calls(page, "setSingleInterval"), []);
  await field.fill("105.5");
  await field.press("Enter");
  await page.waitForFunction(() => window.__mock.calls("setSingleInterval").length === 1);
  assert.deepEqual(await calls(page, "setSingleInterval"), [[1, 105.5]]);
  assert.equal(await byTestId(page, "tp-cents-12").getAttribute("readonly"), "");
});

test("the reference knob drags half a hertz per pixel up to 480 Hz and follows its relay", async () => {
  const page = await openTuning();
  await expectText(page, "tp-ref-value", "440.0 Hz");
  const box = await byTestId(page, "tp-ref-knob").boundingBox();
  const x = box.x + box.width / 2, y = box.y + box.height / 2;
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(x, y - 40, { steps: 4 });
  await expectText(page, "tp-ref-value", "460.0 Hz");
  await page.mouse.move(x, y - 80, { steps: 4 });
  await expectText(page, "tp-ref-value", "480.0 Hz");
  await page.mouse.move(x, y - 150, { steps: 4 });
  await expectText(page, "tp-ref-value", "480.0 Hz");
  assert.equal(await byTestId(page, "tp-ref-knob").getAttribute("data-angle"), "135.00");
  await page.mouse.up();
  await page.waitForFunction(() => window.__mock.value("tuning_masterTune") === 480);
  const log = await page.evaluate(() => window.__mock.log.filter((e) => e.id === "tuning_masterTune").map((e) => e.type));
  assert.equal(log[0], "begin");
  assert.equal(log[log.length - 1], "end");

  // Host changes reach the knob, the stretch and the bend-range controls at once.
  await page.evaluate(() => { window.__mock.setParameter("tuning_masterTune", 430);
                              window.__mock.setParameter("tuning_octaveStretch", 1.1);
                              window.__mock.setParameter("tuning_pitchBendRange", 12); });
  await expectText(page, "tp-ref-value", "430.0 Hz");
  await expectText(page, "tp-stretch-value", "1.10");
  await expectText(page, "tp-bend-value", "12 st");

  // Moving the sliders sends plain values over their ranges.
  await byTestId(page, "tp-stretch").fill("1.25");
  await byTestId(page, "tp-bend").fill("48");
  await page.waitForFunction(() => window.__mock.value("tuning_octaveStretch") === 1.25 && window.__mock.value("tuning_pitchBendRange") === 48);
  await expectText(page, "tp-stretch-value", "1.25");
  await expectText(page, "tp-bend-value", "48 st");
});

test("A4 REF, Stretch and PB Range show the instrument's values that came before the panel listened, on every load", async () => {
  // The relays hear their first values as soon as the page asks, before the panel starts.
  const page = await openPanelPage(browser.context, server.url, { ahead: () => {
    window.__mockFirstValuesAtOnce = true;
    sessionStorage.setItem("mockValues", JSON.stringify({ tuning_masterTune: 432, tuning_octaveStretch: 1.1, tuning_pitchBendRange: 12 }));
  } });
  const shown = [];
  for (let load = 0; load < 3; ++load) {
    if (load > 0) {
      await page.reload();
      await page.waitForFunction(() => document.querySelector('[data-testid="tp-interval-count"]')?.textContent.length > 0);
    }
    shown.push(await page.evaluate(() => ["tp-ref-value", "tp-stretch-value", "tp-bend-value"]
      .map((id) => document.querySelector(`[data-testid="${id}"]`).textContent)
      .concat(document.querySelector('[data-testid="tp-ref-knob"]').dataset.angle).join(" ")));
  }
  assert.deepEqual(shown, Array(3).fill("432.0 Hz 1.10 12 st -27.00"));
  assertNoPageErrors(page);
});

test("the library is fetched once, filters by category, shows names as text and loads on click", async () => {
  const page = await openTuning();
  await byTestId(page, "tp-library-header").click();
  await page.waitForSelector('[data-testid="tp-library-item"]');
  assert.equal(await page.locator('[data-testid="tp-library-item"]').count(), 4);
  assert.ok((await page.locator('.tp-library-name').allTextContents()).includes("<b>Pelog</b>"));
  await byTestId(page, "tp-library-header").click();
  await byTestId(page, "tp-library-header").click();
  assert.equal((await calls(page, "getEmbeddedTuningList")).length, 1);

  await byTestId(page, "tp-library-category").selectOption("Historical");
  assert.deepEqual(await page.locator(".tp-library-name").allTextContents(), ["Pythagorean"]);
  await byTestId(page, "tp-library-category").selectOption("all");
  assert.equal(await page.locator('[data-testid="tp-library-item"]').count(), 4);

  await page.locator('[data-testid="tp-library-item"][data-id="hist/pyth"]').click();
  await expectText(page, "tp-scale-name", "Pythagorean");
  assert.equal(await byTestId(page, "tp-cents-1").inputValue(), "90.2");
  assert.deepEqual(await calls(page, "loadEmbeddedTuning"), [["hist/pyth"]]);
  assert.equal(await page.evaluate(() => window.__mock.engine.name), "Pythagorean");
  assertNoPageErrors(page);
});

test("file buttons call their natives; a loaded .scl reloads the panel, an empty answer changes nothing", async () => {
  const page = await openTuning();
  for (const [id, native] of [["loadKbm", "loadKBMFile"], ["saveScl", "saveScalaFile"], ["saveKbm", "saveKBMFile"], ["exportHtml", "exportTuningHTML"]]) {
    await byTestId(page, "tp-file-" + id).click();
    await page.waitForFunction((n) => window.__mock.calls(n).length === 1, native);
  }
  await expectText(page, "tp-scale-name", "12-TET Standard");
  await page.evaluate(() => { window.__mock.control.sclAnswer = ""; });
  await byTestId(page, "tp-file-loadScl").click();
  await settle(page, 100);
  await expectText(page, "tp-scale-name", "12-TET Standard");
  await page.evaluate(() => { window.__mock.control.sclAnswer = "Loaded Scale"; });
  await byTestId(page, "tp-file-loadScl").click();
  await expectText(page, "tp-scale-name", "Loaded Scale");
  await expectText(page, "tp-interval-count", "Intervals (7 notes)");
});

test("a temperament change from the host reloads the panel and the interval selector", async () => {
  const page = await openTuning();
  await page.evaluate(() => {
    const e = window.__mock.engine;
    e.scale = [0, 204, 386, 498, 702, 884, 1088, 1200];
    e.name = "Host Scale";
    window.__mock.setParameter("tuning_temperamentPreset", 3);
  });
  await expectText(page, "tp-scale-name", "Host Scale");
  await expectText(page, "tp-interval-count", "Intervals (7 notes)");
  await page.waitForFunction(() => document.querySelectorAll("[data-testid^='interval-'].interval").length === 7);
});

test("views: circle and polar geometry, matrix and rotation cells", async () => {
  const page = await openTuning();
  // 12-TET: degree 3 (300 cents) points right, degree 6 down.
  const spoke = await page.$eval('[data-testid="tp-spoke-3"]', (e) => [e.getAttribute("x2"), e.getAttribute("y2")].map(Number));
  assert.ok(Math.abs(spoke[0] - 285) < 1e-3 && Math.abs(spoke[1] - 160) < 1e-3, String(spoke));
  const dot6 = await page.$eval('[data-testid="tp-dot-6"]', (e) => [e.getAttribute("cx"), e.getAttribute("cy"), e.getAttribute("r")].map(Number));
  assert.deepEqual(dot6.map((v) => Math.round(v)), [160, 285, 5]);
  assert.equal(await page.$eval('[data-testid="tp-circle"]', (e) => e.getAttribute("viewBox")), "0 0 320 320");

  await byTestId(page, "tp-view-polar").click();
  const pixels = await page.$eval('[data-testid="tp-polar"]', (canvas) => {
    const g = canvas.getContext("2d");
    const at = (x, y) => Array.from(g.getImageData(x, y, 1, 1).data);
    // 600 cents of 1200: half way out (70 px) at the bottom; 300 cents: 35 px to the right.
    return { size: [canvas.width, canvas.height], six: at(150, 220), three: at(185, 150), empty: at(150, 200) };
  });
  assert.deepEqual(pixels.size, [300, 300]);
  assert.deepEqual(pixels.six.slice(0, 3), [0x5c, 0x40, 0x33]);
  assert.deepEqual(pixels.three.slice(0, 3), [0x5c, 0x40, 0x33]);
  assert.notDeepEqual(pixels.empty.slice(0, 3), [0x5c, 0x40, 0x33]);

  await byTestId(page, "tp-view-matrix").click();
  const matrix = await page.$$eval('[data-testid="tp-matrix"] tr', (rows) => rows.map((r) => [...r.children].map((c) => c.textContent)));
  assert.equal(matrix.length, 13);
  assert.equal(matrix[3][2], "1100.0");   // row D#, column C#: 100 - 300 + 1200
  assert.equal(matrix[1][8], "700.0");    // row C, column G

  await byTestId(page, "tp-tonic-up").click();
  await byTestId(page, "tp-view-rotation").click();
  const rotation = await page.$$eval('[data-testid="tp-rotation"] tr', (rows) => rows.map((r) => [r.className, ...[...r.children].map((c) => c.textContent)]));
  assert.deepEqual(rotation[0].slice(1, 4), ["Mode", "C#", "D"]);
  assert.equal(rotation[2][0], "tonic");   // mode 1 while the tonic is C#
  assert.deepEqual(rotation[2].slice(1, 4), ["C#", "0.0", "100.0"]);
});

test("True Keys names intervals within 15 cents from the real frequencies", async () => {
  const page = await openTuning();
  await byTestId(page, "tp-view-truekeys").click();
  await expectText(page, "tp-pane-truekeys", "Hold 2+ notes to see intervals");
  const hz = (base, cents) => base * Math.pow(2, cents / 1200);
  await page.evaluate((notes) => window.__mock.sendActiveNotes(notes), [
    { midi: 67, pc: 7, oct: 4, hz: hz(261.63, 702), cents: 2, gain: 1 },
    { midi: 60, pc: 0, oct: 4, hz: 261.63, cents: 0, gain: 1 },
    { midi: 63, pc: 3, oct: 4, hz: hz(261.63, 350), cents: 50, gain: 1 },
  ]);
  await page.waitForSelector('[data-testid="tp-truekeys-row"]');
  const rows = await page.locator('[data-testid="tp-truekeys-row"]').allTextContents();
  assert.deepEqual(rows, ["C4 → D#4350.0¢", "D#4 → G4352.0¢", "Total span(P5)702.0¢"]);
});

test("a degree stays lit while any sounding note is on it, also across a scale change", async () => {
  const page = await openTuning();
  const lit = () => page.$$eval('[data-testid^="tp-dot-"]', (dots) => dots.filter((d) => d.classList.contains("lit")).map((d) => d.dataset.testid));
  const note = (midi, gain = 1) => ({ midi, pc: midi % 12, oct: Math.floor(midi / 12) - 1, hz: 440 * Math.pow(2, (midi - 69) / 12), cents: 0, gain });
  const send = async (midis) => { await page.evaluate((n) => window.__mock.sendActiveNotes(n), midis.map((m) => note(m))); await settle(page); };

  await send([48, 60, 72, 64]);          // three layers of C and an E
  assert.deepEqual(await lit(), ["tp-dot-0", "tp-dot-4"]);
  assert.equal(await page.$eval('[data-testid="tp-spoke-0"]', (e) => e.getAttribute("stroke")), "#C0392B");
  assert.equal(await page.$eval('[data-testid="tp-dot-0"]', (e) => e.getAttribute("r")), "6");
  await send([60, 72, 64]);
  assert.deepEqual(await lit(), ["tp-dot-0", "tp-dot-4"]);
  await send([72]);
  assert.deepEqual(await lit(), ["tp-dot-0"]);

  // The scale changes while notes sound: degrees follow the new scale.
  await send([72, 64]);
  await loadFromLibrary(page, "edo/19");
  await expectText(page, "tp-interval-count", "Intervals (19 notes)");
  assert.deepEqual(await lit(), [`tp-dot-${64 % 19}`, `tp-dot-${72 % 19}`]);
  await send([]);
  assert.deepEqual(await lit(), []);
  assertNoPageErrors(page);
});

test("an engine answer that is not a list of numbers leaves the panel as it was", async () => {
  const page = await openTuning();
  for (const bad of [null, "x", [0, "100", 1200], [0, null, 1200], { length: 3 }]) {
    await page.evaluate((b) => {
      window.__mock.engine.scale = b;
      window.__mock.engine.name = "Broken";
      window.__mock.setParameter("tuning_temperamentPreset", Math.floor(Math.random() * 10));
    }, bad);
    await settle(page, 120);
    await expectText(page, "tp-scale-name", "12-TET Standard");
    await expectText(page, "tp-interval-count", "Intervals (12 notes)");
  }
  assert.ok(page.consoleMessages.some((m) => m.includes("[TuningPanel] Failed to load initial state:")));
  assertNoPageErrors(page, ["[TuningPanel] Failed to load initial state:", "[IntervalSelector] Failed to refresh:"]);
});
