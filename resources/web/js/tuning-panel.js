// Stands in for the tuning panel until it is built: the page starts it like the real one.
export class TuningPanel {
  constructor(container, juce) { this.container = container; this.juce = juce; }
  async init() {}
  noteOn() {}
  noteOff() {}
  updateHeldNotes() {}
}

export default TuningPanel;
