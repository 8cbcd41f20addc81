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
      // As the preset manager: no file under a factory preset's name, nor one no file can have.
      if (FACTORY.some((p) => p.name === name) || /[/\\]/.test(name)) return false;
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

  // What a tab shows: knob dials, labels and values, menus and their labels, buttons, the
  // effects' titles, the waveform views, and the tuning panel's controls outside its views.
  const PIECES = [".knob svg", ".knob-label", ".knob-value", "select", ".menu-label", ".fx-title", ".fx-switch", ".waveform",
                  ".interval-head button", ".active-notes-label", ".kb", ".tp-heading", ".tp-tonic-row > *", ".tp-view-button",
                  ".tp-section-header", ".tp-ref-knob", ".tp-ref-label", ".tp-ref-value", ".tp-scale-name",
                  ".tp-slider-row > *", ".tp-file-button"].join(", ");
  // Pieces side by side keep 2 px apart; stacked text lines may touch (their line boxes hold the leading).
  const PIECE_GAP = 2;
  const piecesApart = (a, b) => a.right + PIECE_GAP <= b.left || b.right + PIECE_GAP <= a.left
                                || a.bottom <= b.top + 0.01 || b.bottom <= a.top + 0.01;

  const pieceName = (e) => e.dataset.testid || `${e.closest("[data-testid]")?.dataset.testid} ${e.className.baseVal ?? e.className}`;
  const rectOf = (r) => ({ left: r.left, top: r.top, right: r.right, bottom: r.bottom });
  /**
   * The box of what an element draws: a text element's own text (which may run past its box), a
   * turned element's box before its turn (a knob's dial), or the element's box.
   */
  const drawnBox = (e) => {
    if (getComputedStyle(e).transform !== "none") {
      const r = e.getBoundingClientRect(), x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
      return { left: x - e.clientWidth / 2, top: y - e.clientHeight / 2, right: x + e.clientWidth / 2, bottom: y + e.clientHeight / 2 };
    }
    if (e.children.length === 0 && e.textContent.trim().length > 0) {
      const range = document.createRange();
      range.selectNodeContents(e);
      const r = range.getBoundingClientRect(), own = e.getBoundingClientRect();
      return rectOf({ left: Math.min(r.left, own.left), top: Math.min(r.top, own.top),
                      right: Math.max(r.right, own.right), bottom: Math.max(r.bottom, own.bottom) });
    }
    return rectOf(e.getBoundingClientRect());
  };
  /** The width of a text in an element's font. */
  const textWidth = (element, text) => {
    const style = getComputedStyle(element);
    const probe = document.createElement("span");
    for (const p of ["fontFamily", "fontSize", "fontWeight", "fontStyle", "letterSpacing", "textTransform"]) probe.style[p] = style[p];
    Object.assign(probe.style, { position: "absolute", whiteSpace: "pre", visibility: "hidden" });
    probe.textContent = text;
    document.body.append(probe);
    const width = probe.getBoundingClientRect().width;
    probe.remove();
    return width;
  };

  /**
   * The shown tab as drawn: by how many pixels its pane (and the tuning panel's right-hand column)
   * runs past its box, the pieces that come too close to another piece, those reaching out
   * of a box that clips them, knobs without a label or value, and menus narrower inside than
   * their longest choice.
   */
  const tabLayout = () => {
    const pane = document.querySelector(".pane.active");
    const scrolls = [pane, ...pane.querySelectorAll(".tp-right")]
      .map((e) => ({ what: e.dataset.testid || e.className, by: Math.max(e.scrollHeight - e.clientHeight, e.scrollWidth - e.clientWidth) }))
      .filter((s) => s.by > 0);
    const pieces = [...pane.querySelectorAll(PIECES)].filter((e) => e.getClientRects().length > 0)
      .map((e) => ({ element: e, name: pieceName(e), box: drawnBox(e) }));
    const overlaps = [];
    pieces.forEach((a, i) => pieces.slice(i + 1).forEach((b) => {
      if (!a.element.contains(b.element) && !b.element.contains(a.element) && !piecesApart(a.box, b.box))
        overlaps.push(`${a.name} / ${b.name}`);
    }));
    const clipped = [];
    for (const { element, name, box } of pieces) {
      for (let e = element.parentElement; e; e = e.parentElement) {
        const style = getComputedStyle(e);
        if (e !== pane && style.overflowX === "visible" && style.overflowY === "visible") continue;
        const r = e.getBoundingClientRect();
        const left = r.left + e.clientLeft, top = r.top + e.clientTop;
        if (box.left < left - 0.5 || box.top < top - 0.5 || box.right > left + e.clientWidth + 0.5 || box.bottom > top + e.clientHeight + 0.5) {
          clipped.push(`${name} by ${e.dataset.testid || e.className}`);
          break;
        }
        if (e === pane) break;
      }
    }
    const unlabelled = [...pane.querySelectorAll(".knob")]
      .filter((k) => !k.querySelector(".knob-label").textContent || !k.querySelector(".knob-value").textContent)
      .map((k) => k.dataset.testid);
    const narrow = [];
    for (const select of pane.querySelectorAll("select")) {
      if (select.getClientRects().length === 0) continue;
      const style = getComputedStyle(select);
      const room = select.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
      const [longest, width] = [...select.options].map((o) => [o.textContent, textWidth(select, o.textContent)])
        .reduce((a, b) => (b[1] > a[1] ? b : a));
      if (width > room) narrow.push(`${pieceName(select)}: "${longest}" takes ${width.toFixed(1)} px of ${room.toFixed(1)}`);
    }
    const top = pane.getBoundingClientRect().top + pane.clientTop;
    const content = Math.max(...[...pane.children].map((c) => c.getBoundingClientRect().bottom)) - top;
    return { scrolls, overlaps, clipped, unlabelled, narrow, pane: { content: Math.round(content), box: pane.clientHeight } };
  };

  Object.assign(window.__mock, {
    engine, presets, control, circleLabels, tabLayout,
    calls: (name) => log.filter((e) => e.type === "native" && e.name === name),
    // The engine's scale changed outside the panel (cents of its degrees, the period last): the
    // temperament menu moves, and the panel reloads.
    changeScale: (cents, name) => {
      setScale(cents, name);
      window.__mock.setParameter("tuning_temperamentPreset", window.__mock.value("tuning_temperamentPreset") === 1 ? 2 : 1);
    },
    // Every parameter at the start or the end of its range, as a host restore would set them.
    setEveryParameter: (end) => { for (const [id, p] of window.__mock.parameters) window.__mock.setParameter(id, end ? p.end : p.start); },
    sendActiveNotes: (notes) => emit("activeNotes", JSON.stringify(notes)),
    sendRawActiveNotes: (text) => emit("activeNotes", text),
    sendModPos: (posA, posB) => emit("wavetableModPos", JSON.stringify({ posA, posB })),
  });
})();
