/*
 * Joins each host parameter to a page relay through a juce::ParameterAttachment. The attachment's
 * callback pushes parameter values out to the relay, and the relay's listener callbacks push page
 * changes back into the parameter. Each constructor sends the properties event and the current
 * value before it starts listening, and each destructor stops listening. The slider keeps a flag
 * for an open gesture, so the host sees at most one begin and one end per drag.
 */
#include "webview/WebParameterAttachments.h"

#include <utility>

namespace tessavine::web
{

namespace
{
// Returns a new object with the event type and the fields all three attachments share. The caller
// adds its own fields and wraps the object in a juce::var, which takes ownership through reference
// counting. getName (100) limits the name to 100 characters.
juce::DynamicObject* makePropertiesEvent (const juce::RangedAudioParameter& parameter)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("eventType", "propertiesChanged");
    object->setProperty ("name", parameter.getName (100));
    object->setProperty ("parameterIndex", parameter.getParameterIndex());
    return object;
}
} // namespace

//==============================================================================
WebSliderParameterAttachment::WebSliderParameterAttachment (juce::RangedAudioParameter& p,
                                                            WebSliderRelay& r,
                                                            juce::UndoManager* undoManager)
    : relay (r),
      parameter (p),
      attachment (p, [this] (float plainValue) { relay.setValue (plainValue); }, undoManager)
{
    // The page gets the properties and value before any of its events can reach this attachment.
    sendInitialUpdate();
    relay.addListener (this);
}

WebSliderParameterAttachment::~WebSliderParameterAttachment()
{
    relay.removeListener (this);
    // Closes a gesture the page left open. With none open, sliderDragEnded returns at once.
    sliderDragEnded (&relay);
}

void WebSliderParameterAttachment::sendInitialUpdate()
{
    const auto& range = parameter.getNormalisableRange();
    auto* object = makePropertiesEvent (parameter);
    object->setProperty ("start", range.start);
    object->setProperty ("end", range.end);
    object->setProperty ("skew", range.skew);
    object->setProperty ("label", parameter.getLabel());
    object->setProperty ("numSteps", parameter.getNumSteps());
    object->setProperty ("interval", range.interval);
    relay.emitEvent (juce::var (object));

    // The attachment calls the lambda above with the current plain value. That value reaches the
    // page through relay.setValue as a valueChanged event, after the properties sent above.
    attachment.sendInitialUpdate();
}

void WebSliderParameterAttachment::sliderValueChanged (WebSliderRelay*)
{
    // The relay stored the page's value before calling here. It is a plain value in the
    // parameter's range.
    attachment.setValueAsPartOfGesture (relay.getValue());
}

void WebSliderParameterAttachment::sliderDragStarted (WebSliderRelay*)
{
    // std::exchange sets the flag and returns its old value. A second start while a drag is open
    // therefore begins no second gesture.
    if (std::exchange (gestureOpen, true))
        return;

    attachment.beginGesture();
}

void WebSliderParameterAttachment::sliderDragEnded (WebSliderRelay*)
{
    // An end with no open gesture is ignored. The flag is cleared so a later start can begin
    // again.
    if (! std::exchange (gestureOpen, false))
        return;

    attachment.endGesture();
}

void WebSliderParameterAttachment::sliderPageEnded (WebSliderRelay* r)
{
    // The page that would have sent the end is gone, so any open gesture is ended here.
    sliderDragEnded (r);
}

void WebSliderParameterAttachment::initialUpdateRequested (WebSliderRelay*)
{
    sendInitialUpdate();
}

//==============================================================================
WebToggleButtonParameterAttachment::WebToggleButtonParameterAttachment (juce::RangedAudioParameter& p,
                                                                        WebToggleButtonRelay& r,
                                                                        juce::UndoManager* undoManager)
    : relay (r),
      parameter (p),
      attachment (p, [this] (float plainValue) { relay.setToggleState (plainValue >= 0.5f); }, undoManager)
{
    sendInitialUpdate();
    relay.addListener (this);
}

WebToggleButtonParameterAttachment::~WebToggleButtonParameterAttachment()
{
    relay.removeListener (this);
}

void WebToggleButtonParameterAttachment::sendInitialUpdate()
{
    relay.emitEvent (juce::var (makePropertiesEvent (parameter)));
    attachment.sendInitialUpdate();
}

// Sends plain 1 or 0 as one whole gesture. Coming back from the parameter, the lambda above treats
// any plain value of 0.5 or more as on.
void WebToggleButtonParameterAttachment::toggleStateChanged (bool newState)
{
    attachment.setValueAsCompleteGesture (newState ? 1.0f : 0.0f);
}

void WebToggleButtonParameterAttachment::initialUpdateRequested()
{
    sendInitialUpdate();
}

//==============================================================================
WebComboBoxParameterAttachment::WebComboBoxParameterAttachment (juce::RangedAudioParameter& p,
                                                                WebComboBoxRelay& r,
                                                                juce::UndoManager* undoManager)
    : relay (r),
      parameter (p),
      attachment (p, [this] (float plainValue) { relay.setValue (parameter.convertTo0to1 (plainValue)); }, undoManager)
{
    sendInitialUpdate();
    relay.addListener (this);
}

WebComboBoxParameterAttachment::~WebComboBoxParameterAttachment()
{
    relay.removeListener (this);
}

void WebComboBoxParameterAttachment::sendInitialUpdate()
{
    auto* object = makePropertiesEvent (parameter);
    juce::Array<juce::var> choices;

    // A parameter that is not a juce::AudioParameterChoice sends an empty choices array.
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&parameter))
        for (const auto& text : choice->choices)
            choices.add (text);

    object->setProperty ("choices", choices);
    relay.emitEvent (juce::var (object));

    attachment.sendInitialUpdate();
}

void WebComboBoxParameterAttachment::valueChanged (float newValue)
{
    // Converts the page's normalised position back to a plain value. With four choices, 2/3 gives
    // plain 2.
    attachment.setValueAsCompleteGesture (parameter.convertFrom0to1 (newValue));
}

void WebComboBoxParameterAttachment::initialUpdateRequested()
{
    sendInitialUpdate();
}

} // namespace tessavine::web
