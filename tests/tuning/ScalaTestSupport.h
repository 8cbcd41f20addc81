/*
 * Test helpers that find the Scala data files, compare keyboard mappings and whole engine
 * snapshots field by field, check a frequency table, and write raw bytes into a throwaway file.
 * EngineState::of reads the engine through its getters. A test takes one snapshot before a call
 * and one after, and differenceFrom names the first field that changed, or gives an empty string
 * when none did. mappingDifference serves that comparison and can also be used on its own.
 * ScratchFile makes a uniquely named folder when it is built and removes it, with everything
 * written into it, when it is destroyed.
 */
#pragma once

// Helpers shared by the Scala file tests.

#include "tuning/TuningEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace tessavine;

namespace tessavine::test
{
/** The folder of real and bad Scala files kept with the tests. */
inline juce::File dataDir()
{
    // TESSAVINE_TESTS_DIR must expand to a path string at compile time, and the Scala fixtures
    // live under its data/scala subfolder.
    return juce::File (TESSAVINE_TESTS_DIR).getChildFile ("data/scala");
}

// Only builds a path under dataDir; getChildFile does not check that the file exists, so a missing
// fixture shows up later, when a loader reads it.
inline juce::File dataFile (const char* relativePath)
{
    return dataDir().getChildFile (relativePath);
}

/** The first field in which two keyboard mappings differ, or an empty text. */
inline std::string mappingDifference (const KeyboardMapping& a, const KeyboardMapping& b)
{
    // Fields are compared in a fixed order, so the same pair of mappings always reports the same
    // first mismatch; referenceFactor is not compared here.
    if (a.mapSize != b.mapSize)                 return "map size";
    if (a.firstNote != b.firstNote)             return "first note";
    if (a.lastNote != b.lastNote)               return "last note";
    if (a.middleNote != b.middleNote)           return "middle note";
    if (a.referenceNote != b.referenceNote)     return "reference note";
    if (a.formalOctave != b.formalOctave)       return "formal octave";
    if (a.keys != b.keys)                       return "keys";
    if (a.mappingEnabled != b.mappingEnabled)   return "enabled flag";
    return {};
}

/** Everything observable of an engine, to tell whether a call changed it. */
struct EngineState
{
    juce::String scaleName, sclText, kbmText;
    std::vector<double> intervals;
    int degreeCount = 0, temperamentIndex = 0, tonic = 0, tableVersion = 0;
    bool customScale = false;
    double masterTuneHz = 0;
    float octaveStretch = 0;
    KeyboardMapping mapping;
    std::array<double, TuningEngine::numNotes> table {};

    // createSclText and createKbmText are captured as well, so a change that shows only in the
    // written file text is still detected.
    static EngineState of (const TuningEngine& engine)
    {
        EngineState s;
        s.scaleName = engine.getScaleName();
        s.sclText = engine.createSclText();
        s.kbmText = engine.createKbmText();
        s.intervals = engine.getIntervals();
        s.degreeCount = engine.getDegreeCount();
        s.temperamentIndex = engine.getTemperamentIndex();
        s.tonic = engine.getTonic();
        s.tableVersion = engine.getTableVersion();
        s.customScale = engine.isCustomScaleEnabled();
        s.masterTuneHz = engine.getMasterTuneHz();
        s.octaveStretch = engine.getOctaveStretch();
        s.mapping = engine.getKeyboardMapping();
        s.table = engine.getNoteFrequencies();
        return s;
    }

    /** Empty when both are the same, otherwise the first difference found. */
    std::string differenceFrom (const EngineState& o) const
    {
        // The table version is checked before the table itself, so a rebuild that produced
        // identical frequencies is still reported, as "table version".
        if (scaleName != o.scaleName)           return "scale name";
        if (sclText != o.sclText)               return "scale text";
        if (kbmText != o.kbmText)               return "mapping text";
        if (intervals != o.intervals)           return "intervals";
        if (degreeCount != o.degreeCount)           return "degree count";
        if (temperamentIndex != o.temperamentIndex) return "temperament index";
        if (tonic != o.tonic)                   return "tonic";
        if (tableVersion != o.tableVersion)     return "table version (the table was rebuilt)";
        if (customScale != o.customScale)       return "custom scale flag";
        if (masterTuneHz != o.masterTuneHz)     return "master tune";
        if (octaveStretch != o.octaveStretch)   return "octave stretch";
        // The if-with-initialiser keeps d scoped to this check; any mapping field difference is
        // prefixed so the message says which part of the state differed.
        if (auto d = mappingDifference (mapping, o.mapping); ! d.empty()) return "keyboard mapping: " + d;
        if (mapping.referenceFactor != o.mapping.referenceFactor) return "keyboard mapping: reference factor";
        if (table != o.table)                   return "frequency table";
        return {};
    }
};

/** Every table entry is a finite frequency above 0. */
inline ::testing::AssertionResult tableIsUsable (const TuningEngine& engine)
{
    // Walks every index from 0 to numNotes - 1 and stops at the first bad note, reporting its
    // index and value.
    for (int n = 0; n < TuningEngine::numNotes; ++n)
    {
        const auto hz = engine.getNoteFrequency (n);

        // Written as a negation so that NaN, which fails every comparison, is caught; 0 Hz and
        // infinity fail as well.
        if (! (std::isfinite (hz) && hz > 0.0))
            return ::testing::AssertionFailure() << "note " << n << " gives " << hz;
    }

    return ::testing::AssertionSuccess();
}

/** A file in a fresh temporary folder of its own (CTest runs tests in parallel
    processes) that is deleted with this object. */
class ScratchFile
{
public:
    // The Uuid makes each instance's folder name distinct, so parallel test processes never share
    // a path; the file itself does not exist until write is called.
    explicit ScratchFile (const juce::String& name = "test.scl")
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("tessavine-scala-test-" + juce::Uuid().toString()))
    {
        folder.createDirectory();
        file = folder.getChildFile (name);
    }

    // Removes the folder and everything written into it, so no test leaves files behind in the
    // temp directory.
    ~ScratchFile() { folder.deleteRecursively(); }

    // Writes the bytes exactly as given, with no text encoding, so tests can feed byte order marks
    // or invalid UTF-8; it returns the file so it can go straight into a loader.
    const juce::File& write (const std::string& bytes)
    {
        file.replaceWithData (bytes.data(), bytes.size());
        return file;
    }

    // Converts the text to UTF-8 with toStdString and delegates to the byte overload.
    const juce::File& write (const juce::String& text) { return write (text.toStdString()); }

    const juce::File& get() const { return file; }

private:
    juce::File folder, file;
};
} // namespace tessavine::test
