// The dialog natives where the page server has neither zenity nor kdialog, so JUCE would use its
// own chooser window: with no display they answer as cancelled and say why, and on a bare X
// display (Xvfb, no window manager) JUCE's chooser opens and answers. The server stays up.
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { test } from 'node:test';
import { promisify } from 'node:util';
import { openEditorPage } from './harness.mjs';

const run = promisify(execFile);
const deadline = 60000;

/** The promise's value; a failure once the server has ended or the deadline has passed. */
async function answerOf(promise, server, what) {
  let timer;
  let onExit;
  const failure = new Promise((resolve, reject) => {
    timer = setTimeout(() => reject(new Error(`gave up waiting for ${what}`)), deadline);
    onExit = (code, signal) => reject(new Error(`the page server ended (${signal ?? code}) before ${what}`));
    if (server.exitCode !== null || server.signalCode !== null) onExit(server.exitCode, server.signalCode);
    else server.once('exit', onExit);
  });
  try {
    return await Promise.race([promise, failure]);
  } finally {
    clearTimeout(timer);
    server.off('exit', onExit);
  }
}

/** Calls natives in the session's page; each call is [name, ...arguments]. */
async function callInPage(session, calls) {
  const answers = session.page.evaluate(async (list) => {
    const Juce = await import('./js/juce/index.js');
    const answers = [];
    for (const [name, ...args] of list) answers.push(await Juce.getNativeFunction(name)(...args));
    return answers;
  }, calls);
  return answerOf(answers, session.server.process, `the answers to ${calls.map(([name]) => name).join(', ')}`);
}

/** Waits until check() gives a truthy value and returns it; fails once the server has ended
 *  or the deadline has passed. */
async function waitFor(server, what, check) {
  const end = Date.now() + deadline;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (server.exitCode !== null || server.signalCode !== null)
      throw new Error(`the page server ended (${server.signalCode ?? server.exitCode}) before ${what}`);
    if (Date.now() > end) throw new Error(`gave up waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

/** A folder for the server's HOME and PATH. PATH holds only `which`, through which JUCE looks
 *  for zenity and kdialog, so it finds neither and would use its own chooser. */
function makeFolder() {
  const folder = mkdtempSync(path.join(tmpdir(), 'tessavine-file-dialogs-'));
  const bin = path.join(folder, 'bin');
  mkdirSync(bin);
  const which = process.env.PATH.split(':').map((dir) => path.join(dir, 'which')).find((file) => existsSync(file));
  symlinkSync(which, path.join(bin, 'which'));
  const home = path.join(folder, 'home');
  mkdirSync(path.join(home, 'Documents'), { recursive: true });
  return { folder, bin, home };
}

/** Every file and folder under a folder, as relative paths. */
function listTree(folder) {
  return readdirSync(folder, { recursive: true }).map(String).sort();
}

/** A display number far from :0 with no server: no lock file and no socket. */
function unusedDisplayNumber() {
  for (;;) {
    const number = 100 + Math.floor(Math.random() * 29900);
    if (!existsSync(`/tmp/.X${number}-lock`) && !existsSync(`/tmp/.X11-unix/X${number}`)) return number;
  }
}

/** Starts a private Xvfb with no window manager; resolves once it reports its display. */
async function startXvfb() {
  for (let attempt = 0; attempt < 50; ++attempt) {
    const server = spawn('Xvfb', [`:${unusedDisplayNumber()}`, '-displayfd', '3', '-screen', '0', '1280x800x24',
                                  '-noreset', '-nolisten', 'tcp'], { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
    const number = await new Promise((resolve) => {
      const timer = setTimeout(() => resolve(''), deadline);
      server.once('exit', () => { clearTimeout(timer); resolve(''); });
      createInterface({ input: server.stdio[3] }).once('line', (line) => { clearTimeout(timer); resolve(line.trim()); });
    });
    if (number) {
      const stop = async () => {
        if (server.exitCode === null && server.signalCode === null) {
          const exited = new Promise((resolve) => server.once('exit', resolve));
          server.kill('SIGTERM');
          await exited;
        }
      };
      return { display: `:${number}`, stop };
    }
    server.kill('SIGKILL');
  }
  throw new Error('Xvfb did not start');
}

const dialogs = [
  { name: 'loadScalaFile', title: 'Load Scala File', cancel: null },
  { name: 'saveScalaFile', title: 'Save Scala File', cancel: false },
  { name: 'loadKBMFile', title: 'Load Keyboard Mapping', cancel: false },
  { name: 'saveKBMFile', title: 'Save Keyboard Mapping', cancel: false },
  { name: 'exportTuningHTML', title: 'Export Tuning Documentation', cancel: false },
];

test('with no display every dialog native answers as cancelled, changes nothing and says why', async () => {
  const { folder, bin, home } = makeFolder();
  // JUCE connects to ":0.0" when DISPLAY is not set: where a server runs there, name one that
  // does not, which JUCE fails to open just the same.
  const display = existsSync('/tmp/.X11-unix/X0') ? `:${unusedDisplayNumber()}` : undefined;
  const session = await openEditorPage({
    env: { PATH: bin, HOME: home, DISPLAY: display, WAYLAND_DISPLAY: undefined },
    captureStderr: true,
  });
  try {
    const [nameBefore, intervalsBefore] = await callInPage(session, [['getTuningName'], ['getTuningIntervals']]);
    const filesBefore = listTree(home);

    for (const dialog of dialogs) {
      const [answer, name] = await callInPage(session, [[dialog.name], ['getTuningName']]);
      assert.equal(answer, dialog.cancel, dialog.name);
      assert.equal(name, nameBefore, dialog.name);
      const line = `"${dialog.title}" dialog was not shown: there is no display to show it on`;
      await waitFor(session.server.process, `the log line of ${dialog.name}`, () => session.server.stderr().includes(line));
    }

    const [intervalsAfter] = await callInPage(session, [['getTuningIntervals']]);
    assert.equal(intervalsAfter, intervalsBefore);
    assert.deepEqual(listTree(home), filesBefore);
    assert.equal(session.server.process.exitCode, null);
    assert.equal(session.server.process.signalCode, null);
    assert.deepEqual(session.consoleErrors, []);
  } finally {
    await session.close();
    rmSync(folder, { recursive: true, force: true });
  }
});

test('on a bare X display JUCE\'s own chooser opens, is cancelled and loads a Scala file', async () => {
  const { folder, bin, home } = makeFolder();
  const scale = path.join(folder, 'seven.scl');
  writeFileSync(scale, '! seven.scl\nSeven equal\n 7\n!\n 171.429\n 342.857\n 514.286\n 685.714\n 857.143\n 1028.571\n 2/1\n');
  const xvfb = await startXvfb();
  const xdotool = (...args) => run('xdotool', args.map(String), { env: { ...process.env, DISPLAY: xvfb.display } });
  let session;
  try {
    session = await openEditorPage({ env: { PATH: bin, HOME: home, DISPLAY: xvfb.display, WAYLAND_DISPLAY: undefined } });

    // The filename box is the row just above the buttons: at JUCE 7.0.5's default size its
    // middle is 63 px above the window's bottom. A click gives it the keyboard; a full path
    // and Return choose the file, and a second Return opens it (or finds the dialog closed).
    const openScale = async (window) => {
      const geometry = (await xdotool('getwindowgeometry', '--shell', window)).stdout;
      const [width, height] = ['WIDTH', 'HEIGHT'].map((key) => Number(new RegExp(`${key}=(\\d+)`).exec(geometry)[1]));
      await xdotool('mousemove', '--window', window, '--sync', width / 2, height - 63, 'click', '1');
      await xdotool('type', scale);
      await xdotool('key', 'Return', 'Return');
    };
    const cases = [
      { what: 'Escape', act: () => xdotool('key', 'Escape'), answer: null, name: 'Just Intonation' },
      { what: 'a typed path', act: openScale, answer: 'Seven equal', name: 'Seven equal' },
    ];

    for (const { what, act, answer, name } of cases) {
      const pending = callInPage(session, [['loadScalaFile'], ['getTuningName']]);
      pending.catch(() => {});  // awaited below, where a failure is reported
      const window = await waitFor(session.server.process, `the chooser window for ${what}`, async () => {
        const found = await xdotool('search', '--onlyvisible', '--name', 'Load Scala File').catch(() => ({ stdout: '' }));
        const windows = found.stdout.split('\n').filter(Boolean);
        assert.ok(windows.length <= 1, `one chooser at a time, not ${windows.length}`);
        return windows[0];
      });
      // Keys go to the window with the input focus, and no window manager gives it.
      await xdotool('windowfocus', '--sync', window);
      await act(window);
      assert.deepEqual(await pending, [answer, name], what);
      assert.equal(session.server.process.exitCode, null, what);
      assert.equal(session.server.process.signalCode, null, what);
    }
    assert.deepEqual(session.consoleErrors, []);
  } finally {
    if (session) await session.close();
    await xvfb.stop();
    rmSync(folder, { recursive: true, force: true });
  }
});
