/*
 * Writes files through a temporary that is renamed over the destination, and cleans up after
 * writes and commands that did not finish. AtomicFileWriter opens the temporary, CheckedFileStream
 * fills it, and both share one Outcome, through which errors met even in the stream's destructor
 * reach commit. The order is fixed: open the stream, write, destroy the stream, then commit;
 * without a successful commit the temporary is deleted. The two folder guards work in a similar
 * way: they note what exists when constructed and, unless told to keep the results, remove what is
 * new when destroyed.
 */
#include "document/AtomicFile.h"

#include "document/Project.h"
#include "shared/files/ReplaceSteps.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace velmora
{
// Adds the closing full stop itself, so a reason is passed without one.
juce::String writeFailureText (const juce::File& target, const juce::String& reason)
{
    return "Could not write \"" + target.getFullPathName() + "\": " + reason + ".";
}

namespace
{
// Returns false in every case, so a caller can report and leave in one statement.
bool failWith (juce::String* error, const juce::File& target, const juce::String& reason)
{
    if (error != nullptr)
        *error = writeFailureText (target, reason);
    return false;
}

// Looks only at files directly in the folder. A file goes only if its name decodes to a target the
// caller accepts, it is no symbolic link and it is older than the cutoff.
void removeStaleMatching (const juce::File& folder, const std::function<bool (const juce::String&)>& isOurTarget)
{
    if (! folder.isDirectory())
        return;
    const auto cutoff = juce::Time::getCurrentTime() - replacesteps::kStaleAfter;
    for (const auto& file :
         folder.findChildFiles (juce::File::findFiles, false, replacesteps::kTemporaryMark + "*",
                                juce::File::FollowSymlinks::no))
    {
        const auto targetName = replacesteps::targetNameOfTemporary (file.getFileName());
        if (targetName.isNotEmpty() && isOurTarget (targetName) && ! file.isSymbolicLink()
            && file.getLastModificationTime() < cutoff)
            file.deleteFile();
    }
}
} // namespace

// What the stream learnt while it wrote; it outlives the stream, which an
// audio format writer may own and delete.
struct AtomicFileWriter::Outcome
{
    // -1 when nothing is open. While a stream is open, closing the descriptor is the stream's job.
    int fd = -1;
    bool streamOpen = false;
    int errorNumber = 0; // the first failure's errno
    // A high-water mark: seeking back to rewrite a header does not lower it.
    juce::int64 end = 0; // one past the last byte written
};

namespace
{
// Buffered like juce::FileOutputStream, but a write the system takes only in
// part is carried on until it fails with a reason, and every failure is kept.
class CheckedFileStream final : public juce::OutputStream
{
public:
    CheckedFileStream (std::shared_ptr<AtomicFileWriter::Outcome> state, size_t bufferBytes)
        : outcome (std::move (state)), buffer (juce::jmax<size_t> (bufferBytes, 16))
    {
        outcome->streamOpen = true;
    }

    // Flushing comes before the sync, and the sync before the close, so the last buffered bytes
    // are covered too. A destructor cannot return an error, so each failure goes into the outcome
    // for commit to find.
    ~CheckedFileStream() override
    {
        flushBuffer();
        if (::fsync (outcome->fd) != 0)
            fail (errno);
        if (::close (outcome->fd) != 0)
            fail (errno);
        outcome->fd = -1;
        outcome->streamOpen = false;
    }

    void flush() override
    {
        if (flushBuffer() && ::fsync (outcome->fd) != 0)
            fail (errno);
    }

    bool setPosition (juce::int64 newPosition) override
    {
        if (failed())
            return false;
        if (newPosition == getPosition())
            return true;
        // Buffered bytes belong at the old offset, so they must be written before the file offset
        // moves.
        if (! flushBuffer() || newPosition < 0 || ::lseek (outcome->fd, (off_t) newPosition, SEEK_SET) < 0)
            return false;
        position = newPosition;
        return true;
    }

    // With 100 bytes passed to the file and 20 still buffered, the position is 120.
    juce::int64 getPosition() override { return position + (juce::int64) used; }

    bool write (const void* data, size_t numBytes) override
    {
        if (failed())
            return false;
        // With a 65536-byte buffer holding 60000, a write of 10000 first empties the buffer and is
        // then copied in. A block as large as the buffer or larger goes straight to the file;
        // anything pending has been flushed by then, so the order of bytes holds.
        if (used + numBytes > buffer.size() && ! flushBuffer())
            return false;
        if (numBytes >= buffer.size())
            return writeThrough (data, numBytes);
        std::memcpy (buffer.data() + used, data, numBytes);
        used += numBytes;
        outcome->end = juce::jmax (outcome->end, getPosition());
        return true;
    }

private:
    bool failed() const noexcept { return outcome->errorNumber != 0; }

    // Only the first error is kept, since later ones may merely follow from it. A zero errno
    // becomes EIO, because zero means no failure here.
    void fail (int errorNumber) noexcept
    {
        if (outcome->errorNumber == 0)
            outcome->errorNumber = errorNumber != 0 ? errorNumber : EIO;
    }

    bool flushBuffer()
    {
        if (used == 0)
            return ! failed();
        const auto pending = used;
        // Cleared before the write, as writeThrough advances `position` and getPosition would
        // otherwise count these bytes twice.
        used = 0;
        return writeThrough (buffer.data(), pending);
    }

    // The end of what was meant to be written moves on even when the system
    // takes less, so a shortfall shows in the size.
    bool writeThrough (const void* data, size_t numBytes)
    {
        // If 50 bytes are due at position 100 and only 30 are taken, `end` becomes 150 while
        // `position` stops at 130.
        outcome->end = juce::jmax (outcome->end, position + (juce::int64) numBytes);
        if (failed())
            return false;
        const auto [written, errorNumber] = replacesteps::writeAll (outcome->fd, data, numBytes);
        position += (juce::int64) written;
        if (errorNumber != 0)
            fail (errorNumber);
        return ! failed();
    }

    std::shared_ptr<AtomicFileWriter::Outcome> outcome;
    std::vector<char> buffer;
    size_t used = 0;
    juce::int64 position = 0; // where the file's own offset stands
};

} // namespace

juce::String describeWriteError (int errorNumber)
{
    return replacesteps::describeWriteError (errorNumber);
}

AtomicFileWriter::AtomicFileWriter (const juce::File& targetFile, size_t bufferSize)
    : target (targetFile), bufferBytes (bufferSize), outcome (std::make_shared<Outcome>())
{
    // After a refusal no temporary is made: `temporary` stays empty and the descriptor stays -1,
    // which the other methods test for.
    destination = replacesteps::resolveReplaceTarget (target, refusal);
    if (refusal.isNotEmpty())
        return;
    // Uses the resolved destination, not the target: behind a link, the temporaries lie beside the
    // file the link names.
    removeStaleTemporaries (destination);
    temporary = replacesteps::openFreshTemporary (destination, outcome->fd, outcome->errorNumber);
}

AtomicFileWriter::~AtomicFileWriter()
{
    jassert (! outcome->streamOpen); // the stream must not outlive its writer
    if (! committed)
        abandon();
}

std::unique_ptr<juce::OutputStream> AtomicFileWriter::openStream()
{
    if (streamTaken || outcome->fd < 0)
        return nullptr;
    streamTaken = true;
    return std::make_unique<CheckedFileStream> (outcome, bufferBytes);
}

void AtomicFileWriter::abandon()
{
    // An open stream still uses the descriptor and closes it itself; closing it here as well could
    // hit a descriptor that has since been reused.
    if (outcome->fd >= 0 && ! outcome->streamOpen)
    {
        ::close (outcome->fd);
        outcome->fd = -1;
    }
    if (temporary != juce::File() && ! committed)
        temporary.deleteFile();
}

// Reflects only what has been tried so far: bytes still in the stream's buffer can fail later,
// when they are flushed.
juce::String AtomicFileWriter::writeError() const
{
    if (refusal.isNotEmpty())
        return writeFailureText (target, refusal);
    if (temporary == juce::File() || outcome->errorNumber != 0)
        return writeFailureText (target, describeWriteError (outcome->errorNumber));
    return {};
}

bool AtomicFileWriter::commit (juce::String* error)
{
    jassert (! outcome->streamOpen && ! committed);
    // Every failure below leaves through here, so the temporary is removed before the error is
    // reported.
    const auto failNow = [&] (const juce::String& reason) {
        abandon();
        return failWith (error, target, reason);
    };

    if (refusal.isNotEmpty())
        return failNow (refusal);
    if (temporary == juce::File())
        return failNow (describeWriteError (outcome->errorNumber));
    if (outcome->streamOpen)
        return failNow ("the file was still being written");
    if (! streamTaken)
    {
        // Nothing was written: an empty file.
        if (::fsync (outcome->fd) != 0 || ::close (outcome->fd) != 0)
            outcome->errorNumber = errno;
        outcome->fd = -1;
    }
    if (outcome->errorNumber != 0)
        return failNow (describeWriteError (outcome->errorNumber));

    struct stat info {};
    if (::stat (temporary.getFullPathName().toRawUTF8(), &info) != 0)
        return failNow (describeWriteError (errno));
    // Catches a shortfall that no call reported: if `end` is 150 and the file holds 130 bytes, the
    // commit fails as for a full disk.
    if ((juce::int64) info.st_size != outcome->end)
        return failNow (describeWriteError (ENOSPC));

    // What stands there now may have changed since the writer began.
    juce::String refusedNow;
    // Only the refusal matters here; the destination found by the constructor stays in use.
    replacesteps::resolveReplaceTarget (destination, refusedNow);
    if (refusedNow.isNotEmpty())
        return failNow (refusedNow);
    // Both names are in the same folder, so the rename swaps the file in one step and readers see
    // either the old or the new content.
    if (std::rename (temporary.getFullPathName().toRawUTF8(), destination.getFullPathName().toRawUTF8()) != 0)
        return failNow (describeWriteError (errno));

    // From here on abandon deletes nothing, and the destructor leaves the file alone.
    committed = true;
    replacesteps::syncFolder (destination.getParentDirectory());
    return true;
}

void removeStaleTemporaries (const juce::File& target)
{
    const auto targetName = target.getFileName();
    removeStaleMatching (target.getParentDirectory(), [&] (const juce::String& name) { return name == targetName; });
}

void removeStaleTemporariesIn (const juce::File& folder, const juce::String& targetWildcard)
{
    // The match is case-sensitive.
    removeStaleMatching (folder, [&] (const juce::String& name) { return name.matchesWildcard (targetWildcard, false); });
}

// Must run before the folders are created. If only /a exists, /a/b/c records /a/b/c and then /a/b.
// The root is its own parent, which ends the walk when nothing exists.
MadeFolders::MadeFolders (const juce::File& folder)
{
    for (auto f = folder; ! f.exists() && f != f.getParentDirectory(); f = f.getParentDirectory())
        folders.push_back (f);
}

MadeFolders::~MadeFolders()
{
    if (kept)
        return;
    // Innermost first matters: a parent counts as empty only once its child folder is gone.
    for (const auto& folder : folders)
        if (folder.isDirectory() && folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 0)
            folder.deleteFile();
}

CommandOutputs::CommandOutputs (const juce::File& songFile)
    : samplesFolder (getProjectSamplesFolder (songFile))
{
    // Climbs from the samples folder up to and including the folder that holds the song file. The
    // break stops at the root in case the end folder is not on the way up.
    for (auto folder = samplesFolder; folder != songFile.getParentDirectory().getParentDirectory();
         folder = folder.getParentDirectory())
    {
        folders.emplace_back (folder, folder.isDirectory());
        if (folder == folder.getParentDirectory())
            break;
    }
    // Names alone are recorded, so a file that is overwritten under its old name counts as there
    // before and is not removed.
    if (samplesFolder.isDirectory())
        for (const auto& file : samplesFolder.findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no))
            samplesBefore.add (file.getFileName());
}

CommandOutputs::~CommandOutputs()
{
    if (kept)
        return;
    // Files go before folders, as a folder is removed only when empty. After keepFiles the new
    // samples stay, and so does the folder that holds them.
    if (samplesFolder.isDirectory() && ! filesKept)
        for (const auto& file : samplesFolder.findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no))
            if (! samplesBefore.contains (file.getFileName()))
                file.deleteFile();
    for (const auto& [folder, existed] : folders)
        if (! existed && folder.isDirectory() && folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 0)
            folder.deleteFile();
}

bool isAtomicWriteTemporary (const juce::File& file)
{
    return replacesteps::targetNameOfTemporary (file.getFileName()).isNotEmpty();
}

bool replaceFileAtomically (const juce::File& target, const juce::String& text, juce::String* error)
{
    AtomicFileWriter writer (target);
    // The stream lives only as long as this if statement, so it is flushed and closed before
    // commit. The result of write can be ignored because the outcome keeps any failure.
    if (auto out = writer.openStream())
        out->write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    return writer.commit (error);
}

bool copyFileAtomically (const juce::File& source, const juce::File& target, juce::String* error)
{
    if (! source.existsAsFile())
        return failWith (error, target, "\"" + source.getFullPathName() + "\" is missing");

    AtomicFileWriter writer (target);
    if (auto out = writer.openStream())
    {
        juce::FileInputStream in (source);
        if (! in.openedOk())
        {
            // The stream must go first, since abandon does not close the descriptor while a stream
            // is open.
            out.reset();
            writer.abandon();
            return failWith (error, target, "\"" + source.getFullPathName() + "\" cannot be read");
        }

        std::vector<char> chunk (65536);
        bool writeFailed = false;
        for (;;)
        {
            // Zero and negative results both end the loop; the check after it tells the end of the
            // file from a read error.
            const auto got = in.read (chunk.data(), (int) chunk.size());
            if (got <= 0)
                break;
            if (! out->write (chunk.data(), (size_t) got))
            {
                writeFailed = true; // commit names the reason
                break;
            }
        }
        // A failed write also stops short of the source's end, so it is excluded here, or the
        // source would be blamed. The size is asked for again after the copy, so a source that
        // grew meanwhile fails too.
        const auto readFailed = ! writeFailed && (in.getStatus().failed() || in.getPosition() != source.getSize());
        // Destroying the stream writes out its last buffered bytes, so an error may first appear
        // here and is then reported by commit.
        out.reset();
        if (readFailed)
        {
            writer.abandon();
            return failWith (error, target, "\"" + source.getFullPathName() + "\" could not be read whole");
        }
    }
    return writer.commit (error);
}
} // namespace velmora
