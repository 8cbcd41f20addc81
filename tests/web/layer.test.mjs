// The web-view layer through the page server: the page loads with the framework's frontend,
// native calls complete, live events flow, and only requests with the token are served.
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { openEditorPage, startPageServer } from './harness.mjs';

// The layer's diagnostics add a test native, "__diagnostics_ping", that answers its argument.
function diagnosticsLog() {
  const folder = mkdtempSync(path.join(tmpdir(), 'tessavine-diag-'));
  return { file: path.join(folder, 'log'), folder };
}

test('the page loads with the frontend module and a native call completes', async () => {
  const diagnostics = diagnosticsLog();
  const session = await openEditorPage({ diagnostics: diagnostics.file });
  try {
    const result = await session.page.evaluate(async () => {
      const Juce = await import('./js/juce/index.js');
      const data = window.__JUCE__.initialisationData;
      const ping = Juce.getNativeFunction('__diagnostics_ping');
      const unknown = Juce.getNativeFunction('noSuchNative');
      return {
        platform: data.__juce__platform,
        sections: Object.keys(data).sort(),
        functions: data.__juce__functions,
        answers: await Promise.all([ping(42), ping('text "quoted" \u2028'), ping({ a: [1, 2] })]),
        unknown: await unknown(1),
      };
    });
    assert.deepEqual(result.platform, ['linux']);
    assert.deepEqual(result.sections, ['__juce__comboBoxes', '__juce__functions', '__juce__platform',
      '__juce__registeredGlobalEventIds', '__juce__sliders', '__juce__toggles']);
    assert.ok(result.functions.includes('__diagnostics_ping'));
    assert.deepEqual(result.answers, [42, 'text "quoted" \u2028', { a: [1, 2] }]);
    assert.equal(result.unknown, null);
    assert.deepEqual(session.consoleErrors, []);
  } finally {
    await session.close();
    rmSync(diagnostics.folder, { recursive: true, force: true });
  }
});

test('held notes reach the page about 30 times a second', async () => {
  const session = await openEditorPage({ holdNotes: [60] });
  try {
    const seen = await session.page.evaluate(() => new Promise((resolve) => {
      const events = [];
      window.__JUCE__.backend.addEventListener('activeNotes', (text) => events.push(JSON.parse(text)));
      let positions = 0;
      const start = performance.now();
      // Until enough have come (a busy machine may starve the server's timer for a while),
      // a minute at most.
      const finish = () => resolve({ events, positions, seconds: (performance.now() - start) / 1000 });
      const deadline = setTimeout(finish, 60000);
      const check = () => {
        if (events.length >= 30 && positions >= 40) { clearTimeout(deadline); finish(); }
      };
      window.__JUCE__.backend.addEventListener('activeNotes', check);
      window.__JUCE__.backend.addEventListener('wavetableModPos', (text) => {
        const p = JSON.parse(text);
        if (typeof p.posA === 'number' && typeof p.posB === 'number') ++positions;
        check();
      });
    }));
    const span = `in ${seen.seconds.toFixed(1)} s`;
    assert.ok(seen.events.length >= 30, `${seen.events.length} events ${span}`);
    assert.ok(seen.positions >= 40, `${seen.positions} position events ${span}`);
    // Never faster than the editor's timer allows (about 30 a second).
    assert.ok(seen.events.length <= 37.5 * seen.seconds + 2, `${seen.events.length} events ${span}`);
    // A chord slot's base and octave layers cross-fade, so at any moment key 60 may sound only
    // through an octave layer: look for a C among all the layers of the last event.
    const last = seen.events.at(-1);
    const root = last.find((n) => n.midi % 12 === 0);
    assert.ok(root !== undefined, `a layer of key 60 in ${last.map((n) => n.midi)}`);
    assert.equal(root.pc, 0);
    assert.equal(root.oct, Math.floor(root.midi / 12) - 1);
  } finally {
    await session.close();
  }
});

test('a repeated event text gives listeners the same value, and object payloads afresh', async () => {
  const session = await openEditorPage({});
  try {
    const seen = await session.page.evaluate(() => {
      const backend = window.__JUCE__.backend;
      const got = [];
      backend.addEventListener('probe', (value) => {
        got.push(typeof value === 'object' ? JSON.stringify(value) : value);
        // A listener that changes an object it was given must not change the next event's.
        if (value && typeof value === 'object') value.changed = true;
      });
      for (const text of ['"held"', '"held"', '{"a":1}', '{"a":1}', '"held"', '"other"', '7', '7', 'null'])
        backend.emitByBackend('probe', text);
      return got;
    });
    assert.deepEqual(seen, ['held', 'held', '{"a":1}', '{"a":1}', 'held', 'other', 7, 7, 'null']);
  } finally {
    await session.close();
  }
});

test('answers meant for an earlier document never settle this document\'s calls', async () => {
  const session = await openEditorPage({});
  try {
    const answers = await session.page.evaluate(async () => {
      const Juce = await import('./js/juce/index.js');
      const getName = Juce.getNativeFunction('getTuningName');
      const backend = window.__JUCE__.backend;
      const calls = Array.from({ length: 20 }, () => getName());
      // What an earlier document's answers look like when they arrive late: plain ids, as
      // before, or ids marked for another document; both with every id this page has used.
      for (let id = 0; id < 40; ++id) {
        backend.emitByBackend('__juce__complete', JSON.stringify({ promiseId: id, result: 'stale' }));
        backend.emitByBackend('__juce__complete', JSON.stringify({ promiseId: ['another', id], result: 'stale' }));
      }
      return Promise.all(calls);
    });
    assert.deepEqual(answers, Array(20).fill('Just Intonation'));
    assert.deepEqual(session.consoleErrors, []);
  } finally {
    await session.close();
  }
});

test('requests without the token are refused', async () => {
  const server = await startPageServer();
  try {
    const url = new URL(server.url);
    const token = url.pathname.split('/')[1];
    assert.equal(token.length, 32);
    for (const target of ['/', '/index.html', '/js/juce/index.js', `/${token.slice(1)}/`, `/${token}x/`]) {
      const response = await fetch(new URL(target, server.origin));
      assert.equal(response.status, 403, target);
    }
    const page = await fetch(server.url);
    assert.equal(page.status, 200);
    assert.match(await page.text(), /__bridge\.js/);
    const missing = await fetch(new URL('index.html?x=1', server.url));
    assert.equal(missing.status, 404);
  } finally {
    await server.stop();
  }
});

// The probe's test posts through the page server, read as the editor reads them on both of its
// paths (tests/integration/test_editor_view.py): every text up to 16 MiB is read and one past it
// is not, the page's next message always arrives, and a page that replaced
// String.prototype.toWellFormed (in seven ways) has its texts read as any other page's.
const postSizes = [64 << 10, 192 << 10, 256 << 10, 1 << 20, 16 << 20, (16 << 20) + 1, 65 << 20];
const pageMessageBound = 16 << 20;

test('posts of every size are read up to the bound, and the next message always arrives', async () => {
  const diagnostics = diagnosticsLog();
  const session = await openEditorPage({ diagnostics: diagnostics.file, posts: postSizes });
  try {
    // The log's lines ("<ms> page <label>") once the probe is done, five minutes at most.
    const deadline = Date.now() + 300000;
    let labels = [];
    while (!labels.includes('page posts done') && Date.now() < deadline) {
      await new Promise((resolve) => setTimeout(resolve, 100));
      const text = existsSync(diagnostics.file) ? readFileSync(diagnostics.file, 'utf8') : '';
      labels = text.split('\n').map((line) => line.slice(line.indexOf(' ') + 1));
    }
    assert.ok(labels.includes('page posts done'), labels.join('\n'));
    assert.equal(labels.filter((l) => l.startsWith('page replaced surrogate read')).length, 0);
    assert.equal(labels.filter((l) => l.startsWith('page replaced lone surrogate ') && l.endsWith('a\ufffdb')).length, 7);
    assert.ok(!labels.includes('page replacement read'));
    for (const size of postSizes) {
      assert.equal(labels.includes(`page post ${size} read`), size <= pageMessageBound, `post of ${size}`);
      assert.ok(labels.some((l) => l.startsWith(`page after ${size} ms `)), `after ${size}`);
    }
    assert.equal(session.server.process.exitCode, null);
  } finally {
    await session.close();
    rmSync(diagnostics.folder, { recursive: true, force: true });
  }
});
