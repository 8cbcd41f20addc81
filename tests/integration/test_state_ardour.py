"""A session in Ardour 7.3, a third-party VST3 host, reopened from the plug-in's own state
alone (tessavine-ardour render --state-only deletes Ardour's copy of the values before the
reload): a non-default temperament and parameters come back, and the chord sounds at the
same frequencies as in the headless host with the same settings."""
import harness
from audio_checks import cents, read_wav, spectral_peaks
from harness import PATHS, host
from test_ardour import ardour_render
from test_state_roundtrip import fundamentals

# Normalised values: "Temperament" is a choice of 11 (3 = "Meantone (1/4)"), "Wavetable A" a
# choice of 20 (9 = "Sine"). Detune, strum and octave layers are off, since every instance
# seeds its own random generator.
SETTINGS = {
    "Temperament": 3 / 10,
    "Wavetable A": 9 / 19,
    "Gain B": 0.0,
    "Spacing": 0.0,
    "Inversion": 0.0,
    "Detune Random": 0.0,
    "Timing Random": 0.0,
    "Complexity": 1.0,
    "Filter Cutoff": 1.0,
    "LFO Depth A": 0.0,
    "Voice Count": 0.5,
}

MEANTONE = [0.0, 76.05, 193.16, 310.26, 386.31, 503.42, 579.47, 696.58, 772.63, 889.74, 1006.84, 1082.89]
JUST = [0.0, 111.73, 203.91, 315.64, 386.31, 498.04, 582.51, 701.96, 813.69, 884.36, 996.09, 1088.27]
C4 = 440.0 * 2.0 ** ((60 - 69) / 12.0)


def nearest_degree(hz, degrees):
    """(index, distance in cents) of the degree nearest to hz, in any octave."""
    offset = cents(hz, C4) % 1200.0
    distances = [min(abs(offset - d), 1200.0 - abs(offset - d)) for d in degrees]
    best = min(range(len(degrees)), key=lambda i: distances[i])
    return best, distances[best]


def chord_notes(wav_path, start, end):
    rate, audio = read_wav(wav_path)
    peaks = spectral_peaks(audio.mean(axis=1), rate, count=16, start=start, end=end)
    return fundamentals(sorted(hz for hz, level in peaks if level >= peaks[0][1] - 40.0))


class StateInArdour(harness.TempDirTestCase):
    def test_a_session_reopens_with_its_temperament_from_the_plugin_state_alone(self):
        midi = harness.make_midi(self.path("chord.mid"), "60:0.1-1.6:100")
        out = self.path("ardour.wav")
        options = []
        for name, value in SETTINGS.items():
            options += ["--set", "%s=%.6f" % (name, value)]
        facts = ardour_render("--midi", midi, "--out", out, "--tail", "0.5", "--rate", "48000",
                              "--roundtrip", "--state-only", *options)
        roundtrip = facts.one("ROUNDTRIP")
        self.assertEqual(roundtrip.args, ["ok"])
        self.assertEqual(roundtrip.int("mismatches"), 0)
        reloaded = {p.args[1]: float(p.args[2]) for p in facts.all("PARAM")}
        for name, value in SETTINGS.items():
            self.assertAlmostEqual(reloaded[name], value, places=4, msg=name)

        # The same settings in the headless host: the same chord.
        reference = self.path("host.wav")
        sets = []
        for name, value in SETTINGS.items():
            sets += ["--set", "%s=%.6f" % (name, value)]
        host("render", PATHS.bundle, *sets, "--notes", "60:0.1-1.6:100", "--length", "2.1", "--out", reference)

        in_ardour = chord_notes(out, 0.6, 1.5)
        in_host = chord_notes(reference, 0.6, 1.5)
        self.assertEqual(len(in_ardour), len(in_host), (in_ardour, in_host))
        for a, b in zip(in_ardour, in_host):
            self.assertLess(abs(cents(a, b)), 0.5, (in_ardour, in_host))

        # Every note is a meantone degree, and at least one lies far from just intonation.
        self.assertGreater(len(in_ardour), 1)
        for hz in in_ardour:
            self.assertLess(nearest_degree(hz, MEANTONE)[1], 3.0, "%.3f Hz is no meantone degree" % hz)
        self.assertTrue(any(nearest_degree(hz, JUST)[1] > 8.0 for hz in in_ardour),
                        "the chord %s sounds as in just intonation" % in_ardour)


if __name__ == "__main__":
    harness.main()
