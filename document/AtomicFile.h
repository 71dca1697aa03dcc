#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <utility>
#include <vector>

namespace velmora
{
// Puts one file in place whole or not at all. Everything goes into a hidden
// temporary beside the target (".velmora-temp-" + eight hex digits + "-" +
// the target's name, a mark no user's file carries by chance); a target that
// is a symbolic link is followed, so the file it names is replaced and the
// link stays, and one that is no regular file (a folder, a named pipe, a
// device) is refused, never replaced. The temporary takes the old file's
// permissions. `commit` renames it over the target
// only once it is sure the temporary holds all that was written: every write
// and the final flush and sync went through, and the file's size on disk is
// the end of what was written (JUCE's FileOutputStream drops a short write
// in its flush, so its status alone proves nothing). On any failure the old
// target stays as it was, the temporary goes, and the error says why ("the
// disk is full").
class AtomicFileWriter
{
public:
    // Removes the stale temporaries of the target before it makes its own.
    explicit AtomicFileWriter (const juce::File& target, size_t bufferBytes = 65536);
    // Removes the temporary unless it was put in place.
    ~AtomicFileWriter();

    // The stream into the temporary, once; null when it could not be made
    // (`commit` then says why). It may be handed to an audio format writer
    // that owns it, but must be gone before `commit`.
    std::unique_ptr<juce::OutputStream> openStream();

    // "Could not write "<target>": <reason>." in `error` on failure.
    bool commit (juce::String* error = nullptr);

    // Gives up: the temporary goes, the target stays.
    void abandon();

    // The text `commit` would give for a write that failed so far, or empty:
    // for callers that must tell a full disk from a fault of their own.
    juce::String writeError() const;

    const juce::File& getTarget() const noexcept { return target; }
    const juce::File& getTemporaryFile() const noexcept { return temporary; }

    struct Outcome;

private:
    juce::File target, destination, temporary; // destination: the file a link names
    juce::String refusal; // why the target must not be replaced, or empty
    size_t bufferBytes;
    std::shared_ptr<Outcome> outcome;
    bool streamTaken = false, committed = false;

    JUCE_DECLARE_NON_COPYABLE (AtomicFileWriter)
};

// Replaces `target` whole with `text` as UTF-8 (no byte-order mark) through
// an AtomicFileWriter. On any failure the old file stays as it was, the
// temporary file is removed and `error` (when given) says why.
bool replaceFileAtomically (const juce::File& target, const juce::String& text, juce::String* error = nullptr);

// Copies `source` to `target` the same way; the copy's size is also compared
// with the source's. On any failure nothing is left behind and the old
// target stays as it was.
bool copyFileAtomically (const juce::File& source, const juce::File& target, juce::String* error = nullptr);

// The reason a write failed with this errno, in words for the user.
juce::String describeWriteError (int errorNumber);
// "Could not write "<target>": <reason>.", the sentence every file writer fails with.
juce::String writeFailureText (const juce::File& target, const juce::String& reason);

// A writer killed between writing and renaming leaves its temporary behind.
// Every writer that puts a file in place calls this before it writes
// (AtomicFileWriter does): it removes the temporaries of `target` last
// written more than a few minutes ago (younger ones may belong to a write
// still running), and nothing else.
void removeStaleTemporaries (const juce::File& target);

// The same for writers that name every file afresh (frozen patterns, copies
// of imported audio): the stale temporaries in `folder` of any target whose
// name matches `targetWildcard` ("Freeze_*.wav").
void removeStaleTemporariesIn (const juce::File& folder, const juce::String& targetWildcard);

// The folders missing on the way to `folder` (it included), found before
// they are made: unless kept, those of them still empty are removed again,
// innermost first, when this goes. A folder that was there before, or that
// holds anything, stays.
class MadeFolders
{
public:
    explicit MadeFolders (const juce::File& folder);
    ~MadeFolders();

    void keep() noexcept { kept = true; }

private:
    std::vector<juce::File> folders;
    bool kept = false;

    JUCE_DECLARE_NON_COPYABLE (MadeFolders)
};

// What a command that writes a song makes on its way: the song's folder and
// the song's own sample folders ("<song>/Samples") when they did not exist yet, and the files that appear
// in "Samples" (copies, frozen audio) while it runs. Unless the command keeps
// them (it succeeded), they are removed again when this goes; the folders
// only when nothing else is left in them, and nothing else in the song's
// folder is touched.
class CommandOutputs
{
public:
    explicit CommandOutputs (const juce::File& songFile);
    ~CommandOutputs();

    void keep() noexcept { kept = true; }
    // For a command that failed after its song was saved: the files stay, as
    // the song may refer to them; the folders it made go when they are empty.
    void keepFiles() noexcept { filesKept = true; }

private:
    juce::File samplesFolder;
    // Innermost first: "Samples", the song's own folder, the song's folder.
    std::vector<std::pair<juce::File, bool>> folders; // and whether each existed
    juce::StringArray samplesBefore;
    bool kept = false, filesKept = false;

    JUCE_DECLARE_NON_COPYABLE (CommandOutputs)
};

// True for a file named as one of our hidden temporaries, so folder scans can
// leave them out.
bool isAtomicWriteTemporary (const juce::File& file);
} // namespace velmora
