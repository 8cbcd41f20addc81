#pragma once

#include "HostedPlugin.h"

#include <optional>

namespace tessavine::host
{

/** What the editor command does. */
struct EditorSettings
{
    juce::File screenshot;          ///< PNG of the window once the page has loaded
    juce::File diagnostics;         ///< where the web view's diagnostics lines are kept (else a temporary file)
    double seconds = 0.0;           ///< how long each opened editor stays open after loading
    juce::Array<int> heldNotes;     ///< keys held from the start
    int cycles = 1;                 ///< editors opened and closed one after another
    bool hideShow = false;          ///< hide and show the editor once in the first cycle
    bool killView = false;          ///< kill the view process in the first cycle
    bool killWeb = false;           ///< kill WebKit's web process in the first cycle
    std::optional<juce::Point<int>> dragAt;   ///< page point a mouse drag starts at (first cycle)
    juce::String dragThen;          ///< what ends the page mid-drag: "reload", "kill-view" or "kill-web"
    juce::String stopPage;          ///< "web" or "view": the process stopped in the first cycle
    double stopSeconds = 10.0;      ///< how long it stays stopped
    bool offline = false;           ///< the plug-in plays in offline mode, its random choices repeatable
    juce::String posts;             ///< sizes of the probe's test posts, separated by commas (first cycle)
};

/**
    Opens the plug-in's editor in a real window (an X display is needed), lets the audio run in
    real time on a thread of its own, and waits until the page has loaded and answered a native
    call. Prints EDITOR, BURST, REPLACED, POST, ROUNDTRIP, EVENTS, HIDDEN, SHOWN, KILLED, WEB_KILLED, DRAG, GESTURES,
    STOPPED, HEARTBEAT, RENDER and LEAKS lines.
    `prepare` restores the given state and settings into the new instance before it plays.
    Throws HostFailure on failure.
*/
void runEditor (const EditorSettings& settings, PluginLoader& loader,
                const std::function<void (juce::AudioPluginInstance&)>& prepare);

/** Starts the host's own JUCE timer thread (which runs its window's repaints and the VST3
    hosting's parameter dispatch) and names it "host timer", so that measurements can tell it
    from the plug-in's "JUCE Timer". Call before any plug-in is loaded.
*/
void nameHostTimerThread();

} // namespace tessavine::host
