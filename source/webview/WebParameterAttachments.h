#pragma once

#include "webview/WebRelays.h"

#include <juce_audio_processors/juce_audio_processors.h>

/**
    Keep a host parameter and a page control's relay in step, in both directions.

    Each attachment is a juce::ParameterAttachment between a juce::RangedAudioParameter and a
    relay. A parameter change from any thread reaches the relay on the message thread; a page
    change sets the parameter with host notification. At construction, and whenever the page
    asks (its state was made afresh after a page load), the attachment sends the parameter's
    properties first and then its current value, so the page can convert before it draws.

    A slider's drag is one host gesture, begun and ended at most once: a second start while
    one is open and an end without a start are ignored, and a gesture the page left open ends
    when that page goes (reload, crash, ended view process) or the attachment is destroyed.

    An attachment must be destroyed before its relay and its parameter.
*/
namespace tessavine::web
{

/** The common base of the three attachments, so an editor can own them together. */
class WebParameterAttachment
{
public:
    virtual ~WebParameterAttachment() = default;

    /** Sends the parameter's properties, then its current value, to the page. */
    virtual void sendInitialUpdate() = 0;
};

//==============================================================================
/** A parameter on a page slider: plain values, range properties, drags as gestures. */
class WebSliderParameterAttachment final : public WebParameterAttachment,
                                           private WebSliderRelay::Listener
{
public:
    /** Binds the parameter to the relay and sends the first update. */
    WebSliderParameterAttachment (juce::RangedAudioParameter& parameter,
                                  WebSliderRelay& relay,
                                  juce::UndoManager* undoManager);
    ~WebSliderParameterAttachment() override;

    /** Sends { start, end, skew, name, label, numSteps, interval, parameterIndex }, then the value. */
    void sendInitialUpdate() override;

private:
    void sliderValueChanged (WebSliderRelay*) override;
    void sliderDragStarted (WebSliderRelay*) override;
    void sliderDragEnded (WebSliderRelay*) override;
    void initialUpdateRequested (WebSliderRelay*) override;
    void sliderPageEnded (WebSliderRelay*) override;

    WebSliderRelay& relay;
    juce::RangedAudioParameter& parameter;
    juce::ParameterAttachment attachment;
    bool gestureOpen = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WebSliderParameterAttachment)
};

//==============================================================================
/** A parameter on a page on/off button; every change is a complete gesture. */
class WebToggleButtonParameterAttachment final : public WebParameterAttachment,
                                                 private WebToggleButtonRelay::Listener
{
public:
    /** Binds the parameter to the relay and sends the first update. */
    WebToggleButtonParameterAttachment (juce::RangedAudioParameter& parameter,
                                        WebToggleButtonRelay& relay,
                                        juce::UndoManager* undoManager);
    ~WebToggleButtonParameterAttachment() override;

    /** Sends { name, parameterIndex }, then the value (on at 0.5 and above). */
    void sendInitialUpdate() override;

private:
    void toggleStateChanged (bool newState) override;
    void initialUpdateRequested() override;

    WebToggleButtonRelay& relay;
    juce::RangedAudioParameter& parameter;
    juce::ParameterAttachment attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WebToggleButtonParameterAttachment)
};

//==============================================================================
/** A parameter on a page select list; every change is a complete gesture. */
class WebComboBoxParameterAttachment final : public WebParameterAttachment,
                                             private WebComboBoxRelay::Listener
{
public:
    /** Binds the parameter to the relay and sends the first update. */
    WebComboBoxParameterAttachment (juce::RangedAudioParameter& parameter,
                                    WebComboBoxRelay& relay,
                                    juce::UndoManager* undoManager);
    ~WebComboBoxParameterAttachment() override;

    /** Sends { name, parameterIndex, choices }, then the value. The choices are those of a
        choice parameter, otherwise none.
    */
    void sendInitialUpdate() override;

private:
    void valueChanged (float newValue) override;
    void initialUpdateRequested() override;

    WebComboBoxRelay& relay;
    juce::RangedAudioParameter& parameter;
    juce::ParameterAttachment attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WebComboBoxParameterAttachment)
};

} // namespace tessavine::web
