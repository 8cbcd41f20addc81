"""The editor page in WebKitGTK, the engine of the plug-in's own window, with the page files and
the stand-in backend of tests/web (no host needed), measured by the boxes WebKit lays out:
every tab fits the 800 x 500 window without scrolling, with every knob label and value, menu
and button whole and apart and every menu wide enough for its longest choice, at the defaults
and with every parameter at either end of its range (tabLayout of tests/web/panel-mock.js, as
the Chromium page tests measure it); and A4 REF shows the master tune the page starts with, on
every load. Skipped where Python has no GObject bindings for WebKit2GTK 4.0 (python3-gi,
gir1.2-webkit2-4.0)."""
import json

import harness
from harness import PATHS
from webkit_scripts import BINDINGS, evaluate, reload_page, stand_in_page, until

try:
    from xdisplay import x_display
except ImportError:          # trees without the editor window
    x_display = None

# How long the page may take to start or to show a change on a busy machine.
DEADLINE_S = 120

TABS = ["voice", "tuning", "synth", "effects"]
# Each setting of the parameters and, where it moves them, the end of their ranges.
SETTINGS = [("defaults", None), ("every parameter at its start", False), ("every parameter at its end", True)]
# What tabLayout lists as faults; none may be listed.
FAULTS = ["scrolls", "overlaps", "clipped", "unlabelled", "narrow"]

# Runs ahead of the stand-in backend: the master tune the instrument has when the page loads,
# reported to each relay as soon as the page asks (before the tuning panel listens).
MASTER_TUNE_432 = ("window.__mockFirstValuesAtOnce = true;"
                   " sessionStorage.setItem('mockValues', JSON.stringify({ tuning_masterTune: 432 }));")


def click(view, testid):
    evaluate(view, "document.querySelector('[data-testid=\"%s\"]').click(), 'clicked'" % testid)


def layout(view):
    return json.loads(evaluate(view, "JSON.stringify(window.__mock.tabLayout())"))


class PageInWebKit(harness.TempDirTestCase):
    def setUp(self):
        super().setUp()
        if not BINDINGS or x_display is None:
            self.skipTest("no GObject bindings for WebKit2GTK 4.0 here")

    def test_every_tab_fits_the_window_with_its_pieces_whole_and_apart(self):
        with stand_in_page(PATHS.source_dir, DEADLINE_S) as view:
            for setting, end in SETTINGS:
                if end is not None:
                    evaluate(view, "window.__mock.setEveryParameter(%s), 'set'" % json.dumps(end))
                    # The last parameter of the instrument's list has reached its knob.
                    shown = until(view, "String(document.querySelector('[data-testid=\"knob-value-reverbMix\"]').textContent"
                                        " === %s)" % json.dumps("100%" if end else "0%"), DEADLINE_S)
                    self.assertEqual(shown, "true", "%s: the knobs did not follow" % setting)
                for tab in TABS:
                    with self.subTest(setting=setting, tab=tab):
                        click(view, "tab-" + tab)
                        drawn = layout(view)
                        self.assertEqual({fault: drawn[fault] for fault in FAULTS}, {fault: [] for fault in FAULTS},
                                         "%s, %s: %s px of content in %s" % (setting, tab, drawn["pane"]["content"],
                                                                             drawn["pane"]["box"]))

            # The tuning panel's sections open, with their menus; the column then scrolls by itself.
            click(view, "tab-tuning")
            for section in ("tp-library-header", "tp-generator-header"):
                click(view, section)
            self.assertEqual(layout(view)["narrow"], [], "the tuning panel's menus")

    def test_a4_ref_shows_the_master_tune_the_page_starts_with(self):
        shown = []
        with stand_in_page(PATHS.source_dir, DEADLINE_S, before=MASTER_TUNE_432) as view:
            for load in range(3):
                if load > 0:
                    reload_page(view, DEADLINE_S)
                # The panel has drawn its first state: what A4 REF shows then, text and indicator.
                shown.append(evaluate(view, "document.querySelector('[data-testid=\"tp-ref-value\"]').textContent + ' at '"
                                            " + document.querySelector('[data-testid=\"tp-ref-knob\"]').dataset.angle"))
        self.assertEqual(shown, ["432.0 Hz at -27.00"] * 3)


if __name__ == "__main__":
    harness.main()
