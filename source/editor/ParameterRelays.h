#pragma once

#include "webview/WebParameterAttachments.h"
#include "common/Parameters.h"

#include <array>
#include <iterator>
#include <memory>
#include <utility>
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

/** The relay kind of a parameter: toggles for the switches, combo boxes for the choice
    parameters but "keyRoot", sliders for everything else.
*/
constexpr RelayKind relayKindOf (Parameter p) noexcept
{
    const auto kind = specOf (p).kind;

    if (kind == ParameterKind::toggle)
        return RelayKind::toggle;

    if (kind == ParameterKind::choice && p != Parameter::keyRoot)
        return RelayKind::comboBox;

    return RelayKind::slider;
}

/** One row of the relay table. */
struct ParameterRelayRow
{
    Parameter parameter;
    const char* parameterId;
    RelayKind kind;
};

/** The 50 rows in creation order. */
inline constexpr std::array<ParameterRelayRow, numParameters> parameterRelayTable = []
{
    using P = Parameter;
    constexpr P order[] {
        P::voiceCount, P::complexity, P::keyRoot, P::voicingMode, P::stereoSpread, P::spacing,
        P::inversion, P::wavetablePos, P::lfoRate, P::lfoDepth, P::timingRandom, P::detuneRandom,
        P::attackTime, P::decayTime, P::sustainLevel, P::releaseTime, P::filterCutoff,
        P::filterLfoDepth, P::velocityToFilter, P::masterVolume, P::wavetableBank, P::wavetablePos2,
        P::gainA, P::gainB, P::lfoRate2, P::lfoDepth2, P::wavetableBank2, P::masterTune,
        P::octaveStretch, P::pitchBendRange, P::temperamentPreset, P::chorusRate, P::chorusDepth,
        P::chorusMix, P::delayTime, P::delayFeedback, P::delayMode, P::delayMix, P::eqLowGain,
        P::eqMidGain, P::eqMidFreq, P::eqHighGain, P::reverbSize, P::reverbDamp, P::reverbPredelay,
        P::reverbMix, P::chorusBypass, P::delayBypass, P::eqBypass, P::reverbBypass
    };
    static_assert (std::size (order) == numParameters);

    std::array<ParameterRelayRow, numParameters> rows {};

    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i] = { order[i], parameterId (order[i]), relayKindOf (order[i]) };

    return rows;
}();

namespace detail
{
constexpr int countRelays (RelayKind kind)
{
    int n = 0;
    for (const auto& row : parameterRelayTable)
        n += row.kind == kind ? 1 : 0;
    return n;
}

constexpr bool everyParameterOnce()
{
    for (int p = 0; p < numParameters; ++p)
    {
        int n = 0;
        for (const auto& row : parameterRelayTable)
            n += (int) row.parameter == p ? 1 : 0;
        if (n != 1)
            return false;
    }
    return true;
}
} // namespace detail

static_assert (detail::everyParameterOnce(), "every parameter has exactly one relay");
static_assert (detail::countRelays (RelayKind::slider) == 41
                && detail::countRelays (RelayKind::comboBox) == 5
                && detail::countRelays (RelayKind::toggle) == 4, "41 sliders, 5 combo boxes, 4 toggles");

/** Owned items in creation order, destroyed last to first (by the destructor, clear() and
    assignment alike), so that each goes before the ones made before it.
*/
template <typename Item>
class LastToFirstList : public std::vector<std::unique_ptr<Item>>
{
public:
    using Items = std::vector<std::unique_ptr<Item>>;
    using Items::Items;

    LastToFirstList() = default;
    LastToFirstList (LastToFirstList&&) noexcept = default;

    LastToFirstList& operator= (LastToFirstList&& other) noexcept
    {
        clear();
        Items::operator= (std::move (other));
        return *this;
    }

    ~LastToFirstList() { clear(); }

    /** Destroys the items, the last first. */
    void clear() noexcept
    {
        while (! this->empty())
            this->pop_back();
    }
};

/** Relays in table order; relay i serves row i. */
using ParameterRelayList = LastToFirstList<web::WebRelay>;

/** Attachments in table order; attachment i serves relay i. Destroy before the relays. */
using ParameterAttachmentList = LastToFirstList<web::WebParameterAttachment>;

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
