// The editor page with the real processor and editor behind it (tools/tessavine-page-server):
// every control shows the processor's values, page gestures reach the parameters as the host
// sees them, host automation moves the controls, and a reload shows the current state.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { createInterface } from "node:readline";
import { startPageServer, launchBrowser } from "./harness.mjs";

let server, browser, answers;

// One line to the server's host side, and the answer line that starts with `expect`.
async function host(line, expect) {
  const answer = new Promise((resolve) => answers.push({ expect, resolve }));
  server.process.stdin.write(line + "\n");
  return answer;
}
const hostValue = async (id) => Number((await host(`get ${id}`, `VALUE ${id} `)).split(" ")[2]);
const hostGestures = async (id) => (await host(`gestures ${id}`, `GESTURES ${id} `)).split(" ").slice(2).map(Number);
const hostSet = (id, plain) => host(`set ${id} ${plain}`, `SET ${id} `);

before(async () => {
  server = await startPageServer();
  answers = [];
  createInterface({ input: server.process.stdout }).on("line", (line) => {
    const index = answers.findIndex((a) => line.startsWith(a.expect));
    if (index >= 0) answers.splice(index, 1)[0].resolve(line);
  });
  browser = await launchBrowser();
});
after(async () => { await browser?.stop(); await server?.stop(); });

async function openPage() {
  const page = await browser.context.newPage();
  page.consoleErrors = [];
  page.on("pageerror", (e) => page.consoleErrors.push(String(e)));
  await page.setViewportSize({ width: 800, height: 500 });
  await page.goto(server.url);
  await waitForValues(page);
  return page;
}

async function waitForValues(page) {
  await page.waitForSelector("body[data-ready='true']");
  await page.waitForFunction(() => [...document.querySelectorAll("[data-testid^='knob-value-']")].every((e) => e.textContent.length > 0));
  await page.evaluate(() => new Promise((r) => setTimeout(r, 50)));
}

const text = (page, testid) => page.locator(`[data-testid="${testid}"]`).textContent();
async function expectText(page, testid, expected) {
  await page.waitForFunction(([t, e]) => document.querySelector(`[data-testid="${t}"]`)?.textContent === e,
                             [testid, expected], { timeout: 3000 }).catch(() => {});
  assert.equal(await text(page, testid), expected, testid);
}
async function until(condition, timeout = 3000) {
  const end = Date.now() + timeout;
  while (!(await condition())) {
    if (Date.now() > end) return false;
    await new Promise((r) => setTimeout(r, 20));
  }
  return true;
}

test("every control shows the processor's value when the page loads", async () => {
  const page = await openPage();
  const shown = Object.fromEntries(await page.$$eval("[data-testid^='knob-value-']",
    (e) => e.map((x) => [x.dataset.testid.slice("knob-value-".length), x.textContent])));
  assert.deepEqual(shown, {
    voiceCount: "5", complexity: "50%", stereoSpread: "50%", spacing: "0%", inversion: "30%",
    wavetablePos: "50%", lfoRate: "0.50 Hz", lfoDepth: "25%", gainA: "100%",
    wavetablePos2: "50%", lfoRate2: "0.50 Hz", lfoDepth2: "0%", gainB: "0%",
    attackTime: "500 ms", decayTime: "100 ms", sustainLevel: "100%", releaseTime: "2000 ms",
    filterCutoff: "8000 Hz", filterLfoDepth: "0%", velocityToFilter: "0%", masterVolume: "0.0 dB",
    timingRandom: "10 ms", detuneRandom: "5¢",
    chorusRate: "1.00 Hz", chorusDepth: "50%", chorusMix: "0%",
    delayTime: "375 ms", delayFeedback: "30%", delayMix: "0%",
    eqLowGain: "0.0 dB", eqMidGain: "0.0 dB", eqMidFreq: "1000 Hz", eqHighGain: "0.0 dB",
    reverbSize: "50%", reverbDamp: "50%", reverbPredelay: "20 ms", reverbMix: "0%",
  });
  const menus = await page.$$eval("select[data-testid^='select-']", (e) => Object.fromEntries(e.map((s) => [s.dataset.testid, s.options[s.selectedIndex].text])));
  assert.deepEqual(menus, { "select-keyRoot": "C", "select-voicingMode": "Free", "select-wavetableBank": "JI Harmonic",
                            "select-wavetableBank2": "Warm Analog", "select-delayMode": "Normal" });
  for (const id of ["chorusBypass", "delayBypass", "eqBypass", "reverbBypass"])
    assert.equal(await text(page, `switch-${id}`), "On");
  assert.deepEqual(page.consoleErrors, []);
  await page.close();
});

test("host automation moves knobs, menus and switches", async () => {
  const page = await openPage();
  await hostSet("filterCutoff", 440);
  await expectText(page, "knob-value-filterCutoff", "440 Hz");
  await hostSet("attackTime", 1.25);
  await expectText(page, "knob-value-attackTime", "1250 ms");
  await hostSet("masterVolume", 0.5);
  await expectText(page, "knob-value-masterVolume", "-6.0 dB");
  await hostSet("keyRoot", 11);
  await page.waitForFunction(() => document.querySelector("[data-testid=select-keyRoot]").value === "11");
  await hostSet("wavetableBank", 13);
  await page.waitForFunction(() => document.querySelector("[data-testid=select-wavetableBank]").value === "13");
  assert.equal(await page.locator("[data-testid=select-wavetableBank] option:checked").textContent(), "Metallic Res.");
  await hostSet("chorusBypass", 1);
  await expectText(page, "switch-chorusBypass", "Off");
  await hostSet("chorusBypass", 0);
  await expectText(page, "switch-chorusBypass", "On");
  await page.close();
});

test("a knob drag is one host gesture over the whole range; the wheel moves in fiftieths", async () => {
  const page = await openPage();
  await page.click("[data-testid=tab-synth]");
  await hostSet("filterCutoff", 20);
  await expectText(page, "knob-value-filterCutoff", "20 Hz");
  const [begins, ends] = await hostGestures("filterCutoff");

  const box = await page.locator("[data-testid=knob-dial-filterCutoff]").boundingBox();
  const x = box.x + box.width / 2, y = box.y + box.height / 2;
  await page.mouse.move(x, y);
  await page.mouse.down();
  for (let step = 1; step <= 20; ++step) await page.mouse.move(x, y - step * 10);
  await page.mouse.up();
  await expectText(page, "knob-value-filterCutoff", "20000 Hz");
  assert.ok(await until(async () => (await hostValue("filterCutoff")) === 20000));
  assert.ok(await until(async () => (await hostGestures("filterCutoff"))[1] === ends + 1));
  assert.deepEqual(await hostGestures("filterCutoff"), [begins + 1, ends + 1]);

  await hostSet("sustainLevel", 0);
  await expectText(page, "knob-value-sustainLevel", "0%");
  const dial = await page.locator("[data-testid=knob-dial-sustainLevel]").boundingBox();
  await page.mouse.move(dial.x + dial.width / 2, dial.y + dial.height / 2);
  for (let i = 0; i < 25; ++i) await page.mouse.wheel(0, -100);
  assert.ok(await until(async () => Math.abs((await hostValue("sustainLevel")) - 0.5) < 1e-6));
  for (let i = 0; i < 25; ++i) await page.mouse.wheel(0, -100);
  assert.ok(await until(async () => (await hostValue("sustainLevel")) === 1));
  await page.close();
});

async function typeInto(page, id, typed, key = "Enter") {
  await page.dblclick(`[data-testid=knob-value-${id}]`);
  const input = page.locator(`[data-testid=knob-input-${id}]`);
  await input.fill(typed);
  await input.press(key);
}

test("typed values land through the parameter's range and skew; Volume takes dB", async () => {
  const page = await openPage();
  await page.click("[data-testid=tab-synth]");
  const cases = [
    ["attackTime", "1000", 1, "1000 ms"],
    ["releaseTime", "99999", 10, "10000 ms"],
    ["filterCutoff", "440", 440, "440 Hz"],
    ["masterVolume", "-6", 0.5, "-6.0 dB"],
    ["masterVolume", "40", 1.26, "2.0 dB"],
    ["lfoRate", "3.3", 3.3, "3.30 Hz"],
  ];
  for (const [id, typed, plain, shown] of cases) {
    const [begins] = await hostGestures(id);
    await typeInto(page, id, typed);
    await expectText(page, `knob-value-${id}`, shown);
    assert.ok(await until(async () => Math.abs((await hostValue(id)) - plain) < 1e-4), `${id} ${typed}`);
    assert.ok(await until(async () => (await hostGestures(id))[1] === begins + 1), `${id} gesture`);
  }
  await typeInto(page, "filterCutoff", "loud");
  await typeInto(page, "filterCutoff", "1234", "Escape");
  await expectText(page, "knob-value-filterCutoff", "440 Hz");
  assert.equal(await hostValue("filterCutoff"), 440);
  await page.close();
});

test("menus and switches set their parameters as complete gestures; bypassed knobs are deaf", async () => {
  const page = await openPage();
  await page.selectOption("[data-testid=select-keyRoot]", "4");
  assert.ok(await until(async () => (await hostValue("keyRoot")) === 4));
  await page.selectOption("[data-testid=select-voicingMode]", "3");
  assert.ok(await until(async () => (await hostValue("voicingMode")) === 3));

  await page.click("[data-testid=tab-synth]");
  const [begins, ends] = await hostGestures("wavetableBank2");
  await page.selectOption("[data-testid=select-wavetableBank2]", "19");
  assert.ok(await until(async () => (await hostValue("wavetableBank2")) === 19));
  assert.deepEqual(await hostGestures("wavetableBank2"), [begins + 1, ends + 1]);

  await page.click("[data-testid=tab-effects]");
  await page.click("[data-testid=switch-delayBypass]");
  await expectText(page, "switch-delayBypass", "Off");
  assert.ok(await until(async () => (await hostValue("delayBypass")) === 1));
  const before = await hostValue("delayMix");
  const dial = await page.locator("[data-testid=knob-dial-delayMix]").boundingBox();
  await page.mouse.move(dial.x + dial.width / 2, dial.y + dial.height / 2);
  await page.mouse.down();
  await page.mouse.move(dial.x + dial.width / 2, dial.y - 150, { steps: 5 });
  await page.mouse.up();
  await page.mouse.wheel(0, -100);
  await page.waitForTimeout(100);
  assert.equal(await hostValue("delayMix"), before);
  await page.click("[data-testid=switch-delayBypass]");
  assert.ok(await until(async () => (await hostValue("delayBypass")) === 0));
  await page.close();
});

test("changes made while the page is away show when it loads again", async () => {
  const page = await openPage();
  await page.goto("about:blank");
  await hostSet("voiceCount", 9);
  await hostSet("reverbMix", 0.25);
  await hostSet("eqBypass", 1);
  await hostSet("delayMode", 1);
  await page.goto(server.url);
  await waitForValues(page);
  await expectText(page, "knob-value-voiceCount", "9");
  await expectText(page, "knob-value-reverbMix", "25%");
  await expectText(page, "switch-eqBypass", "Off");
  assert.equal(await page.locator("[data-testid=select-delayMode]").inputValue(), "1");
  await page.close();
});

test("the dice menu and the interval selector reach the processor's natives", async () => {
  const page = await openPage();
  const natives = await page.evaluate(() => window.__JUCE__.initialisationData.__juce__functions);
  for (const name of ["randomizeParameters", "getTuningIntervals", "getEnabledIntervals", "setIntervalEnabled", "resetEnabledIntervals"])
    assert.ok(natives.includes(name), name);
  for (const mode of ["gentle", "wild", "soundOnly"]) {
    const before = await hostValue("reverbSize");
    await page.click("[data-testid=dice-button]");
    await page.click(`[data-testid=dice-${mode}]`);
    assert.ok(await until(async () => (await hostValue("reverbSize")) !== before), mode);
  }
  const labels = () => page.$$eval("#intervalList .interval .name", (e) => e.map((x) => x.textContent));
  await hostSet("tuning_temperamentPreset", 0);
  await page.waitForFunction(() => document.querySelectorAll("#intervalList .interval").length === 12);
  assert.deepEqual(await labels(), ["R", "m2", "M2", "m3", "M3", "P4", "TT", "P5", "m6", "M6", "m7", "M7"]);
  await page.click("[data-testid=interval-none]");
  await page.waitForFunction(() => document.querySelectorAll("#intervalList .interval.enabled").length === 1);
  const flags = await page.evaluate(async () => JSON.parse(await (await import("./js/juce/index.js")).getNativeFunction("getEnabledIntervals")()));
  assert.deepEqual(flags.slice(0, 12), [true, ...Array(11).fill(false)]);
  await page.click("[data-testid=interval-all]");
  await page.waitForFunction(() => document.querySelectorAll("#intervalList .interval.enabled").length === 12);

  // A 7-degree scale, installed as the tuning panel does, with its announcement.
  await page.evaluate(async () => {
    const Juce = await import("./js/juce/index.js");
    const scale = await Juce.getNativeFunction("generateEDO")(7, 1200);
    await Juce.getNativeFunction("applyGeneratedScale")(scale, "7-EDO");
    window.dispatchEvent(new Event("tuningScaleChanged"));
  });
  await page.waitForFunction(() => document.querySelectorAll("#intervalList .interval").length === 7);
  assert.deepEqual(await labels(), ["R", "1", "2", "3", "4", "5", "6"]);
  assert.equal(await page.locator("[data-testid=interval-1] .cents").textContent(), "171.4c");
  await page.close();
});
