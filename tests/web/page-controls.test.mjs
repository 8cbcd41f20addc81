// The editor page's controls against their relays: labels, ranges, value texts, help texts,
// knob mechanics, menus, switches, tabs, the dice menu, help mode and the interval selector.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startServer, launchBrowser, openPage, waitForValues } from "./mock-harness.mjs";

let server, browser;
before(async () => { server = await startServer(); browser = await launchBrowser(); });
after(async () => { await browser?.close(); await server?.close(); });

/** The page from the defaults; `init` runs before its scripts from then on. */
async function freshPage(init) {
  const page = await openPage(browser.context, server.url);
  if (init) await page.addInitScript(init);
  // Each test starts from the defaults.
  await page.evaluate(() => sessionStorage.clear());
  await page.reload();
  await page.waitForSelector("body[data-ready='true']");
  await waitForValues(page);
  return page;
}

const tabOf = { voice: "voice", synth: "synth", effects: "effects" };
const text = (page, testid) => page.locator(`[data-testid="${testid}"]`).textContent();
const setHost = (page, id, plain) => page.evaluate(([i, v]) => window.__mock.setParameter(i, v), [id, plain]);
const hostValue = (page, id) => page.evaluate((i) => window.__mock.value(i), id);
const mockLog = (page) => page.evaluate(() => window.__mock.log.slice());

async function expectText(page, testid, expected, message = testid) {
  await page.waitForFunction(([t, e]) => document.querySelector(`[data-testid="${t}"]`)?.textContent === e,
                             [testid, expected], { timeout: 30000 }).catch(() => {});
  assert.equal(await text(page, testid), expected, message);
}

// id, tab, label, help text, [plain value, shown text] at both range ends and inside.
const KNOBS = [
  ["voiceCount", "voice", "Voices", "Number of chord voices generated from a single MIDI note (2-12)", [[2, "2"], [12, "12"], [7, "7"]]],
  ["complexity", "voice", "Complexity", "How many chord extensions (7th, 9th, 11th, 13th) are added to the basic triad", [[0, "0%"], [1, "100%"], [0.37, "37%"]]],
  ["stereoSpread", "voice", "Spread", "Distributes chord voices across the stereo field. 0% = mono, 100% = full width", [[0, "0%"], [1, "100%"]]],
  ["spacing", "voice", "Spacing", "Octave displacement of chord voices for wider/tighter voicings", [[0, "0%"], [1, "100%"]]],
  ["inversion", "voice", "Inversion", "Randomly shifts voices to different octaves for varied chord inversions", [[0, "0%"], [1, "100%"]]],
  ["wavetablePos", "synth", "Pos", "Morph position within the wavetable bank (0-100%)", [[0, "0%"], [1, "100%"], [0.5, "50%"]]],
  ["lfoRate", "synth", "Rate", "LFO speed for wavetable position modulation", [[0.01, "0.01 Hz"], [20, "20.00 Hz"], [0.5, "0.50 Hz"]]],
  ["lfoDepth", "synth", "Depth", "LFO modulation depth for wavetable position", [[0, "0%"], [1, "100%"]]],
  ["gainA", "synth", "Gain", "Volume level for oscillator A", [[0, "0%"], [1, "100%"]]],
  ["wavetablePos2", "synth", "Pos", "Morph position within the wavetable bank (0-100%)", [[0, "0%"], [1, "100%"]]],
  ["lfoRate2", "synth", "Rate", "LFO speed for wavetable position modulation", [[0.01, "0.01 Hz"], [20, "20.00 Hz"]]],
  ["lfoDepth2", "synth", "Depth", "LFO modulation depth for wavetable position", [[0, "0%"], [1, "100%"]]],
  ["gainB", "synth", "Gain", "Volume level for oscillator B", [[0, "0%"], [1, "100%"]]],
  ["attackTime", "synth", "Attack", "Envelope attack time — how quickly the sound fades in (1-5000 ms)", [[0.001, "1 ms"], [5, "5000 ms"], [0.5, "500 ms"]]],
  ["decayTime", "synth", "Decay", "Envelope decay time — how quickly the sound drops from peak to sustain level (10-5000 ms)", [[0.01, "10 ms"], [5, "5000 ms"], [0.1, "100 ms"]]],
  ["sustainLevel", "synth", "Sustain", "Envelope sustain level — volume held while note is on after decay (0-100%)", [[0, "0%"], [1, "100%"]]],
  ["releaseTime", "synth", "Release", "Envelope release time — how long the sound fades out after note off (10-10000 ms)", [[0.01, "10 ms"], [10, "10000 ms"], [2, "2000 ms"]]],
  ["filterCutoff", "synth", "Filter", "Low-pass filter cutoff frequency (20-20000 Hz)", [[20, "20 Hz"], [20000, "20000 Hz"], [8000, "8000 Hz"]]],
  ["filterLfoDepth", "synth", "Flt LFO", "Filter LFO depth — modulates cutoff using LFO A phase for sweeping filter effects (0-100%)", [[0, "0%"], [1, "100%"]]],
  ["velocityToFilter", "synth", "Vel>Flt", "Velocity to filter — MIDI velocity modulates filter cutoff. Low velocity = darker, high velocity = brighter (0-100%)", [[0, "0%"], [1, "100%"]]],
  ["masterVolume", "synth", "Volume", "Master output volume in dB", [[0, "-inf dB"], [1.26, "2.0 dB"], [1, "0.0 dB"], [0.5, "-6.0 dB"]]],
  ["timingRandom", "synth", "Timing", "Random delay offset per chord voice — adds organic strum feel (0-100 ms)", [[0, "0 ms"], [100, "100 ms"]]],
  ["detuneRandom", "synth", "Detune", "Random pitch deviation per chord voice — creates ensemble/unison width (0-50 cents)", [[0, "0¢"], [50, "50¢"]]],
  ["chorusRate", "effects", "Rate", "Chorus LFO rate (0.1-10 Hz)", [[0.1, "0.10 Hz"], [10, "10.00 Hz"], [1, "1.00 Hz"]]],
  ["chorusDepth", "effects", "Depth", "Chorus modulation depth", [[0, "0%"], [1, "100%"]]],
  ["chorusMix", "effects", "Mix", "Chorus dry/wet mix", [[0, "0%"], [1, "100%"]]],
  ["delayTime", "effects", "Time", "Delay time (1-2000 ms)", [[0.001, "1 ms"], [2, "2000 ms"], [0.375, "375 ms"]]],
  ["delayFeedback", "effects", "Feedback", "Delay feedback amount (0-95%)", [[0, "0%"], [0.95, "95%"], [0.3, "30%"]]],
  ["delayMix", "effects", "Mix", "Delay dry/wet mix", [[0, "0%"], [1, "100%"]]],
  ["eqLowGain", "effects", "Low", "Low shelf gain at 200 Hz (+/-12 dB)", [[-12, "-12.0 dB"], [12, "12.0 dB"], [0, "0.0 dB"]]],
  ["eqMidGain", "effects", "Mid", "Mid peak gain (+/-12 dB)", [[-12, "-12.0 dB"], [12, "12.0 dB"]]],
  ["eqMidFreq", "effects", "Mid Freq", "Mid peak center frequency (200-8000 Hz)", [[200, "200 Hz"], [8000, "8000 Hz"], [1000, "1000 Hz"]]],
  ["eqHighGain", "effects", "High", "High shelf gain at 8 kHz (+/-12 dB)", [[-12, "-12.0 dB"], [12, "12.0 dB"]]],
  ["reverbSize", "effects", "Size", "Reverb room size (0-100%)", [[0, "0%"], [1, "100%"]]],
  ["reverbDamp", "effects", "Damp", "Reverb high-frequency damping (0-100%)", [[0, "0%"], [1, "100%"]]],
  ["reverbPredelay", "effects", "Pre-dly", "Time before reverb onset (0-200 ms)", [[0, "0 ms"], [200, "200 ms"], [20, "20 ms"]]],
  ["reverbMix", "effects", "Mix", "Reverb dry/wet mix", [[0, "0%"], [1, "100%"]]],
];

const MENUS = [
  ["keyRoot", "Root note for chord scale mapping", ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"]],
  ["voicingMode", "Chord voicing strategy: how sub-voices are distributed across octaves", ["Free", "Close", "Open", "Drop-2", "Thirds", "Quartal", "Quintal"]],
  ["wavetableBank", "Wavetable bank for oscillator A — 20 banks from analog to spectral", null],
  ["wavetableBank2", "Wavetable bank for oscillator B — 20 banks from analog to spectral", null],
  ["delayMode", "Normal: mono delay. PingPong: alternating stereo bounces", ["Normal", "PingPong"]],
];

const BANKS = ["JI Harmonic", "Warm Analog", "Choir", "Strings", "Glass", "Evolving", "Organ", "Ethereal",
  "Dark Matter", "Sine", "Square", "Triangle", "Spectral Cloud", "Metallic Res.", "Formant Vowel",
  "Warm Sub", "Soft Flute", "Velvet Pad", "Whisper", "Deep Haze"];

test("every knob shows its label, its range ends and values in its units, with its help text", async () => {
  const page = await freshPage();
  assert.equal(await page.locator("[data-testid^='knob-value-']").count(), 37);
  for (const [id, tab, label, help, samples] of KNOBS) {
    await page.click(`[data-testid=tab-${tabOf[tab]}]`);
    assert.equal(await text(page, `knob-label-${id}`), label, id);
    assert.equal(await page.getAttribute(`[data-testid=knob-${id}]`, "data-help"), help, id);
    for (const [plain, shown] of samples) {
      await setHost(page, id, plain);
      await expectText(page, `knob-value-${id}`, shown);
    }
  }
  await page.close();
});

test("menus list their choices with their help texts, and the bank menus show the page's labels", async () => {
  const page = await freshPage();
  for (const [id, help, choices] of MENUS) {
    const select = page.locator(`[data-testid=select-${id}]`);
    const options = await select.locator("option").allTextContents();
    assert.deepEqual(options, choices ?? BANKS, id);
    const helpText = await select.evaluate((e) => e.closest("[data-help]")?.dataset.help);
    assert.equal(helpText, help, id);
  }
  const switches = { chorusBypass: "Enable/disable chorus processing", delayBypass: "Enable/disable delay processing",
                     eqBypass: "Enable/disable EQ processing", reverbBypass: "Enable/disable reverb processing" };
  for (const [id, help] of Object.entries(switches))
    assert.equal(await page.getAttribute(`[data-testid=switch-${id}]`, "data-help"), help);
  assert.equal(await page.title(), "Tessavine");
  await page.close();
});

test("tabs show exactly one pane", async () => {
  const page = await freshPage();
  for (const tab of ["voice", "tuning", "synth", "effects", "voice"]) {
    await page.click(`[data-testid=tab-${tab}]`);
    const visible = await page.$$eval(".pane", (panes) => panes.filter((p) => getComputedStyle(p).display !== "none").map((p) => p.dataset.pane));
    assert.deepEqual(visible, [tab]);
    assert.deepEqual(await page.$$eval(".tab.active", (t) => t.map((e) => e.dataset.tab)), [tab]);
  }
  await page.close();
});

test("a 200 px drag and fifty wheel notches sweep a knob over its range; a drag is one gesture", async () => {
  const page = await freshPage();
  await page.click("[data-testid=tab-synth]");
  await setHost(page, "filterCutoff", 20);
  await expectText(page, "knob-value-filterCutoff", "20 Hz");

  const box = await page.locator("[data-testid=knob-dial-filterCutoff]").boundingBox();
  const x = box.x + box.width / 2, y = box.y + box.height / 2;
  await page.evaluate(() => { window.__mock.log.length = 0; });
  await page.mouse.move(x, y);
  await page.mouse.down();
  for (let step = 1; step <= 20; ++step) await page.mouse.move(x, y - step * 10);
  await page.mouse.up();
  await expectText(page, "knob-value-filterCutoff", "20000 Hz");
  assert.equal(await hostValue(page, "filterCutoff"), 20000);

  const log = (await mockLog(page)).filter((e) => e.id === "filterCutoff");
  assert.equal(log[0].type, "begin");
  assert.equal(log.at(-1).type, "end");
  assert.equal(log.filter((e) => e.type === "begin").length, 1);
  assert.equal(log.filter((e) => e.type === "end").length, 1);

  // Dragging further down than the start stops at the low end.
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(x, y + 400, { steps: 8 });
  await page.mouse.up();
  await expectText(page, "knob-value-filterCutoff", "20 Hz");

  // Wheel: fifty notches up reach the top, without a gesture.
  await setHost(page, "sustainLevel", 0);
  await expectText(page, "knob-value-sustainLevel", "0%");
  const dial = await page.locator("[data-testid=knob-dial-sustainLevel]").boundingBox();
  await page.mouse.move(dial.x + dial.width / 2, dial.y + dial.height / 2);
  await page.evaluate(() => { window.__mock.log.length = 0; });
  for (let i = 0; i < 49; ++i) await page.mouse.wheel(0, -100);
  await page.waitForTimeout(50);
  assert.ok(await hostValue(page, "sustainLevel") < 1);
  await page.mouse.wheel(0, -100);
  await expectText(page, "knob-value-sustainLevel", "100%");
  assert.equal((await mockLog(page)).filter((e) => e.type === "begin").length, 0);
  await page.close();
});

// The page's clock (performance.now) runs as it does, plus what the test moves it on by, so
// that turns are as far apart as the test says, whatever the machine's pace.
const MOVABLE_CLOCK = () => {
  const now = performance.now.bind(performance);
  let ahead = 0;
  performance.now = () => now() + ahead;
  window.__moveClock = (ms) => { ahead += ms; };
};

// Slow wheel turns (a second apart) on a knob from a starting value: each case's steps are turns
// (up when positive) or host changes, and the knob's text after them.
const SLOW_TURNS = [
  { id: "voiceCount", from: 5, steps: [5], shows: "6" },
  { id: "voiceCount", from: 2, steps: [50], shows: "12" },
  { id: "voiceCount", from: 12, steps: [-50], shows: "2" },
  { id: "voiceCount", from: 5, steps: [3, { host: 9 }, 5], shows: "10" },
  { id: "voiceCount", from: 5, steps: [4, -4], shows: "5" },
  // Skewed ranges take whole hertz or milliseconds: near their start one step is many turns.
  { id: "filterCutoff", from: 20, steps: [5], shows: "22 Hz" },
  { id: "attackTime", from: 0.001, steps: [5], shows: "3 ms" },
  { id: "sustainLevel", from: 0, steps: [5], shows: "10%" },
];

test("slow wheel turns add up on stepped knobs as on continuous ones: none is lost, and fifty sweep the range", async () => {
  const page = await freshPage(MOVABLE_CLOCK);
  for (const { id, from, steps, shows } of SLOW_TURNS) {
    const what = `${id} from ${from}, ${steps.map((s) => JSON.stringify(s)).join(", ")}`;
    await page.click(`[data-testid=tab-${KNOBS.find((k) => k[0] === id)[1]}]`);
    await setHost(page, id, from);
    const dial = await page.locator(`[data-testid=knob-dial-${id}]`).boundingBox();
    await page.mouse.move(dial.x + dial.width / 2, dial.y + dial.height / 2);
    for (const step of steps) {
      if (typeof step === "object") {
        await setHost(page, id, step.host);
        continue;
      }
      for (let turn = 0; turn < Math.abs(step); ++turn) {
        const sent = await page.evaluate(() => window.__mock.log.filter((e) => e.type === "set").length);
        await page.evaluate(() => window.__moveClock(1000));
        await page.mouse.wheel(0, step > 0 ? -100 : 100);
        // The stand-in has taken the turn, and its echo (queued as it took it) has reached the page.
        await page.waitForFunction((n) => window.__mock.log.filter((e) => e.type === "set").length > n, sent, { timeout: 30000 });
        await page.evaluate(() => new Promise((r) => setTimeout(r, 0)));
      }
    }
    await expectText(page, `knob-value-${id}`, shows, what);
  }
  await page.close();
});

async function typeInto(page, id, typed, key = "Enter") {
  await page.dblclick(`[data-testid=knob-value-${id}]`);
  const input = page.locator(`[data-testid=knob-input-${id}]`);
  await input.waitFor();
  assert.equal(await input.evaluate((e) => e.selectionStart === 0 && e.selectionEnd === e.value.length), true);
  await input.fill(typed);
  await input.press(key);
}

test("typing into a knob: clamps to the range, ignores text that is not a number, Escape cancels", async () => {
  const page = await freshPage();
  await page.click("[data-testid=tab-synth]");

  // Skewed: 1000 ms of attack is 1 s, not the linear reading of the knob's travel.
  await typeInto(page, "attackTime", "1000");
  await expectText(page, "knob-value-attackTime", "1000 ms");
  assert.equal(await hostValue(page, "attackTime"), 1);

  await typeInto(page, "filterCutoff", "99999");
  await expectText(page, "knob-value-filterCutoff", "20000 Hz");
  await typeInto(page, "filterCutoff", "440");
  await expectText(page, "knob-value-filterCutoff", "440 Hz");
  assert.equal(await hostValue(page, "filterCutoff"), 440);

  await typeInto(page, "filterCutoff", "loud");
  await expectText(page, "knob-value-filterCutoff", "440 Hz");
  assert.equal(await hostValue(page, "filterCutoff"), 440);

  await typeInto(page, "filterCutoff", "1234", "Escape");
  await expectText(page, "knob-value-filterCutoff", "440 Hz");
  assert.equal(await hostValue(page, "filterCutoff"), 440);

  // Volume takes dB and sets the gain.
  await typeInto(page, "masterVolume", "-6");
  await expectText(page, "knob-value-masterVolume", "-6.0 dB");
  assert.equal(await hostValue(page, "masterVolume"), 0.5);
  await typeInto(page, "masterVolume", "40");
  assert.equal(await hostValue(page, "masterVolume"), 1.26);

  // A typed value is one gesture.
  await page.evaluate(() => { window.__mock.log.length = 0; });
  await typeInto(page, "decayTime", "250");
  await expectText(page, "knob-value-decayTime", "250 ms");
  const types = (await mockLog(page)).filter((e) => e.id === "decayTime").map((e) => e.type);
  assert.deepEqual(types, ["begin", "set", "end"]);
  await page.close();
});

test("Key Root maps its list to the slider relay, combo menus to choice indices", async () => {
  const page = await freshPage();
  await setHost(page, "keyRoot", 11);
  await page.waitForFunction(() => document.querySelector("[data-testid=select-keyRoot]").value === "11");
  assert.equal(await page.locator("[data-testid=select-keyRoot] option:checked").textContent(), "B");
  await page.selectOption("[data-testid=select-keyRoot]", "0");
  await page.waitForFunction(() => window.__mock.value("keyRoot") === 0);
  await page.selectOption("[data-testid=select-keyRoot]", "4");
  await page.waitForFunction(() => window.__mock.value("keyRoot") === 4);

  await setHost(page, "voicingMode", 3);
  await page.waitForFunction(() => document.querySelector("[data-testid=select-voicingMode]").value === "3");
  await page.click("[data-testid=tab-synth]");
  await page.selectOption("[data-testid=select-wavetableBank]", "13");
  await page.waitForFunction(() => window.__mock.value("wavetableBank") === 13);
  assert.equal(await page.locator("[data-testid=select-wavetableBank] option:checked").textContent(), "Metallic Res.");
  await setHost(page, "wavetableBank2", 19);
  await page.waitForFunction(() => document.querySelector("[data-testid=select-wavetableBank2]").value === "19");
  await page.click("[data-testid=tab-effects]");
  await page.selectOption("[data-testid=select-delayMode]", "1");
  await page.waitForFunction(() => window.__mock.value("delayMode") === 1);
  await page.close();
});

test("a bypassed effect reads Off and its knobs are dimmed and deaf", async () => {
  const page = await freshPage();
  await page.click("[data-testid=tab-effects]");
  await expectText(page, "switch-reverbBypass", "On");
  await setHost(page, "reverbBypass", 1);
  await expectText(page, "switch-reverbBypass", "Off");
  assert.equal(await page.locator("[data-testid=knob-reverbMix]").evaluate((e) => getComputedStyle(e).opacity), "0.35");

  await setHost(page, "reverbMix", 0);
  const dial = await page.locator("[data-testid=knob-dial-reverbMix]").boundingBox();
  await page.mouse.move(dial.x + dial.width / 2, dial.y + dial.height / 2);
  await page.mouse.down();
  await page.mouse.move(dial.x + dial.width / 2, dial.y - 100, { steps: 5 });
  await page.mouse.up();
  await page.mouse.wheel(0, -100);
  await page.waitForTimeout(50);
  assert.equal(await hostValue(page, "reverbMix"), 0);

  await page.click("[data-testid=switch-reverbBypass]");
  await expectText(page, "switch-reverbBypass", "On");
  assert.equal(await hostValue(page, "reverbBypass"), 0);
  await page.click("[data-testid=switch-delayBypass]");
  await expectText(page, "switch-delayBypass", "Off");
  assert.equal(await hostValue(page, "delayBypass"), 1);
  await page.close();
});

test("the dice menu opens, closes on an outside click, and each mode reaches the randomiser", async () => {
  const page = await freshPage();
  const menu = page.locator("[data-testid=dice-menu]");
  await page.click("[data-testid=dice-button]");
  assert.equal(await menu.isVisible(), true);
  await page.mouse.click(200, 450);
  assert.equal(await menu.isVisible(), false);
  await page.click("[data-testid=dice-button]");
  await page.click("[data-testid=dice-button]");
  assert.equal(await menu.isVisible(), false);

  assert.equal(await text(page, "dice-soundOnly"), "Sound OnlyPreserve tuning, chord & volume");
  for (const mode of ["gentle", "wild", "soundOnly"]) {
    await page.click("[data-testid=dice-button]");
    await page.click(`[data-testid=dice-${mode}]`);
    assert.equal(await menu.isVisible(), false);
    await page.waitForFunction((m) => window.__mock.log.some((e) => e.name === "randomizeParameters" && e.args[0] === m), mode);
  }
  await page.close();
});

test("help popups sit under their element, kept inside the window, and above it near the bottom", async () => {
  const page = await freshPage();
  const popup = page.locator("[data-testid=help-popup]");
  await page.click("[data-testid=help-button]");

  const place = async (selector) => {
    await page.hover(selector);
    await popup.waitFor({ state: "visible" });
    const rect = await page.locator(selector).evaluate((e) => { const r = e.closest("[data-help]").getBoundingClientRect(); return { left: r.left, right: r.right, top: r.top, bottom: r.bottom }; });
    const pos = await popup.evaluate((e) => ({ left: parseFloat(e.style.left), top: parseFloat(e.style.top), text: e.textContent }));
    return { rect, pos };
  };

  // Centred under an element in the middle.
  let { rect, pos } = await place("[data-testid=knob-dial-spacing]");
  assert.equal(pos.text, "Octave displacement of chord voices for wider/tighter voicings");
  assert.ok(Math.abs(pos.left - ((rect.left + rect.right) / 2 - 110)) < 0.5);
  assert.ok(Math.abs(pos.top - (rect.bottom + 6)) < 0.5);

  // Kept 4 px from the left edge.
  ({ pos } = await place("[data-testid=select-keyRoot]"));
  assert.equal(pos.left, 4);
  assert.equal(pos.text, "Root note for chord scale mapping");

  // Moved left at the right edge.
  await page.click("[data-testid=tab-effects]");
  ({ rect, pos } = await place("[data-testid=switch-reverbBypass]"));
  assert.ok((rect.left + rect.right) / 2 - 110 + 220 > 800);
  assert.equal(pos.left, 800 - 224);
  assert.equal(pos.text, "Enable/disable reverb processing");

  // Above the element near the bottom of the window.
  await page.click("[data-testid=help-button]");
  await page.click("[data-testid=tab-synth]");
  await page.click("[data-testid=help-button]");
  ({ rect, pos } = await place("[data-testid=knob-dial-detuneRandom]"));
  assert.ok(rect.bottom + 6 > 500 - 60);
  assert.ok(Math.abs(pos.top - (rect.top - 36)) < 0.5);

  // Leaving hides it, and so does switching help off.
  await page.mouse.move(400, 495);
  await popup.waitFor({ state: "hidden" });
  await page.hover("[data-testid=knob-dial-detuneRandom]");
  await popup.waitFor({ state: "visible" });
  await page.click("[data-testid=help-button]");
  await popup.waitFor({ state: "hidden" });

  // Outside help mode nothing shows.
  await page.hover("[data-testid=knob-dial-detuneRandom]");
  assert.equal(await popup.isVisible(), false);
  await page.close();
});

test("the interval selector names 12 and 7 degrees; None and All reach the engine", async () => {
  const page = await freshPage();
  const labels = () => page.$$eval("#intervalList .interval .name", (e) => e.map((x) => x.textContent));
  assert.deepEqual(await labels(), ["R", "m2", "M2", "m3", "M3", "P4", "TT", "P5", "m6", "M6", "m7", "M7"]);
  assert.equal(await page.locator("[data-testid=interval-7] .cents").textContent(), "700.0c");

  await page.click("[data-testid=interval-none]");
  await page.waitForFunction(() => window.__mock.enabled().slice(1).every((f) => f === false));
  await page.waitForFunction(() => document.querySelectorAll("#intervalList .interval.enabled").length === 1);
  assert.equal(await page.locator("[data-testid=interval-0]").getAttribute("class"), "interval root enabled");

  await page.click("[data-testid=interval-4]");
  await page.waitForFunction(() => window.__mock.enabled()[4] === true);
  await page.click("[data-testid=interval-0]");
  assert.equal(await page.evaluate(() => window.__mock.enabled()[0]), true);

  await page.click("[data-testid=interval-all]");
  await page.waitForFunction(() => document.querySelectorAll("#intervalList .interval.enabled").length === 12);
  assert.ok((await mockLog(page)).some((e) => e.name === "resetEnabledIntervals"));

  await page.evaluate(() => window.__mock.setScale([0, 171.4, 342.9, 514.3, 685.7, 857.1, 1028.6, 1200], [true, true, false, true, true, true, true]));
  await page.waitForFunction(() => document.querySelectorAll("#intervalList .interval").length === 7);
  assert.deepEqual(await labels(), ["R", "1", "2", "3", "4", "5", "6"]);
  assert.equal(await page.locator("[data-testid=interval-2]").getAttribute("class"), "interval");

  // A temperament change from the host refreshes the list about 100 ms later.
  await page.evaluate(() => { window.__mock.setScale.call(null, [0, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100, 1200]); });
  await page.waitForFunction(() => document.querySelectorAll("#intervalList .interval").length === 12);
  await page.close();
});

test("host automation moves a knob, and a reload shows the current values", async () => {
  const page = await freshPage();
  const offset = () => page.locator("[data-testid=knob-dial-complexity] .arc").getAttribute("stroke-dashoffset");
  await setHost(page, "complexity", 0);
  await expectText(page, "knob-value-complexity", "0%");
  const atZero = Number(await offset());
  await setHost(page, "complexity", 1);
  await expectText(page, "knob-value-complexity", "100%");
  assert.ok(Math.abs(Number(await offset())) < 1e-6);
  assert.ok(Math.abs(atZero - 2 * Math.PI * 22 * 0.75) < 1e-3);

  // The sweep starts at lower left and ends at lower right, the gap at the bottom.
  const ends = await page.locator("[data-testid=knob-dial-complexity] .arc").evaluate((arc) => {
    const m = arc.ownerSVGElement.getScreenCTM();
    const r = arc.r.baseVal.value, c = arc.cx.baseVal.value;
    const at = (angle) => new DOMPoint(c + r * Math.cos(angle), c + r * Math.sin(angle)).matrixTransform(m);
    return { start: at(0), end: at(1.5 * Math.PI), centre: new DOMPoint(c, c).matrixTransform(m) };
  });
  assert.ok(ends.start.x < ends.centre.x && ends.start.y > ends.centre.y, "starts lower left");
  assert.ok(ends.end.x > ends.centre.x && ends.end.y > ends.centre.y, "ends lower right");

  await setHost(page, "voiceCount", 9);
  await setHost(page, "keyRoot", 7);
  await setHost(page, "eqBypass", 1);
  await setHost(page, "wavetableBank", 5);
  await page.reload();
  await page.waitForSelector("body[data-ready='true']");
  await waitForValues(page);
  await expectText(page, "knob-value-voiceCount", "9");
  await expectText(page, "knob-value-complexity", "100%");
  assert.equal(await page.locator("[data-testid=select-keyRoot]").inputValue(), "7");
  assert.equal(await page.locator("[data-testid=select-wavetableBank]").inputValue(), "5");
  await expectText(page, "switch-eqBypass", "Off");
  await page.close();
});

test("texts from outside go in as text, never as markup", async () => {
  const page = await freshPage();
  const result = await page.evaluate(() => {
    const el = window.TessavinePage.makeElement("span", "name", '<img src=x onerror="window.__pwned=1">');
    document.body.append(el);
    return { text: el.textContent, images: el.querySelectorAll("img").length };
  });
  assert.deepEqual(result, { text: '<img src=x onerror="window.__pwned=1">', images: 0 });
  await page.waitForTimeout(50);
  assert.equal(await page.evaluate(() => window.__pwned), undefined);
  await page.close();
});

test("without a backend the page still draws, with the 12-degree fallback", async () => {
  const page = await openPage(browser.context, server.url, { backend: false });
  await page.waitForFunction(() => document.querySelectorAll("#intervalList .interval").length === 12);
  await page.click("[data-testid=dice-button]");
  await page.click("[data-testid=dice-wild]");
  await page.click("[data-testid=interval-all]");
  assert.ok(!page.consoleMessages.some((m) => m.startsWith("pageerror")), page.consoleMessages.join("\n"));
  await page.close();
});
