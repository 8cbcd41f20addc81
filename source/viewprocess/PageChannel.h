#pragma once

// What the view process and the web extension share beyond the protocol: the page-message
// frames made from what the page posts (JavaScriptCore values).

#include "viewprotocol/ViewProcessProtocol.h"

#include <jsc/jsc.h>

#include <string>

namespace tessavine::web::viewprotocol
{
/** The page-message frames for what the page's bootstrap posts: one text, or a list of the
    texts it posted in one turn of its event loop. Anything but text is left out.
*/
inline std::string makePageMessageFrames (JSCValue* posted)
{
    std::string frames;

    const auto add = [&frames] (JSCValue* text)
    {
        if (jsc_value_is_string (text))
        {
            // Every byte, a NUL too: as a C string the text would end there, and the bytes
            // after a NUL would never reach the reader that refuses the message.
            auto* bytes = jsc_value_to_string_as_bytes (text);
            gsize size = 0;
            const auto* data = static_cast<const char*> (g_bytes_get_data (bytes, &size));
            frames += makeFrame (pageMessage, data != nullptr ? std::string_view (data, size) : std::string_view());
            g_bytes_unref (bytes);
        }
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
