#include "document/AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace velmora
{
namespace
{
bool failWith (juce::String* error, const juce::File& target, const juce::String& reason)
{
    if (error != nullptr)
        *error = "Could not write \"" + target.getFullPathName() + "\": " + reason;
    return false;
}
} // namespace

bool replaceFileAtomically (const juce::File& target, const juce::String& text, juce::String* error)
{
    if (target.isDirectory())
        return failWith (error, target, "a folder of that name is in the way.");

    // JUCE's replaceWithText ignores a failed write and may fall back to a
    // non-atomic copy, so the steps are done here with plain rename(2).
    juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream out (temp.getFile());
        if (! out.openedOk())
            return failWith (error, target, out.getStatus().getErrorMessage());

        const auto* utf8 = text.toRawUTF8();
        const auto bytes = text.getNumBytesAsUTF8();
        if (! out.write (utf8, bytes))
            return failWith (error, target, out.getStatus().getErrorMessage());

        out.flush();
        if (out.getStatus().failed())
            return failWith (error, target, out.getStatus().getErrorMessage());
    }

    if (std::rename (temp.getFile().getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        return failWith (error, target, std::strerror (errno));

    return true;
}
} // namespace velmora
