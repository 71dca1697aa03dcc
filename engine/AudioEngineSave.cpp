/*
 * Saves a song together with the sample files kept for it: those files are copied beside the song,
 * and its paths are rewritten to the copies. The work runs on a snapshot, so the live project
 * stays untouched until the song file has been written. Only then are the same path changes made
 * in the live project under its lock, from the map of old to new paths that the copier built. A
 * failure before that point deletes the new copies and reports the reason.
 */
#include "document/AtomicFile.h"
#include "document/FolderSettings.h"
#include "document/ProjectSerializer.h"
#include "engine/AudioEngine.h"

#include <map>
#include <utility>
#include <vector>

namespace velmora
{
// Only files below these folders get copied on save. The song's current filePath counts too, so
// saving to a new place also brings along the samples beside the old one.
juce::Array<juce::File> AudioEngine::sampleRootsFor (const Project& song)
{
    const auto tag = juce::File::createLegalFileName (song.projectUuid.isNotEmpty() ? song.projectUuid : "default");
    juce::Array<juce::File> roots;
    roots.add (FolderSettings::instance().getFolder (FolderSettings::projectSamples).getChildFile (tag));
    roots.add (FolderSettings::getDefaultFolder (FolderSettings::projectSamples).getChildFile (tag));
    if (song.filePath.isNotEmpty())
        roots.add (getProjectSamplesFolder (juce::File (song.filePath)));
    return roots;
}

namespace
{
bool liesInside (const juce::File& file, const juce::File& folder)
{
    return file.isAChildOf (folder);
}

class ReferencedFileCopier
{
public:
    ReferencedFileCopier (juce::Array<juce::File> sampleRoots, juce::File target)
        : roots (std::move (sampleRoots)), targetFolder (std::move (target))
    {
    }

    // Rewrites path in place once its file has a copy. A missing file, one already in the target
    // or one outside the roots keeps its path and is no error.
    void copy (juce::String& path)
    {
        if (path.isEmpty() || failed)
            return;
        if (const auto it = copiedPaths.find (path); it != copiedPaths.end())
        {
            path = it->second;
            return;
        }

        const juce::File source (path);
        if (! source.existsAsFile() || liesInside (source, targetFolder))
            return;
        if (std::none_of (roots.begin(), roots.end(), [&] (const juce::File& root) { return liesInside (source, root); }))
            return;

        // Made on first need, so a song with nothing to copy gets no empty folder.
        if (! targetFolder.isDirectory() && ! targetFolder.createDirectory().wasOk())
        {
            fail ("Could not create " + targetFolder.getFullPathName());
            return;
        }

        // A file already there counts as this one only when its bytes match;
        // two different takes of one size must never be merged.
        auto destination = targetFolder.getChildFile (source.getFileName());
        // If kick.wav is taken by other content, kick_2.wav is tried, then kick_3.wav, until a
        // name is free or holds the same bytes. A directory of that name counts as taken.
        for (int n = 2; destination.exists() && ! sameContent (source, destination); ++n)
            destination = targetFolder.getChildFile (source.getFileNameWithoutExtension() + "_" + juce::String (n)
                                                     + source.getFileExtension());

        // Must be read before the copy, which creates the file. A file found in place was not made
        // by this save, so it stays out of made and survives a failure.
        const auto alreadyThere = destination.existsAsFile();
        juce::String reason;
        if (alreadyThere || copyFileAtomically (source, destination, &reason))
        {
            if (! alreadyThere)
                made.push_back (destination);
            copiedPaths[path] = destination.getFullPathName();
            path = destination.getFullPathName();
        }
        else
            fail ("Could not copy " + source.getFileName() + " into " + targetFolder.getFullPathName()
                  + (reason.isNotEmpty() ? ": " + reason.fromFirstOccurrenceOf ("\": ", false, false) : juce::String()));
    }

    static bool sameContent (const juce::File& a, const juce::File& b)
    {
        return b.existsAsFile() && a.getSize() == b.getSize() && a.hasIdenticalContentTo (b);
    }

    void fail (const juce::String& text)
    {
        failed = true;
        errorText = text;
    }

    // A save that failed leaves no copies, nor the folders made for them.
    void removeWhatWasMade()
    {
        for (const auto& file : made)
            file.deleteFile();
        // Relies on the files being gone and on the inner folders coming first, as a parent is
        // empty only once its child is deleted.
        for (const auto& [folder, existed] : foldersBefore)
            if (! existed && folder.isDirectory() && folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 0)
                folder.deleteFile();
    }

    // Innermost first, up to the song's own folder.
    std::vector<std::pair<juce::File, bool>> foldersBefore;
    std::vector<juce::File> made;

    const juce::Array<juce::File> roots;
    const juce::File targetFolder;
    std::map<juce::String, juce::String> copiedPaths;
    bool failed = false;
    juce::String errorText;
};
} // namespace

bool AudioEngine::saveProject (const juce::File& file, juce::String* error)
{
    auto snapshot = captureProjectSnapshot();
    ReferencedFileCopier copier (sampleRootsFor (snapshot), getProjectSamplesFolder (file));
    // Has to run before the first copy, which may create these folders. It stops after the song's
    // own folder, or at the file system root, whose parent is itself.
    for (auto folder = copier.targetFolder; folder != file.getParentDirectory().getParentDirectory() && folder != folder.getParentDirectory();
         folder = folder.getParentDirectory())
        copier.foldersBefore.emplace_back (folder, folder.isDirectory());
    snapshot.forEachFilePath ([&] (juce::String& path) { copier.copy (path); });

    const auto report = [&] (const juce::String& text) {
        copier.removeWhatWasMade();
        if (error != nullptr)
            *error = text;
        return false;
    };
    if (copier.failed)
        return report (copier.errorText);

    snapshot.filePath = file.getFullPathName();
    juce::String reason;
    if (! ProjectSerializer::saveToFile (snapshot, file, &reason))
        return report (reason.isNotEmpty() ? reason : "Could not write " + file.getFullPathName());

    // Clips that now name a copy find it decoded, or at least on its way.
    for (const auto& [original, copy] : copier.copiedPaths)
        clipPool->getOrLoad (copy);
    if (! copier.copiedPaths.empty())
        clipPool->waitForPendingLoads (5000);

    {
        const ProjectLock::ExclusiveGuard guard (projectLock);
        // The live project may have been edited since the snapshot, so it is patched path by path
        // instead of being replaced; paths absent from the map stay as they are.
        project.forEachFilePath ([&] (juce::String& path) {
            if (const auto it = copier.copiedPaths.find (path); it != copier.copiedPaths.end())
                path = it->second;
        });
        project.filePath = file.getFullPathName();
        commitProjectChange();
    }

    // The saved song keeps its freeze files; originals that now have copies
    // beside it are used by nothing.
    noteSavedFreezeFiles (snapshot);
    releaseUnusedFreezeFiles (freezeFilesWrittenHere());
    markSongSaved();
    return true;
}
} // namespace velmora
