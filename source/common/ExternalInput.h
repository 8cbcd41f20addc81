#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace tessavine
{
/**
    Reading bytes that come from outside the program: user files chosen in a dialog,
    preset files, saved states.

    A path that names a FIFO, a device or a socket must never block the caller or be
    read without bound, so only regular files are read, and opening never waits.
*/
namespace ExternalInput
{
    /** What readRegularFile does with a symbolic link as the last path component. */
    enum class SymbolicLinks
    {
        refuse,   ///< a link gives no value, whatever it points to
        follow    ///< the link's target is read when it is a regular file
    };

    /**
        Reads a whole file when it is a regular file of at most maxBytes bytes.

        FIFOs, devices, sockets, directories, missing files and larger files give no
        value, and so does a link when links are refused. Nothing is opened before the
        path is known to name a regular file, and the open itself never blocks.
    */
    std::optional<juce::MemoryBlock> readRegularFile (const juce::File& file, size_t maxBytes,
                                                      SymbolicLinks links);

    /**
        The length of the well-formed UTF-8 sequence at the start of the bytes, or 0 when
        there is none. Overlong forms (such as C0 80 for U+0000), UTF-16 surrogates and
        code points above U+10FFFF are not well-formed.
    */
    size_t wellFormedUtf8SequenceLength (const juce::uint8* bytes, size_t available) noexcept;

    /** True when all the bytes are a sequence of well-formed UTF-8 sequences. */
    bool isWellFormedUtf8 (const void* data, size_t numBytes) noexcept;
}
} // namespace tessavine
