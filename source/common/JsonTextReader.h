#pragma once

#include <juce_core/juce_core.h>

#include <limits>
#include <string>
#include <string_view>
#include <vector>

/**
    A strict reader of JSON texts from outside (the page's messages): exactly one RFC 8259
    value, built as juce::vars within bounds of depth, members and values, never by JUCE's
    own parser, and an outline that finds where a text's values are without building them.
*/
namespace tessavine
{

/** The most members an object that parseJson reads may have. The page's messages have three
    at most ("name", "params", "resultId"); juce::DynamicObject finds a member by a search of
    all of them, so that filling one with n members takes time in n squared.
*/
constexpr int maxJsonObjectMembers = 16;

/** Parses a text that is exactly one strict JSON value (RFC 8259), with only white space
    around it, into the juce::var that juce::JSON::parse would give for it: objects as
    DynamicObjects, whole numbers of up to 18 digits as int or int64, other numbers as double
    (a number beyond a double's range as infinity or zero, as browsers read it), null as a
    void var.

    Everything else gives a void var: text after the value, trailing commas, single quotes,
    comments, control characters inside strings, numbers with leading zeros, an empty
    property name, arrays and objects nested deeper than maxDepth, objects with more than
    maxMembers members (counting repeated names), and exponents of more than 9 digits (after
    leading zeros). Strings always come out as
    well-formed UTF-8: escaped surrogate pairs become their character, and \u0000 (which a
    juce::String cannot hold), an unpaired surrogate or bytes that are not UTF-8 become
    U+FFFD. JUCE's own parser never sees the text: it would read past all of these, and its
    recursion and number accumulators fail on hostile input.
*/
juce::var parseJson (const juce::String& text, int maxDepth = 64, int maxMembers = maxJsonObjectMembers);

/** How much of a JSON text from outside a reader builds. */
struct JsonBounds
{
    /** Arrays and objects nested deeper than this are past the bounds. */
    int maxDepth = 64;

    /** Objects with more members than this (counting repeated names), or with an empty
        property name, are past the bounds.
    */
    int maxMembers = maxJsonObjectMembers;

    /** The most values the result may hold at a time: scalars, arrays, objects and the voids
        standing for values past the bounds. The array or object being read when the result
        holds this many is past the bounds; what it built is let go, so that the values after
        it count from its own place again.
    */
    int maxValues = std::numeric_limits<int>::max();
};

/** Whether the member of an object at the given place (the first is 1, repeated names count)
    and with the given name is within the bounds: past maxMembers, or with an empty name (a
    juce::Identifier has none), the whole object is past the bounds. Every reader and outline
    here holds objects to this one rule.
*/
constexpr bool isJsonMemberWithinBounds (size_t place, std::string_view name, const JsonBounds& bounds) noexcept
{
    return place <= (size_t) bounds.maxMembers && ! name.empty();
}

/** What parseJsonCuttingBounds() reads. */
struct BoundedJson
{
    /** The value, with every value past the bounds as a void var; void when not JSON. */
    juce::var value;

    /** Whether the text is exactly one strict JSON value. */
    bool isJson = false;

    /** Whether a value past the bounds was read as void. */
    bool anyCut = false;
};

/** Parses UTF-8 bytes like parseJson(), except that a value past the bounds does not refuse
    the whole text: it is read through without being built (in time linear in its length,
    without recursion) and stands as a void var in its place. Text that is not strict JSON is
    still refused, and so is any raw NUL byte, which JSON never holds (an escaped \u0000 is
    read as parseJson reads it).

    So a message whose parts past the bounds do not matter can still be read, for example to
    answer a call whose arguments cannot all be, and reading a text costs about what its
    length costs, whatever its shape, when maxValues is small.
*/
BoundedJson parseJsonCuttingBounds (std::string_view utf8, JsonBounds bounds = {});

/** A JSON value found by outlineJson(), without being built: where its text is and, for an
    object or array it opened, what it holds.
*/
struct JsonOutline
{
    /** Whether the text is exactly one strict JSON value, as parseJsonCuttingBounds() decides.
        Every part of an outline is.
    */
    bool isJson = false;

    /** Whether the value is an object, whose members are the parts. */
    bool isObject = false;

    /** Whether the value is an array, whose elements are the parts. */
    bool isArray = false;

    /** Whether the value is an object that was opened and every member of which is within the
        outline's bounds (see isJsonMemberWithinBounds): reading it within them keeps it,
        where an object past them stands as void.
    */
    bool membersWithinBounds = false;

    /** For a member, its name as parseJson() reads it; empty otherwise. */
    std::string name;

    /** The value's text, a view into the text outlined, without the white space around it. */
    std::string_view text;

    /** The first parts of an object or array that was opened, in order (a member's name may
        repeat); none for one deeper than the levels opened.
    */
    std::vector<JsonOutline> parts;

    /** How many parts an object or array that was opened has, kept or not; 0 for one deeper
        than the levels opened.
    */
    size_t count = 0;
};

/** Reads a UTF-8 text through, as strictly as parseJsonCuttingBounds() (a raw NUL byte
    anywhere refuses it), and finds where its values are without building any of them.

    Objects and arrays are opened down to the given number of levels (1: only the text's own):
    of each, the first maxParts members or elements are kept, each outlined in turn, and the
    rest are read through; each object opened is marked for whether its members are within
    the bounds' member rule (the bounds' depth and values are the reader's of each part). So a message can be taken apart in one pass before any of it is
    built, and each part read within bounds of its own, in time linear in the text's length
    and in memory that does not follow it.
*/
JsonOutline outlineJson (std::string_view utf8, size_t maxParts, int levels = 1, JsonBounds bounds = {});

} // namespace tessavine
