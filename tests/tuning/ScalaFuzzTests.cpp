// Randomised mutation test of the Scala readers. Seeds are the corpus files; every
// iteration mutates one (byte changes, Scala tokens, splices, long runs) and feeds the
// result to the text parsers, and every few iterations to the engine's file loaders.
// Meant to run under AddressSanitizer and UndefinedBehaviorSanitizer as well.
//
// TESSAVINE_FUZZ_ITERATIONS and TESSAVINE_FUZZ_SEED override the defaults for longer runs.

#include "ScalaTestSupport.h"

#include "tuning/ScalaFiles.h"

#include <cstdlib>
#include <random>

using namespace tessavine;

using tessavine::test::EngineState;
using tessavine::test::tableIsUsable;

namespace
{
// An unset variable gives the fallback; a set one is read with juce::String::getIntValue and used
// as it is, with no fallback for text that is not a number.
int envInt (const char* name, int fallback)
{
    if (auto* value = std::getenv (name))
        return juce::String (value).getIntValue();
    return fallback;
}

std::vector<std::string> loadSeeds()
{
    std::vector<std::string> seeds;

    // Reads every scale and mapping file of the corpus as raw bytes; the explicit size keeps any
    // NUL bytes inside the string.
    for (auto& f : tessavine::test::dataDir().findChildFiles (juce::File::findFiles, true, "*.scl;*.kbm"))
    {
        juce::MemoryBlock block;
        f.loadFileAsData (block);
        seeds.emplace_back (static_cast<const char*> (block.getData()), block.getSize());
    }

    std::sort (seeds.begin(), seeds.end());   // the file system's order is not fixed
    // Three seeds written out in the test: a scale mixing a ratio and cents lines, a mapping with
    // map size 0, and a mapping with map size 2048 and a single x key.
    seeds.push_back ("S\n3\n9/8\n100.0\n2/1\n");
    seeds.push_back ("0\n0\n127\n60\n60\n250\n0\n");
    seeds.push_back ("2048\n0\n127\n60\n69\n440\n12\nx\n");
    return seeds;
}

// Fragments that stress number and line parsing: overflowing and underflowing exponents, nan and
// inf, division by zero, integer limits, line-end variants, unusual byte sequences and a NUL byte.
const std::string tokens[] {
    "!", "/", ".", "x", "X", "-", "+", "e", "E", " ", "\t", "\n", "\r\n", "\r", "0", "1", "2", "12",
    "1e400", "-1e400", "1e-400", "nan", "inf", "-inf", "1/0", "0/1", "3/2", "-3/2", "100.0", "-50.0",
    "2048", "2049", "-1", "99999999999999999999", "-2147483648", "2147483648", "x ! unmapped",
    "! comment", "1e308/1e-308", "\xef\xbb\xbf", "\xff\xfe", "\xfe\xff", "\xc3", "\xe2\x82", "\xf8\x88\x80\x80\x80",
    std::string (1, '\0'), "\x7f", "<script>", "&", "0.000001", "1e308.", ".e5", "+.", "--1", "0x1F",
};

class Mutator
{
public:
    // The generator is seeded, so one TESSAVINE_FUZZ_SEED value always gives the same sequence of
    // mutations and a failure can be replayed.
    explicit Mutator (uint32_t seed) : rng (seed) {}

    // Uniform in [0, n); for n = 0 it returns 0, because n - 1 would wrap to the largest size_t
    // and widen the range instead.
    size_t below (size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<size_t> (0, n - 1) (rng); }
    // True with probability 1/oneIn, e.g. chance (2000) about once in two thousand calls.
    bool chance (int oneIn) { return below ((size_t) oneIn) == 0; }

    // Works on a copy of the seed and applies one to six random edits, each chosen from eight
    // kinds.
    std::string mutate (std::string data, const std::vector<std::string>& seeds)
    {
        const auto numMutations = 1 + below (6);

        for (size_t i = 0; i < numMutations; ++i)
        {
            switch (below (8))
            {
                case 0:
                    // Overwrites one byte with any of the 256 values.
                    if (! data.empty())
                        data[below (data.size())] = (char) below (256);
                    break;
                case 1:
                    // Inserts a token at any position, the end included.
                    data.insert (below (data.size() + 1), tokens[below (std::size (tokens))]);
                    break;
                case 2:
                    if (! data.empty())
                    {
                        const auto at = below (data.size());
                        // Removes 1 to 16 bytes; erase stops at the end of the string when fewer
                        // remain.
                        data.erase (at, 1 + below (16));
                    }
                    break;
                case 3:
                    if (! data.empty())
                    {
                        const auto at = below (data.size());
                        // Copies a piece of up to 64 bytes and inserts it elsewhere, duplicating
                        // lines or numbers.
                        const auto piece = data.substr (at, 1 + below (64));
                        data.insert (below (data.size() + 1), piece);
                    }
                    break;
                case 4:
                {
                    const auto& other = seeds[below (seeds.size())];
                    // Splices a prefix of this input onto a suffix of a randomly chosen seed;
                    // either part may be empty.
                    data = data.substr (0, below (data.size() + 1)) + other.substr (below (other.size() + 1));
                    break;
                }
                case 5:
                    // Truncates to a random length, possibly empty.
                    data.resize (below (data.size() + 1));
                    break;
                case 6:
                {
                    // Replace one whole line by a token line.
                    const auto start = data.find ('\n', below (data.size() + 1));
                    if (start != std::string::npos)
                    {
                        const auto end = data.find ('\n', start + 1);
                        // Replaces the text between the newline found and the next one, or up to
                        // the end if there is none. For "a\nbc\nd" with start 1, end is 4 and
                        // replace (2, 2, token) gives "a\ntoken\nd".
                        data.replace (start + 1, end == std::string::npos ? std::string::npos : end - start - 1,
                                      tokens[below (std::size (tokens))]);
                    }
                    break;
                }
                default:
                {
                    // Long runs: many digits, many key lines, or (rarely) a file above the size limit.
                    const auto at = below (data.size() + 1);
                    // below (3) - 1 gives -1, 0 or 1, so the rare long insert lands one byte
                    // under, exactly at or one byte over scala::maxFileBytes, all of newlines or
                    // all of sevens.
                    if (chance (2000))
                        data.insert (at, (size_t) scala::maxFileBytes + below (3) - 1, chance (2) ? '\n' : '7');
                    else if (chance (2))
                        data.insert (at, 1 + below (600), (char) ('0' + below (10)));
                    else
                        for (auto n = below (300); n > 0; --n)
                            data.insert (at, chance (3) ? "x\n" : "7\n");
                    break;
                }
            }
        }

        return data;
    }

private:
    std::mt19937 rng;
};

/** The text parsers must give results within their documented bounds, and what they give
    must survive being written and read again. */
void checkText (const std::string& bytes)
{
    // The parsers are tested on decoded text, not on raw bytes.
    const auto text = scala::decodeFileText (bytes.data(), bytes.size());

    juce::StringArray lines;
    lines.addLines (text);

    // Only the first 64 lines are tried one by one, so long inserted runs do not slow every
    // iteration.
    for (int i = 0; i < juce::jmin (lines.size(), 64); ++i)
    {
        const auto cents = scala::parsePitchLine (lines[i]);
        // Any line either gives the parser's invalid marker or a finite value; infinities and NaN
        // must never come through.
        ASSERT_TRUE (cents == scala::invalidPitch || std::isfinite (cents)) << lines[i];
    }

    if (const auto scale = scala::parseSclText (text, "fallback"))
    {
        ASSERT_FALSE (scale->pitches.empty());
        // A line break in the description would split the name line when the scale is written
        // back.
        ASSERT_FALSE (scale->description.containsAnyOf ("\r\n"));

        for (auto p : scale->pitches)
            ASSERT_TRUE (std::isfinite (p) && p >= 0.0) << p;

        // Written with every digit, so even huge values read back within the six decimals.
        std::vector<double> list { 0.0 };
        // The list passed to writeSclText starts with the unison, so entry i of the parsed pitches
        // is entry i + 1 of the list, while the count passed is the number of pitches without it.
        list.insert (list.end(), scale->pitches.begin(), scale->pitches.end());
        const auto again = scala::parseSclText (scala::writeSclText (scale->description, (int) scale->pitches.size(), list), "f");
        ASSERT_TRUE (again.has_value());
        ASSERT_EQ (again->pitches.size(), scale->pitches.size());
        for (size_t i = 0; i < list.size() - 1; ++i)
            ASSERT_NEAR (again->pitches[i], scale->pitches[i], 1.0e-6);
    }

    if (const auto mapping = scala::parseKbmText (text))
    {
        ASSERT_LE (mapping->mapSize, scala::maxMapSize);
        for (auto note : { mapping->firstNote, mapping->lastNote, mapping->middleNote, mapping->referenceNote })
            ASSERT_TRUE (note >= 0 && note <= 127);
        // The key list always has mapSize entries, with a negative size counting as zero.
        ASSERT_EQ (mapping->keys.size(), (size_t) juce::jmax (0, mapping->mapSize));

        const auto again = scala::parseKbmText (scala::writeKbmText ("name", *mapping));
        ASSERT_TRUE (again.has_value());
        ASSERT_EQ (again->mapSize, mapping->mapSize);
        ASSERT_EQ (again->firstNote, mapping->firstNote);
        ASSERT_EQ (again->middleNote, mapping->middleNote);
        ASSERT_EQ (again->formalOctave, mapping->formalOctave);
        for (size_t i = 0; i < mapping->keys.size(); ++i)
            ASSERT_EQ (again->keys[i], juce::jmax (-1, mapping->keys[i])) << i;
    }
}

/** The engine's loaders: a refused file changes nothing, an accepted one leaves a
    consistent engine with a usable table. */
void checkFileLoads (TuningEngine& engine, const juce::File& file)
{
    {
        // The scale load is tried first and the mapping load second on the same file, so each file
        // is also tried as the other kind.
        const auto before = EngineState::of (engine);

        if (engine.loadSclFile (file))
        {
            const auto intervals = engine.getIntervals();
            // An accepted scale has at least the unison and one degree.
            ASSERT_GE (intervals.size(), 2u);
            ASSERT_EQ (intervals.front(), 0.0);
            ASSERT_EQ (engine.getDegreeCount(), (int) intervals.size() - 1);
            ASSERT_EQ (engine.getTemperamentIndex(), 10);
        }
        else
        {
            ASSERT_EQ (EngineState::of (engine).differenceFrom (before), "") << "refused scale file changed the engine";
        }

        ASSERT_TRUE (tableIsUsable (engine));
    }

    {
        const auto before = EngineState::of (engine);

        if (engine.loadKbmFile (file))
        {
            const auto mapping = engine.getKeyboardMapping();
            ASSERT_TRUE (mapping.mappingEnabled);
            ASSERT_LE (mapping.mapSize, scala::maxMapSize);
            // The reference factor must be finite and positive for the frequencies it produces to
            // stay finite and positive.
            ASSERT_TRUE (std::isfinite (mapping.referenceFactor) && mapping.referenceFactor > 0.0);
            ASSERT_GE (engine.getMasterTuneHz(), TuningEngine::minMasterTuneHz);
            ASSERT_LE (engine.getMasterTuneHz(), TuningEngine::maxMasterTuneHz);
        }
        else
        {
            ASSERT_EQ (EngineState::of (engine).differenceFrom (before), "") << "refused mapping file changed the engine";
        }

        ASSERT_TRUE (tableIsUsable (engine));
    }
}
} // namespace

TEST (ScalaFuzz, MutatedFilesNeverCrashAndRefusedOnesChangeNothing)
{
    const auto iterations = envInt ("TESSAVINE_FUZZ_ITERATIONS", 20000);
    const auto seed = (uint32_t) envInt ("TESSAVINE_FUZZ_SEED", 20240311);
    // Loading through the engine needs a disk write each time, so it runs only on every eighth
    // iteration.
    constexpr int fileEvery = 8;

    const auto seeds = loadSeeds();
    ASSERT_GE (seeds.size(), 58u);

    Mutator mutator (seed);
    // One engine serves every iteration, so each accepted load stays in place and later files meet
    // whatever state earlier ones left.
    TuningEngine engine;
    engine.setTemperament (defaultTemperamentIndex);
    tessavine::test::ScratchFile scratch ("fuzz.scl");

    int accepted = 0;

    for (int i = 0; i < iterations; ++i)
    {
        // A random seed is picked and mutated; the same generator drives both choices, so the seed
        // value fixes the whole run.
        const auto bytes = mutator.mutate (seeds[mutator.below (seeds.size())], seeds);

        checkText (bytes);

        if (i % fileEvery == 0)
        {
            scratch.write (bytes);
            checkFileLoads (engine, scratch.get());
        }

        // ASSERT failures in checkText and checkFileLoads only return from those helpers, so the
        // loop checks for them here, reports the input (up to 2000 bytes) with the iteration
        // number and stops.
        if (::testing::Test::HasFatalFailure())
        {
            ADD_FAILURE() << "iteration " << i << " of seed " << seed << ", input (" << bytes.size() << " bytes):\n"
                          << bytes.substr (0, 2000);
            return;
        }

        // Counts inputs the scale parser accepts, to show how many iterations tested acceptance
        // and not only refusal.
        accepted += scala::parseSclText (scala::decodeFileText (bytes.data(), bytes.size()), "f").has_value() ? 1 : 0;
    }

    // The mutations should leave many files readable, or the test would only try refusals.
    EXPECT_GT (accepted, iterations / 5);
}

TEST (ScalaFuzz, RandomPitchLinesGiveAFiniteValueOrInvalid)
{
    // Five times as many iterations as the mutation test, using the same seed variable.
    const auto iterations = 5 * envInt ("TESSAVINE_FUZZ_ITERATIONS", 20000);
    std::mt19937 rng ((uint32_t) envInt ("TESSAVINE_FUZZ_SEED", 20240311));
    // Characters that occur in pitch lines: digits, ratio slash, decimal point, signs, exponents,
    // letters of nan and inf, comment mark and separators.
    const std::string alphabet ("0123456789./-+eE xXnaifINF!\t,");

    for (int i = 0; i < iterations; ++i)
    {
        std::string line;
        // Lines of 0 to 23 characters, the empty line included.
        for (auto n = rng() % 24; n > 0; --n)
            line += alphabet[rng() % alphabet.size()];

        const auto cents = TuningEngine::parseScalaPitch (line);
        // Here -1.0 is the value parseScalaPitch returns for a line it cannot read; anything else
        // must be finite.
        ASSERT_TRUE (cents == -1.0 || std::isfinite (cents)) << "\"" << line << "\" gave " << cents;
    }
}
