/*
 * Checks the JSON text helpers behind the web view. Strings must escape every control character,
 * and numbers must print with fixed digits whatever the C numeric locale is. Non-finite numbers
 * become null, and variant trees become strict JSON.
 */
#include "editor/webview/JsonStandIn.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>

namespace tessavine::web::detail
{
namespace
{

TEST (LayerJsonText, StringsEscapeEveryControlCharacter)
{
    juce::String all;
    for (juce::juce_wchar c = 1; c < 0x20; ++c)
        all += juce::String::charToString (c);

    const auto escaped = escapeJsonString ("\"\\" + all + juce::String::fromUTF8 ("\xc3\xa9"));
    EXPECT_EQ (escaped, juce::String ("\\\"\\\\\\u0001\\u0002\\u0003\\u0004\\u0005\\u0006\\u0007\\b\\t\\n\\u000b\\f\\r")
                        + "\\u000e\\u000f\\u0010\\u0011\\u0012\\u0013\\u0014\\u0015\\u0016\\u0017\\u0018\\u0019\\u001a"
                          "\\u001b\\u001c\\u001d\\u001e\\u001f" + juce::String::fromUTF8 ("\xc3\xa9"));
}

TEST (LayerJsonText, NumbersAreWholeFixedAndLocaleFree)
{
    // setlocale may overwrite the name it returns, so it is copied before switching. If the German
    // locale is not installed, the switch fails, the locale stays as it was and the checks still
    // hold.
    const auto* previous = std::setlocale (LC_NUMERIC, nullptr);
    const std::string saved = previous != nullptr ? previous : "C";
    std::setlocale (LC_NUMERIC, "de_DE.UTF-8");   // if installed: a decimal comma

    EXPECT_EQ (formatJsonNumber (701.955, 6), "701.955000");
    EXPECT_EQ (formatJsonNumber (-0.00001, 4), "-0.0000");
    EXPECT_EQ (formatJsonNumber (std::nan (""), 2), "null");
    EXPECT_EQ (formatJsonNumber (-INFINITY, 2), "null");
    EXPECT_EQ (formatJsonNumber (std::ldexp (1.0, 200), 1),   // every digit, not cut at 48 characters
               "1606938044258990275541962092341162602522202993782792835301376.0");

    std::setlocale (LC_NUMERIC, saved.c_str());
}

TEST (LayerJsonText, VarsBecomeStrictJson)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("text", "a\x07" "b");
    object->setProperty ("list", juce::Array<juce::var> { 1, 2.5, true, juce::var(), std::nan ("") });
    object->setProperty ("big", juce::int64 (1) << 40);

    EXPECT_EQ (toJsonText (juce::var (object)),
               R"({"text":"a\u0007b","list":[1,2.5,true,null,null],"big":1099511627776})");
    EXPECT_EQ (toJsonText (1.0e300), "1e+300");
    EXPECT_EQ (toJsonText (0.1), "0.1");
}

} // namespace
} // namespace tessavine::web::detail
