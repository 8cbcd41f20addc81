"""A chord rendered by Ardour 7.3, a third-party VST3 host, through the built bundle: finite,
non-silent stereo audio whose spectral peaks sit at the just-intonation pitches of the notes."""
import numpy as np

import harness
from audio_checks import assert_peak_near, load_wav, spectral_peaks
from harness import PATHS

C4 = 261.6255653005986
ARDOUR_TIMEOUT = 600

# One plain sine per key: frame 0 of the always-ready first bank is a sine, and voice count 2
# with complexity 0 leaves each chord its own key only (values are normalised).
PURE_NOTES = ["Position A=0", "Voice Count=0", "Complexity=0", "LFO Depth A=0", "Detune Random=0",
              "Inversion=0", "Attack=0"]


class ProcessorInArdour(harness.TempDirTestCase):
    def test_a_chord_sounds_at_just_intonation(self):
        midi = harness.make_midi(self.path("chord.mid"), "60:0.1-1.9:100", "64:0.1-1.9:100", "67:0.1-1.9:100")
        out = self.path("ardour.wav")
        options = [a for setting in PURE_NOTES for a in ("--set", setting)]
        harness.ardour("render", PATHS.bundle, "--midi", midi, "--out", out, "--tail", "0.5", "--rate", "48000",
                       "--expect-sound", *options, timeout=ARDOUR_TIMEOUT)

        wav = load_wav(out)
        self.assertEqual((wav.rate, wav.channels), (48000, 2))
        self.assertTrue(np.isfinite(wav.audio).all())
        self.assertGreater(np.abs(wav.audio).max(), 0.01)

        for channel in (0, 1):
            peaks = spectral_peaks(wav.audio[:, channel], wav.rate, count=6, start=0.5, end=1.8)
            with self.subTest(channel=channel):
                for ratio in (1.0, 5.0 / 4.0, 3.0 / 2.0):
                    assert_peak_near(peaks, C4 * ratio, cents_tolerance=1.0)


if __name__ == "__main__":
    harness.main()
