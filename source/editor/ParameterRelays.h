#pragma once

#include "editor/webview/WebParameterAttachments.h"
#include "processor/ParameterIds.h"

#include <array>
#include <memory>
#include <vector>

/**
    The editor's 50 parameter relays and attachments: which page control each parameter has,
    in the order the editor creates, registers, attaches and (in reverse) destroys them.

    The order is the editor's own, not the host's. "keyRoot" is a slider over the choice index
    (the page maps its twelve-entry list to and from the normalised value itself); the five
    other choice parameters are combo boxes and the four bypass switches toggles.

    Use:
        relays = createRelays();                              // before the web view
        options = withRelayOptions (options, relays);         // in the view's options
        attachments = createParameterAttachments (apvts, relays);   // after the web view
*/
namespace tessavine
{

/** The kind of page control, and so of relay and attachment, a parameter has. */
enum class RelayKind
{
    slider,
    comboBox,
    toggle
};

/** One row of the relay table. */
struct ParameterRelayRow
{
    const char* parameterId;
    RelayKind kind;
};

/** The 50 rows in creation order. */
inline constexpr std::array<ParameterRelayRow, 50> parameterRelayTable {{
    { ParameterIds::voiceCount,        RelayKind::slider },
    { ParameterIds::complexity,        RelayKind::slider },
    { ParameterIds::keyRoot,           RelayKind::slider },
    { ParameterIds::voicingMode,       RelayKind::comboBox },
    { ParameterIds::stereoSpread,      RelayKind::slider },
    { ParameterIds::spacing,           RelayKind::slider },
    { ParameterIds::inversion,         RelayKind::slider },
    { ParameterIds::wavetablePos,      RelayKind::slider },
    { ParameterIds::lfoRate,           RelayKind::slider },
    { ParameterIds::lfoDepth,          RelayKind::slider },
    { ParameterIds::timingRandom,      RelayKind::slider },
    { ParameterIds::detuneRandom,      RelayKind::slider },
    { ParameterIds::attackTime,        RelayKind::slider },
    { ParameterIds::decayTime,         RelayKind::slider },
    { ParameterIds::sustainLevel,      RelayKind::slider },
    { ParameterIds::releaseTime,       RelayKind::slider },
    { ParameterIds::filterCutoff,      RelayKind::slider },
    { ParameterIds::filterLfoDepth,    RelayKind::slider },
    { ParameterIds::velocityToFilter,  RelayKind::slider },
    { ParameterIds::masterVolume,      RelayKind::slider },
    { ParameterIds::wavetableBank,     RelayKind::comboBox },
    { ParameterIds::wavetablePos2,     RelayKind::slider },
    { ParameterIds::gainA,             RelayKind::slider },
    { ParameterIds::gainB,             RelayKind::slider },
    { ParameterIds::lfoRate2,          RelayKind::slider },
    { ParameterIds::lfoDepth2,         RelayKind::slider },
    { ParameterIds::wavetableBank2,    RelayKind::comboBox },
    { ParameterIds::masterTune,        RelayKind::slider },
    { ParameterIds::octaveStretch,     RelayKind::slider },
    { ParameterIds::pitchBendRange,    RelayKind::slider },
    { ParameterIds::temperamentPreset, RelayKind::comboBox },
    { ParameterIds::chorusRate,        RelayKind::slider },
    { ParameterIds::chorusDepth,       RelayKind::slider },
    { ParameterIds::chorusMix,         RelayKind::slider },
    { ParameterIds::delayTime,         RelayKind::slider },
    { ParameterIds::delayFeedback,     RelayKind::slider },
    { ParameterIds::delayMode,         RelayKind::comboBox },
    { ParameterIds::delayMix,          RelayKind::slider },
    { ParameterIds::eqLowGain,         RelayKind::slider },
    { ParameterIds::eqMidGain,         RelayKind::slider },
    { ParameterIds::eqMidFreq,         RelayKind::slider },
    { ParameterIds::eqHighGain,        RelayKind::slider },
    { ParameterIds::reverbSize,        RelayKind::slider },
    { ParameterIds::reverbDamp,        RelayKind::slider },
    { ParameterIds::reverbPredelay,    RelayKind::slider },
    { ParameterIds::reverbMix,         RelayKind::slider },
    { ParameterIds::chorusBypass,      RelayKind::toggle },
    { ParameterIds::delayBypass,       RelayKind::toggle },
    { ParameterIds::eqBypass,          RelayKind::toggle },
    { ParameterIds::reverbBypass,      RelayKind::toggle },
}};

/** Relays in table order; relay i serves row i. */
using ParameterRelayList = std::vector<std::unique_ptr<web::WebRelay>>;

/** Attachments in table order; attachment i serves relay i. Destroy before the relays. */
using ParameterAttachmentList = std::vector<std::unique_ptr<web::WebParameterAttachment>>;

/** Makes the 50 relays in table order, each named by its parameter identifier. */
ParameterRelayList createRelays();

/** Returns the options with every relay's settings added, in table order. */
web::WebBrowserComponent::Options withRelayOptions (web::WebBrowserComponent::Options options,
                                                    const ParameterRelayList& relays);

/** Binds each relay to the parameter of the same identifier (no undo manager), in table
    order. A row whose parameter the tree does not know gets no attachment (an empty slot), so
    attachment i still serves relay i.
*/
ParameterAttachmentList createParameterAttachments (juce::AudioProcessorValueTreeState& parameters,
                                                    const ParameterRelayList& relays);

} // namespace tessavine
