#pragma once

// What the view process and the web extension share: the page-message frames made from what
// the page posts, and the hand-over of the page channel.

#include "webview/ViewProcessProtocol.h"

#include <jsc/jsc.h>

#include <cstring>
#include <string>
#include <sys/socket.h>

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
            auto* chars = jsc_value_to_string (text);
            frames += makeFrame (pageMessage, chars);
            g_free (chars);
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

/** One byte with a file descriptor attached (SCM_RIGHTS): how the page channel changes hands. */
struct DescriptorMessage
{
    DescriptorMessage()
    {
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof (control);
    }

    /** Sends fd over the socket; false if it could not be sent. */
    bool send (int socket, int fd)
    {
        auto* header = CMSG_FIRSTHDR (&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN (sizeof (int));
        std::memcpy (CMSG_DATA (header), &fd, sizeof (int));
        return ::sendmsg (socket, &message, MSG_NOSIGNAL) == 1;
    }

    /** Receives a file descriptor (close-on-exec) from the socket; -1 if none came. */
    int receive (int socket)
    {
        int fd = -1;

        if (::recvmsg (socket, &message, MSG_CMSG_CLOEXEC) == 1)
            if (auto* header = CMSG_FIRSTHDR (&message))
                if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS)
                    std::memcpy (&fd, CMSG_DATA (header), sizeof (int));

        return fd;
    }

private:
    char byte = 'D';
    iovec data { &byte, 1 };
    alignas (cmsghdr) char control[CMSG_SPACE (sizeof (int))] {};
    msghdr message {};
};
} // namespace tessavine::web::viewprotocol
