// The editor's natives called from the page, through the page server and the framework's
// frontend module: one call of each group (tuning, degrees, frame preview, generators and
// library, presets, randomiser, file dialogs), with the answers the page gets checked.
import assert from 'node:assert/strict';
import { chmodSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { openEditorPage } from './harness.mjs';

/** Calls natives in the page; each call is [name, ...arguments]. */
async function callInPage(page, calls) {
  return page.evaluate(async (list) => {
    const Juce = await import('./js/juce/index.js');
    const answers = [];
    for (const [name, ...args] of list) answers.push(await Juce.getNativeFunction(name)(...args));
    return answers;
  }, calls);
}

test('one call of each group of natives from the page', async () => {
  const session = await openEditorPage();
  try {
    const [intervals, name, tonic, setScale, degrees, frame, edo, library, loaded, libraryName,
           presets, presetLoaded, current, dice] = await callInPage(session.page, [
      ['getTuningIntervals'],
      ['getTuningName'],
      ['setTonicNote', 15.7],
      ['setTuningIntervals', '[100,200,1200]'],
      ['getEnabledIntervals'],
      ['getWavetableFrameForPosition', 25, 1.5],
      ['generateEDO', 12, 1200],
      ['getEmbeddedTuningList'],
      ['loadEmbeddedTuning', 'world/slendro'],
      ['getTuningName'],
      ['getPresetList'],
      ['loadPreset', 'Deep Space', true],
      ['getCurrentPresetName'],
      ['randomizeParameters', 'gentle'],
    ]);

    assert.deepEqual(JSON.parse(intervals), [0, 111.73, 203.91, 315.64, 386.31, 498.04, 582.51, 701.96,
      813.69, 884.36, 996.09, 1088.27, 1200]);
    assert.equal(name, 'Just Intonation');
    assert.equal(tonic, true);
    assert.equal(setScale, true);
    assert.deepEqual(JSON.parse(degrees), [true, true, true]);
    const samples = JSON.parse(frame);
    assert.equal(samples.length, 256);
    assert.ok(samples.every((s) => typeof s === 'number' && Math.abs(s) <= 1.5));
    assert.equal(JSON.parse(edo).length, 13);
    assert.equal(JSON.parse(library).length, 24);
    assert.equal(loaded, true);
    assert.equal(libraryName, 'Gamelan Slendro');
    const list = JSON.parse(presets);
    assert.equal(list.length, 12);
    assert.deepEqual(list[0], { name: 'Init', category: 'Classic Pads', isFactory: 1 });
    assert.equal(presetLoaded, true);
    assert.equal(current, 'Deep Space');
    assert.equal(dice, true);

    // Too few arguments: the short answers, which the page receives as false and null.
    const [shortSet, shortFrame] = await callInPage(session.page, [['setTonicNote'], ['getWavetableFrameForPosition', 1]]);
    assert.equal(shortSet, false);
    assert.equal(shortFrame, null);
    assert.deepEqual(session.consoleErrors, []);
  } finally {
    await session.close();
  }
});

test('a Scala file is loaded and saved through the file dialogs', async () => {
  // A stub zenity first on the page server's PATH answers the dialogs.
  const folder = mkdtempSync(path.join(tmpdir(), 'tessavine-natives-web-'));
  const scale = path.join(folder, 'seven.scl');
  writeFileSync(scale, '! seven.scl\nSeven equal\n 7\n!\n 171.429\n 342.857\n 514.286\n 685.714\n 857.143\n 1028.571\n 2/1\n');
  const answer = path.join(folder, 'answer');
  writeFileSync(path.join(folder, 'zenity'), `#!/bin/sh\ncat "${answer}"\n`);
  chmodSync(path.join(folder, 'zenity'), 0o755);

  const session = await openEditorPage({ env: { PATH: `${folder}:${process.env.PATH}`, KDE_FULL_SESSION: '' } });
  try {
    writeFileSync(answer, `${scale}\n`);
    const [loadedName, degrees] = await callInPage(session.page, [['loadScalaFile'], ['getEnabledIntervals']]);
    assert.equal(loadedName, 'Seven equal');
    assert.deepEqual(JSON.parse(degrees), Array(7).fill(true));

    const saved = path.join(folder, 'saved.scl');
    writeFileSync(answer, `${saved}\n`);
    const [savedAnswer] = await callInPage(session.page, [['saveScalaFile']]);
    assert.equal(savedAnswer, true);
    const text = readFileSync(saved, 'latin1');
    assert.match(text, /Seven equal\r\n/);
    assert.doesNotMatch(text.replaceAll('\r\n', ''), /\n/);
  } finally {
    await session.close();
    rmSync(folder, { recursive: true, force: true });
  }
});

test('a page message that is not one strict JSON value is refused, and the editor stays up', async () => {
  const session = await openEditorPage();
  try {
    // A single-quoted string and 100,000 brackets overflowed the stack of the parser the
    // bridge used; an integer of 23 digits its accumulator.
    await session.page.evaluate(() => {
      window.__JUCE__.postMessage(`['"',${'['.repeat(100000)}`);
      window.__JUCE__.postMessage(`{"eventId":"__juce__invoke","payload":{"name":"getTonicNote","params":['"'],"resultId":[99999999999999999999999]}}`);
    });

    // Every call is answered, also one whose text holds \u0000 or a number of 21 digits.
    const [name, trailing, comma, withNul, huge, tonic] = await callInPage(session.page, [
      ['getTuningName'],
      ['setTuningIntervals', '[1]x'],
      ['applyGeneratedScale', '[1,]', 'x'],
      ['getTuningName', 'a\u0000b'],
      ['setTonicNote', 1e20],
      ['getTonicNote'],
    ]);
    assert.equal(name, 'Just Intonation');
    assert.equal(trailing, false);
    assert.equal(comma, false);
    assert.equal(withNul, 'Just Intonation');
    assert.equal(huge, true);
    assert.equal(tonic, 11);
    assert.equal(session.server.process.exitCode, null);
  } finally {
    await session.close();
  }
});

test('a value past the reader\'s bounds stands as void in its own place, and the call is read as ever', async () => {
  const session = await openEditorPage();
  try {
    const members = (n) => Object.fromEntries(Array.from({ length: n }, (_, i) => ['m' + i, i]));
    const deep = JSON.parse('['.repeat(80) + ']'.repeat(80));
    const many = Array(5000).fill(0);
    const [sixteen, seventeen, nested, emptyName, setPast, tonicPast, setAsVoid, tonicVoid, setMany, tonicMany,
           edo, slendro, name, setWithin, tonicWithin] = await callInPage(session.page, [
      ['getTonicNote', members(16)],
      ['getTonicNote', members(17)],
      ['getTuningName', deep],
      ['getTemperamentPreset', { '': 1 }],
      // An argument the function does not read changes nothing, past the bounds or not.
      ['setTonicNote', 5, members(17)],
      ['getTonicNote'],
      // One it reads is read as void, as an object is read: 0.
      ['setTonicNote', members(17)],
      ['getTonicNote'],
      ['setTonicNote', 9, many],
      ['getTonicNote'],
      ['generateEDO', 12, 1200, members(17)],
      ['loadEmbeddedTuning', 'world/slendro', members(17)],
      ['getTuningName'],
      ['setTonicNote', 3, members(16)],
      ['getTonicNote'],
    ]);
    assert.equal(sixteen, 0);
    assert.equal(seventeen, 0);
    assert.equal(nested, 'Just Intonation');
    assert.equal(emptyName, 8);
    assert.deepEqual([setPast, tonicPast], [true, 5]);
    assert.deepEqual([setAsVoid, tonicVoid], [true, 0]);
    assert.deepEqual([setMany, tonicMany], [true, 9]);
    assert.equal(JSON.parse(edo).length, 13);
    assert.equal(slendro, true);
    assert.equal(name, 'Gamelan Slendro');
    assert.deepEqual([setWithin, tonicWithin], [true, 3]);
    assert.deepEqual(session.consoleErrors, []);
  } finally {
    await session.close();
  }
});

test('a call is answered, with its id and the arguments it lists, whatever its arguments hold', async () => {
  const session = await openEditorPage();
  try {
    // Counts of extra arguments around where a message's values run out (1,024), before, on
    // and after the id, which the frontend module writes after the arguments.
    const counts = Array.from({ length: 25 }, (_, i) => 1008 + i);
    const answers = await session.page.evaluate(async (counts) => {
      const Juce = await import('./js/juce/index.js');
      const zeros = (n) => Array(n).fill(0);
      const call = (name, ...args) => Promise.race([
        Juce.getNativeFunction(name)(...args),
        new Promise((resolve) => setTimeout(() => resolve('unanswered'), 60000)),
      ]);
      // An unanswered call stops the list: the page's promise would never settle.
      const answers = [];
      const list = counts.flatMap((n) => [
        ['getTonicNote', ...zeros(n)],
        ['setTonicNote', n % 12, ...zeros(n)],
        ['getTonicNote'],
        ['getTonicNote', zeros(n)],
      ]).concat([
        ['setTuningIntervals', '[100,200,1200]', ...zeros(2000)],
        ['getEnabledIntervals'],
        ['randomizeParameters', 'gentle', ...zeros(2000)],
        ['getTonicNote', [zeros(1017)]],
      ]);
      for (const [name, ...args] of list) {
        answers.push(await call(name, ...args));
        if (answers.at(-1) === 'unanswered') break;
      }
      return answers;
    }, counts);

    const expected = counts.flatMap((n) => [(n - 1) % 12, true, n % 12, n % 12]);
    expected[0] = answers[0];   // the tonic before the first call
    assert.deepEqual(answers.slice(0, expected.length), expected);
    const [intervals, listed, dice, nested] = answers.slice(expected.length);
    assert.equal(intervals, true);
    assert.deepEqual(JSON.parse(listed), [true, true, true]);
    assert.equal(dice, true);
    assert.equal(nested, counts.at(-1) % 12);
  } finally {
    await session.close();
  }
});

test('a page message with a raw NUL, or an unpaired surrogate, after it is refused whole', async () => {
  const session = await openEditorPage();
  try {
    // The call before the NUL is well formed: a reader that stopped at the NUL made it. The
    // browser sends the surrogate as U+FFFD, as the editor's view hands it on.
    const call = (tonic) => JSON.stringify({ eventId: '__juce__invoke', payload: { name: 'setTonicNote', params: [tonic], resultId: 0 } });
    const [before] = await callInPage(session.page, [['getTonicNote']]);
    await session.page.evaluate(([first, second, third]) => {
      window.__JUCE__.postMessage(first + '\u0000');
      window.__JUCE__.postMessage(second + '\u0000garbage');
      window.__JUCE__.postMessage(third + '\ud800 after');
    }, [call(7), call(4), call(5)]);
    // Messages are handled in order: the next call's answer comes after both.
    const [tonic, escaped] = await callInPage(session.page, [['getTonicNote'], ['getTuningName', 'a\u0000b']]);
    assert.equal(tonic, before);
    assert.ok(![7, 4, 5].includes(before));
    assert.equal(escaped, 'Just Intonation');
    assert.equal(session.server.process.exitCode, null);
  } finally {
    await session.close();
  }
});
