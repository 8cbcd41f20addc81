// A stand-in for the instrument behind the page, installed before the page's scripts run.
//
// It speaks the frontend module's protocol (window.__JUCE__.postMessage in, backend.emitByBackend
// out) with the instrument's 50 relays and the natives the page calls, and records what the page
// sends in window.__mock.log. Parameter values survive a reload (sessionStorage), as they do in the
// instrument. Used until the page tests run against the real processor through the page server.
(() => {
  const K = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"];
  const V = ["Free", "Close", "Open", "Drop-2", "Thirds", "Quartal", "Quintal"];
  const T = ["Equal 12-TET", "Pythagorean", "Zarlino", "Meantone (1/4)", "Werckmeister III",
             "Kirnberger III", "Vallotti", "Well Tempered", "Just Intonation", "Bohlen-Pierce", "Custom"];
  const W = ["JI Harmonic", "Warm Analog", "Choir", "Strings", "Glass", "Evolving", "Organ", "Ethereal",
             "Dark Matter", "Sine", "Square", "Triangle", "Spectral Cloud", "Metallic Resonance",
             "Formant Vowel", "Warm Sub", "Soft Flute", "Velvet Pad", "Whisper", "Deep Haze"];
  const D = ["Normal", "PingPong"];

  // Host order: id, name, kind, start, end, interval, skew, default (plain), label
  const f = (id, name, start, end, interval, def, skew = 1, label = "") =>
    ({ id, name, kind: "float", start, end, interval, skew, def, label });
  const c = (id, name, choices, def) =>
    ({ id, name, kind: "choice", start: 0, end: choices.length - 1, interval: 1, skew: 1, def, choices, label: "" });
  const b = (id, name) => ({ id, name, kind: "bool", start: 0, end: 1, interval: 1, skew: 1, def: 0, label: "" });

  const PARAMETERS = [
    { id: "voiceCount", name: "Voice Count", kind: "int", start: 2, end: 12, interval: 1, skew: 1, def: 5, label: "" },
    f("complexity", "Complexity", 0, 1, 0.01, 0.5), c("keyRoot", "Key Root", K, 0), c("voicingMode", "Voicing Mode", V, 0),
    f("tuning_masterTune", "Master Tune", 400, 480, 0.1, 440, 1, "Hz"), f("tuning_octaveStretch", "Octave Stretch", 0.95, 1.25, 0.001, 1),
    f("tuning_pitchBendRange", "Pitch Bend Range", 1, 48, 1, 2, 1, "st"), c("tuning_temperamentPreset", "Temperament", T, 8),
    f("stereoSpread", "Stereo Spread", 0, 1, 0.01, 0.5), f("spacing", "Spacing", 0, 1, 0.01, 0), f("inversion", "Inversion", 0, 1, 0.01, 0.3),
    f("timingRandom", "Timing Random", 0, 100, 0.1, 10, 1, "ms"), f("detuneRandom", "Detune Random", 0, 50, 0.1, 5, 1, "cents"),
    c("wavetableBank", "Wavetable A", W, 0), f("wavetablePos", "Position A", 0, 1, 0.01, 0.5),
    c("wavetableBank2", "Wavetable B", W, 1), f("wavetablePos2", "Position B", 0, 1, 0.01, 0.5),
    f("gainA", "Gain A", 0, 1, 0.01, 1), f("gainB", "Gain B", 0, 1, 0.01, 0),
    f("lfoRate", "LFO Rate A", 0.01, 20, 0.01, 0.5, 0.3, "Hz"), f("lfoRate2", "LFO Rate B", 0.01, 20, 0.01, 0.5, 0.3, "Hz"),
    f("lfoDepth", "LFO Depth A", 0, 1, 0.01, 0.25), f("lfoDepth2", "LFO Depth B", 0, 1, 0.01, 0),
    f("attackTime", "Attack", 0.001, 5, 0.001, 0.5, 0.3, "s"), f("releaseTime", "Release", 0.01, 10, 0.01, 2, 0.4, "s"),
    f("decayTime", "Decay", 0.01, 5, 0.001, 0.1, 0.3, "s"), f("sustainLevel", "Sustain", 0, 1, 0.01, 1),
    f("filterCutoff", "Filter Cutoff", 20, 20000, 1, 8000, 0.25, "Hz"), f("filterLfoDepth", "Filter LFO Depth", 0, 1, 0.01, 0),
    f("velocityToFilter", "Velocity to Filter", 0, 1, 0.01, 0), f("masterVolume", "Master Volume", 0, 1.26, 0.01, 1),
    b("chorusBypass", "Chorus Bypass"), f("chorusRate", "Chorus Rate", 0.1, 10, 0.01, 1, 0.4),
    f("chorusDepth", "Chorus Depth", 0, 1, 0.001, 0.5), f("chorusMix", "Chorus Mix", 0, 1, 0.001, 0),
    b("delayBypass", "Delay Bypass"), f("delayTime", "Delay Time", 0.001, 2, 0.001, 0.375, 0.35),
    f("delayFeedback", "Delay Feedback", 0, 0.95, 0.001, 0.3), c("delayMode", "Delay Mode", D, 0), f("delayMix", "Delay Mix", 0, 1, 0.001, 0),
    b("eqBypass", "EQ Bypass"), f("eqLowGain", "EQ Low Gain", -12, 12, 0.1, 0), f("eqMidGain", "EQ Mid Gain", -12, 12, 0.1, 0),
    f("eqMidFreq", "EQ Mid Freq", 200, 8000, 0.1, 1000, 0.35), f("eqHighGain", "EQ High Gain", -12, 12, 0.1, 0),
    b("reverbBypass", "Reverb Bypass"), f("reverbSize", "Reverb Size", 0, 1, 0.001, 0.5), f("reverbDamp", "Reverb Damping", 0, 1, 0.001, 0.5),
    f("reverbPredelay", "Reverb Pre-delay", 0, 200, 0.1, 20, 0.5), f("reverbMix", "Reverb Mix", 0, 1, 0.001, 0),
  ];

  const COMBO = ["voicingMode", "wavetableBank", "wavetableBank2", "tuning_temperamentPreset", "delayMode"];
  const byId = new Map(PARAMETERS.map((p, index) => [p.id, { ...p, index }]));
  const relayKind = (p) => p.kind === "bool" ? "toggle" : (p.kind === "choice" && p.id !== "keyRoot") ? "comboBox" : "slider";

  const stored = JSON.parse(sessionStorage.getItem("mockValues") || "{}");
  const values = new Map(PARAMETERS.map((p) => [p.id, p.id in stored ? stored[p.id] : p.def]));
  const save = () => sessionStorage.setItem("mockValues", JSON.stringify(Object.fromEntries(values)));

  const scaleStore = JSON.parse(sessionStorage.getItem("mockScale") || "null");
  let scale = scaleStore ? scaleStore.scale : [0, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100, 1200];
  let enabled = scaleStore ? scaleStore.enabled : scale.slice(0, -1).map(() => true);
  const saveScale = () => sessionStorage.setItem("mockScale", JSON.stringify({ scale, enabled }));

  const snap = (p, plain) => {
    let v = Math.min(p.end, Math.max(p.start, plain));
    if (p.interval > 0) v = p.start + p.interval * Math.round((v - p.start) / p.interval);
    return Math.min(p.end, Math.max(p.start, v));
  };
  const normalise = (p, plain) => Math.pow((plain - p.start) / (p.end - p.start), p.skew);
  const denormalise = (p, n) => p.start + (p.end - p.start) * Math.pow(Math.min(1, Math.max(0, n)), 1 / p.skew);

  const log = [];
  const emit = (eventId, object) =>
    setTimeout(() => window.__JUCE__.backend.emitByBackend(eventId, JSON.stringify(object)), 0);
  // With window.__mockFirstValuesAtOnce set before the page starts, each relay hears its first
  // value as it asks for it: the values are there before any of the page's own listeners.
  const emitFirst = (eventId, object) => window.__mockFirstValuesAtOnce
    ? window.__JUCE__.backend.emitByBackend(eventId, JSON.stringify(object)) : emit(eventId, object);

  const eventIdOf = (p) => "__juce__" + relayKind(p) + p.id;

  const relayValue = (p) => {
    const v = values.get(p.id);
    const kind = relayKind(p);
    if (kind === "toggle") return v >= 0.5;
    if (kind === "comboBox") return v / (p.choices.length - 1);
    return v;
  };

  const sendValue = (p, send = emit) => send(eventIdOf(p), { eventType: "valueChanged", value: relayValue(p) });

  const sendProperties = (p, send = emit) => {
    const kind = relayKind(p);
    const object = { eventType: "propertiesChanged", name: p.name, parameterIndex: p.index };
    if (kind === "slider")
      Object.assign(object, { start: p.start, end: p.end, skew: p.skew, label: p.label,
                              numSteps: p.kind === "float" ? 0x7fffffff : p.end - p.start + 1, interval: p.interval });
    if (kind === "comboBox") object.choices = p.choices;
    send(eventIdOf(p), object);
  };

  const setPlain = (p, plain, source) => {
    const v = snap(p, plain);
    const changed = v !== values.get(p.id);
    values.set(p.id, v);
    save();
    log.push({ type: "set", id: p.id, value: v, source });
    sendValue(p);
    return changed;
  };

  const handleRelayEvent = (p, payload) => {
    const kind = relayKind(p);
    const type = payload && payload.eventType;
    if (type === "requestInitialUpdate") { sendProperties(p, emitFirst); sendValue(p, emitFirst); return; }
    if (type === "sliderDragStarted" || type === "sliderDragEnded") {
      log.push({ type: type === "sliderDragStarted" ? "begin" : "end", id: p.id });
      return;
    }
    if (type !== "valueChanged") return;
    if (kind === "slider") setPlain(p, Number(payload.value), "page");
    else if (kind === "comboBox") {
      log.push({ type: "begin", id: p.id });
      setPlain(p, Math.round(Number(payload.value) * (p.choices.length - 1)), "page");
      log.push({ type: "end", id: p.id });
    } else {
      log.push({ type: "begin", id: p.id });
      setPlain(p, payload.value ? 1 : 0, "page");
      log.push({ type: "end", id: p.id });
    }
  };

  const natives = {
    randomizeParameters: (mode) => {
      log.push({ type: "native", name: "randomizeParameters", args: [mode] });
      if (mode === undefined) return false;
      for (const p of PARAMETERS)
        if (mode !== "soundOnly" || !["masterVolume", "keyRoot"].includes(p.id))
          if (!(mode === "gentle" && /bypass/i.test(p.id)))
            setPlain(p, denormalise(p, Math.random()), "randomiser");
      return true;
    },
    getTuningIntervals: () => JSON.stringify(scale),
    getEnabledIntervals: () => JSON.stringify(enabled),
    setIntervalEnabled: (index, state) => {
      log.push({ type: "native", name: "setIntervalEnabled", args: [index, state] });
      if (index > 0 && index < enabled.length) { enabled[index] = !!state; saveScale(); return true; }
      return false;
    },
    resetEnabledIntervals: () => {
      log.push({ type: "native", name: "resetEnabledIntervals", args: [] });
      enabled = enabled.map(() => true);
      saveScale();
      return true;
    },
  };

  window.__JUCE__ = {
    initialisationData: {
      __juce__platform: ["linux"],
      __juce__functions: Object.keys(natives),
      __juce__registeredGlobalEventIds: [],
      __juce__sliders: PARAMETERS.filter((p) => relayKind(p) === "slider").map((p) => p.id),
      __juce__comboBoxes: COMBO.slice(),
      __juce__toggles: PARAMETERS.filter((p) => relayKind(p) === "toggle").map((p) => p.id),
    },
    postMessage(text) {
      const { eventId, payload } = JSON.parse(text);
      if (eventId === "__juce__invoke") {
        const fn = natives[payload.name];
        const result = fn ? fn(...payload.params) : undefined;
        emit("__juce__complete", { promiseId: payload.resultId, result });
        return;
      }
      for (const p of byId.values())
        if (eventIdOf(p) === eventId) { handleRelayEvent(p, payload); return; }
      log.push({ type: "unknown", eventId });
    },
  };

  window.__mock = {
    log,
    parameters: byId,
    value: (id) => values.get(id),
    // Host automation or a state restore: the parameter moves and the page hears of it.
    setParameter: (id, plain) => setPlain(byId.get(id), plain, "host"),
    setScale: (cents, flags) => {
      scale = cents.slice();
      enabled = flags ? flags.slice() : cents.slice(0, -1).map(() => true);
      saveScale();
      window.dispatchEvent(new Event("tuningScaleChanged"));
    },
    enabled: () => enabled.slice(),
  };
})();
