// The tuning panel, the preset bar and the live displays against the real processor through the
// page server (tools/tessavine-page-server, with its natives), with a private HOME for presets
// and a stub zenity answering the file dialogs. Skipped in trees without the page server.
import assert from 'node:assert/strict';
import { chmodSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { test } from 'node:test';

const here = path.dirname(fileURLToPath(import.meta.url));
const harness = existsSync(path.join(here, 'harness.mjs')) ? await import('./harness.mjs') : null;
const skip = !harness ? 'no page server harness in this tree'
  : !existsSync(harness.pageServerPath()) ? 'the page server is not built' : false;

/** Opens the editor page and waits until the page and the tuning panel are up. */
async function open(options = {}) {
  const session = await harness.openEditorPage(options);
  await session.page.setViewportSize({ width: 820, height: 520 });
  await session.page.waitForSelector("body[data-ready='true']");
  await session.page.waitForFunction(() => /^Intervals \(\d+ notes\)$/.test(document.querySelector('[data-testid="tp-interval-count"]')?.textContent ?? ''));
  // The natives must be there: a page server without them cannot show anything of this.
  const natives = await session.page.evaluate(() => window.__JUCE__.initialisationData.__juce__functions.length);
  assert.ok(natives >= 34, `the page server offers ${natives} natives`);
  return session;
}

const native = (page, name, ...args) => page.evaluate(async ([n, a]) => {
  const Juce = await import('./js/juce/index.js');
  return Juce.getNativeFunction(n)(...a);
}, [name, args]);
const byTestId = (page, id) => page.locator(`[data-testid="${id}"]`);
const text = (page, id) => byTestId(page, id).first().textContent();
const waitText = (page, id, expected) => page.waitForFunction(([t, e]) =>
  document.querySelector(`[data-testid="${t}"]`)?.textContent === e, [id, expected], { timeout: 30000 });
const shownCents = (page) => page.$$eval('[data-testid^="tp-cents-"]', (f) => f.map((x) => Number(x.value)));

/** Keeps a list of the natives the page calls and their answers, so that a test can wait for
    the answer to a call that a click made. */
const recordNativeCalls = (page) => page.evaluate(() => {
  const backend = window.__JUCE__.backend;
  const calls = window.tessavineTestCalls = [];
  const byPromise = new Map();
  const emit = backend.emitEvent.bind(backend);
  backend.emitEvent = (eventId, object) => {
    if (eventId === '__juce__invoke') {
      const call = { name: object.name, answered: false };
      calls.push(call);
      byPromise.set(object.resultId, call);
    }
    emit(eventId, object);
  };
  backend.addEventListener('__juce__complete', ({ promiseId, result }) => {
    const call = byPromise.get(promiseId);
    if (call) Object.assign(call, { answered: true, result });
  });
});

/** The answer to the page's latest call of a native, once it has come. */
const answerOf = async (page, name) => {
  const handle = await page.waitForFunction((n) => {
    const call = window.tessavineTestCalls.filter((c) => c.name === n).at(-1);
    return call?.answered ? { result: call.result } : null;
  }, name, { timeout: 60000 });
  return (await handle.jsonValue()).result;
};

test('a library tuning clicked in the panel is the one the engine then plays', { skip }, async () => {
  const session = await open({ holdNotes: [60, 64, 67] });
  const { page } = session;
  try {
    await byTestId(page, 'tab-tuning').click();
    await byTestId(page, 'tp-library-header').click();
    await page.waitForSelector('[data-testid="tp-library-item"]');
    assert.equal(await page.locator('[data-testid="tp-library-item"]').count(), 24);
    await byTestId(page, 'tp-library-category').selectOption('World');
    const world = await page.$$eval('[data-testid="tp-library-item"]', (items) => items.map((i) => i.dataset.id));
    assert.ok(world.length > 0 && world.every((id) => id.startsWith('world/')), world.join());
    await page.locator('[data-testid="tp-library-item"][data-id="world/slendro"]').click();
    await waitText(page, 'tp-scale-name', 'Gamelan Slendro');
    assert.equal(await native(page, 'getTuningName'), 'Gamelan Slendro');
    const engine = JSON.parse(await native(page, 'getTuningIntervals'));
    assert.deepEqual(await shownCents(page), engine.map((c) => Number(c.toFixed(1))));
    // The page's interval selector follows the new scale.
    await page.waitForFunction((n) => document.querySelectorAll("[data-testid^='interval-'].interval").length === n, engine.length - 1);
    assert.deepEqual(session.consoleErrors, []);
  } finally {
    await session.close();
  }
});

test('presets: the native list with badges, save, rename, a load that reloads the panel', { skip }, async () => {
  const home = mkdtempSync(path.join(tmpdir(), 'tessavine-panel-home-'));
  const session = await open({ env: { HOME: home } });
  const { page } = session;
  try {
    // A user preset saved through the dialog, with blanks to trim.
    await byTestId(page, 'preset-save').click();
    await byTestId(page, 'preset-save-name').fill('  <i>Night & Pad  ');
    await byTestId(page, 'preset-save-category').selectOption('Drones');
    await byTestId(page, 'preset-save-name').press('Enter');
    await waitText(page, 'preset-name', '<i>Night & Pad');

    await byTestId(page, 'preset-name').click();
    await page.waitForSelector('[data-testid="preset-browser"].open');
    const list = JSON.parse(await native(page, 'getPresetList'));
    assert.equal(list.filter((p) => p.isFactory).length, 12);
    assert.deepEqual(await page.locator('[data-testid="preset-item-name"]').allTextContents(), list.map((p) => p.name));
    const rows = await page.$$eval('[data-testid="preset-item"]', (items) => items.map((i) => [
      !!i.querySelector('[data-testid="preset-item-factory"]'), !!i.querySelector('[data-testid="preset-item-rename"]')]));
    assert.deepEqual(rows, list.map((p) => [!!p.isFactory, !p.isFactory]));
    assert.ok(list.some((p) => p.name === '<i>Night & Pad' && p.category === 'Drones' && !p.isFactory));
    assert.equal(await page.locator('[data-testid="preset-list"] i').count(), 0);

    page.once('dialog', (dialog) => dialog.accept('Night Pad'));
    const user = page.locator('[data-testid="preset-item"]', { has: page.locator('[data-testid="preset-item-rename"]') }).first();
    await user.hover();
    await user.locator('[data-testid="preset-item-rename"]').click();
    await waitText(page, 'preset-name', 'Night Pad');
    await page.waitForFunction(() => [...document.querySelectorAll('[data-testid="preset-item-name"]')].some((e) => e.textContent === 'Night Pad'));

    // A factory preset with its own tuning: the panel shows what the engine now holds.
    await byTestId(page, 'preset-category-All').click();
    await page.locator('[data-testid="preset-item"]', { has: page.locator('[data-testid="preset-item-factory"]') }).nth(1).click();
    await page.waitForSelector('[data-testid="preset-browser"]', { state: 'hidden' });
    const engineName = await native(page, 'getTuningName');
    await waitText(page, 'tp-scale-name', engineName);
    const engine = JSON.parse(await native(page, 'getTuningIntervals'));
    await page.waitForFunction((n) => document.querySelectorAll('[data-testid^="tp-cents-"]').length === n, engine.length);
    assert.deepEqual(await shownCents(page), engine.map((c) => Number(c.toFixed(1))));

    // Next and previous step through the list the native gives.
    await byTestId(page, 'preset-next').click();
    await waitText(page, 'preset-name', list[2].name);
    await byTestId(page, 'preset-prev').click();
    await waitText(page, 'preset-name', list[1].name);
    assert.deepEqual(session.consoleErrors, []);
  } finally {
    await session.close();
    rmSync(home, { recursive: true, force: true });
  }
});

test('held notes light their keys and list as the engine reports them', { skip }, async () => {
  const session = await open({ holdNotes: [60, 64, 67] });
  const { page } = session;
  try {
    await page.waitForSelector('[data-testid="note-item"]', { state: 'attached' });
    const state = await page.evaluate(() => ({
      items: [...document.querySelectorAll('[data-testid="note-item"]')].map((i) => ({
        midi: Number(i.dataset.midi), cents: i.querySelector('.note-cents').textContent })),
      lit: [...document.querySelectorAll('.kb-key.lit')].map((k) => Number(k.dataset.midi)),
    }));
    const midis = state.items.map((i) => i.midi);
    assert.deepEqual(midis, midis.slice().sort((a, b) => a - b));
    assert.deepEqual(state.lit, midis.filter((m) => m >= 36 && m <= 83));
    for (const item of state.items) assert.match(item.cents, /^(0¢|\+\d+\.\d¢|-\d+\.\d¢)$/);
    // The circle lights the degrees of the sounding notes. A panel that started after the notes
    // did gets them with the next event.
    await page.waitForSelector('[data-testid^="tp-dot-"].lit', { state: 'attached', timeout: 30000 });
  } finally {
    await session.close();
  }
});

test('Load .SCL and Load .KBM through the dialogs change what the engine plays', { skip }, async () => {
  const folder = mkdtempSync(path.join(tmpdir(), 'tessavine-panel-files-'));
  const scale = path.join(folder, 'seven.scl');
  writeFileSync(scale, '! seven.scl\r\nSeven equal\r\n 7\r\n!\r\n 171.429\r\n 342.857\r\n 514.286\r\n 685.714\r\n 857.143\r\n 1028.571\r\n 2/1\r\n');
  const mapping = path.join(folder, 'a432.kbm');
  writeFileSync(mapping, '! a432.kbm\r\n0\r\n0\r\n127\r\n60\r\n69\r\n432.0\r\n0\r\n');
  const savedMapping = path.join(folder, 'saved.kbm');
  const answer = path.join(folder, 'answer');
  writeFileSync(path.join(folder, 'zenity'), `#!/bin/sh\ncat "${answer}"\n`);
  chmodSync(path.join(folder, 'zenity'), 0o755);

  const session = await open({ holdNotes: [60, 64, 67], env: { PATH: `${folder}:${process.env.PATH}`, KDE_FULL_SESSION: '' } });
  const { page } = session;
  try {
    await byTestId(page, 'tab-tuning').click();
    writeFileSync(answer, `${scale}\n`);
    await byTestId(page, 'tp-file-loadScl').click();
    await waitText(page, 'tp-scale-name', 'Seven equal');
    await waitText(page, 'tp-interval-count', 'Intervals (7 notes)');
    const engine = JSON.parse(await native(page, 'getTuningIntervals'));
    assert.equal(engine.length, 8);
    assert.deepEqual(await shownCents(page), engine.map((c) => Number(c.toFixed(1))));
    await page.waitForFunction(() => document.querySelectorAll("[data-testid^='interval-'].interval").length === 7);

    // One dialog at a time: the save is clicked once the load has been answered.
    await recordNativeCalls(page);
    writeFileSync(answer, `${mapping}\n`);
    await byTestId(page, 'tp-file-loadKbm').click();
    assert.equal(await answerOf(page, 'loadKBMFile'), true);
    // The engine now holds the mapping: saving it back writes its reference pitch. The save
    // answers once the file is written and closed.
    writeFileSync(answer, `${savedMapping}\n`);
    await byTestId(page, 'tp-file-saveKbm').click();
    assert.equal(await answerOf(page, 'saveKBMFile'), true);
    assert.match(readFileSync(savedMapping, 'latin1'), /432(\.0+)?\r\n/);
    assert.deepEqual(session.consoleErrors, []);
  } finally {
    await session.close();
    rmSync(folder, { recursive: true, force: true });
  }
});
