// The editor page with the real processor and editor behind it (tools/tessavine-page-server):
// every control shows the processor's values, page gestures reach the parameters as the host
// sees them, host automation moves the controls, and a reload shows the current state. The
// server itself stays bounded and fair under hostile connections, and serves nothing without
// the token in the path.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { once } from "node:events";
import { readdirSync, readFileSync } from "node:fs";
import net from "node:net";
import { createInterface } from "node:readline";
import { startPageServer, launchBrowser, openEditorPage, pageServerPath } from "./harness.mjs";
import { startElsewhere, watchViolations, violations, tryToLeave, policyOf } from "./policy-probe.mjs";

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
// The answer line that starts with any of `expected`.
async function hostAnswer(line, expected) {
  const answer = new Promise((resolve) => { for (const expect of expected) answers.push({ expect, resolve }); });
  server.process.stdin.write(line + "\n");
  const got = await answer;
  answers = answers.filter((a) => !expected.includes(a.expect));
  return got;
}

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

async function openPage({ clock = false } = {}) {
  const page = await browser.context.newPage();
  if (clock) await page.clock.install();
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
                             [testid, expected], { timeout: 30000 }).catch(() => {});
  assert.equal(await text(page, testid), expected, testid);
}
async function until(condition, timeout = 30000) {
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
  const page = await openPage({ clock: true });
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
  // Quick notches, as a hand turns the wheel: the page's clock stands still while they come, so
  // a loaded machine cannot spread them past the page's window for quick turns.
  await page.clock.pauseAt(Date.now() + 1000);
  for (let i = 0; i < 25; ++i) await page.mouse.wheel(0, -100);
  assert.ok(await until(async () => Math.abs((await hostValue("sustainLevel")) - 0.5) < 1e-6));
  for (let i = 0; i < 25; ++i) await page.mouse.wheel(0, -100);
  assert.ok(await until(async () => (await hostValue("sustainLevel")) === 1));
  await page.clock.resume();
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
  // The page's messages arrive in order: once the switch that follows has reached the processor,
  // any change the drag or the wheel had sent would have too.
  await page.click("[data-testid=switch-delayBypass]");
  assert.ok(await until(async () => (await hostValue("delayBypass")) === 0));
  assert.equal(await hostValue("delayMix"), before);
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

test("'set' refuses values that are no finite number and leaves the parameter as it was", async () => {
  await hostSet("filterCutoff", 1234);
  const before = await hostValue("filterCutoff");
  for (const value of ["nan", "inf", "-inf", "1e999", "loud", "12x"]) {
    const answer = await hostAnswer(`set filterCutoff ${value}`, ["SET filterCutoff ", "ERROR "]);
    assert.match(answer, /^ERROR /, value);
    assert.equal(await hostValue("filterCutoff"), before, value);
  }
});

test("the page is served only under the token, without a cookie, and nobody may frame it", async () => {
  const page = await browser.context.newPage();
  const token = new URL(server.url).pathname.split("/")[1];
  const seen = [];
  page.on("request", (request) => seen.push(new URL(request.url())));
  const failed = [];
  page.on("requestfailed", (request) => failed.push(request.url()));
  page.on("response", (response) => { if (response.status() >= 400) failed.push(`${response.status()} ${response.url()}`); });
  page.on("console", (message) => { if (message.type() === "error") failed.push(message.text()); });
  await page.goto(server.url);
  await waitForValues(page);
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))));
  assert.deepEqual(failed, []);
  const outside = seen.filter((u) => u.protocol.startsWith("http") && !u.pathname.startsWith(`/${token}/`));
  assert.deepEqual(outside.map(String), []);
  assert.ok(seen.some((u) => u.pathname === `/${token}/css/tuning-panel.css`), "the tuning panel's style sheet");
  assert.ok(await page.evaluate(() => [...document.styleSheets].some((s) => s.href?.endsWith("/css/tuning-panel.css") && s.cssRules.length > 0)));
  assert.deepEqual(await page.context().cookies(), []);
  await page.close();

  const port = new URL(server.url).port;
  const cookie = { Cookie: `tessavine_${port}=${token}` };
  const cases = [
    [server.url, {}, 200],
    [new URL("__bridge.js", server.url), {}, 200],
    [new URL("no-such-file", server.url), {}, 404],
    [new URL("/__bridge.js", server.origin), cookie, 403],
    [new URL("/css/tuning-panel.css", server.origin), cookie, 403],
    [new URL("/", server.origin), {}, 403],
  ];
  for (const [url, headers, status] of cases) {
    const response = await fetch(url, { headers });
    assert.equal(response.status, status, String(url));
    assert.equal(response.headers.get("set-cookie"), null, String(url));
    assert.match(response.headers.get("content-security-policy") ?? "", /frame-ancestors 'none'/, String(url));
  }
});

test("the served page runs under the page's policy: the bridge works and nothing reaches another origin", async () => {
  const served = await (await fetch(server.url)).text();
  const { policy, script, style } = policyOf(served);
  assert.ok(policy && policy.includes(script) && policy.includes(style), "the served page's policy names its inline script and style");

  const elsewhere = await startElsewhere();
  try {
    const page = await browser.context.newPage();
    await watchViolations(page);
    await page.goto(server.url);
    await waitForValues(page);
    await hostSet("delayMix", 0.25);
    await expectText(page, "knob-value-delayMix", "25%");
    assert.deepEqual(await violations(page), [], "no violation while the page loads and talks to the editor");

    const left = await tryToLeave(page, elsewhere.origin);
    assert.ok(left.fetchFailed, "fetch to another origin fails");
    assert.ok(left.violations.length >= 5, left.violations.join(", "));
    assert.deepEqual(elsewhere.requests, [], "no request reached the other origin");
    await page.close();
  } finally {
    await elsewhere.close();
  }
});

test("the page works when opened as localhost", async () => {
  const page = await browser.context.newPage();
  const url = new URL(server.url);
  url.hostname = "localhost";
  await page.goto(String(url));
  await waitForValues(page);
  await hostSet("reverbMix", 0.5);
  await expectText(page, "knob-value-reverbMix", "50%");
  await page.close();
});

test("the LFOs move the wavetable positions the page shows", async () => {
  const session = await openEditorPage({ holdNotes: [60] });
  try {
    const distinct = await session.page.evaluate(() => new Promise((resolve) => {
      const positions = new Set();
      window.__JUCE__.backend.addEventListener("wavetableModPos", (text) => {
        positions.add(JSON.parse(text).posA);
        if (positions.size >= 3) resolve(positions.size);
      });
      setTimeout(() => resolve(positions.size), 60000);
    }));
    assert.ok(distinct >= 3, `${distinct} distinct positions`);
  } finally {
    await session.close();
  }
});

// The server as a network service: raw connections to 127.0.0.1 only, bounded in count and time.

/** Threads, memory (KiB) and mappings of a process, and its open descriptors. */
function usage(pid) {
  const status = readFileSync(`/proc/${pid}/status`, "utf8");
  const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+)`, "m").exec(status)[1]);
  return {
    threads: field("Threads"), rssKiB: field("VmRSS"), sizeKiB: field("VmSize"),
    maps: readFileSync(`/proc/${pid}/maps`, "utf8").split("\n").length - 1,
    fds: readdirSync(`/proc/${pid}/fd`).length,
  };
}
/** usage() once the process has settled: its memory the same for half a second (30 s at most). */
async function settledUsage(pid) {
  let last = usage(pid);
  for (const end = Date.now() + 30000; Date.now() < end;) {
    await new Promise((r) => setTimeout(r, 500));
    const now = usage(pid);
    if (Math.abs(now.rssKiB - last.rssKiB) < 1024 && now.threads === last.threads) return now;
    last = now;
  }
  return last;
}
const shown = (u) => `threads ${u.threads}, VmRSS ${Math.round(u.rssKiB / 1024)} MB, VmSize ${Math.round(u.sizeKiB / 1024)} MB, maps ${u.maps}, fds ${u.fds}`;

/** Sends raw bytes and collects everything until the server closes. */
function rawRequest(port, text, timeout = 30000) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(port, "127.0.0.1");
    const chunks = [];
    socket.setTimeout(timeout, () => { socket.destroy(); reject(new Error("no answer")); });
    socket.on("connect", () => socket.write(text));
    socket.on("data", (d) => chunks.push(d));
    socket.on("error", reject);
    socket.on("close", () => resolve(Buffer.concat(chunks).toString("latin1")));
  });
}

/** A promise's value, or `fallback` once `ms` have passed. */
const within = (promise, ms, fallback) =>
  Promise.race([promise, new Promise((r) => { const t = setTimeout(() => r(fallback), ms); t.unref(); })]);

/** A client frame (masked): FIN unless `fin` is false, `rsv` ORed into the first byte. */
function clientFrame(opcode, payload, { fin = true, rsv = 0 } = {}) {
  const data = Buffer.from(payload);
  const head = [(fin ? 0x80 : 0) | rsv | opcode];
  if (data.length < 126) head.push(0x80 | data.length);
  else if (data.length < 65536) head.push(0x80 | 126, data.length >> 8, data.length & 255);
  else { head.push(0x80 | 127, 0, 0, 0, 0); for (let s = 24; s >= 0; s -= 8) head.push((data.length >>> s) & 255); }
  const mask = [0x12, 0x34, 0x56, 0x78];
  const masked = Buffer.alloc(data.length);
  for (let i = 0; i < data.length; ++i) masked[i] = data[i] ^ mask[i & 3];
  return Buffer.concat([Buffer.from(head), Buffer.from(mask), masked]);
}

/** A raw WebSocket to the bridge: frames come in order through next(). */
async function openBridge(server, origin = server.origin) {
  const { port, pathname } = new URL(server.url);
  const socket = net.connect(Number(port), "127.0.0.1");
  await once(socket, "connect");
  socket.write(`GET ${pathname}__bridge HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nUpgrade: websocket\r\n`
    + `Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\nOrigin: ${origin}\r\n\r\n`);
  let buffer = Buffer.alloc(0), handshake = null, ended = false;
  const waiting = [];
  const frames = [];
  const pump = () => {
    if (handshake === null) {
      const end = buffer.indexOf("\r\n\r\n");
      if (end < 0) return;
      handshake = buffer.subarray(0, end).toString("latin1");
      buffer = buffer.subarray(end + 4);
    }
    for (;;) {
      if (buffer.length < 2) break;
      let length = buffer[1] & 127, at = 2;
      if (length === 126) { if (buffer.length < 4) break; length = buffer.readUInt16BE(2); at = 4; }
      else if (length === 127) { if (buffer.length < 10) break; length = Number(buffer.readBigUInt64BE(2)); at = 10; }
      if (buffer.length < at + length) break;
      frames.push({ opcode: buffer[0] & 15, payload: buffer.subarray(at, at + length) });
      buffer = buffer.subarray(at + length);
    }
    while (waiting.length && (frames.length || ended)) waiting.shift()(frames.shift() ?? null);
  };
  socket.on("data", (d) => { buffer = Buffer.concat([buffer, d]); pump(); });
  socket.on("error", () => {});
  socket.on("close", () => { ended = true; pump(); });
  const next = () => new Promise((resolve) => { waiting.push(resolve); pump(); });
  while (handshake === null && !ended) await new Promise((r) => setTimeout(r, 5));
  assert.match(handshake ?? "", /^HTTP\/1\.1 101 /);
  return {
    socket, next,
    send: (opcode, payload, options) => socket.write(clientFrame(opcode, payload, options)),
    /** The next frame that `accept` takes, or null when the connection ends or the time is up. */
    async until(accept, ms = 30000) {
      const end = Date.now() + ms;
      for (;;) {
        const frame = await within(next(), Math.max(0, end - Date.now()), null);
        if (frame === null || accept(frame)) return frame;
      }
    },
  };
}
const invoke = (name, params, resultId) =>
  JSON.stringify({ eventId: "__juce__invoke", payload: { name, params, resultId } });
/** A text frame's event: its id, a JSON string on the first line, and the payload's JSON after it. */
const eventOf = (frame) => {
  const text = frame.payload.toString();
  const lineEnd = text.indexOf("\n");
  return { id: JSON.parse(text.slice(0, lineEnd)), json: text.slice(lineEnd + 1) };
};
const isAnswerTo = (resultId) => (frame) => frame.opcode === 1 && (() => {
  const { id, json } = eventOf(frame);
  return id === "__juce__complete" && JSON.parse(json).promiseId === resultId;
})();

/** Waits up to `ms` for `condition`; true if it held. */
async function waitFor(condition, ms) {
  const end = Date.now() + ms;
  while (!condition()) {
    if (Date.now() > end) return false;
    await new Promise((r) => setTimeout(r, 50));
  }
  return true;
}

/** A page server of its own for one test. */
async function withServer(run) {
  const own = await startPageServer();
  try {
    return await run(own, Number(new URL(own.url).port), own.process.pid);
  } finally {
    await own.stop();
  }
}

test("20,000 refused connections leave the thread count and the mappings where they were", async (t) => {
  await withServer(async (own, port, pid) => {
    const refused = async (count) => {
      let n = 0;
      for (let i = 0; i < count; ++i)
        if ((await rawRequest(port, "GET / HTTP/1.1\r\n\r\n")).startsWith("HTTP/1.1 403 ")) ++n;
      return n;
    };
    await refused(100);
    const start = await settledUsage(pid);
    const counts = await Promise.all(Array.from({ length: 8 }, () => refused(2500)));
    assert.equal(counts.reduce((a, b) => a + b), 20000);
    let end = usage(pid);
    await waitFor(() => { end = usage(pid); return end.threads <= start.threads + 2 && end.maps <= start.maps + 50; }, 30000);
    t.diagnostic(`before: ${shown(start)}; after 20,000 refused: ${shown(end)}`);
    assert.ok(end.threads <= start.threads + 2, `threads ${start.threads} -> ${end.threads}`);
    assert.ok(end.maps <= start.maps + 50, `maps ${start.maps} -> ${end.maps}`);
    assert.ok(end.fds <= start.fds, `fds ${start.fds} -> ${end.fds}`);
  });
});

test("500 idle connections neither hold up a request nor outlive the request timeout", async (t) => {
  await withServer(async (own, port, pid) => {
    const start = await settledUsage(pid);
    const idle = [];
    try {
      for (let i = 0; i < 500; ++i) {
        const socket = net.connect(port, "127.0.0.1");
        socket.on("error", () => {});
        socket.on("data", () => {});
        const closed = new Promise((resolve) => socket.on("close", resolve));
        idle.push({ socket, closed });
        socket.write("GET / HTTP/1.1\r\n");
      }
      await Promise.all(idle.map(({ socket }) => socket.connecting ? within(once(socket, "connect"), 30000) : null));
      const during = usage(pid);
      const asked = Date.now();
      const response = await fetch(own.url);
      const ms = Date.now() - asked;
      assert.equal(response.status, 200);
      await response.text();
      const allClosed = await within(Promise.all(idle.map((c) => c.closed)).then(() => true), 30000, false);
      const end = usage(pid);
      t.diagnostic(`before: ${shown(start)}; 500 idle: ${shown(during)}; a request among them answered in ${ms} ms; afterwards: ${shown(end)}`);
      assert.ok(allClosed, `${idle.filter((c) => !c.socket.destroyed && !c.socket.readableEnded).length} idle connections still open`);
      assert.ok(end.threads <= start.threads + 2, `threads ${start.threads} -> ${end.threads}`);
    } finally {
      for (const { socket } of idle) socket.destroy();
    }
  });
});

test("out of file descriptors, the server keeps serving", async (t) => {
  // The same server with room for only a few dozen descriptors.
  const child = spawn("sh", ["-c", 'ulimit -n 48 && exec "$0"', pageServerPath()], { stdio: ["pipe", "pipe", "inherit"] });
  const idle = [];
  try {
    const url = await new Promise((resolve, reject) => {
      child.once("exit", (code) => reject(new Error(`the page server exited with ${code}`)));
      createInterface({ input: child.stdout }).on("line", (line) => {
        const match = /^SERVING (\S+)$/.exec(line);
        if (match) resolve(match[1]);
      });
    });
    const port = Number(new URL(url).port);
    for (let i = 0; i < 100; ++i) {
      const socket = net.connect(port, "127.0.0.1");
      socket.on("error", () => {});
      idle.push(socket);
      socket.write("GET / HTTP/1.1\r\n");
    }
    await Promise.all(idle.map((socket) => socket.connecting ? within(once(socket, "connect"), 30000) : null));
    const answer = await rawRequest(port, `GET ${new URL(url).pathname} HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\n\r\n`).catch(String);
    t.diagnostic(`with 100 idle connections and 48 descriptors: ${shown(usage(child.pid))}`);
    assert.match(answer, /^HTTP\/1\.1 200 /);
    assert.equal(child.exitCode, null, "the server still runs");
  } finally {
    for (const socket of idle) socket.destroy();
    if (child.exitCode === null) {
      child.kill("SIGTERM");
      await once(child, "exit");
    }
  }
});

test("a page that never reads its answers is closed, and holds up neither the next page nor later requests", async (t) => {
  await withServer(async (own, port, pid) => {
    await rawRequest(port, "GET / HTTP/1.1\r\n\r\n");
    const start = await settledUsage(pid);
    const flood = () => Buffer.concat(Array.from({ length: 20000 }, (_, i) =>
      clientFrame(1, invoke("getWavetableFrameForPosition", [0, (i % 100) / 100], i))));

    // Alone: closed once it has taken nothing for a while.
    const deaf = await openBridge(own);
    deaf.socket.pause();
    deaf.socket.write(flood());
    const closed = await waitFor(() => usage(pid).fds <= start.fds, 60000);
    const afterDeaf = usage(pid);
    t.diagnostic(`before: ${shown(start)}; the deaf page alone, afterwards: ${shown(afterDeaf)}`);

    // With a new page coming: the new page takes over at once and gets its answers.
    const stuck = await openBridge(own);
    stuck.socket.pause();
    await within(new Promise((resolve) => stuck.socket.write(flood(), resolve)), 30000);
    const next = await openBridge(own);
    next.send(1, invoke("getWavetableFrameForPosition", [1, 0.5], 7));
    const answer = await next.until(isAnswerTo(7));
    const withNext = usage(pid);
    t.diagnostic(`a deaf page and the next one: ${shown(withNext)}`);

    const refused = await Promise.all(Array.from({ length: 20 }, () =>
      rawRequest(port, "GET / HTTP/1.1\r\n\r\n").catch((e) => String(e))));
    const requests = usage(pid);
    t.diagnostic(`after 20 requests: ${shown(requests)}`);
    next.socket.destroy();
    stuck.socket.destroy();
    deaf.socket.destroy();
    let end = usage(pid);
    await waitFor(() => { end = usage(pid); return end.fds <= start.fds && end.threads <= start.threads; }, 30000);
    t.diagnostic(`every connection closed: ${shown(end)}`);
    for (const answer of refused) assert.match(answer, /^HTTP\/1\.1 403 /);
    assert.ok(closed, `a page that never reads stays open (fds ${start.fds} -> ${afterDeaf.fds})`);
    assert.notEqual(answer, null, "the next page got no answer");
    assert.ok(end.fds <= start.fds && end.threads <= start.threads, `${shown(start)} -> ${shown(end)}`);
  });
});

test("answers reach only the page that asked, also when a new page takes over with calls in flight", async (t) => {
  await withServer(async (own) => {
    // Both pages number their calls from 0. The old page asks for the tuning's name, the new one
    // for the preset categories: an answer to the old page under a new page's id shows at once.
    const takeovers = 30, inFlight = 1000, ownCalls = 20;
    let strays = 0;
    let old = await openBridge(own);
    for (let round = 0; round < takeovers; ++round) {
      old.socket.write(Buffer.concat(Array.from({ length: inFlight }, (_, i) => clientFrame(1, invoke("getTuningName", [], i)))));
      const next = await openBridge(own);
      next.socket.write(Buffer.concat(Array.from({ length: ownCalls }, (_, i) => clientFrame(1, invoke("getPresetCategories", [], i)))));
      const answered = new Set();
      while (answered.size < ownCalls) {
        const frame = await next.until((f) => f.opcode === 1 && eventOf(f).id === "__juce__complete");
        assert.notEqual(frame, null, `round ${round}: the new page's calls were not all answered (${answered.size} of ${ownCalls})`);
        const { promiseId, result } = JSON.parse(eventOf(frame).json);
        if (typeof result !== "string" || !result.startsWith("[") || answered.has(promiseId)) ++strays;
        else answered.add(promiseId);
      }
      old.socket.destroy();
      old = next;
    }
    old.socket.destroy();
    t.diagnostic(`${takeovers} takeovers with ${inFlight} calls in flight: ${strays} answers reached the wrong page`);
    assert.equal(strays, 0);
  });
});

test("messages waiting for the message thread are bounded", async (t) => {
  await withServer(async (own, port, pid) => {
    const bridge = await openBridge(own);
    bridge.socket.on("data", () => {});
    const start = await settledUsage(pid);
    const big = clientFrame(1, JSON.stringify({ eventId: "probe", payload: "x".repeat(8 << 20) }));
    let peak = start, sent = 0;
    const sampler = setInterval(() => { const u = usage(pid); if (u.rssKiB > peak.rssKiB) peak = u; }, 100);
    const end = Date.now() + 12000;
    try {
      while (Date.now() < end && sent < 400) {
        if (!bridge.socket.write(big)) await within(once(bridge.socket, "drain"), Math.max(0, end - Date.now()));
        ++sent;
      }
    } finally {
      clearInterval(sampler);
    }
    t.diagnostic(`before: ${shown(start)}; peak while ${sent} messages of 8 MB streamed in for 12 s: ${shown(peak)}`);
    // Still serving.
    bridge.socket.destroy();
    const next = await openBridge(own);
    next.send(1, invoke("getWavetableFrameForPosition", [0, 0.5], 1));
    assert.notEqual(await next.until(isAnswerTo(1), 60000), null);
    next.socket.destroy();
    assert.ok(peak.rssKiB - start.rssKiB < 300 * 1024, `VmRSS ${start.rssKiB} -> ${peak.rssKiB} KiB`);
  });
});

test("the bridge refuses what RFC 6455 forbids with the right close code", async () => {
  await withServer(async (own) => {
    const cases = [
      ["text that is not UTF-8", [1, Buffer.from([0x22, 0xc3, 0x28, 0x22])], 1007],
      ["an overlong UTF-8 form", [1, Buffer.from([0xc0, 0xaf])], 1007],
      ["a ping over 125 bytes", [9, Buffer.alloc(126)], 1002],
      ["a fragmented ping", [9, "x", { fin: false }], 1002],
      ["a text frame with RSV1", [1, "{}", { rsv: 0x40 }], 1002],
      ["a text frame with RSV3", [1, "{}", { rsv: 0x10 }], 1002],
    ];
    for (const [name, frame, code] of cases) {
      const bridge = await openBridge(own);
      bridge.send(...frame);
      const close = await bridge.until((f) => f.opcode === 8, 10000);
      assert.notEqual(close, null, `${name}: no close frame`);
      assert.equal(close.payload.readUInt16BE(0), code, name);
      bridge.socket.destroy();
    }
    // What is allowed still is: a ping of 125 bytes, valid UTF-8 text.
    const bridge = await openBridge(own);
    bridge.send(9, Buffer.alloc(125, 1));
    assert.equal((await bridge.until((f) => f.opcode === 10))?.payload.length, 125);
    bridge.send(1, invoke("__no_such_native", ["€ 𝄞"], 3));
    assert.notEqual(await bridge.until(isAnswerTo(3)), null);
    bridge.socket.destroy();
  });
});

test("options out of range are refused with exit code 2 and a message", async () => {
  const cases = [["--port", "4294967376"], ["--port", "65536"], ["--hold-notes", "4294967356"], ["--hold-notes", "60,128"]];
  for (const args of cases) {
    const child = spawn(pageServerPath(), args, { stdio: ["pipe", "pipe", "pipe"] });
    let out = "", err = "";
    child.stdout.on("data", (d) => { out += d; if (out.includes("SERVING")) child.kill("SIGTERM"); });
    child.stderr.on("data", (d) => { err += d; });
    const [code] = await once(child, "exit");
    assert.equal(code, 2, `${args.join(" ")}: ${out}`);
    assert.match(err, /wants/, args.join(" "));
  }
});
