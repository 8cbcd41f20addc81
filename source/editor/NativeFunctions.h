#pragma once

#include "webview/WebBrowserComponent.h"
#include "processor/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

/**
    The 34 native functions the editor's page calls: the tuning, the enabled degrees, the
    wavetable frame preview, the scale generators and the built-in library, the presets, the
    Scala file dialogs and the parameter randomiser.

    Every native answers its completion exactly once, whatever arguments it gets: with fewer
    than it needs it answers at once with its "short" answer (false, or no value for the
    generators and the frame preview) and changes nothing; extra arguments are ignored; an
    argument of another type takes the variant's conversion (a numeric text gives its number,
    true gives 1, null gives 0); a whole number that does not fit an int is clamped and a NaN
    one counts as 0. All but the five dialog natives answer before they return. The dialog
    natives answer when their dialog closes; while one is open, another dialog native answers
    its cancel answer at once and the open dialog stays.

    All natives run on the message thread.

    @code
    for (auto& native : createNativeFunctions (audioProcessor, fileChooser))
        options = options.withNativeFunction (native.name, std::move (native.function));
    @endcode
*/
namespace tessavine
{

/** A native function with the name the page calls it by. */
struct NamedNativeFunction
{
    juce::Identifier name;
    web::WebBrowserComponent::NativeFunction function;
};

/** Returns the 34 natives in registration order, bound to the processor and to the editor's
    file-chooser slot.

    The dialog natives keep the chooser they launch in fileChooserSlot (replacing the last,
    closed one); the slot must outlive the returned functions. Releasing the slot while a
    dialog is open closes the dialog and answers its native with the cancel answer. The
    processor must outlive the functions and any open dialog.
*/
std::vector<NamedNativeFunction> createNativeFunctions (TessavineAudioProcessor& processor,
                                                        std::shared_ptr<juce::FileChooser>& fileChooserSlot);

/** Installs a scale sent as a JSON array of cents values under the given name, then rebuilds
    the enabled-degree table when the number of degrees changed.

    Returns false, changing nothing, when the text is not exactly one strict JSON array (see
    parseJson: nothing may follow it but white space) or has an entry whose value is not
    finite. Entries convert as juce::var does: a numeric text gives its value, true gives 1,
    null gives 0.
*/
bool applyScaleFromJson (TessavineAudioProcessor& processor, const juce::String& jsonText, const juce::String& name);

/** The 256-sample preview of one wavetable frame as a JSON array with 4 decimals: every 8th
    sample of mip level 0 of the frame nearest below position x 255. The bank is clamped to
    0..19 and the position to 0..1 (NaN gives 0); the bank is built first if nobody has yet.
*/
juce::String createWavetableFrameJson (int bank, double position);

} // namespace tessavine
