/*
 * Tests SafeXmlReader's entry points. The checks cover which texts isPlainDocument and parse
 * accept, requiring the two to agree on every listed case. They also cover how character
 * references decode and how textFromBytes turns BOM-marked, UTF-16 or malformed bytes into text.
 * Other checks require readTextFile to read only regular files within a size limit. Two randomized
 * tests edit valid documents and feed random bytes, requiring no crash and no accepted tree deeper
 * than maxElementDepth.
 */
#include "common/SafeXmlReader.h"
#include "support/PresetFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace tessavine;

namespace
{
// withAttributes(3) gives ` a0="0" a1="1" a2="2"`, so the attribute names never repeat.
juce::String withAttributes (int count)
{
    // Built in one buffer: growing the text piece by piece copies it quadratically, which the
    // ThreadSanitizer tree turns into minutes.
    juce::StringArray pieces;

    for (int i = 0; i < count; ++i)
        pieces.add (" a" + juce::String (i) + "=\"" + juce::String (i) + "\"");

    return pieces.joinIntoString ({});
}

juce::String nested (int depth)
{
    // nested(2) gives "<a><a></a></a>", which is a depth of exactly 2.
    return juce::String::repeatedString ("<a>", depth) + juce::String::repeatedString ("</a>", depth);
}

// A leaf counts as 1, so a parsed nested(n) has depth n. The recursion only runs on trees the
// reader already accepted.
int depthOf (const juce::XmlElement& element)
{
    int deepest = 0;

    for (auto* child : element.getChildIterator())
        deepest = juce::jmax (deepest, depthOf (*child));

    return deepest + 1;
}

struct DocumentCase
{
    const char* label;
    juce::String text;
    // The expected result for both isPlainDocument and parse.
    bool accepted;
};

TEST (SafeXmlReader, AdmitsPlainDocumentsAndRefusesWhatSteersTheParser)
{
    const juce::String header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";

    // The cases bracket each limit. Depth and attribute count are accepted at the limit and
    // refused one beyond it, including on a self-closing child. Every DOCTYPE or markup
    // declaration is refused wherever it appears. Text after the root element is still accepted.
    const DocumentCase cases[] = {
        { "preset as written", tessavine::test::presetText ("name=\"Pad\" category=\"Drones\""), true },
        { "single line state", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Parameters><PARAM id=\"a\" value=\"1\"/><tuningEngine tonic=\"0\"/></Parameters>", true },
        { "comments, instruction, CDATA", header + "<!-- c --><?pi x?><R><!-- <a> --><![CDATA[<b><b>]]>t</R>", true },
        { "references", header + "<R a=\"&amp;&lt;&gt;&quot;&apos;&#65;&#x42;\">&AMP;&#10;</R>", true },
        { "single quotes", "<R a='1' b = \"2\"/>", true },
        { "text after the root", "<R/>anything <here", true },
        { "depth at the limit", nested (SafeXmlReader::maxElementDepth), true },
        { "depth beyond the limit", nested (SafeXmlReader::maxElementDepth + 1), false },
        { "very deep nesting", nested (300000), false },
        { "attributes at the limit", "<R" + withAttributes (SafeXmlReader::maxAttributesPerElement) + "><a/></R>", true },
        { "one attribute more on the root", "<R" + withAttributes (SafeXmlReader::maxAttributesPerElement + 1) + "><a/></R>", false },
        { "one attribute more on an empty child", "<R><a/><b" + withAttributes (SafeXmlReader::maxAttributesPerElement + 1) + "/></R>", false },
        { "50,000 attributes", "<R" + withAttributes (50000) + "/>", false },
        { "internal DTD entity", header + "<!DOCTYPE R [<!ENTITY e \"x\">]><R>&e;</R>", false },
        { "external DTD", header + "<!DOCTYPE R SYSTEM \"/etc/passwd\"><R/>", false },
        { "external entity", header + "<!DOCTYPE R [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><R a=\"&e;\"/>", false },
        { "billion laughs", header + "<!DOCTYPE R [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                                     "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]><R>&c;&c;&c;</R>", false },
        { "recursive entity", header + "<!DOCTYPE R [<!ENTITY a \"&a;\">]><R>&a;</R>", false },
        { "DOCTYPE after a comment", "<!-- x --><!DOCTYPE R><R/>", false },
        { "declaration in content", "<R><!ELEMENT R ANY></R>", false },
        { "unknown entity", "<R>&nbsp;</R>", false },
        { "markup in an entity name", "<R>&<a><a><a>;</R>", false },
        { "bare ampersand", "<R a=\"x & y\"/>", false },
        { "numeric reference without digits", "<R>&#;</R>", false },
        { "unquoted attribute", "<R a=1><b/></R>", false },
        { "attribute without value", "<R a><b/></R>", false },
        { "unterminated comment", "<R><!-- </R>", false },
        { "unterminated CDATA", "<R><![CDATA[ </R>", false },
        { "unclosed root", "<R><a/>", false },
        { "no root", "just text", false },
        { "empty", "", false },
        { "gap after the angle bracket", "< R/>", false },
    };

    // Each text goes to both entry points, so a divergence between the check and the parse fails
    // here.
    for (const auto& c : cases)
    {
        // The label names the failing case in the output.
        SCOPED_TRACE (c.label);
        EXPECT_EQ (SafeXmlReader::isPlainDocument (c.text), c.accepted);

        const auto element = SafeXmlReader::parse (c.text);
        EXPECT_EQ (element != nullptr, c.accepted);
    }
}

TEST (SafeXmlReader, DecodesReferencesAsTheParserDoes)
{
    // Decimal and hex references decode alongside the predefined entities: &#65; and &#x42; give
    // "AB".
    const auto element = SafeXmlReader::parse ("<R a=\"&amp;&lt;&gt;&quot;&apos;&#65;&#x42;\"/>");
    ASSERT_NE (element, nullptr);
    EXPECT_EQ (element->getStringAttribute ("a"), "&<>\"'AB");
}

TEST (SafeXmlReader, ReferencesToNoCharacterReadAsTheReplacementCharacter)
{
    // The parser wrote a surrogate as the bytes ED A0 80, which the page cannot take.
    const auto element = SafeXmlReader::parse ("<R a=\"&#xD800;x&#55296;&#0;&#x110000;&#xFFFFFFFF;\" b=\"&#x1F3B9;&#65;\">"
                                               "&#xdfff;<!-- &#xD800; --><![CDATA[&#xD800;]]></R>");
    ASSERT_NE (element, nullptr);

    const auto replacement = juce::String::charToString (0xfffd);
    // Attribute a has five references that name no character (&#55296; is 0xD800 in decimal), plus
    // one "x". Each bad reference becomes one U+FFFD.
    EXPECT_EQ (element->getStringAttribute ("a"), replacement + "x" + replacement + replacement + replacement + replacement);
    EXPECT_EQ (element->getStringAttribute ("b"), juce::String::charToString (0x1f3b9) + "A");
    // Content references decode the same way. The comment is dropped, and the CDATA keeps its
    // reference as literal text.
    EXPECT_EQ (element->getAllSubText(), replacement + "&#xD800;");
}

TEST (SafeXmlReader, DecodesTextOfEveryEncodingFilesUse)
{
    const char utf8Bom[] = "\xEF\xBB\xBF<R a=\"\xC3\xA9\"/>";
    // The UTF-8 byte order mark is removed and the rest decoded.
    EXPECT_EQ (SafeXmlReader::textFromBytes (utf8Bom, sizeof (utf8Bom) - 1), juce::String (juce::CharPointer_UTF8 ("<R a=\"\xC3\xA9\"/>")));

    const char utf16le[] = { '\xFF', '\xFE', '<', 0, 'R', 0, '/', 0, '>', 0 };
    // The FF FE mark selects little-endian UTF-16.
    EXPECT_EQ (SafeXmlReader::textFromBytes (utf16le, sizeof (utf16le)), "<R/>");

    // Malformed UTF-8 becomes U+FFFD: a lead byte that promises more bytes than follow would
    // otherwise let a character pointer step over the terminating zero.
    const std::pair<std::string, std::string> utf8Cases[] = {
        { "<R/>\xF0", "<R/>\xEF\xBF\xBD" },
        { "\xE2\x82", "\xEF\xBF\xBD\xEF\xBF\xBD" },
        { "a\xFF" "b", "a\xEF\xBF\xBD" "b" },
        { "\xC0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD" },
        { "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" },
        { "\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" },
        { "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80" },
    };

    // In these cases each byte of a rejected sequence becomes its own U+FFFD, so the three-byte
    // surrogate gives three. The valid final row passes through unchanged.
    for (const auto& [bytes, expected] : utf8Cases)
        EXPECT_EQ (std::string (SafeXmlReader::textFromBytes (bytes.data(), bytes.size()).toRawUTF8()), expected);

    // A null pointer gives empty text even with a nonzero size.
    EXPECT_TRUE (SafeXmlReader::textFromBytes (nullptr, 5).isEmpty());
}

TEST (SafeXmlReader, ReadsOnlyRegularFilesWithinTheLimit)
{
    tessavine::test::TemporaryHome sandbox;
    const auto folder = sandbox.home;
    constexpr size_t limit = 100;

    const auto atLimit = folder.getChildFile ("at-limit.xml");
    const auto overLimit = folder.getChildFile ("over-limit.xml");
    // This file holds exactly the limit in one-byte characters; the next holds one more.
    atLimit.replaceWithText (juce::String::repeatedString ("x", (int) limit));
    overLimit.replaceWithText (juce::String::repeatedString ("x", (int) limit + 1));

    const auto target = sandbox.outside.getChildFile ("target.xml");
    target.replaceWithText ("<R/>");
    const auto link = folder.getChildFile ("link.xml");
    // The link points at a valid file outside the folder. It is still expected to be refused.
    ASSERT_EQ (::symlink (target.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);

    const auto fifo = folder.getChildFile ("fifo.xml");
    // A FIFO is created with owner-only permissions; it is not a regular file.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    const auto directory = folder.getChildFile ("dir.xml");
    directory.createDirectory();

    // value_or("?") makes a refusal show up as length 1 instead of the limit.
    EXPECT_EQ (SafeXmlReader::readTextFile (atLimit, limit).value_or ("?").length(), (int) limit);

    // The refused inputs include the device /dev/zero and the default File, which has an empty
    // path.
    for (const auto& refused : { overLimit, link, fifo, directory, folder.getChildFile ("missing.xml"),
                                 juce::File ("/dev/zero"), juce::File() })
    {
        SCOPED_TRACE (refused.getFullPathName());
        EXPECT_FALSE (SafeXmlReader::readTextFile (refused, limit).has_value());
    }
}

// Random edits of valid documents, one of them nested close to the limit: the reader
// never crashes, and whatever it accepts parses to a tree no deeper than the limit.
TEST (SafeXmlReader, MutatedDocumentsNeverCrashOrNestTooDeep)
{
    // The second seed nests R, maxElementDepth - 2 levels of a, and x, which is exactly the limit.
    // Duplicating edits can push it past the limit.
    const juce::String seeds[] = {
        tessavine::test::presetText ("name=\"Pad\" category=\"&amp;Drones\"") + "<!-- tail -->",
        "<R a=\"1\">" + juce::String::repeatedString ("<a b='&lt;'><!-- c -->", SafeXmlReader::maxElementDepth - 2)
            + "<x/>" + juce::String::repeatedString ("</a>", SafeXmlReader::maxElementDepth - 2) + "</R>",
    };
    // The alphabet holds markup characters, so inserts tend to form tags, references and sections.
    // sizeof - 1 below skips the terminating zero.
    const char alphabet[] = "<>/!?-=\"'&;#x[]CDATA \r\n\tabR0";

    juce::Random random (0x7e55a);
    int accepted = 0;

    for (int round = 0; round < 20000; ++round)
    {
        // Rounds alternate between the two seeds.
        auto text = seeds[round % 2].toStdString();

        // Each round applies 1 to 8 edits. A position may equal the size, which appends.
        for (int edits = 1 + random.nextInt (8); --edits >= 0;)
        {
            const auto position = (size_t) random.nextInt ((int) text.size() + 1);

            // There are four kinds of edit: insert an alphabet character, delete a byte, overwrite
            // with any byte (which may break UTF-8), or copy up to 39 bytes from a random spot.
            switch (random.nextInt (4))
            {
                case 0:  text.insert (position, 1, alphabet[random.nextInt ((int) sizeof (alphabet) - 1)]); break;
                case 1:  if (position < text.size()) text.erase (position, 1); break;
                case 2:  if (position < text.size()) text[position] = (char) random.nextInt (256); break;
                default: text.insert (position, text.substr ((size_t) random.nextInt ((int) text.size()), (size_t) random.nextInt (40))); break;
            }
        }

        // Bytes pass through textFromBytes first, as file contents would, so malformed UTF-8 is
        // replaced before parsing.
        const auto decoded = SafeXmlReader::textFromBytes (text.data(), text.size());

        if (const auto element = SafeXmlReader::parse (decoded))
        {
            ++accepted;
            // The run stops at the first accepted tree that is too deep and prints its text.
            ASSERT_LE (depthOf (*element), SafeXmlReader::maxElementDepth) << text;
        }
    }

    // This guards against edits so destructive that acceptance is never exercised.
    EXPECT_GT (accepted, 1000) << "the edits must leave many documents readable";
}

TEST (SafeXmlReader, RandomBytesNeverCrash)
{
    juce::Random random (42);

    for (int round = 0; round < 5000; ++round)
    {
        // Each round uses 0 to 511 random bytes.
        juce::MemoryBlock bytes ((size_t) random.nextInt (512));
        random.fillBitsRandomly (bytes.getData(), bytes.getSize());

        // Half the rounds begin with '<' so the parser gets past the first character.
        if (round % 2 == 0 && bytes.getSize() > 0)
            static_cast<char*> (bytes.getData())[0] = '<';

        // The result is ignored; only the absence of a crash is checked.
        SafeXmlReader::parse (SafeXmlReader::textFromBytes (bytes.getData(), bytes.getSize()));
    }
}
} // namespace
