#pragma once

// What the view process and the web extension share beyond the protocol: the page-message
// frames made from what the page posts (JavaScriptCore values).

#include "viewprotocol/ViewProcessProtocol.h"

#include <jsc/jsc.h>

#include <string>

namespace tessavine::web::viewprotocol
{
/** The page-message frames for what the page's bootstrap posts: one text, or a list of the
    texts it posted in one turn of its event loop. Each text goes as UTF-8, with every unpaired
    surrogate as U+FFFD; anything but text is left out.
*/
inline std::string makePageMessageFrames (JSCValue* posted)
{
    std::string frames;

    const auto add = [&frames] (JSCValue* text)
    {
        if (! jsc_value_is_string (text))
            return;

        // JavaScriptCore's UTF-8 of a string ends at its first unpaired surrogate: each one
        // becomes U+FFFD first, as a browser's WebSocket sends it to the page server. Where the
        // method is missing (an older WebKit) or the page replaced it, the text goes as it is.
        auto* wellFormed = jsc_value_object_invoke_method (text, "toWellFormed", G_TYPE_NONE);
        auto* source = wellFormed != nullptr && jsc_value_is_string (wellFormed) ? wellFormed : text;

        if (source == text)
            jsc_context_clear_exception (jsc_value_get_context (text));

        // Every byte, a NUL too: as a C string the text would end there, and the bytes after a
        // NUL would never reach the reader that refuses the message.
        auto* bytes = jsc_value_to_string_as_bytes (source);
        gsize size = 0;
        const auto* data = static_cast<const char*> (g_bytes_get_data (bytes, &size));
        frames += makeFrame (pageMessage, data != nullptr ? std::string_view (data, size) : std::string_view());
        g_bytes_unref (bytes);

        if (wellFormed != nullptr)
            g_object_unref (wellFormed);
    };

    if (jsc_value_is_array (posted))
    {
        auto* lengthValue = jsc_value_object_get_property (posted, "length");
        const auto length = jsc_value_to_int32 (lengthValue);
        g_object_unref (lengthValue);

        for (int i = 0; i < length; ++i)
        {
            auto* element = jsc_value_object_get_property_at_index (posted, (guint) i);
            add (element);
            g_object_unref (element);
        }
    }
    else
    {
        add (posted);
    }

    return frames;
}
} // namespace tessavine::web::viewprotocol
