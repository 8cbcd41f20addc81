/*
 * Tests the link between the processor's parameters and the editor's web relays, one test group at
 * a time. The relay table is checked against the parameter tree, the browser options against the
 * relays they were built from, and the attachments against the processor they bind. RelayRig
 * builds, in declaration order, a real processor, the relays, a TestView whose options come from
 * those relays, and then the attachments. A test plays the page's part by emitting events into the
 * view, reads back what the attachments sent from view.events, and uses HostListener to count what
 * a host would see of a parameter's gestures and value changes.
 */
#include "EventCapture.h"

#include "webview/WebBridgeCore.h"

#include "editor/ParameterRelays.h"
#include "processor/PluginProcessor.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>
#include <set>

using namespace tessavine;
using tessavine::web::WebBrowserComponent;

namespace
{
// Counts what a host sees of one parameter: gesture starts and ends, and value changes.
struct HostListener : juce::AudioProcessorParameter::Listener
{
    // Registers itself on the parameter at construction and unregisters at destruction, so it has
    // to be destroyed before the parameter it watches.
    explicit HostListener (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~HostListener() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float) override { ++valueChanges; }
    // A gesture start adds to begins and a gesture end adds to ends; a balanced drag leaves the
    // two counts equal.
    void parameterGestureChanged (int, bool starting) override { (starting ? begins : ends) += 1; }

    juce::AudioProcessorParameter& parameter;
    int begins = 0, ends = 0, valueChanges = 0;
};

// Builds the object a page sends, such as { eventType: "valueChanged", value: 440.4 }; the "value"
// property is left out entirely when no value is given, which the malformed-event test relies on.
juce::var makeEvent (const char* type, std::optional<juce::var> value = std::nullopt)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("eventType", type);
    if (value)
        object->setProperty ("value", *value);
    return juce::var (object);
}

// An editor's relay set-up: relays, the view built from their options, and the attachments on a
// real processor.
struct RelayRig
{
    // relays is declared before view, so it is built first and withRelayOptions can read it; the
    // attachments are made in the body, after processor, relays and view all exist.
    RelayRig()
        : relays (createRelays()),
          view (withRelayOptions (WebBrowserComponent::Options{}, relays))
    {
        attachments = createParameterAttachments (processor.getParameterTree(), relays);
    }

    ~RelayRig()
    {
        // Drops the attachments before the view, relays and processor they refer to are destroyed.
        attachments.clear();
    }

    // What the page does: emit an event for a relay.
    void pageEmits (const juce::String& eventId, const juce::var& payload)
    {
        // The view's answer is checked here, so emitting an event ID that no relay listens for
        // fails the test.
        EXPECT_TRUE (view.pageEmits (eventId, payload)) << eventId;
    }

    void clearEvents() { view.events.clear(); }

    juce::RangedAudioParameter& parameter (const char* id) { return *processor.getParameterTree().getParameter (id); }

    // Finds a relay by parameter ID; dynamic_cast on a reference throws std::bad_cast when the
    // relay is of another kind, and std::runtime_error is thrown when no relay has that name.
    template <typename Relay>
    Relay& relay (const char* id)
    {
        for (auto& r : relays)
            if (r->getName() == id)
                return dynamic_cast<Relay&> (*r);
        throw std::runtime_error ("no relay");
    }

    // Copies the captured events whose ID matches, in the order they were sent.
    std::vector<tessavine::test::EmittedEvent> eventsFor (const juce::String& eventId) const
    {
        std::vector<tessavine::test::EmittedEvent> found;
        for (const auto& e : view.events)
            if (e.eventId == eventId)
                found.push_back (e);
        return found;
    }

    TessavineAudioProcessor processor;
    ParameterRelayList relays;
    tessavine::test::TestView view;
    ParameterAttachmentList attachments;
};

// Bool parameters map to toggles and choice parameters to combo boxes, except keyRoot, which is a
// choice shown as a slider; everything else, including int parameters, maps to a slider.
RelayKind expectedKind (const juce::RangedAudioParameter* p)
{
    if (dynamic_cast<const juce::AudioParameterBool*> (p) != nullptr)
        return RelayKind::toggle;
    if (dynamic_cast<const juce::AudioParameterChoice*> (p) != nullptr && p->getParameterID() != "keyRoot")
        return RelayKind::comboBox;
    return RelayKind::slider;
}
} // namespace

//==============================================================================
TEST (ParameterRelayTable, CoversEveryParameterOnceWithTheKindOfItsType)
{
    TessavineAudioProcessor processor;

    std::set<juce::String> tableIds;
    std::map<RelayKind, int> kinds;

    for (const auto& row : parameterRelayTable)
    {
        // insert reports false for a repeated ID, so a table row that appears twice fails here.
        EXPECT_TRUE (tableIds.insert (row.parameterId).second) << row.parameterId;
        auto* p = processor.getParameterTree().getParameter (row.parameterId);
        ASSERT_NE (p, nullptr) << row.parameterId;
        EXPECT_EQ (row.kind, expectedKind (p)) << row.parameterId;
        ++kinds[row.kind];
    }

    for (auto* p : processor.getParameters())
    {
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
        {
            // The reverse check: every ranged parameter in the processor has exactly one row in
            // the table.
            EXPECT_EQ (tableIds.count (ranged->getParameterID()), 1u) << ranged->getParameterID();
        }
    }

    // The three counts add up to 50, the number of relays the later tests expect.
    EXPECT_EQ (kinds[RelayKind::slider], 41);
    EXPECT_EQ (kinds[RelayKind::comboBox], 5);
    EXPECT_EQ (kinds[RelayKind::toggle], 4);

    // The editor's order, which differs from the host's.
    EXPECT_STREQ (parameterRelayTable[0].parameterId, "voiceCount");
    EXPECT_STREQ (parameterRelayTable[2].parameterId, "keyRoot");
    EXPECT_EQ (parameterRelayTable[2].kind, RelayKind::slider);
    EXPECT_STREQ (parameterRelayTable[27].parameterId, "tuning_masterTune");
    EXPECT_STREQ (parameterRelayTable[45].parameterId, "reverbMix");
    EXPECT_STREQ (parameterRelayTable[49].parameterId, "reverbBypass");
}

TEST (ParameterRelayTable, OptionsCarryEveryRelayInTableOrder)
{
    const auto relays = createRelays();
    ASSERT_EQ (relays.size(), parameterRelayTable.size());

    const auto options = withRelayOptions ({}, relays);
    const auto& listeners = options.getEventListeners();
    // One event listener and one lifetime listener for each of the 50 relays.
    ASSERT_EQ (listeners.size(), 50u);
    EXPECT_EQ (options.getLifetimeListeners().size(), 50u);

    std::map<juce::String, juce::StringArray> initialisation;
    // Groups the initialisation values by entry name; a name given more than once gathers all of
    // its values in order.
    for (const auto& entry : options.getInitialisationData())
        initialisation[entry.name].add (entry.value.toString());

    juce::StringArray sliders, comboBoxes, toggles;

    for (size_t i = 0; i < relays.size(); ++i)
    {
        const auto& row = parameterRelayTable[i];
        EXPECT_EQ (relays[i]->getName(), juce::String (row.parameterId));

        // Event IDs are the kind's prefix followed by the parameter ID, for example
        // "__juce__sliderfilterCutoff".
        const juce::String prefix = row.kind == RelayKind::slider   ? "__juce__slider"
                                  : row.kind == RelayKind::comboBox ? "__juce__comboBox"
                                                                    : "__juce__toggle";
        EXPECT_EQ (listeners[i].eventId.toString(), prefix + row.parameterId);
        EXPECT_EQ (relays[i]->getEventId().toString(), prefix + row.parameterId);

        (row.kind == RelayKind::slider ? sliders : row.kind == RelayKind::comboBox ? comboBoxes : toggles).add (row.parameterId);
    }

    // Each kind's list must hold its parameter IDs in table order, and no fourth initialisation
    // name may exist.
    EXPECT_EQ (initialisation["__juce__sliders"], sliders);
    EXPECT_EQ (initialisation["__juce__comboBoxes"], comboBoxes);
    EXPECT_EQ (initialisation["__juce__toggles"], toggles);
    EXPECT_EQ (initialisation.size(), 3u);
}

//==============================================================================
TEST (ParameterAttachments, SliderPropertiesMatchTheParameterLayout)
{
    RelayRig rig;

    // numSteps 0 means the parameter is continuous and the expected count comes from the parameter
    // itself; voiceCount runs from 2 to 12, so it has 11 whole steps, and keyRoot has 12 choices.
    struct Case { const char* id; double start, end, skew, interval; int numSteps; const char* label; };
    const Case cases[] {
        { "voiceCount",     2,     12,    1,    1,     11,  "" },
        { "keyRoot",        0,     11,    1,    1,     12,  "" },
        { "attackTime",     0.001, 5,     0.3,  0.001, 0,    "s" },
        { "filterCutoff",   20,    20000, 0.25, 1,     0,   "Hz" },
        { "masterVolume",   0,     1.26,  1,    0.01,  0,   "" },
        { "eqMidFreq",      200,   8000,  0.35, 0.1,   0,   "" },
        { "tuning_masterTune", 400, 480,  1,    0.1,   0,   "Hz" },
    };

    for (const auto& c : cases)
    {
        rig.clearEvents();
        rig.pageEmits (juce::String ("__juce__slider") + c.id, makeEvent ("requestInitialUpdate"));
        const auto events = rig.eventsFor (juce::String ("__juce__slider") + c.id);
        // A request for the initial update is answered with exactly two events: the properties
        // first, then the current value.
        ASSERT_EQ (events.size(), 2u) << c.id;

        const auto& props = events[0].object;
        EXPECT_EQ (props["eventType"].toString(), "propertiesChanged") << c.id;
        EXPECT_NEAR ((double) props["start"], c.start, 1e-6) << c.id;
        EXPECT_NEAR ((double) props["end"], c.end, 1e-5) << c.id;
        EXPECT_NEAR ((double) props["skew"], c.skew, 1e-6) << c.id;
        EXPECT_NEAR ((double) props["interval"], c.interval, 1e-6) << c.id;
        // Whole-step parameters count their steps; JUCE's float parameters report its default.
        EXPECT_EQ ((int) props["numSteps"], c.numSteps > 0 ? c.numSteps : rig.parameter (c.id).getNumSteps()) << c.id;
        EXPECT_EQ (props["label"].toString(), c.label) << c.id;
        EXPECT_EQ (props["name"].toString(), rig.parameter (c.id).getName (100)) << c.id;
        EXPECT_EQ ((int) props["parameterIndex"], rig.parameter (c.id).getParameterIndex()) << c.id;

        EXPECT_EQ (events[1].object["eventType"].toString(), "valueChanged") << c.id;
        // A slider's value is sent as the plain value in the parameter's own units, not the
        // normalised one.
        EXPECT_FLOAT_EQ ((float) (double) events[1].object["value"],
                         rig.parameter (c.id).convertFrom0to1 (rig.parameter (c.id).getValue())) << c.id;
        rig.clearEvents();
    }
}

TEST (ParameterAttachments, InitialUpdateSendsPropertiesThenValueForEveryKind)
{
    RelayRig rig;

    const auto request = [&] (const juce::String& eventId)
    {
        rig.clearEvents();
        rig.pageEmits (eventId, makeEvent ("requestInitialUpdate"));
        return rig.eventsFor (eventId);
    };

    auto combo = request ("__juce__comboBoxwavetableBank2");
    ASSERT_EQ (combo.size(), 2u);
    EXPECT_EQ (combo[0].object["eventType"].toString(), "propertiesChanged");
    ASSERT_TRUE (combo[0].object["choices"].isArray());
    EXPECT_EQ (combo[0].object["choices"].size(), 20);
    EXPECT_EQ (combo[0].object["choices"][13].toString(), "Metallic Resonance");
    EXPECT_EQ (combo[0].object["name"].toString(), "Wavetable B");
    EXPECT_EQ (combo[1].object["eventType"].toString(), "valueChanged");
    // A combo box's value goes out normalised as index / (numChoices - 1); with 20 choices, index
    // 1 gives 1/19.
    EXPECT_NEAR ((double) combo[1].object["value"], 1.0 / 19.0, 1e-6); // default "Warm Analog"

    auto temperament = request ("__juce__comboBoxtuning_temperamentPreset");
    ASSERT_EQ (temperament.size(), 2u);
    EXPECT_NEAR ((double) temperament[1].object["value"], 0.8, 1e-6);

    auto toggle = request ("__juce__togglereverbBypass");
    ASSERT_EQ (toggle.size(), 2u);
    EXPECT_EQ (toggle[0].object["eventType"].toString(), "propertiesChanged");
    EXPECT_EQ (toggle[0].object["name"].toString(), "Reverb Bypass");
    EXPECT_FALSE (toggle[0].object.hasProperty ("choices"));
    // A toggle's value is sent as a bool, not as a number.
    EXPECT_TRUE (toggle[1].object["value"].isBool());
    EXPECT_FALSE ((bool) toggle[1].object["value"]);

}

TEST (ParameterAttachments, SliderDragIsOneHostGesture)
{
    RelayRig rig;
    auto& cutoff = rig.parameter ("filterCutoff");
    HostListener host (cutoff);

    // Two value changes inside one drag give one begin, one end and two value notifications to the
    // host.
    rig.pageEmits ("__juce__sliderfilterCutoff", makeEvent ("sliderDragStarted"));
    rig.pageEmits ("__juce__sliderfilterCutoff", makeEvent ("valueChanged", 1000.0));
    rig.pageEmits ("__juce__sliderfilterCutoff", makeEvent ("valueChanged", 440.4));
    rig.pageEmits ("__juce__sliderfilterCutoff", makeEvent ("sliderDragEnded"));

    EXPECT_EQ (host.begins, 1);
    EXPECT_EQ (host.ends, 1);
    EXPECT_EQ (host.valueChanges, 2);
    // 440.4 is snapped to the cutoff's grid and stored as 440.
    EXPECT_FLOAT_EQ (cutoff.convertFrom0to1 (cutoff.getValue()), 440.0f);

    // The attachment echoes the snapped value back to the page.
    const auto events = rig.eventsFor ("__juce__sliderfilterCutoff");
    ASSERT_FALSE (events.empty());
    EXPECT_FLOAT_EQ ((float) (double) events.back().object["value"], 440.0f);
}

// Whatever the page sends, and however it goes, the host sees each drag as one begun and
// ended gesture, and none stays open.
TEST (ParameterAttachments, DragGesturesStayBalancedWhateverThePageDoes)
{
    // reload and pageGone stand for the bridge's page-load-start and page-ended signals; destroy
    // drops the attachments while the rig is still alive.
    enum Step { start, end, reload, pageGone, destroy };
    struct Case { const char* name; std::vector<Step> steps; int begins, ends; };

    const Case cases[] {
        { "an end without a start",            { end },                           0, 0 },
        { "a second start while one is open",  { start, start, end },             1, 1 },
        { "a second end",                      { start, end, end },               1, 1 },
        { "a reload mid-drag",                 { start, reload },                 1, 1 },
        { "the old page's late end",           { start, reload, end },            1, 1 },
        { "a new drag after a reload",         { start, reload, start, end },     2, 2 },
        { "the page's process gone mid-drag",  { start, pageGone },               1, 1 },
        { "the editor closed mid-drag",        { start, destroy },                1, 1 },
    };

    for (const auto& c : cases)
    {
        // Each case gets a fresh rig, so counts never carry over from one case to the next.
        RelayRig rig;
        // host is declared after rig and so is destroyed before it; gestures ended by the rig's
        // own destructor are never counted, which is why closing the editor is played as an
        // explicit step.
        HostListener host (rig.parameter ("filterCutoff"));

        for (const auto step : c.steps)
        {
            switch (step)
            {
                case start:    rig.pageEmits ("__juce__sliderfilterCutoff", makeEvent ("sliderDragStarted")); break;
                case end:      rig.pageEmits ("__juce__sliderfilterCutoff", makeEvent ("sliderDragEnded")); break;
                case reload:   rig.view.bridge().pageLoadStarted(); break;
                case pageGone: rig.view.bridge().pageEnded(); break;
                case destroy:  rig.attachments.clear(); break;
            }
        }

        // The expected counts come in pairs: every begun gesture has been ended once the steps are
        // over, a stray end adds nothing, and an end from the old page after a reload is not
        // counted twice.
        EXPECT_EQ (host.begins, c.begins) << c.name;
        EXPECT_EQ (host.ends, c.ends) << c.name;
    }
}

// Relays and attachments go last to first, so each goes before the ones made before it.
TEST (ParameterRelayLists, DestroyLastToFirst)
{
    struct RecordingRelay final : web::WebRelay
    {
        // Each relay logs its index when destroyed; handleEvent ignores every event.
        RecordingRelay (int i, std::vector<int>& l) : WebRelay ("r" + juce::String (i), "__test", "__tests"), index (i), log (l) {}
        ~RecordingRelay() override { log.push_back (index); }
        void handleEvent (const juce::var&) override {}
        int index;
        std::vector<int>& log;
    };

    std::vector<int> destroyed;
    {
        ParameterRelayList relays;
        for (int i = 0; i < 3; ++i)
            relays.push_back (std::make_unique<RecordingRelay> (i, destroyed));
    }
    // Leaving the scope destroys the list's relays from last to first.
    EXPECT_EQ (destroyed, (std::vector<int> { 2, 1, 0 }));

    destroyed.clear();
    ParameterRelayList relays;
    for (int i = 0; i < 3; ++i)
        relays.push_back (std::make_unique<RecordingRelay> (i, destroyed));
    // Assigning an empty list destroys the old relays in the same last-to-first order.
    relays = ParameterRelayList {};
    EXPECT_EQ (destroyed, (std::vector<int> { 2, 1, 0 }));

    // Attachments: the drags they end on the way out show their order.
    RelayRig rig;
    // Records the parameter index of each gesture end, in the order the ends arrive.
    struct EndOrder : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override {}
        void parameterGestureChanged (int index, bool starting) override { if (! starting) ends.push_back (index); }
        std::vector<int> ends;
    } order;

    const char* const ids[] { "voiceCount", "filterCutoff", "reverbMix" };   // rows 0, 16, 45
    for (const auto* id : ids)
    {
        rig.parameter (id).addListener (&order);
        // Starts a drag on each of the three sliders and leaves it open, so each attachment ends
        // its own drag as it is destroyed.
        rig.pageEmits ("__juce__slider" + juce::String (id), makeEvent ("sliderDragStarted"));
    }

    {
        // Moving the attachments into a local and leaving the scope destroys them here, while rig
        // and its parameters stay alive.
        const auto attachments = std::move (rig.attachments);
    }

    // Gestures must end in reverse table order: reverseMix first, voiceCount last.
    const std::vector<int> lastFirst { rig.parameter ("reverbMix").getParameterIndex(),
                                       rig.parameter ("filterCutoff").getParameterIndex(),
                                       rig.parameter ("voiceCount").getParameterIndex() };
    EXPECT_EQ (order.ends, lastFirst);

    // rig outlives order, so order is taken off each parameter before it goes.
    for (const auto* id : ids)
        rig.parameter (id).removeListener (&order);
}

TEST (ParameterAttachments, WholeStepSlidersAndKeyRootTakeIndices)
{
    RelayRig rig;

    // A whole-step slider rounds what the page sends: 7.4 becomes 7.
    rig.pageEmits ("__juce__slidervoiceCount", makeEvent ("valueChanged", 7.4));
    EXPECT_EQ (dynamic_cast<juce::AudioParameterInt&> (rig.parameter ("voiceCount")).get(), 7);

    // keyRoot, though a choice parameter, takes a plain index from its slider, not a normalised
    // value.
    rig.pageEmits ("__juce__sliderkeyRoot", makeEvent ("valueChanged", 11.0));
    EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice&> (rig.parameter ("keyRoot")).getIndex(), 11);

    rig.pageEmits ("__juce__sliderkeyRoot", makeEvent ("valueChanged", 0.0));
    EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice&> (rig.parameter ("keyRoot")).getIndex(), 0);

    // Host side: choice 11 reaches the page as the plain index.
    rig.parameter ("keyRoot").setValueNotifyingHost (1.0f);
    EXPECT_FLOAT_EQ (rig.relay<web::WebSliderRelay> ("keyRoot").getValue(), 11.0f);
}

TEST (ParameterAttachments, ComboBoxAndToggleChangesAreCompleteGestures)
{
    RelayRig rig;

    auto& bank = rig.parameter ("wavetableBank");
    HostListener bankHost (bank);
    // The page sends 13/19, the normalised form of index 13 among 20 choices, and the change
    // counts as one gesture begun and ended.
    rig.pageEmits ("__juce__comboBoxwavetableBank", makeEvent ("valueChanged", 13.0 / 19.0));
    EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice&> (bank).getIndex(), 13);
    EXPECT_EQ (bankHost.begins, 1);
    EXPECT_EQ (bankHost.ends, 1);

    auto& bypass = rig.parameter ("delayBypass");
    HostListener bypassHost (bypass);
    rig.pageEmits ("__juce__toggledelayBypass", makeEvent ("valueChanged", true));
    EXPECT_TRUE (dynamic_cast<juce::AudioParameterBool&> (bypass).get());
    rig.pageEmits ("__juce__toggledelayBypass", makeEvent ("valueChanged", false));
    EXPECT_FALSE (dynamic_cast<juce::AudioParameterBool&> (bypass).get());
    // Each toggle change is its own complete gesture: two changes give two begins and two ends.
    EXPECT_EQ (bypassHost.begins, 2);
    EXPECT_EQ (bypassHost.ends, 2);

    // The same value again changes nothing and opens no gesture.
    rig.pageEmits ("__juce__toggledelayBypass", makeEvent ("valueChanged", false));
    EXPECT_EQ (bypassHost.begins, 2);
}

TEST (ParameterAttachments, HostChangesReachEveryKindOfRelay)
{
    RelayRig rig;

    // A slider relay holds the plain value, so 1.25 s on the host shows as 1.25.
    rig.parameter ("attackTime").setValueNotifyingHost (rig.parameter ("attackTime").convertTo0to1 (1.25f));
    EXPECT_NEAR (rig.relay<web::WebSliderRelay> ("attackTime").getValue(), 1.25f, 1e-6);

    rig.parameter ("delayMode").setValueNotifyingHost (1.0f);
    EXPECT_FLOAT_EQ (rig.relay<web::WebComboBoxRelay> ("delayMode").getValue(), 1.0f);

    // A combo box relay holds the normalised value: choice index 3 shows as 0.5, not as 3.
    rig.parameter ("voicingMode").setValueNotifyingHost (rig.parameter ("voicingMode").convertTo0to1 (3.0f));
    EXPECT_NEAR (rig.relay<web::WebComboBoxRelay> ("voicingMode").getValue(), 0.5f, 1e-6);

    rig.parameter ("chorusBypass").setValueNotifyingHost (1.0f);
    EXPECT_TRUE (rig.relay<web::WebToggleButtonRelay> ("chorusBypass").getToggleState());

    const auto events = rig.eventsFor ("__juce__togglechorusBypass");
    ASSERT_FALSE (events.empty());
    EXPECT_EQ (events.back().object["eventType"].toString(), "valueChanged");
    EXPECT_TRUE ((bool) events.back().object["value"]);
}

TEST (ParameterAttachments, MalformedPageEventsChangeNothing)
{
    RelayRig rig;
    auto& cutoff = rig.parameter ("filterCutoff");
    auto& mode = rig.parameter ("delayMode");
    const auto cutoffBefore = cutoff.getValue();
    const auto modeBefore = mode.getValue();
    HostListener cutoffHost (cutoff), modeHost (mode);

    // Payloads that are not objects, events with no value, with a value of the wrong type, with a
    // numeric string beyond float range or an array, and an unknown event type.
    const juce::var payloads[] {
        juce::var(), juce::var ("valueChanged"), juce::var (42),
        makeEvent ("valueChanged"), makeEvent ("valueChanged", "loud"),
        makeEvent ("valueChanged", juce::var()), makeEvent ("valueChanged", "1e400"),
        makeEvent ("noSuchEvent", 0.5), makeEvent ("valueChanged", juce::var (juce::Array<juce::var> { 1, 2 })),
    };

    for (const auto& payload : payloads)
    {
        // Goes straight to the view instead of rig.pageEmits, so the view's answer to a bad
        // payload does not fail the test.
        rig.view.pageEmits ("__juce__sliderfilterCutoff", payload);
        rig.view.pageEmits ("__juce__comboBoxdelayMode", payload);
    }

    EXPECT_EQ (cutoff.getValue(), cutoffBefore);
    EXPECT_EQ (mode.getValue(), modeBefore);
    // None of these payloads may start a gesture or notify the host of a value change.
    EXPECT_EQ (cutoffHost.valueChanges + cutoffHost.begins + modeHost.valueChanges + modeHost.begins, 0);
}

TEST (ParameterAttachments, AttachmentsWorkWithoutAViewAndStopWithTheirDestruction)
{
    // Relays are declared before processor and so outlive it; no view is built, and the
    // attachments still bind the two.
    const auto relays = createRelays();
    TessavineAudioProcessor processor;

    {
        auto attachments = createParameterAttachments (processor.getParameterTree(), relays);
        ASSERT_EQ (attachments.size(), 50u);
        for (const auto& a : attachments)
            EXPECT_NE (a, nullptr);
        processor.getParameterTree().getParameter ("gainA")->setValueNotifyingHost (0.25f);
    }

    // Attachments gone: host changes no longer reach the relay.
    auto& gainA = dynamic_cast<web::WebSliderRelay&> (*relays[22]);
    ASSERT_EQ (gainA.getName(), "gainA");
    EXPECT_FLOAT_EQ (gainA.getValue(), 0.25f);
    processor.getParameterTree().getParameter ("gainA")->setValueNotifyingHost (0.75f);
    // With the attachments destroyed, the host's change to 0.75 no longer reaches the relay, which
    // still holds 0.25.
    EXPECT_FLOAT_EQ (gainA.getValue(), 0.25f);
}

TEST (ParameterAttachments, AutomationFromAnotherThreadReachesThePageOnTheMessageThread)
{
    RelayRig rig;
    rig.clearEvents();

    std::thread automation ([&] { rig.parameter ("reverbMix").setValueNotifyingHost (0.75f); });
    automation.join();

    // Nothing is sent from the automating thread itself.
    EXPECT_TRUE (rig.eventsFor ("__juce__sliderreverbMix").empty());

    // Runs the message loop until the first event for reverbMix arrives; exactly one must come,
    // carrying the new value.
    test::pumpMessagesUntil ([&rig] { return ! rig.eventsFor ("__juce__sliderreverbMix").empty(); });

    const auto events = rig.eventsFor ("__juce__sliderreverbMix");
    ASSERT_EQ (events.size(), 1u);
    EXPECT_NEAR ((double) events[0].object["value"], 0.75, 1e-6);
    EXPECT_FLOAT_EQ (rig.relay<web::WebSliderRelay> ("reverbMix").getValue(), 0.75f);
}

TEST (ParameterAttachments, EveryRelayReportsItsParameterAsTheTableStatesIt)
{
    RelayRig rig;

    for (const auto& row : parameterRelayTable)
    {
        // Each row's parameter enum gives the spec the parameter was built from; the test checks
        // that the relay reports what that spec states.
        const auto& spec = specOf (row.parameter);
        const auto& parameter = rig.parameter (row.parameterId);
        const juce::String prefix = row.kind == RelayKind::slider   ? "__juce__slider"
                                  : row.kind == RelayKind::comboBox ? "__juce__comboBox"
                                                                    : "__juce__toggle";
        const auto eventId = prefix + row.parameterId;

        rig.clearEvents();
        rig.pageEmits (eventId, makeEvent ("requestInitialUpdate"));
        const auto events = rig.eventsFor (eventId);
        ASSERT_EQ (events.size(), 2u) << eventId;

        const auto& props = events[0].object;
        EXPECT_EQ (props["eventType"].toString(), "propertiesChanged") << eventId;
        EXPECT_EQ (props["name"].toString(), juce::String (spec.name)) << eventId;
        // The row's parameter enum value must equal the parameter's index in the processor,
        // checked again after the branches.
        EXPECT_EQ ((int) props["parameterIndex"], (int) row.parameter) << eventId;

        if (row.kind == RelayKind::slider)
        {
            EXPECT_FLOAT_EQ ((float) (double) props["start"], spec.range.start) << eventId;
            EXPECT_FLOAT_EQ ((float) (double) props["end"], spec.range.end) << eventId;
            EXPECT_FLOAT_EQ ((float) (double) props["skew"], spec.range.skew) << eventId;
            // Only floating parameters carry their spec's interval; whole-step sliders report an
            // interval of 1.
            EXPECT_FLOAT_EQ ((float) (double) props["interval"], spec.kind == ParameterKind::floating ? spec.range.interval : 1.0f) << eventId;
            EXPECT_EQ (props["label"].toString(), juce::String (spec.label)) << eventId;
            EXPECT_NEAR ((double) events[1].object["value"], spec.defaultValue, 1e-6) << eventId;
        }
        else if (row.kind == RelayKind::comboBox)
        {
            ASSERT_TRUE (props["choices"].isArray()) << eventId;
            ASSERT_EQ (props["choices"].size(), spec.numChoices) << eventId;
            for (int i = 0; i < spec.numChoices; ++i)
                EXPECT_EQ (props["choices"][i].toString(), juce::String (spec.choices[i])) << eventId;
            // A combo box's default goes out normalised: default index 1 with 20 choices is 1/19.
            EXPECT_NEAR ((double) events[1].object["value"], spec.defaultValue / (spec.numChoices - 1), 1e-6) << eventId;
        }
        else
        {
            EXPECT_TRUE (events[1].object["value"].isBool()) << eventId;
            // A toggle's default is on when the spec's default is at least 0.5.
            EXPECT_EQ ((bool) events[1].object["value"], spec.defaultValue >= 0.5f) << eventId;
        }

        EXPECT_EQ (parameter.getParameterIndex(), (int) row.parameter);
    }
}
