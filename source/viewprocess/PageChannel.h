#pragma once

// What the view process and the web extension share beyond the protocol: the page-message
// frames made from what the page posts (JavaScriptCore values).

#include "viewprotocol/ViewProcessProtocol.h"

#include <JavaScriptCore/JavaScript.h>

#include <string>

namespace tessavine::web::viewprotocol
{
/** The page-message frames for what the page's bootstrap posts: one text, or a list of the
    texts it posted in one turn of its event loop. Each text goes as UTF-8 made here from its
    UTF-16, with every unpaired surrogate as U+FFFD, as a browser's WebSocket sends it to the
    page server; nothing of the page's own (its String.prototype, say) takes part. A text whose
    UTF-8 is past maxPageMessageSize, or that cannot be had whole, is refused, and so is
    anything but text: it is left out, and the others go.
*/
inline std::string makePageMessageFrames (JSContextRef context, JSValueRef posted)
{
    std::string frames;

    const auto add = [context, &frames] (JSValueRef value)
    {
        // A primitive string: its characters are read without running any of the page's code.
        if (value == nullptr || ! JSValueIsString (context, value))
            return;

        auto* text = JSValueToStringCopy (context, value, nullptr);

        if (text == nullptr)
            return;

        const auto length = JSStringGetLength (text);
        const auto* units = JSStringGetCharactersPtr (text);

        if (units != nullptr || length == 0)
            appendPageMessageFrame (frames, reinterpret_cast<const char16_t*> (units), length);

        JSStringRelease (text);
    };

    if (posted != nullptr && JSValueIsArray (context, posted))
    {
        auto* list = JSValueToObject (context, posted, nullptr);
        auto* lengthName = JSStringCreateWithUTF8CString ("length");
        const auto length = list != nullptr ? JSValueToNumber (context, JSObjectGetProperty (context, list, lengthName, nullptr), nullptr) : 0.0;
        JSStringRelease (lengthName);

        // An array's length is its own: the page cannot make it anything but a count.
        for (unsigned i = 0; list != nullptr && i < length; ++i)
            add (JSObjectGetPropertyAtIndex (context, list, i, nullptr));
    }
    else
    {
        add (posted);
    }

    return frames;
}
} // namespace tessavine::web::viewprotocol
