#pragma once

// The hand-over of the page channel from the view process to the web extension. Plain C++ and
// POSIX, like the frames beside it.

#include <cstring>
#include <sys/socket.h>

namespace tessavine::web::viewprotocol
{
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
