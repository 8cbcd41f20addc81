// Defines window.__JUCE__ at document start. The native side calls this with the page's
// initialisation data and the function that hands a posted text to its transport.
(function (initialisationData, post) {
  'use strict';
  const listeners = new Map();
  const lastPayloads = new Map();
  let nextListenerId = 0;
  // Every document numbers its calls from 0. A call's id goes out with this document's own
  // mark, and only answers that bear it are delivered, so that an answer to an earlier
  // document's call, still on its way when this one started, never settles a call of this one.
  const documentMark = (() => {
    if (typeof crypto !== 'undefined' && crypto.getRandomValues) {
      const words = crypto.getRandomValues(new Uint32Array(3));
      return Array.from(words, (w) => w.toString(36)).join('-');
    }
    return Date.now().toString(36) + '-' + Math.random().toString(36).slice(2);
  })();
  // An answer with its call's own id, or undefined when it answers another document's call.
  const ownAnswer = (text) => {
    const answer = JSON.parse(text);
    const id = answer !== null && typeof answer === 'object' ? answer.promiseId : undefined;
    if (!Array.isArray(id) || id.length !== 2 || id[0] !== documentMark) return undefined;
    return { promiseId: id[1], result: answer.result };
  };
  // A held chord sends the same text 30 times a second. A payload that is no object (the live
  // events' texts, a number) cannot be changed by a listener, so a repeated text is not parsed
  // again; objects are parsed afresh for every event.
  const payloadOf = (eventId, text) => {
    const last = lastPayloads.get(eventId);
    if (last !== undefined && last.text === text) return last.object;
    const object = JSON.parse(text);
    if (object === null || typeof object !== 'object') lastPayloads.set(eventId, { text: text, object: object });
    else lastPayloads.delete(eventId);
    return object;
  };
  const backend = {
    addEventListener(eventId, fn) {
      if (!listeners.has(eventId)) listeners.set(eventId, new Map());
      const id = nextListenerId++;
      listeners.get(eventId).set(id, fn);
      return [eventId, id];
    },
    removeEventListener(handle) {
      if (!Array.isArray(handle)) return;
      const list = listeners.get(handle[0]);
      if (list) list.delete(handle[1]);
    },
    emitEvent(eventId, object) {
      if (eventId === '__juce__invoke' && object !== null && typeof object === 'object')
        object = Object.assign({}, object, { resultId: [documentMark, object.resultId] });
      window.__JUCE__.postMessage(JSON.stringify({ eventId: eventId, payload: object }));
    },
    emitByBackend(eventId, text) {
      const list = listeners.get(eventId);
      if (!list) return;
      const object = eventId === '__juce__complete' ? ownAnswer(text) : payloadOf(eventId, text);
      if (object === undefined) return;
      for (const fn of Array.from(list.values())) {
        try { fn(object); } catch (e) { console.error(e); }
      }
    },
  };
  Object.defineProperty(window, '__JUCE__', {
    value: Object.freeze({
      postMessage: function (text) { post(String(text)); },
      initialisationData: initialisationData,
      backend: backend,
    }),
    writable: false, configurable: false,
  });
})
