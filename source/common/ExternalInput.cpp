#include "common/ExternalInput.h"

#if ! JUCE_WINDOWS
 #include <cerrno>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace tessavine::ExternalInput
{
std::optional<juce::MemoryBlock> readRegularFile (const juce::File& file, size_t maxBytes, SymbolicLinks links)
{
    if (file == juce::File())
        return std::nullopt;

    juce::MemoryBlock contents;

   #if JUCE_WINDOWS
    if (! file.existsAsFile() || (links == SymbolicLinks::refuse && file.isSymbolicLink())
         || (juce::uint64) file.getSize() > maxBytes)
        return std::nullopt;

    juce::FileInputStream in (file);

    if (! in.openedOk() || in.readIntoMemoryBlock (contents, (ssize_t) maxBytes + 1) > maxBytes)
        return std::nullopt;
   #else
    const auto* path = file.getFullPathName().toRawUTF8();
    const bool follow = links == SymbolicLinks::follow;

    // Look before opening: opening a device can have effects of its own.
    struct stat info {};

    if ((follow ? ::stat (path, &info) : ::lstat (path, &info)) != 0 || ! S_ISREG (info.st_mode))
        return std::nullopt;

    // The path may name something else by now: O_NONBLOCK keeps a FIFO from blocking the
    // open, O_NOFOLLOW refuses a link, and fstat checks what was actually opened.
    const int fd = ::open (path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (follow ? 0 : O_NOFOLLOW));

    if (fd < 0)
        return std::nullopt;

    bool ok = ::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && (juce::uint64) info.st_size <= maxBytes;

    if (ok)
    {
        // Read at most one byte more than allowed, so that a file that grew since
        // fstat is noticed rather than read without bound.
        contents.setSize ((size_t) info.st_size + 1);
        size_t total = 0;

        for (;;)
        {
            if (total == contents.getSize())
            {
                if (total > maxBytes)
                    break;

                contents.setSize (juce::jmin (total * 2 + 1, maxBytes + 1));
            }

            const auto numRead = ::read (fd, static_cast<char*> (contents.getData()) + total, contents.getSize() - total);

            if (numRead < 0 && errno == EINTR)
                continue;

            if (numRead <= 0)
            {
                ok = numRead == 0;
                break;
            }

            total += (size_t) numRead;
        }

        ok = ok && total <= maxBytes;
        contents.setSize (total);
    }

    ::close (fd);

    if (! ok)
        return std::nullopt;
   #endif

    return contents;
}

size_t wellFormedUtf8SequenceLength (const juce::uint8* p, size_t available) noexcept
{
    if (available == 0)
        return 0;

    const auto lead = p[0];

    if (lead < 0x80)
        return 1;

    size_t length = 0;
    juce::uint8 low = 0x80, high = 0xbf;   // the allowed range of the second byte

    if (lead >= 0xc2 && lead <= 0xdf)       length = 2;
    else if (lead >= 0xe0 && lead <= 0xef)  { length = 3; low = lead == 0xe0 ? 0xa0 : 0x80; high = lead == 0xed ? 0x9f : 0xbf; }
    else if (lead >= 0xf0 && lead <= 0xf4)  { length = 4; low = lead == 0xf0 ? 0x90 : 0x80; high = lead == 0xf4 ? 0x8f : 0xbf; }
    else                                    return 0;

    if (available < length || p[1] < low || p[1] > high)
        return 0;

    for (size_t k = 2; k < length; ++k)
        if ((p[k] & 0xc0) != 0x80)
            return 0;

    return length;
}

bool isWellFormedUtf8 (const void* data, size_t numBytes) noexcept
{
    const auto* bytes = static_cast<const juce::uint8*> (data);

    for (size_t i = 0; i < numBytes;)
    {
        const auto length = wellFormedUtf8SequenceLength (bytes + i, numBytes - i);

        if (length == 0)
            return false;

        i += length;
    }

    return true;
}
} // namespace tessavine::ExternalInput
