"""The processor as a host sees it through the built bundle in the headless host: the 50
parameters in order with their names, ranges, defaults, labels and choice texts, the tail, the
program list and the bus; and what it plays: chords at just-intonation pitches, and a tuning
parameter automated from the host moving the pitch of the next notes."""
import harness
from audio_checks import assert_peak_near, load_wav, spectral_peaks
from harness import PATHS, host, own_parameters

# Display name, unit label, range start, range end, default (real value, or the choice text).
PARAMETERS = [
    ("Voice Count", "", 2, 12, 5),
    ("Complexity", "", 0, 1, 0.5),
    ("Key Root", "", None, None, "C"),
    ("Voicing Mode", "", None, None, "Free"),
    ("Master Tune", "Hz", 400, 480, 440),
    ("Octave Stretch", "", 0.95, 1.25, 1),
    ("Pitch Bend Range", "st", 1, 48, 2),
    ("Temperament", "", None, None, "Just Intonation"),
    ("Stereo Spread", "", 0, 1, 0.5),
    ("Spacing", "", 0, 1, 0),
    ("Inversion", "", 0, 1, 0.3),
    ("Timing Random", "ms", 0, 100, 10),
    ("Detune Random", "cents", 0, 50, 5),
    ("Wavetable A", "", None, None, "JI Harmonic"),
    ("Position A", "", 0, 1, 0.5),
    ("Wavetable B", "", None, None, "Warm Analog"),
    ("Position B", "", 0, 1, 0.5),
    ("Gain A", "", 0, 1, 1),
    ("Gain B", "", 0, 1, 0),
    ("LFO Rate A", "Hz", 0.01, 20, 0.5),
    ("LFO Rate B", "Hz", 0.01, 20, 0.5),
    ("LFO Depth A", "", 0, 1, 0.25),
    ("LFO Depth B", "", 0, 1, 0),
    ("Attack", "s", 0.001, 5, 0.5),
    ("Release", "s", 0.01, 10, 2),
    ("Decay", "s", 0.01, 5, 0.1),
    ("Sustain", "", 0, 1, 1),
    ("Filter Cutoff", "Hz", 20, 20000, 8000),
    ("Filter LFO Depth", "", 0, 1, 0),
    ("Velocity to Filter", "", 0, 1, 0),
    ("Master Volume", "", 0, 1.26, 1),
    ("Chorus Bypass", "", None, None, "Off"),
    ("Chorus Rate", "", 0.1, 10, 1),
    ("Chorus Depth", "", 0, 1, 0.5),
    ("Chorus Mix", "", 0, 1, 0),
    ("Delay Bypass", "", None, None, "Off"),
    ("Delay Time", "", 0.001, 2, 0.375),
    ("Delay Feedback", "", 0, 0.95, 0.3),
    ("Delay Mode", "", None, None, "Normal"),
    ("Delay Mix", "", 0, 1, 0),
    ("EQ Bypass", "", None, None, "Off"),
    ("EQ Low Gain", "", -12, 12, 0),
    ("EQ Mid Gain", "", -12, 12, 0),
    ("EQ Mid Freq", "", 200, 8000, 1000),
    ("EQ High Gain", "", -12, 12, 0),
    ("Reverb Bypass", "", None, None, "Off"),
    ("Reverb Size", "", 0, 1, 0.5),
    ("Reverb Damping", "", 0, 1, 0.5),
    ("Reverb Pre-delay", "", 0, 200, 20),
    ("Reverb Mix", "", 0, 1, 0),
]

CHOICES = {
    "Key Root": ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"],
    "Voicing Mode": ["Free", "Close", "Open", "Drop-2", "Thirds", "Quartal", "Quintal"],
    "Temperament": ["Equal 12-TET", "Pythagorean", "Zarlino", "Meantone (1/4)", "Werckmeister III",
                    "Kirnberger III", "Vallotti", "Well Tempered", "Just Intonation", "Bohlen-Pierce", "Custom"],
    "Wavetable A": ["JI Harmonic", "Warm Analog", "Choir", "Strings", "Glass", "Evolving", "Organ", "Ethereal",
                    "Dark Matter", "Sine", "Square", "Triangle", "Spectral Cloud", "Metallic Resonance",
                    "Formant Vowel", "Warm Sub", "Soft Flute", "Velvet Pad", "Whisper", "Deep Haze"],
    "Delay Mode": ["Normal", "PingPong"],
    "Chorus Bypass": ["Off", "On"],
}
CHOICES["Wavetable B"] = CHOICES["Wavetable A"]

C4 = 261.6255653005986

# One plain sine per key: frame 0 of the always-ready first bank is a sine, and voice count 2
# with complexity 0 leaves each chord its own key only.
PURE_NOTES = ["--set", "Position A=0", "--set", "Voice Count=0", "--set", "Complexity=0",
              "--set", "LFO Depth A=0", "--set", "Detune Random=0", "--set", "Inversion=0",
              "--set", "Attack=0"]


class ProcessorView(harness.TempDirTestCase):
    @classmethod
    def setUpClass(cls):
        cls.info = host("info", PATHS.bundle)
        cls.own = own_parameters(cls.info)

    def test_fifty_parameters_in_order(self):
        self.assertEqual([p.args[1] for p in self.own], [row[0] for row in PARAMETERS])
        self.assertEqual([int(p.args[0]) for p in self.own], list(range(50)))

    def test_labels_ranges_and_defaults(self):
        for p, (name, label, start, end, default) in zip(self.own, PARAMETERS):
            with self.subTest(param=name):
                self.assertEqual(p["label"], label)
                if start is None:
                    self.assertEqual(p["default_text"], default)
                    self.assertEqual(p["text"], default)
                else:
                    self.assertAlmostEqual(float(p["min_text"]), start, places=6)
                    self.assertAlmostEqual(float(p["max_text"]), end, places=6)
                    self.assertAlmostEqual(float(p["default_text"]), default, places=6)

    def test_choice_texts(self):
        listed = {}
        for c in self.info.all("CHOICE"):
            listed.setdefault(int(c.args[0]), []).append(c.args[3])
        by_name = {p.args[1]: int(p.args[0]) for p in self.own}
        for name, texts in CHOICES.items():
            with self.subTest(param=name):
                self.assertEqual(listed[by_name[name]], texts)

    def test_normalised_defaults_a_host_stores(self):
        by_name = {p.args[1]: p for p in self.own}
        for name, normalised in (("Temperament", 0.8), ("Voice Count", 0.3), ("Wavetable A", 0.0),
                                 ("Wavetable B", 1.0 / 19.0), ("Filter Cutoff", 0.795), ("LFO Rate A", 0.329)):
            with self.subTest(param=name):
                self.assertAlmostEqual(by_name[name].num("default"), normalised, places=3)

    def test_tail_program_and_bus(self):
        processor = self.info.one("PROCESSOR")
        self.assertAlmostEqual(processor.num("tail_seconds"), 2.5, places=6)
        # One program: JUCE's VST3 wrapper publishes no program list for a single program.
        self.assertLessEqual(processor.int("programs"), 1)
        self.assertEqual(processor.int("current_program"), 0)
        bus = self.info.one("BUS")
        self.assertEqual((bus.args, bus.int("channels"), bus["layout"]), (["output", "0", "Output"], 2, "Stereo"))

    def render(self, *options, length="2"):
        out = self.path("out.wav")
        host("render", PATHS.bundle, "--out", out, "--length", length, "--rate", "48000", *options)
        wav = load_wav(out)
        self.assertEqual(wav.channels, 2)
        return wav

    def test_a_chord_sounds_at_just_intonation(self):
        wav = self.render("--notes", "60:0.1-1.9:100 64:0.1-1.9:100 67:0.1-1.9:100", *PURE_NOTES)
        self.assertGreater(abs(wav.audio).max(), 0.01)
        for channel in (0, 1):
            peaks = spectral_peaks(wav.audio[:, channel], wav.rate, count=6, start=0.5, end=1.8)
            with self.subTest(channel=channel):
                for ratio in (1.0, 5.0 / 4.0, 3.0 / 2.0):
                    assert_peak_near(peaks, C4 * ratio, cents_tolerance=1.0)
                self.assertFalse(any(abs(hz - 329.6276) < 1.0 for hz, _ in peaks),
                                 "an equal-tempered E among %s" % peaks)

    def test_automated_master_tune_moves_the_next_notes(self):
        wav = self.render("--notes", "69:0.1-0.9:100 69:1.1-1.9:100", *PURE_NOTES,
                          "--automate", "1.0:Master Tune=1", length="2")
        before = spectral_peaks(wav.audio.mean(axis=1), wav.rate, count=3, start=0.3, end=0.9)
        after = spectral_peaks(wav.audio.mean(axis=1), wav.rate, count=3, start=1.3, end=1.9)
        # Key 69 is the 5/3 degree above C; the master tune moves the whole table.
        assert_peak_near(before, C4 * 5.0 / 3.0, cents_tolerance=1.0)
        assert_peak_near(after, C4 * 5.0 / 3.0 * 480.0 / 440.0, cents_tolerance=1.0)


if __name__ == "__main__":
    harness.main()
