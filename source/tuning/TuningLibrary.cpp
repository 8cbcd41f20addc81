/*
 * Builds the process's built-in tuning library once and serves lookups and loads from it. Each
 * entry keeps the degrees of one period, starting at 0 and leaving out the period, plus the period
 * on its own; getCentsList joins the two back together when the entry is loaded.
 * getEmbeddedTunings builds the list through a function-local static on its first call, and every
 * other reader goes through it. loadEmbeddedTuning finds an entry by its exact id and hands the
 * degrees followed by the period to TuningEngine::setScale.
 */
#include "tuning/TuningLibrary.h"

#include "tuning/ScaleGenerators.h"
#include "tuning/TuningEngine.h"

namespace tessavine
{
namespace
{
/** An equal division of the octave, made by the generator, without its closing period. */
void addEqualDivision (std::vector<EmbeddedTuning>& list, const char* id, const char* name,
                       const char* category, int divisions)
{
    auto cents = generateEdoScale (divisions, 1200.0);
    cents.pop_back();
    // The period is stored apart from the degrees, so 17-EDO keeps its degrees here with 1200 as
    // the period, and getCentsList appends 1200 again when the entry is loaded.
    list.push_back ({ id, name, category, std::move (cents), 1200.0 });
}

// Gives count evenly spaced values starting at 0, so the last one is (count - 1) * step and stays
// one step below count * step; a count of 0 gives an empty list.
std::vector<double> multiplesOf (double step, int count)
{
    std::vector<double> values;
    values.reserve ((size_t) count);

    for (int k = 0; k < count; ++k)
        values.push_back (k * step);

    return values;
}

std::vector<EmbeddedTuning> buildEmbeddedTunings()
{
    std::vector<EmbeddedTuning> list;
    // Exactly 24 entries are pushed below, so the vector never reallocates while it is being
    // built.
    list.reserve (24);

    list.push_back ({ "historical/young1799", "Young 1799", "Historical",
                      {
                          0.0, 93.9, 195.8, 297.8, 391.7, 499.6, 591.7, 697.6, 795.8, 893.7, 999.6, 1091.7
                      },
                      1200.0 });
    list.push_back ({ "historical/neidhardt", "Neidhardt III", "Historical",
                      {
                          0.0, 94.1, 196.1, 296.1, 392.2, 498.0, 592.2, 698.0, 796.1, 894.1, 996.1, 1092.2
                      },
                      1200.0 });
    list.push_back ({ "historical/kellner", "Kellner Bach", "Historical",
                      {
                          0.0, 90.2, 194.5, 294.1, 386.3, 498.0, 588.3, 696.1, 792.2, 890.2, 996.1, 1088.3
                      },
                      1200.0 });
    list.push_back ({ "historical/lehman", "Bach/Lehman", "Historical",
                      {
                          0.0, 98.0, 196.1, 298.0, 392.2, 502.0, 596.1, 698.0, 796.1, 894.1, 1000.0, 1094.1
                      },
                      1200.0 });
    list.push_back ({ "historical/valotti", "Valotti", "Historical",
                      {
                          0.0, 94.1, 196.1, 298.0, 392.2, 502.0, 592.2, 698.0, 796.1, 894.1, 1000.0, 1090.2
                      },
                      1200.0 });
    list.push_back ({ "just/ptolemy", "Ptolemy Intense Diatonic", "Just Intonation",
                      {
                          0.0, 111.7, 203.9, 315.6, 386.3, 498.0, 609.8, 702.0, 813.7, 884.4, 1017.6, 1088.3
                      },
                      1200.0 });
    list.push_back ({ "just/5limit", "5-Limit JI", "Just Intonation",
                      {
                          0.0, 111.7, 203.9, 315.6, 386.3, 498.0, 582.5, 702.0, 813.7, 884.4, 1017.6, 1088.3
                      },
                      1200.0 });
    list.push_back ({ "just/7limit", "7-Limit JI", "Just Intonation",
                      {
                          0.0, 111.7, 203.9, 315.6, 386.3, 498.0, 582.5, 702.0, 813.7, 884.4, 968.8, 1088.3
                      },
                      1200.0 });
    list.push_back ({ "just/partch43", "Partch 43-Tone", "Just Intonation",
                      {
                          0.0, 21.5, 53.3, 84.5, 111.7, 150.6, 182.4, 203.9, 231.2, 266.9, 294.1, 315.6,
                          347.4, 386.3, 417.5, 435.1, 470.8, 498.0, 519.5, 551.3, 582.5, 617.5, 648.7, 680.5,
                          702.0, 729.2, 764.9, 782.5, 813.7, 852.6, 884.4, 905.9, 933.1, 968.8, 996.1, 1017.6,
                          1049.4, 1088.3, 1115.5, 1146.7, 1178.5
                      },
                      1200.0 });
    addEqualDivision (list, "edo/17", "17-EDO", "Equal Divisions", 17);
    addEqualDivision (list, "edo/19", "19-EDO", "Equal Divisions", 19);
    addEqualDivision (list, "edo/22", "22-EDO", "Equal Divisions", 22);
    addEqualDivision (list, "edo/31", "31-EDO", "Equal Divisions", 31);
    addEqualDivision (list, "edo/41", "41-EDO", "Equal Divisions", 41);
    addEqualDivision (list, "edo/53", "53-EDO", "Equal Divisions", 53);
    // There are 13 equal steps of about 146.304 cents, and 13 * 146.30423 is about 1901.955, the
    // period, so the highest degree is about 1755.65.
    list.push_back ({ "nonoctave/bohlenpierceET", "Bohlen-Pierce (Equal)", "Non-Octave", multiplesOf (146.30423076923077, 13), 1901.955 });
    // The Carlos lists are equal steps as well, each with its period one step past its last
    // degree: Alpha has 16 steps of 78 (1248), Beta has 19 steps of 63.8 (1212.2), and Gamma has
    // 21 steps of 35.1 (737.1).
    list.push_back ({ "nonoctave/alpha", "Carlos Alpha", "Non-Octave",
                      {
                          0.0, 78.0, 156.0, 234.0, 312.0, 390.0, 468.0, 546.0, 624.0, 702.0, 780.0, 858.0,
                          936.0, 1014.0, 1092.0, 1170.0
                      },
                      1248.0 });
    list.push_back ({ "nonoctave/beta", "Carlos Beta", "Non-Octave",
                      {
                          0.0, 63.8, 127.6, 191.4, 255.2, 319.0, 382.8, 446.6, 510.4, 574.2, 638.0, 701.8,
                          765.6, 829.4, 893.2, 957.0, 1020.8, 1084.6, 1148.4
                      },
                      1212.2 });
    list.push_back ({ "nonoctave/gamma", "Carlos Gamma", "Non-Octave",
                      {
                          0.0, 35.1, 70.2, 105.3, 140.4, 175.5, 210.6, 245.7, 280.8, 315.9, 351.0, 386.1,
                          421.2, 456.3, 491.4, 526.5, 561.6, 596.7, 631.8, 666.9, 702.0
                      },
                      737.1 });
    addEqualDivision (list, "world/arabic24", "Arabic 24-TET", "World", 24);
    list.push_back ({ "world/turkish", "Turkish Makam", "World",
                      {
                          0.0, 90.2, 180.5, 203.9, 294.1, 384.4, 407.8, 498.0, 588.3, 678.5, 701.9, 792.2,
                          882.4, 905.9, 996.1, 1086.3, 1109.8
                      },
                      1200.0 });
    list.push_back ({ "world/shruti22", "Indian 22-Shruti", "World",
                      {
                          0.0, 90.2, 111.7, 182.4, 203.9, 294.1, 315.6, 386.3, 407.8, 498.0, 519.6, 590.2,
                          609.8, 701.9, 792.2, 813.7, 884.4, 905.9, 996.1, 1017.6, 1088.3, 1109.8
                      },
                      1200.0 });
    list.push_back ({ "world/slendro", "Gamelan Slendro", "World",
                      {
                          0.0, 240.0, 480.0, 720.0, 960.0
                      },
                      1200.0 });
    list.push_back ({ "world/pelog", "Gamelan Pelog", "World",
                      {
                          0.0, 120.0, 270.0, 540.0, 670.0, 780.0, 950.0
                      },
                      1200.0 });

    return list;
}
} // namespace

//==============================================================================
std::vector<double> EmbeddedTuning::getCentsList() const
{
    // The entry's own degrees are copied, so loading an entry never changes it; Slendro, for
    // example, comes out as 0, 240, 480, 720, 960, 1200.
    auto list = cents;
    list.push_back (period);
    return list;
}

void ensureEmbeddedTuningsBuilt()
{
    // Called only for the build that getEmbeddedTunings does on its first call; the returned list
    // is not used here.
    getEmbeddedTunings();
}

const std::vector<EmbeddedTuning>& getEmbeddedTunings()
{
    // A function-local static is built exactly once, also when threads ask first at once.
    static const std::vector<EmbeddedTuning> embeddedTunings = buildEmbeddedTunings();
    return embeddedTunings;
}

const EmbeddedTuning* findEmbeddedTuning (const juce::String& id)
{
    // Scans the 24 entries in order and returns the first exact match. The pointer stays valid for
    // the process's life because the static list is never changed after it is built.
    for (const auto& entry : getEmbeddedTunings())
        if (id == entry.id)
            return &entry;

    return nullptr;
}

juce::StringArray getTuningCategories()
{
    juce::StringArray categories;

    // Copies the names in the fixed order of tuningCategoryNames, so callers get the same order on
    // every call.
    for (const auto* category : tuningCategoryNames)
        categories.add (category);

    return categories;
}

bool loadEmbeddedTuning (TuningEngine& engine, const juce::String& id)
{
    const auto* entry = findEmbeddedTuning (id);

    // An entry with no degrees would hand setScale only its period, which setScale would then
    // prefix with a 0. Refusing it here leaves the engine untouched.
    if (entry == nullptr || entry->cents.empty())
        return false;

    // Each list starts with exactly 0, so setScale prepends nothing. setScale also turns the
    // scale-based table on and leaves the temperament index as it was.
    engine.setScale (entry->getCentsList(), entry->name);
    return true;
}
} // namespace tessavine
