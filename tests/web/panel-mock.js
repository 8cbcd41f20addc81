// Adds to the stand-in backend of mock-backend.js the natives of the tuning panel, the preset bar
// and the waveform views, with a small tuning engine and preset manager behind them, and helpers
// to send live events, change the scale and read the pitch circle as drawn. Loaded after
// mock-backend.js; records calls in window.__mock.log.
(() => {
  const base = window.__JUCE__;
  const log = window.__mock.log;
  const emit = (eventId, object) =>
    setTimeout(() => window.__JUCE__.backend.emitByBackend(eventId, JSON.stringify(object)), 0);

  const edo = (n, period = 1200) => Array.from({ length: n + 1 }, (_, i) => (i * period) / n);
  const engine = { scale: edo(12), name: "12-TET Standard", tonic: 0, enabled: Array(12).fill(true), table: [] };
  const setScale = (cents, name) => {
    engine.scale = cents.slice();
    engine.name = name;
    engine.enabled = Array(cents.length - 1).fill(true);
  };

  const LIBRARY = [
    { id: "edo/17", name: "17-EDO", category: "Equal Divisions", noteCount: 17, cents: edo(17) },
    { id: "edo/19", name: "19-EDO", category: "Equal Divisions", noteCount: 19, cents: edo(19) },
    { id: "hist/pyth", name: "Pythagorean", category: "Historical", noteCount: 12,
      cents: [0, 90.2, 203.9, 294.1, 407.8, 498, 611.7, 702, 792.2, 905.9, 996.1, 1109.8, 1200] },
    { id: "world/pelog", name: "<b>Pelog</b>", category: "World", noteCount: 7,
      cents: [0, 120, 270, 540, 670, 785, 950, 1200] },
  ];

  const FACTORY = [
    { name: "Glass Cathedral", category: "Ambient" }, { name: "Slow Horizon", category: "Cinematic" },
    { name: "Warm Strings", category: "Classic Pads" },
  ];
  const presets = {
    list: [...FACTORY.map((p) => ({ ...p, isFactory: 1 })),
           ...JSON.parse(sessionStorage.getItem("mockUserPresets") || "null") ?? [
             { name: "My Drone", category: "Drones", isFactory: 0 },
             { name: "<img src=x onerror=window.__pwned=1>", category: "Experimental", isFactory: 0 },
             { name: "Odd One", category: "Custom Stuff", isFactory: 0 },
           ]],
    current: "Init",
    scales: { "Slow Horizon": { cents: edo(19), name: "19-EDO" }, "My Drone": { cents: edo(17), name: "17-EDO" } },
  };
  const saveUsers = () => sessionStorage.setItem("mockUserPresets", JSON.stringify(presets.list.filter((p) => !p.isFactory)));
  const applyPreset = (name) => {
    presets.current = name;
    const s = presets.scales[name];
    if (s) setScale(s.cents, s.name); else setScale(edo(12), "12-TET Standard");
  };
  const step = (delta) => {
    const names = presets.list.map((p) => p.name);
    const i = names.indexOf(presets.current);
    const next = names[((i < 0 ? (delta > 0 ? -1 : 0) : i) + delta + names.length) % names.length];
    applyPreset(next);
    return next;
  };

  const control = { frameDelayMs: 0, frameFailuresLeft: 0, failEverything: false, sclAnswer: "Loaded Scale" };

  const natives = {
    getTuningIntervals: () => JSON.stringify(engine.scale),
    getEnabledIntervals: () => JSON.stringify(engine.enabled),
    setIntervalEnabled: (i, state) => { if (i > 0 && i < engine.enabled.length) { engine.enabled[i] = !!state; return true; } return false; },
    resetEnabledIntervals: () => { engine.enabled = engine.enabled.map(() => true); return true; },
    getTuningName: () => engine.name,
    getTonicNote: () => engine.tonic,
    setTonicNote: (t) => { engine.tonic = ((t % 12) + 12) % 12; return true; },
    setSingleInterval: (i, cents) => { if (i >= 0 && i < engine.scale.length) engine.scale[i] = cents; return true; },
    getEmbeddedTuningList: () => JSON.stringify(LIBRARY.map(({ cents, ...rest }) => rest)),
    loadEmbeddedTuning: (id) => {
      const t = LIBRARY.find((x) => x.id === id);
      if (!t) return false;
      setScale(t.cents, t.name);
      return true;
    },
    generateEDO: (n, period) => (Number.isInteger(n) && n >= 1 && n <= 72 ? JSON.stringify(edo(n, period)) : "[]"),
    generateHarmonicSeries: (a, b) => JSON.stringify([0, ...Array.from({ length: b - a }, (_, k) => 1200 * Math.log2((a + k + 1) / a))]),
    generateRank2: (g, period, count) => {
      const c = Array.from({ length: count }, (_, k) => ((k * g) % period + period) % period).sort((x, y) => x - y);
      return JSON.stringify([...c, period]);
    },
    applyGeneratedScale: (text, name) => {
      const cents = JSON.parse(text);
      if (!Array.isArray(cents) || cents.length < 2) return false;
      setScale(cents, name);
      return true;
    },
    loadScalaFile: () => { if (!control.sclAnswer) return ""; setScale(edo(7), control.sclAnswer); return control.sclAnswer; },
    loadKBMFile: () => true, saveScalaFile: () => true, saveKBMFile: () => true, exportTuningHTML: () => true,
    getCurrentPresetName: () => presets.current,
    getPresetList: () => JSON.stringify(presets.list),
    loadPreset: (name, factory) => {
      if (!presets.list.some((p) => p.name === name && !!p.isFactory === (factory === 1))) return false;
      applyPreset(name);
      return true;
    },
    savePreset: (name, category) => {
      presets.list = presets.list.filter((p) => p.isFactory || p.name !== name);
      presets.list.push({ name, category, isFactory: 0 });
      presets.current = name;
      saveUsers();
      return true;
    },
    renamePreset: (from, to) => {
      const p = presets.list.find((x) => !x.isFactory && x.name === from);
      if (!p) return false;
      p.name = to;
      saveUsers();
      return true;
    },
    deletePreset: (name) => {
      const before = presets.list.length;
      presets.list = presets.list.filter((p) => p.isFactory || p.name !== name);
      saveUsers();
      return presets.list.length !== before;
    },
    loadNextPreset: () => step(1),
    loadPrevPreset: () => step(-1),
    getWavetableFrameForPosition: (bank, position) => {
      if (control.frameFailuresLeft > 0) { --control.frameFailuresLeft; return undefined; }
      return JSON.stringify(Array.from({ length: 64 }, (_, i) => Math.sin((2 * Math.PI * i) / 63) * (0.2 + 0.8 * position)));
    },
  };

  const basePost = base.postMessage.bind(base);
  base.postMessage = (text) => {
    const { eventId, payload } = JSON.parse(text);
    if (eventId === "__juce__invoke" && payload.name in natives) {
      log.push({ type: "native", name: payload.name, args: payload.params, time: performance.now() });
      const answer = control.failEverything ? undefined : natives[payload.name](...payload.params);
      const delay = payload.name === "getWavetableFrameForPosition" ? control.frameDelayMs : 0;
      setTimeout(() => emit("__juce__complete", { promiseId: payload.resultId, result: answer }), delay);
      return;
    }
    basePost(text);
  };
  const functions = base.initialisationData.__juce__functions;
  for (const name of Object.keys(natives)) if (!functions.includes(name)) functions.push(name);

  const NOTE_NAMES = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"];
  const apart = (a, b, gap) => a.right + gap <= b.left || b.right + gap <= a.left || a.bottom + gap <= b.top || b.bottom + gap <= a.top;

  /**
   * The pitch circle as drawn: its dots and spokes, its labels, the pairs of labels that overlap,
   * the labels not wholly inside the drawing (the viewBox), and - up to 5000 degrees - the
   * degrees left unlabelled although their label, drawn at its place (moved inside the drawing
   * as the drawn ones are), would keep clear of every drawn label. Boxes are the text elements'
   * client rectangles; a missing label counts as clear only by a twentieth of a pixel or more.
   */
  const circleLabels = () => {
    const { scale, tonic } = engine;
    const count = scale.length - 1, period = scale[count];
    const svg = document.querySelector('[data-testid="tp-circle"]');
    const ctm = svg.getScreenCTM();
    const view = { left: ctm.e, top: ctm.f, right: ctm.e + 320 * ctm.a, bottom: ctm.f + 320 * ctm.d };
    const elements = [...svg.querySelectorAll(".tp-circle-label")];
    const labels = elements.map((l) => ({ degree: Number(l.dataset.degree), text: l.textContent, box: l.getBoundingClientRect() }));
    const overlaps = [];
    labels.forEach((a, i) => labels.slice(i + 1).forEach((b) => { if (!apart(a.box, b.box, 0)) overlaps.push(a.text + "/" + b.text); }));
    const outside = labels.filter(({ box }) => box.left < view.left - 0.01 || box.top < view.top - 0.01
                                              || box.right > view.right + 0.01 || box.bottom > view.bottom + 0.01).map((l) => l.text);
    const fitting = [];
    if (count <= 5000 && elements.length > 0) {
      const labelled = new Set(labels.map((l) => l.degree));
      const probe = elements[0].cloneNode(false);
      svg.append(probe);
      for (let i = 0; i < count; ++i) {
        if (labelled.has(i)) continue;
        const angle = (scale[i] / period) * 2 * Math.PI - Math.PI / 2;
        probe.setAttribute("x", String(160 + 141 * Math.cos(angle)));
        probe.setAttribute("y", String(160 + 141 * Math.sin(angle)));
        probe.textContent = count === 12 ? NOTE_NAMES[(tonic + i) % 12] : String(i);
        const r = probe.getBoundingClientRect();
        const dx = Math.max(0, view.left - r.left) - Math.max(0, r.right - view.right);
        const dy = Math.max(0, view.top - r.top) - Math.max(0, r.bottom - view.bottom);
        const box = { left: r.left + dx, right: r.right + dx, top: r.top + dy, bottom: r.bottom + dy };
        if (labels.every((l) => apart(box, l.box, 0.05))) fitting.push(i);
      }
      probe.remove();
    }
    return { dots: svg.querySelectorAll('[data-testid^="tp-dot-"]').length, spokes: svg.querySelectorAll('[data-testid^="tp-spoke-"]').length,
             labels: labels.map((l) => l.text), overlaps, outside, fitting };
  };

  Object.assign(window.__mock, {
    engine, presets, control, circleLabels,
    calls: (name) => log.filter((e) => e.type === "native" && e.name === name),
    // The engine's scale changed outside the panel (cents of its degrees, the period last): the
    // temperament menu moves, and the panel reloads.
    changeScale: (cents, name) => {
      setScale(cents, name);
      window.__mock.setParameter("tuning_temperamentPreset", window.__mock.value("tuning_temperamentPreset") === 1 ? 2 : 1);
    },
    sendActiveNotes: (notes) => emit("activeNotes", JSON.stringify(notes)),
    sendRawActiveNotes: (text) => emit("activeNotes", text),
    sendModPos: (posA, posB) => emit("wavetableModPos", JSON.stringify({ posA, posB })),
  });
})();
