// Measures what the test tools report: native round trips and the events the page receives.
// Its calls use promise ids far above the frontend module's, which counts from 0. Run in every
// page only while a test tool has set a diagnostics file.
(function () {
  if (!String(location.href).startsWith('juce://juce.backend/') && !/^https?:/.test(location.protocol)) return;
  const backend = window.__JUCE__ && window.__JUCE__.backend;
  if (!backend) return;
  const pending = new Map();
  let nextId = 1000000000;
  backend.addEventListener('__juce__complete', (answer) => {
    const resolve = pending.get(answer.promiseId);
    if (resolve) { pending.delete(answer.promiseId); resolve(answer.result); }
  });
  const call = (name, ...params) => new Promise((resolve) => {
    const id = nextId++;
    pending.set(id, resolve);
    backend.emitEvent('__juce__invoke', { name: name, params: params, resultId: id });
  });
  // Posts that test the page channel, when a test tool asks for them. A page that replaced
  // String.prototype.toWellFormed (in each way below) has its texts read as any other page's:
  // a surrogate after a call still refuses it, one inside a string is read as U+FFFD, and the
  // replacement's own text is never read. Then one padded call of each size, each followed by
  // a call of its own, which answers however the padded one was taken.
  const message = (label) => JSON.stringify({ eventId: '__juce__invoke',
    payload: { name: '__diagnostics', params: [label], resultId: 0 } });
  const hostilePosts = async (sizes) => {
    const prototype = String.prototype;
    const own = Object.getOwnPropertyDescriptor(prototype, 'toWellFormed');
    const replacements = {
      number: { value: () => 1 },
      throwing: { value: () => { throw new Error('replaced'); } },
      'not a function': { value: 7 },
      'throwing getter': { get: () => { throw new Error('replaced'); } },
      deleted: null,
      'the text itself': { value: function () { return String(this); } },
      'another text': { value: () => message('replacement read') },
    };
    for (const [name, replacement] of Object.entries(replacements)) {
      delete prototype.toWellFormed;
      if (replacement) Object.defineProperty(prototype, 'toWellFormed', Object.assign({ configurable: true }, replacement));
      window.__JUCE__.postMessage(message('replaced surrogate read ' + name) + '\ud800 after');
      window.__JUCE__.postMessage('{"eventId":"__juce__invoke","payload":{"name":"__diagnostics","params":["replaced lone surrogate ' + name + ' a\ud800b"],"resultId":0}}');
      // The texts leave in a microtask queued before this one, with the replacement in place.
      await null;
      delete prototype.toWellFormed;
      if (own) Object.defineProperty(prototype, 'toWellFormed', own);
    }
    for (const size of sizes) {
      const text = message('post ' + size + ' read');
      const start = performance.now();
      window.__JUCE__.postMessage(text + ' '.repeat(Math.max(0, size - text.length)));
      await call('__diagnostics', 'after ' + size + ' ms ' + (performance.now() - start).toFixed(1));
    }
    await call('__diagnostics', 'posts done');
  };
  let events = 0;
  backend.addEventListener('activeNotes', () => { ++events; });
  const run = async () => {
    await call('__diagnostics', 'loaded');
    // Round trips while the page starts (its own first calls compete), then once it has
    // settled, with only the live events flowing.
    const measure = async (label, count) => {
      const times = [];
      for (let i = 0; i < count; ++i) {
        const start = performance.now();
        await call('__diagnostics_ping', i);
        times.push(performance.now() - start);
      }
      times.sort((a, b) => a - b);
      const mean = times.reduce((a, b) => a + b, 0) / times.length;
      const at = (q) => times[Math.min(times.length - 1, Math.floor(q * times.length))].toFixed(3);
      await call('__diagnostics', label + ' p50 ' + at(0.5) + ' p99 ' + at(0.99) + ' mean ' + mean.toFixed(3));
    };
    // A message with a raw NUL is refused whole, however well formed the text before it.
    window.__JUCE__.postMessage(JSON.stringify({ eventId: '__juce__invoke',
      payload: { name: '__diagnostics', params: ['nul read'], resultId: 0 } }) + '\u0000 after');
    // So is one with an unpaired surrogate after it. Inside a string, one is read as U+FFFD:
    // that text goes as it is (JSON.stringify would escape the surrogate).
    window.__JUCE__.postMessage(JSON.stringify({ eventId: '__juce__invoke',
      payload: { name: '__diagnostics', params: ['surrogate read'], resultId: 0 } }) + '\ud800 after');
    window.__JUCE__.postMessage('{"eventId":"__juce__invoke","payload":{"name":"__diagnostics","params":["lone surrogate a\ud800b"],"resultId":0}}');
    // Calls made in one turn travel together; each still gets its own answer, once, with its
    // text intact both ways (quotes, escapes, line separators, "</", non-ASCII).
    const text = (i) => i + ' "q" \\ \n \u2028\u2029 </script> \u00e9 \ud83c\udfb9';
    const burst = await Promise.all(Array.from({ length: 50 }, (_, i) => call('__diagnostics_ping', text(i))));
    await call('__diagnostics', 'burst ' + burst.filter((value, i) => value === text(i)).length + ' of 50');
    const sizes = await call('__diagnostics_posts');
    if (sizes) await hostilePosts(sizes.split(',').map(Number));
    await measure('startup-roundtrip', 200);
    await new Promise((resolve) => setTimeout(resolve, 1500));
    await measure('roundtrip', 1000);
    // Each count comes with the time it was counted over: a starved page counts late.
    events = 0;
    let since = performance.now();
    setInterval(() => {
      const now = performance.now();
      call('__diagnostics', 'events ' + events + ' in ' + Math.round(now - since) + ' ms');
      events = 0;
      since = now;
    }, 1000);
  };
  if (document.readyState === 'loading') window.addEventListener('DOMContentLoaded', run);
  else run();
})();
