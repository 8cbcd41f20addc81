// scala-tuning-engine: the Tuning tab's panel.
//
// Shows the tuning engine's scale and edits it through the tuning natives only: single intervals,
// the tonic, five views of the scale, the built-in library, the three generators, Scala files and
// the documentation export; the reference pitch, octave stretch and bend range are slider relays.
// Names that come from files (scale and library names, categories) are always set as text.
import { NOTE_NAMES } from "./constants.js";

const SVG_NS = "http://www.w3.org/2000/svg";

/** Interval names by size: index k names (k + 1) × 100 cents. */
const NAMED_INTERVALS = ["m2", "M2", "m3", "M3", "P4", "TT", "P5", "m6", "M6", "m7", "M7", "P8"];
/** A measured interval takes a name when it lies less than this many cents from it. */
const NAME_TOLERANCE_CENTS = 15;

const VIEWS = [
  { mode: "circle", label: "Circle", fit: true, help: "Pitch circle: intervals as spokes around a circle. Active notes highlight in red" },
  { mode: "polar", label: "Polar", fit: true, help: "Polar plot: intervals mapped by both angle and distance" },
  { mode: "matrix", label: "Matrix", help: "Interval matrix: cent distance between every pair of scale degrees" },
  { mode: "truekeys", label: "True Keys", help: "True Keys: hold 2+ notes to see real cent intervals between them" },
  { mode: "rotation", label: "Rotation", help: "Rotation table: all modes of the current scale" },
];

const LIBRARY_CATEGORIES = [
  ["all", "All Categories"], ["Historical", "Historical"], ["Just Intonation", "Just Intonation"],
  ["Equal Divisions", "Equal Divisions"], ["Non-Octave", "Non-Octave"], ["World", "World"],
];

const GENERATOR_TYPES = [
  ["edo", "EDO (Equal Division)"], ["harmonic", "Harmonic Series"], ["rank2", "Rank-2 Temperament"],
];

/** Generator input fields by type; the limits bind only the inputs' own step buttons. */
const GENERATOR_FIELDS = {
  edo: [
    { key: "divisions", label: "Divisions", value: 19, min: 5, max: 53, step: 1, whole: true },
    { key: "period", label: "Period (c)", value: 1200, min: 100, max: 2400, step: 1, whole: false },
  ],
  harmonic: [
    { key: "start", label: "Start Harmonic", value: 8, min: 1, max: 32, step: 1, whole: true },
    { key: "end", label: "End Harmonic", value: 16, min: 2, max: 64, step: 1, whole: true },
  ],
  rank2: [
    { key: "generator", label: "Generator (c)", value: 696.6, min: 1, max: 1199, step: 0.1, whole: false },
    { key: "period", label: "Period (c)", value: 1200, min: 100, max: 2400, step: 1, whole: false },
    { key: "count", label: "Notes", value: 12, min: 3, max: 31, step: 1, whole: true },
  ],
};

const FILE_BUTTONS = [
  { id: "loadScl", label: "Load .SCL", native: "loadScalaFile", failure: "[TuningPanel] Load SCL failed:", help: "Import a Scala (.scl) tuning file" },
  { id: "loadKbm", label: "Load .KBM", native: "loadKBMFile", failure: "[TuningPanel] Load KBM failed:", help: "Import a keyboard mapping (.kbm) file" },
  { id: "saveScl", label: "Save .SCL", native: "saveScalaFile", failure: "[TuningPanel] Save SCL failed:", help: "Export current tuning as Scala (.scl) file" },
  { id: "saveKbm", label: "Save .KBM", native: "saveKBMFile", failure: "[TuningPanel] Save KBM failed:", help: "Export keyboard mapping as .kbm file" },
  { id: "exportHtml", label: "Export HTML", native: "exportTuningHTML", failure: "[TuningPanel] Export HTML failed:", help: "Export tuning documentation as a standalone HTML page" },
];

const REFERENCE_MIN_HZ = 400;
const REFERENCE_MAX_HZ = 480;
const REFERENCE_HZ_PER_PIXEL = 0.5;
const STRETCH_RANGE = [0.95, 1.25];
const BEND_RANGE = [1, 48];

// Above `marksMax` degrees the circle draws one spoke and dot for each of `slots` equal arcs that
// holds a degree: finer than a pixel, so every degree still shows. Labels are judged by the
// boxes of their drawn text: a degree is labelled unless its label's box would come within
// `labelGap` of a label already drawn; a box reaching past the drawing's edge is moved inside.
// Every `step`-th degree is tried first (the first step of LABEL_STEPS at which labels as wide as
// the widest would fit around the circle), then the others in order, so that no label that fits
// is left out.
const CIRCLE = { size: 320, centre: 160, ring: 150, disc: 125, label: 141, dot: 5, litDot: 6,
                 marksMax: 360, slots: 720, labelGap: 0.01 };
const LABEL_STEPS = [1, 2, 3, 4, 5, 6, 8, 10, 12, 15, 20, 24, 25, 30, 40, 50, 60, 100, 200, 250, 500, 1000];
// The polar plot draws at most one dot on each pixel.
const POLAR = { size: 300, radius: 140, rings: [35, 70, 105, 140], dot: 4 };
// The difference tables and the interval list draw only what is in sight, plus one chunk of rows
// and columns on each side, taken in whole chunks so that scrolling seldom redraws.
const TABLE = { cellWidth: 46, headWidth: 40, rowHeight: 16, chunk: 8 };
const LIST = { rowHeight: 20, chunk: 8 };
// Extent assumed for a list or view that is not laid out yet (its tab hidden).
const UNSEEN_EXTENT = 480;
const COLOURS = {
  spoke: "#5C4033", dot: "#8B7355", lit: "#C0392B", ring: "#8B7355", disc: "rgba(139, 115, 85, 0.12)",
  label: "#3b2a1e", polarGround: "#fbf6ea", polarRing: "rgba(92, 64, 51, 0.25)", polarDot: "#5C4033",
};

/** Sets an element's text through the page's shared helper when it is there; never markup. */
function setText(element, text) {
  const page = window.TessavinePage;
  if (page && typeof page.setText === "function") return page.setText(element, text);
  element.textContent = text == null ? "" : String(text);
  return element;
}

function makeElement(tag, className, text) {
  const element = document.createElement(tag);
  if (className) element.className = className;
  if (text !== undefined) setText(element, text);
  return element;
}

function svgElement(tag, attributes) {
  const element = document.createElementNS(SVG_NS, tag);
  for (const [name, value] of Object.entries(attributes)) element.setAttribute(name, String(value));
  return element;
}

/**
 * The items [start, end) of `count` items of `size` pixels each to draw for a scroll offset and
 * a visible extent: those in sight, widened to whole chunks and one chunk more on each side.
 */
export function windowOf(offset, extent, size, count, chunk) {
  const top = Math.max(0, offset);
  const first = Math.floor(top / size);
  const last = Math.ceil((top + (extent > 0 ? extent : UNSEEN_EXTENT)) / size);
  const start = Math.min(count, Math.max(0, (Math.floor(first / chunk) - 1) * chunk));
  const end = Math.min(count, (Math.ceil(last / chunk) + 1) * chunk);
  return [start, Math.max(start, end)];
}

const parseJson = (answer) => (typeof answer === "string" ? JSON.parse(answer) : answer);
const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));
/** Whether two boxes ({ left, top, right, bottom }) lie at least `gap` apart. */
const apart = (a, b, gap) => a.right + gap <= b.left || b.right + gap <= a.left || a.bottom + gap <= b.top || b.bottom + gap <= a.top;
const mod = (a, n) => ((a % n) + n) % n;

/** Name of a MIDI note, e.g. "C4" for 60. */
export function midiNoteName(midi) {
  return NOTE_NAMES[mod(midi, 12)] + (Math.floor(midi / 12) - 1);
}

/** The interval name within NAME_TOLERANCE_CENTS of the given size, or "" when none is. */
export function intervalName(cents) {
  for (let k = 0; k < NAMED_INTERVALS.length; ++k)
    if (Math.abs(cents - (k + 1) * 100) < NAME_TOLERANCE_CENTS) return NAMED_INTERVALS[k];
  return "";
}

/** Difference of two degrees within one period, folded up when negative, one decimal. */
function foldedDifference(from, to, period) {
  const d = to - from;
  return (d < 0 ? d + period : d).toFixed(1);
}

/**
 * Sets a slider relay from a plain value of a linear range, as one gesture.
 * Does nothing without a relay.
 */
export function setSliderFromRange(state, value, min, max) {
  if (!state) return;
  const n = (value - min) / (max - min);
  state.sliderDragStarted();
  state.setNormalisedValue(clamp(Number.isFinite(n) ? n : 0, 0, 1));
  state.sliderDragEnded();
}

/** The Tuning tab: interval list, tonic, views, library, generators, files and pitch controls. */
export class TuningPanel {
  /** Builds nothing yet; `init` draws the panel into the container. */
  constructor(container, juceApi) {
    this.container = container;
    this.juce = juceApi;
    this.intervals = [];
    this.scaleName = "12-TET Standard";
    this.tonic = 0;
    this.currentVizMode = "circle";
    this.embeddedTunings = [];
    this.libraryFilter = "all";
    this.generatorType = "edo";
    this.heldNotesMidi = [];
    this.heldNotesFreqs = [];
    this.activeScaleDegrees = new Set();
    this.octaveStretchState = null;
    this.masterTuneState = null;
    this.pitchBendRangeState = null;
    this.spokeElements = [];

    // Notes sounding now (from noteOn/noteOff and the held notes); lit degrees derive from them.
    this.soundingMidi = new Set();
    this.referenceDrag = null;
    this.referenceStartHz = 440;
    this.reloadSerial = 0;
    this.reloadTimer = 0;
    this.elements = {};
  }

  // -------------------------------------------------------------------------------------------
  // Start-up

  /** Draws the panel, binds the three relays and the handlers, then reloads the state. */
  async init() {
    this.buildLayout();
    this.bindRelays();
    this.attachHandlers();
    await this.loadInitialState();
  }

  /** Degree count of the current scale (the period is no degree). */
  get degreeCount() {
    return Math.max(0, this.intervals.length - 1);
  }

  /** The period in cents; 1200 when the list has none. */
  get period() {
    const last = this.intervals[this.intervals.length - 1];
    return Number.isFinite(last) && last !== 0 ? last : 1200;
  }

  async callNative(name, ...args) {
    return this.juce.getNativeFunction(name)(...args);
  }

  buildLayout() {
    const root = makeElement("div", "tp-root");
    root.dataset.testid = "tp-root";

    // Left: intervals
    const left = makeElement("div", "tp-column tp-intervals");
    left.dataset.help = "Scale intervals in cents. Click any value to edit. Last row is the period (usually 1200c for octave)";
    const header = makeElement("div", "tp-heading");
    header.dataset.testid = "tp-interval-count";
    const tonicRow = makeElement("div", "tp-tonic-row");
    const tonicDown = makeElement("button", "tp-arrow", "◄");
    tonicDown.dataset.testid = "tp-tonic-down";
    const tonicName = makeElement("span", "tp-tonic-name");
    tonicName.dataset.testid = "tp-tonic-name";
    const tonicUp = makeElement("button", "tp-arrow", "►");
    tonicUp.dataset.testid = "tp-tonic-up";
    tonicRow.append(makeElement("span", "tp-tonic-label", "Tonic"), tonicDown, tonicName, tonicUp);
    const list = makeElement("div", "tp-interval-list");
    list.dataset.testid = "tp-interval-list";
    left.append(header, tonicRow, list);

    // Centre: views
    const centre = makeElement("div", "tp-column tp-centre");
    const viewButtons = makeElement("div", "tp-view-buttons");
    const viewArea = makeElement("div", "tp-view-area");
    viewArea.dataset.testid = "tp-view-area";
    this.viewButtons = new Map();
    this.viewPanes = new Map();
    for (const view of VIEWS) {
      const button = makeElement("button", "tp-view-button" + (view.mode === this.currentVizMode ? " active" : ""), view.label);
      button.dataset.mode = view.mode;
      button.dataset.testid = "tp-view-" + view.mode;
      button.dataset.help = view.help;
      viewButtons.append(button);
      this.viewButtons.set(view.mode, button);
      const pane = makeElement("div", "tp-view" + (view.fit ? " tp-fit" : "") + (view.mode === this.currentVizMode ? " active" : ""));
      pane.dataset.testid = "tp-pane-" + view.mode;
      viewArea.append(pane);
      this.viewPanes.set(view.mode, pane);
    }
    centre.append(viewButtons, viewArea);
    list.addEventListener("scroll", () => this.drawIntervalWindow(), { passive: true });
    for (const mode of ["matrix", "rotation"]) {
      const pane = this.viewPanes.get(mode);
      pane.addEventListener("scroll", () => this.drawTableWindow(pane), { passive: true });
    }
    // Showing the tab or resizing the page changes what is in sight.
    const sight = new ResizeObserver(() => {
      this.drawIntervalWindow();
      this.drawTableWindow(this.viewPanes.get(this.currentVizMode));
      if (this.currentVizMode === "circle") this.placeCircleLabels();
    });
    sight.observe(viewArea);
    sight.observe(list);

    // Right: library, reference pitch, name, sliders, files, generators
    const right = makeElement("div", "tp-column tp-right");

    const library = makeElement("div", "tp-section tp-library");
    library.dataset.help = "Browse 24+ built-in tuning presets across Historical, World, and Experimental categories";
    const libraryHeader = makeElement("div", "tp-section-header");
    libraryHeader.dataset.testid = "tp-library-header";
    const libraryArrow = makeElement("span", "tp-toggle-arrow", "▼");
    libraryHeader.append(makeElement("span", "", "Tuning Library"), libraryArrow);
    const libraryBody = makeElement("div", "tp-section-body tp-library-body");
    libraryBody.dataset.testid = "tp-library-body";
    const categorySelect = makeElement("select", "tp-select");
    categorySelect.dataset.testid = "tp-library-category";
    for (const [value, label] of LIBRARY_CATEGORIES) {
      const option = makeElement("option", "", label);
      option.value = value;
      categorySelect.append(option);
    }
    const libraryList = makeElement("div", "tp-library-list");
    libraryList.dataset.testid = "tp-library-list";
    libraryBody.append(categorySelect, libraryList);
    library.append(libraryHeader, libraryBody);

    const reference = makeElement("div", "tp-reference");
    reference.dataset.help = "A4 reference frequency (400-480 Hz). Drag up/down to adjust. Default: 440 Hz";
    const knob = makeElement("div", "tp-ref-knob");
    knob.dataset.testid = "tp-ref-knob";
    const indicator = makeElement("div", "tp-ref-indicator");
    knob.append(indicator);
    const referenceText = makeElement("div", "tp-ref-value", "440.0 Hz");
    referenceText.dataset.testid = "tp-ref-value";
    reference.append(knob, makeElement("div", "tp-ref-label", "A4 REF"), referenceText);

    const name = makeElement("div", "tp-scale-name", this.scaleName);
    name.dataset.testid = "tp-scale-name";
    name.dataset.help = "Name of the currently loaded tuning/scale";

    const stretch = this.buildSlider("Stretch", STRETCH_RANGE[0], STRETCH_RANGE[1], 0.01, 1, "1.00", "tp-stretch",
                                     "Stretch or compress the octave ratio. 1.00 = pure octave (1200 cents)");
    const bend = this.buildSlider("PB Range", BEND_RANGE[0], BEND_RANGE[1], 1, 2, "2 st", "tp-bend",
                                  "Pitch bend range in semitones (1-48 st). Controls how far the pitch wheel bends notes");

    const files = makeElement("div", "tp-file-buttons");
    this.fileButtons = [];
    for (const spec of FILE_BUTTONS) {
      const button = makeElement("button", "tp-file-button" + (spec.id === "exportHtml" ? " tp-export" : ""), spec.label);
      button.dataset.testid = "tp-file-" + spec.id;
      button.dataset.help = spec.help;
      files.append(button);
      this.fileButtons.push({ button, spec });
    }

    const generator = makeElement("div", "tp-section tp-generator");
    generator.dataset.help = "Generate custom scales: Equal Division (EDO), Harmonic Series, or Rank-2 Temperament";
    const generatorHeader = makeElement("div", "tp-section-header");
    generatorHeader.dataset.testid = "tp-generator-header";
    const generatorArrow = makeElement("span", "tp-toggle-arrow", "▼");
    generatorHeader.append(makeElement("span", "", "Generate Scale"), generatorArrow);
    const generatorBody = makeElement("div", "tp-section-body tp-generator-body");
    generatorBody.dataset.testid = "tp-generator-body";
    const typeSelect = makeElement("select", "tp-select");
    typeSelect.dataset.testid = "tp-generator-type";
    for (const [value, label] of GENERATOR_TYPES) {
      const option = makeElement("option", "", label);
      option.value = value;
      typeSelect.append(option);
    }
    const fields = makeElement("div", "tp-generator-fields");
    const generate = makeElement("button", "tp-generate", "Generate");
    generate.dataset.testid = "tp-generate";
    generatorBody.append(typeSelect, fields, generate);
    generator.append(generatorHeader, generatorBody);

    right.append(library, reference, name, stretch.row, bend.row, files, generator);
    root.append(left, centre, right);
    this.container.replaceChildren(root);

    Object.assign(this.elements, {
      header, tonicDown, tonicUp, tonicName, list, viewArea,
      library, libraryHeader, libraryArrow, libraryBody, categorySelect, libraryList,
      knob, indicator, referenceText, name, stretch, bend,
      generator, generatorHeader, generatorArrow, typeSelect, fields, generate,
    });
    this.drawGeneratorFields();
  }

  buildSlider(label, min, max, step, value, text, testid, help) {
    const row = makeElement("div", "tp-slider-row");
    row.dataset.help = help;
    const input = makeElement("input", "tp-slider");
    Object.assign(input, { type: "range", min: String(min), max: String(max), step: String(step), value: String(value) });
    input.dataset.testid = testid;
    const valueText = makeElement("span", "tp-slider-value", text);
    valueText.dataset.testid = testid + "-value";
    row.append(makeElement("span", "tp-slider-label", label), input, valueText);
    return { row, input, valueText };
  }

  bindRelays() {
    if (!this.juce || typeof this.juce.getSliderState !== "function") return;
    const take = (id) => {
      try { return this.juce.getSliderState(id); }
      catch (error) { console.error("Failed to get slider state for " + id, error); return null; }
    };
    this.octaveStretchState = take("tuning_octaveStretch");
    this.masterTuneState = take("tuning_masterTune");
    this.pitchBendRangeState = take("tuning_pitchBendRange");

    const listen = (state, show) => {
      if (!state) return;
      state.valueChangedEvent.addListener(show);
      if (state.propertiesChangedEvent) state.propertiesChangedEvent.addListener(show);
    };
    listen(this.octaveStretchState, () => this.showStretch());
    listen(this.pitchBendRangeState, () => this.showBendRange());
    listen(this.masterTuneState, () => this.showMasterTune());

    // Scales changed outside the panel (temperament from the host, the randomiser or the page)
    // reload the panel, so that it never shows a scale the engine no longer plays.
    try {
      if (typeof this.juce.getComboBoxState === "function")
        this.juce.getComboBoxState("tuning_temperamentPreset").valueChangedEvent.addListener(() => this.reloadSoon());
    } catch (error) {
      console.error("Failed to get combobox state for tuning_temperamentPreset", error);
    }
  }

  showStretch() {
    const v = this.octaveStretchState && this.octaveStretchState.getScaledValue();
    if (!Number.isFinite(v)) return;
    this.elements.stretch.input.value = String(v);
    setText(this.elements.stretch.valueText, v.toFixed(2));
  }

  showBendRange() {
    const v = this.pitchBendRangeState && this.pitchBendRangeState.getScaledValue();
    if (!Number.isFinite(v)) return;
    this.elements.bend.input.value = String(Math.round(v));
    setText(this.elements.bend.valueText, Math.round(v) + " st");
  }

  /** The reference pitch from its relay, unless the user is dragging the knob. */
  showMasterTune() {
    if (this.masterTuneState && !this.referenceDrag) this.showReference(this.masterTuneState.getScaledValue());
  }

  showReference(hz) {
    if (!Number.isFinite(hz)) return;
    const angle = ((hz - REFERENCE_MIN_HZ) / (REFERENCE_MAX_HZ - REFERENCE_MIN_HZ)) * 270 - 135;
    this.elements.indicator.style.transform = `rotate(${angle}deg)`;
    this.elements.knob.dataset.angle = angle.toFixed(2);
    setText(this.elements.referenceText, hz.toFixed(1) + " Hz");
  }

  attachHandlers() {
    const e = this.elements;
    e.tonicUp.addEventListener("click", () => this.moveTonic(1));
    e.tonicDown.addEventListener("click", () => this.moveTonic(11));

    for (const [mode, button] of this.viewButtons)
      button.addEventListener("click", () => this.showView(mode));

    e.libraryHeader.addEventListener("click", () => this.toggleLibrary());
    e.categorySelect.addEventListener("change", () => {
      this.libraryFilter = e.categorySelect.value;
      this.drawLibraryList();
    });

    e.generatorHeader.addEventListener("click", () => {
      const open = !e.generator.classList.contains("open");
      e.generator.classList.toggle("open", open);
    });
    e.typeSelect.addEventListener("change", () => {
      this.generatorType = e.typeSelect.value;
      this.drawGeneratorFields();
    });
    e.generate.addEventListener("click", () => this.generate());

    for (const { button, spec } of this.fileButtons)
      button.addEventListener("click", () => this.runFileNative(spec));

    e.stretch.input.addEventListener("input", () => {
      const v = Number(e.stretch.input.value);
      setText(e.stretch.valueText, v.toFixed(2));
      setSliderFromRange(this.octaveStretchState, v, STRETCH_RANGE[0], STRETCH_RANGE[1]);
    });
    e.bend.input.addEventListener("input", () => {
      const v = Math.round(Number(e.bend.input.value));
      setText(e.bend.valueText, v + " st");
      setSliderFromRange(this.pitchBendRangeState, v, BEND_RANGE[0], BEND_RANGE[1]);
    });

    e.knob.addEventListener("mousedown", (event) => this.startReferenceDrag(event));
    document.addEventListener("mousemove", (event) => this.moveReferenceDrag(event));
    document.addEventListener("mouseup", () => this.endReferenceDrag());
  }

  // -------------------------------------------------------------------------------------------
  // State

  /** Reads the scale, its name and the tonic from the engine and redraws; then tells the page. */
  async loadInitialState() {
    const serial = ++this.reloadSerial;
    try {
      const intervals = parseJson(await this.callNative("getTuningIntervals"));
      const name = await this.callNative("getTuningName");
      const tonic = await this.callNative("getTonicNote");
      if (serial !== this.reloadSerial) return;   // a newer reload is under way
      if (!Array.isArray(intervals) || !intervals.every((c) => typeof c === "number" && Number.isFinite(c)))
        throw new Error("intervals are not a list of numbers");
      this.intervals = intervals.slice();
      this.scaleName = name == null ? "" : String(name);
      this.tonic = mod(Math.round(Number(tonic)) || 0, 12);
      // The relays' values may have come before the panel listened to them.
      this.showStretch();
      this.showBendRange();
      this.showMasterTune();
      this.rebuildActiveDegrees();
      this.drawIntervalList();
      this.drawCurrentView();
      setText(this.elements.name, this.scaleName);
      window.dispatchEvent(new Event("tuningScaleChanged"));
    } catch (error) {
      console.error("[TuningPanel] Failed to load initial state:", error);
    }
  }

  /** Coalesces bursts of outside changes (automation) into one reload. */
  reloadSoon() {
    clearTimeout(this.reloadTimer);
    this.reloadTimer = setTimeout(() => this.loadInitialState(), 50);
  }

  degreeLabel(index) {
    if (this.degreeCount === 12) return NOTE_NAMES[mod(this.tonic + index, 12)];
    return String(index);
  }

  /** Redraws the list's header and the rows in sight. */
  drawIntervalList() {
    const e = this.elements;
    const count = this.degreeCount;
    setText(e.header, "Intervals (" + count + " notes)");
    setText(e.tonicName, NOTE_NAMES[this.tonic]);
    const rows = makeElement("div", "tp-interval-rows");
    rows.style.height = this.intervals.length * LIST.rowHeight + "px";
    this.intervalRows = { element: rows, byIndex: new Map(), drawn: "" };
    e.list.replaceChildren(rows);
    this.drawIntervalWindow();
  }

  /**
   * Draws the rows of the interval list in sight and drops the others, except a field being
   * edited. Rows stay in index order, so the tab key walks the fields in order.
   */
  drawIntervalWindow() {
    const rows = this.intervalRows;
    if (!rows) return;
    const list = this.elements.list;
    const [start, end] = windowOf(list.scrollTop, list.clientHeight, LIST.rowHeight, this.intervals.length, LIST.chunk);
    const key = start + "," + end;
    if (key === rows.drawn) return;
    rows.drawn = key;
    for (const [index, row] of rows.byIndex) {
      if (index >= start && index < end || row.contains(document.activeElement)) continue;
      row.remove();
      rows.byIndex.delete(index);
    }
    const kept = [...rows.element.children];
    let next = 0;
    for (let index = start; index < end; ++index) {
      if (rows.byIndex.has(index)) continue;
      const row = this.makeIntervalRow(index);
      rows.byIndex.set(index, row);
      while (next < kept.length && Number(kept[next].dataset.index) < index) ++next;
      rows.element.insertBefore(row, kept[next] || null);
    }
  }

  makeIntervalRow(index) {
    const isPeriod = index === this.intervals.length - 1;
    const row = makeElement("div", "tp-interval-row" + (isPeriod ? " period" : ""));
    row.dataset.testid = "tp-interval-row-" + index;
    row.dataset.index = String(index);
    row.style.top = index * LIST.rowHeight + "px";
    const label = makeElement("span", "tp-degree-label", this.degreeLabel(index));
    label.dataset.testid = "tp-degree-label-" + index;
    const field = makeElement("input", "tp-cents");
    field.type = "text";
    field.value = Number(this.intervals[index]).toFixed(1);
    field.dataset.index = String(index);
    field.dataset.testid = "tp-cents-" + index;
    if (isPeriod) field.readOnly = true;
    else {
      field.addEventListener("keydown", (event) => { if (event.key === "Enter") field.blur(); });
      field.addEventListener("change", () => this.editInterval(field));
    }
    row.append(label, field, makeElement("span", "tp-unit", "c"));
    return row;
  }

  async editInterval(field) {
    const index = Number(field.dataset.index);
    const text = field.value.trim();
    const cents = text === "" ? NaN : Number(text);
    if (!Number.isFinite(cents)) {
      field.value = Number(this.intervals[index]).toFixed(1);
      return;
    }
    try {
      await this.callNative("setSingleInterval", index, cents);
      this.intervals[index] = cents;
      this.drawCurrentView();
    } catch (error) {
      console.error("[TuningPanel] Failed to set interval:", error);
    }
  }

  async moveTonic(step) {
    this.tonic = (this.tonic + step) % 12;
    try {
      await this.callNative("setTonicNote", this.tonic);
      this.rebuildActiveDegrees();
      this.drawIntervalList();
      this.drawCurrentView();
    } catch (error) {
      console.error("[TuningPanel] Failed to set tonic:", error);
    }
  }

  // -------------------------------------------------------------------------------------------
  // Views

  showView(mode) {
    this.currentVizMode = mode;
    for (const [m, button] of this.viewButtons) button.classList.toggle("active", m === mode);
    // A hidden view keeps nothing: showing it draws it afresh.
    for (const [m, pane] of this.viewPanes) {
      pane.classList.toggle("active", m === mode);
      if (m !== mode) { pane.tableSource = null; pane.replaceChildren(); }
    }
    this.drawCurrentView();
  }

  drawCurrentView() {
    const pane = this.viewPanes.get(this.currentVizMode);
    if (!pane) return;
    switch (this.currentVizMode) {
      case "circle": this.drawCircle(pane); break;
      case "polar": this.drawPolar(pane); break;
      case "matrix": this.drawMatrix(pane); break;
      case "truekeys": this.drawTrueKeys(pane); break;
      case "rotation": this.drawRotation(pane); break;
    }
  }

  /** Angle of a degree: 0 at the top, clockwise. */
  angleOf(cents) {
    return (cents / this.period) * 2 * Math.PI - Math.PI / 2;
  }

  /** A label of the pitch circle centred at its degree's place. */
  circleLabel(degree) {
    const c = CIRCLE, angle = this.angleOf(this.intervals[degree]);
    const label = svgElement("text", {
      x: (c.centre + c.label * Math.cos(angle)).toFixed(3), y: (c.centre + c.label * Math.sin(angle)).toFixed(3),
      "text-anchor": "middle", "dominant-baseline": "central", class: "tp-circle-label",
    });
    label.dataset.degree = String(degree);
    setText(label, this.degreeLabel(degree));
    return label;
  }

  /**
   * Draws those of the labels whose box, moved inside the drawing where it would reach past its
   * edge, keeps clear of the boxes in `drawn` and of each other, in order; adds their boxes to
   * `drawn`. All are measured in one layout.
   */
  drawClearLabels(layer, labels, drawn) {
    const c = CIRCLE;
    layer.append(...labels);
    const boxes = labels.map((label) => label.getBBox());
    labels.forEach((label, k) => {
      const { x, y, width, height } = boxes[k];
      const dx = clamp(x, 0, c.size - width) - x, dy = clamp(y, 0, c.size - height) - y;
      const box = { left: x + dx, top: y + dy, right: x + dx + width, bottom: y + dy + height };
      if (!drawn.every((other) => apart(box, other, c.labelGap))) { label.remove(); return; }
      if (dx !== 0) label.setAttribute("x", (Number(label.getAttribute("x")) + dx).toFixed(3));
      if (dy !== 0) label.setAttribute("y", (Number(label.getAttribute("y")) + dy).toFixed(3));
      drawn.push(box);
    });
  }

  /**
   * Labels the pitch circle (see CIRCLE) by the boxes of the drawn text, which depend on the font
   * and on the circle's size on screen: so the circle is labelled only once it is laid out (a
   * hidden one when it is shown, as the view area's size changes then), and again on each resize.
   */
  placeCircleLabels() {
    const layer = this.circleLabelLayer;
    if (!layer || !layer.isConnected) return;
    layer.replaceChildren();
    const svg = layer.ownerSVGElement;
    const count = this.degreeCount;
    if (count === 0 || svg.getClientRects().length === 0 || !(svg.getBoundingClientRect().width > 0)) return;

    const c = CIRCLE;
    const probe = this.circleLabel(count - 1);   // the longest number; the 12 names fit anyway
    layer.append(probe);
    const widest = probe.getBBox().width;
    probe.remove();
    const room = 2 * Math.PI * c.label;
    const step = LABEL_STEPS.find((s) => Math.ceil(count / s) * widest <= room) || Math.ceil((count * widest) / room);

    const drawn = [], steps = [];
    for (let i = 0; i < count; i += step) steps.push(this.circleLabel(i));
    this.drawClearLabels(layer, steps, drawn);
    if (step === 1) return;

    // Then every other degree, in order. Its label (a number) is centred on its place, with the
    // vertical extent of every label and at least its digits' count times the narrowest digit's
    // width; moved inside the drawing like the label, that smallest box lies within the label's
    // own box. A degree whose smallest box meets a drawn label cannot be labelled and is not
    // measured, so only the few that may fit are measured, one by one.
    layer.append(probe);
    const { y: top, height } = probe.getBBox();
    const below = top - Number(probe.getAttribute("y"));
    probe.remove();
    const digits = Array.from("0123456789", (digit) => {
      const text = svgElement("text", { class: "tp-circle-label" });
      setText(text, digit);
      return text;
    });
    layer.append(...digits);
    const digitWidth = Math.min(...digits.map((text) => text.getBBox().width));
    digits.forEach((text) => text.remove());

    const meets = (box) => drawn.some((other) => !apart(box, other, c.labelGap));
    for (let i = 1; i < count; ++i) {
      if (i % step === 0) continue;
      const angle = this.angleOf(this.intervals[i]);
      const x = c.centre + c.label * Math.cos(angle), y = c.centre + c.label * Math.sin(angle);
      const width = String(i).length * digitWidth;
      const left = clamp(x - width / 2, 0, c.size - width), top = clamp(y + below, 0, c.size - height);
      if (meets({ left, right: left + width, top, bottom: top + height })) continue;
      this.drawClearLabels(layer, [this.circleLabel(i)], drawn);
    }
  }

  drawCircle(pane) {
    const c = CIRCLE, count = this.degreeCount;
    const svg = svgElement("svg", { viewBox: `0 0 ${c.size} ${c.size}`, class: "tp-circle" });
    svg.dataset.testid = "tp-circle";
    svg.append(svgElement("circle", { cx: c.centre, cy: c.centre, r: c.ring, fill: "none", stroke: COLOURS.ring, "stroke-width": 1 }));
    svg.append(svgElement("circle", { cx: c.centre, cy: c.centre, r: c.disc, fill: COLOURS.disc }));

    // One mark per degree; past marksMax degrees, one per occupied slot of the circle.
    const marks = [];
    this.markOfDegree = null;
    if (count <= c.marksMax) {
      for (let i = 0; i < count; ++i) marks.push(i);
    } else {
      this.markOfDegree = new Int32Array(count);
      const markOfSlot = new Map();
      for (let i = 0; i < count; ++i) {
        const slot = mod(Math.round((this.intervals[i] / this.period) * c.slots), c.slots);
        if (!markOfSlot.has(slot)) { markOfSlot.set(slot, marks.length); marks.push(i); }
        this.markOfDegree[i] = markOfSlot.get(slot);
      }
    }
    this.spokeElements = [];
    for (const degree of marks) {
      const angle = this.angleOf(this.intervals[degree]);
      const x = c.centre + c.disc * Math.cos(angle);
      const y = c.centre + c.disc * Math.sin(angle);
      const spoke = svgElement("line", { x1: c.centre, y1: c.centre, x2: x.toFixed(3), y2: y.toFixed(3) });
      spoke.dataset.testid = "tp-spoke-" + degree;
      const dot = svgElement("circle", { cx: x.toFixed(3), cy: y.toFixed(3) });
      dot.dataset.testid = "tp-dot-" + degree;
      svg.append(spoke, dot);
      this.spokeElements.push({ spoke, dot, lit: undefined });
    }
    this.circleLabelLayer = svgElement("g", {});
    svg.append(this.circleLabelLayer);
    svg.append(svgElement("circle", { cx: c.centre, cy: c.centre, r: c.dot, fill: COLOURS.spoke }));
    this.colourSpokes();
    pane.replaceChildren(svg, makeElement("div", "tp-caption", "Scale Intervals"));
    this.placeCircleLabels();
  }

  /** Recolours in place the spokes and dots whose lit state changed. */
  colourSpokes() {
    const litMarks = new Set();
    for (const degree of this.activeScaleDegrees)
      litMarks.add(this.markOfDegree ? this.markOfDegree[degree] : degree);
    this.spokeElements.forEach((element, mark) => {
      const lit = litMarks.has(mark);
      if (element.lit === lit) return;
      element.lit = lit;
      const { spoke, dot } = element;
      spoke.setAttribute("stroke", lit ? COLOURS.lit : COLOURS.spoke);
      spoke.setAttribute("stroke-width", lit ? "2.5" : "1.5");
      dot.setAttribute("fill", lit ? COLOURS.lit : COLOURS.dot);
      dot.setAttribute("r", String(lit ? CIRCLE.litDot : CIRCLE.dot));
      dot.classList.toggle("lit", lit);
    });
  }

  drawPolar(pane) {
    const p = POLAR;
    let canvas = pane.querySelector("canvas");
    if (!canvas) {
      canvas = makeElement("canvas", "tp-polar");
      canvas.width = p.size;
      canvas.height = p.size;
      canvas.dataset.testid = "tp-polar";
      pane.replaceChildren(canvas);
    }
    const g = canvas.getContext("2d");
    const mid = p.size / 2;
    g.clearRect(0, 0, p.size, p.size);
    g.fillStyle = COLOURS.polarGround;
    g.fillRect(0, 0, p.size, p.size);
    g.strokeStyle = COLOURS.polarRing;
    g.lineWidth = 1;
    for (const r of p.rings) {
      g.beginPath();
      g.arc(mid, mid, r, 0, 2 * Math.PI);
      g.stroke();
    }
    g.fillStyle = COLOURS.polarDot;
    const taken = new Uint8Array(p.size * p.size);
    g.beginPath();
    for (let i = 0; i < this.degreeCount; ++i) {
      const cents = this.intervals[i];
      const angle = this.angleOf(cents);
      const distance = (cents / this.period) * p.radius;
      const x = mid + distance * Math.cos(angle), y = mid + distance * Math.sin(angle);
      const px = Math.round(x), py = Math.round(y);
      if (px >= 0 && py >= 0 && px < p.size && py < p.size) {
        if (taken[py * p.size + px]) continue;
        taken[py * p.size + px] = 1;
      }
      g.moveTo(x + p.dot, y);
      g.arc(x, y, p.dot, 0, 2 * Math.PI);
    }
    g.fill();
  }

  /**
   * A table of degree differences: a header row, then one row per degree with a label from
   * rowLabels and cells from cell(row, column). A sizer gives the pane the whole table's scroll
   * extent; only the cells in sight are drawn (drawTableWindow), since N degrees make N² cells.
   */
  drawDifferenceTable(pane, testid, corner, rowLabels, cell, rowClass) {
    const count = this.degreeCount, t = TABLE;
    const sizer = makeElement("div", "tp-table-sizer");
    sizer.style.width = t.headWidth + count * t.cellWidth + "px";
    sizer.style.height = (count + 1) * t.rowHeight + "px";
    pane.tableSource = { sizer, testid, corner, rowLabels, cell, rowClass, count, drawn: "" };
    pane.replaceChildren(sizer);
    this.drawTableWindow(pane);
  }

  /** Draws the cells of a pane's table in sight, unless that window is drawn already. */
  drawTableWindow(pane) {
    const source = pane && pane.tableSource;
    if (!source || !pane.classList.contains("active")) return;
    const t = TABLE;
    const [c0, c1] = windowOf(pane.scrollLeft, pane.clientWidth, t.cellWidth, source.count, t.chunk);
    const [r0, r1] = windowOf(pane.scrollTop, pane.clientHeight, t.rowHeight, source.count, t.chunk);
    const key = [c0, c1, r0, r1].join();
    if (key === source.drawn) return;
    source.drawn = key;

    const table = document.createElement("table");
    table.className = "tp-table";
    table.dataset.testid = source.testid;
    table.style.width = t.headWidth + c1 * t.cellWidth + "px";
    const th = (row, text) => { const e = document.createElement("th"); e.textContent = text; row.appendChild(e); return e; };
    // Columns before the window take one blank cell of their width, rows above it one blank row.
    const gap = (row, tag) => {
      const e = document.createElement(tag);
      e.className = "tp-gap";
      e.style.width = c0 * t.cellWidth + "px";
      row.appendChild(e);
    };
    const head = table.insertRow();
    th(head, source.corner).className = "tp-corner";
    if (c0 > 0) gap(head, "th");
    for (let j = c0; j < c1; ++j) th(head, this.degreeLabel(j));
    if (r0 > 0) {
      const above = table.insertRow();
      above.className = "tp-gap";
      above.style.height = r0 * t.rowHeight + "px";
      above.insertCell().colSpan = c1 - c0 + (c0 > 0 ? 2 : 1);
    }
    for (let i = r0; i < r1; ++i) {
      const row = table.insertRow();
      const extra = source.rowClass(i);
      if (extra) row.className = extra;
      th(row, source.rowLabels(i));
      if (c0 > 0) gap(row, "td");
      for (let j = c0; j < c1; ++j) row.insertCell().textContent = source.cell(i, j);
    }
    source.sizer.replaceChildren(table);
  }

  drawMatrix(pane) {
    const iv = this.intervals, period = this.period;
    this.drawDifferenceTable(pane, "tp-matrix", "", (i) => this.degreeLabel(i),
                             (i, j) => foldedDifference(iv[i], iv[j], period), () => "");
  }

  drawRotation(pane) {
    const iv = this.intervals, period = this.period, count = this.degreeCount;
    this.drawDifferenceTable(pane, "tp-rotation", "Mode", (m) => (count === 12 ? NOTE_NAMES[m % 12] : String(m)),
                             (m, i) => foldedDifference(iv[m], iv[(m + i) % count], period),
                             (m) => (m === this.tonic ? "tonic" : ""));
  }

  drawTrueKeys(pane) {
    if (this.heldNotesMidi.length < 2) {
      pane.replaceChildren(makeElement("div", "tp-hint", "Hold 2+ notes to see intervals"));
      return;
    }
    const notes = this.heldNotesMidi
      .map((midi, i) => ({ midi, hz: Number(this.heldNotesFreqs[i]) }))
      .sort((a, b) => a.midi - b.midi);
    const rows = [];
    const row = (from, to, label) => {
      const cents = 1200 * Math.log2(to.hz / from.hz);
      const name = intervalName(cents);
      const line = makeElement("div", "tp-truekeys-row");
      line.dataset.testid = "tp-truekeys-row";
      line.append(makeElement("span", "tp-truekeys-notes", label || midiNoteName(from.midi) + " → " + midiNoteName(to.midi)));
      if (name) line.append(makeElement("span", "tp-truekeys-name", "(" + name + ")"));
      line.append(makeElement("span", "tp-truekeys-cents", cents.toFixed(1) + "¢"));
      rows.push(line);
    };
    for (let i = 1; i < notes.length; ++i) row(notes[i - 1], notes[i]);
    if (notes.length >= 3) row(notes[0], notes[notes.length - 1], "Total span");
    const list = makeElement("div", "tp-truekeys");
    list.dataset.testid = "tp-truekeys";
    list.append(...rows);
    pane.replaceChildren(list);
  }

  // -------------------------------------------------------------------------------------------
  // Live notes

  degreeOf(midi) {
    const count = this.degreeCount;
    return mod(midi - this.tonic, count);
  }

  /** Lit degrees are rebuilt from every sounding note, so a degree stays lit while any note is on it. */
  rebuildActiveDegrees() {
    const lit = new Set();
    if (this.degreeCount > 0)
      for (const midi of this.soundingMidi) lit.add(this.degreeOf(midi));
    this.activeScaleDegrees = lit;
    if (this.currentVizMode === "circle") this.colourSpokes();
  }

  /** A note started sounding. */
  noteOn(midi) {
    if (this.degreeCount <= 0) return;
    this.soundingMidi.add(midi);
    this.rebuildActiveDegrees();
  }

  /** A note stopped sounding; its degree stays lit while another sounding note is on it. */
  noteOff(midi) {
    if (this.degreeCount <= 0) return;
    this.soundingMidi.delete(midi);
    this.rebuildActiveDegrees();
  }

  /** The notes sounding now with their real frequencies, as the page last received them. */
  updateHeldNotes(notes, freqs) {
    this.heldNotesMidi = Array.isArray(notes) ? notes.slice() : [];
    this.heldNotesFreqs = Array.isArray(freqs) ? freqs.slice() : [];
    this.soundingMidi = new Set(this.heldNotesMidi);
    this.rebuildActiveDegrees();
    if (this.currentVizMode === "truekeys") this.drawTrueKeys(this.viewPanes.get("truekeys"));
  }

  // -------------------------------------------------------------------------------------------
  // Library

  async toggleLibrary() {
    const e = this.elements;
    const open = !e.library.classList.contains("open");
    e.library.classList.toggle("open", open);
    if (open && this.embeddedTunings.length === 0) {
      try {
        const list = parseJson(await this.callNative("getEmbeddedTuningList"));
        this.embeddedTunings = Array.isArray(list) ? list : [];
      } catch (error) {
        console.error("[TuningPanel] Failed to load embedded tunings:", error);
      }
      this.drawLibraryList();
    }
  }

  drawLibraryList() {
    const items = this.embeddedTunings
      .filter((t) => this.libraryFilter === "all" || t.category === this.libraryFilter)
      .map((tuning) => {
        const item = makeElement("div", "tp-library-item");
        item.dataset.testid = "tp-library-item";
        item.dataset.id = String(tuning.id);
        item.append(makeElement("span", "tp-library-name", tuning.name),
                    makeElement("span", "tp-library-count", tuning.noteCount + " notes"));
        item.addEventListener("click", () => this.loadLibraryTuning(tuning.id));
        return item;
      });
    this.elements.libraryList.replaceChildren(...items);
  }

  async loadLibraryTuning(id) {
    try {
      if (await this.callNative("loadEmbeddedTuning", id) === true) await this.loadInitialState();
    } catch (error) {
      console.error("[TuningPanel] Failed to load embedded tuning:", error);
    }
  }

  // -------------------------------------------------------------------------------------------
  // Generators

  drawGeneratorFields() {
    const fields = GENERATOR_FIELDS[this.generatorType] || [];
    this.generatorInputs = new Map();
    const rows = fields.map((field) => {
      const row = makeElement("label", "tp-field");
      const input = makeElement("input", "tp-number");
      Object.assign(input, { type: "number", min: String(field.min), max: String(field.max), step: String(field.step), value: String(field.value) });
      input.dataset.testid = "tp-gen-" + this.generatorType + "-" + field.key;
      row.append(makeElement("span", "", field.label), input);
      this.generatorInputs.set(field.key, { input, field });
      return row;
    });
    this.elements.fields.replaceChildren(...rows);
  }

  readField(key) {
    const { input, field } = this.generatorInputs.get(key);
    // An empty or unreadable field goes out as no number; the native applies its own limits.
    return field.whole ? parseInt(input.value, 10) : parseFloat(input.value);
  }

  async generate() {
    try {
      let answer, name;
      if (this.generatorType === "edo") {
        const divisions = this.readField("divisions"), period = this.readField("period");
        answer = await this.callNative("generateEDO", divisions, period);
        name = divisions + "-EDO" + (Math.abs(period - 1200) > 0.1 ? " (" + period.toFixed(0) + "c)" : "");
      } else if (this.generatorType === "harmonic") {
        const start = this.readField("start"), end = this.readField("end");
        answer = await this.callNative("generateHarmonicSeries", start, end);
        name = "Harmonics " + start + "-" + end;
      } else {
        const generator = this.readField("generator"), period = this.readField("period"), count = this.readField("count");
        answer = await this.callNative("generateRank2", generator, period, count);
        name = "Rank-2 (" + generator.toFixed(1) + "c, " + count + " notes)";
      }
      if (await this.callNative("applyGeneratedScale", answer, name) === true) await this.loadInitialState();
    } catch (error) {
      console.error("[TuningPanel] Generate failed:", error);
    }
  }

  // -------------------------------------------------------------------------------------------
  // Files

  async runFileNative(spec) {
    try {
      const answer = await this.callNative(spec.native);
      if (spec.native === "loadScalaFile" && typeof answer === "string" && answer.length > 0)
        await this.loadInitialState();
    } catch (error) {
      console.error(spec.failure, error);
    }
  }

  // -------------------------------------------------------------------------------------------
  // Reference pitch knob

  startReferenceDrag(event) {
    event.preventDefault();
    const state = this.masterTuneState;
    const plain = state ? state.getScaledValue() : NaN;
    if (Number.isFinite(plain)) this.referenceStartHz = plain;
    this.referenceDrag = { startY: event.clientY, startHz: this.referenceStartHz };
    if (state) state.sliderDragStarted();
    document.body.style.cursor = "ns-resize";
  }

  moveReferenceDrag(event) {
    const drag = this.referenceDrag;
    if (!drag) return;
    const hz = clamp(drag.startHz + (drag.startY - event.clientY) * REFERENCE_HZ_PER_PIXEL, REFERENCE_MIN_HZ, REFERENCE_MAX_HZ);
    this.showReference(hz);
    if (this.masterTuneState)
      this.masterTuneState.setNormalisedValue(clamp((hz - REFERENCE_MIN_HZ) / (REFERENCE_MAX_HZ - REFERENCE_MIN_HZ), 0, 1));
  }

  endReferenceDrag() {
    if (!this.referenceDrag) return;
    this.referenceDrag = null;
    document.body.style.cursor = "";
    if (this.masterTuneState) this.masterTuneState.sliderDragEnded();
  }
}

export default TuningPanel;
