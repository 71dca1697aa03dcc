/*
 * Loads audio files into shared assets, decodes them on background threads to stereo at the pool's
 * sample rate, and hands them to the renderer without a lock. An asset enters the map first, and a
 * LoadJob later fills in its peaks and publishes a decoded version that ReadHandle picks up. The
 * pool lock guards the map, the retired list and the memory share recorded per asset, while a
 * sorted index copied from the map serves findForRender. Replaced assets, versions and indexes are
 * kept until no reader can still hold them. A change of sample rate decodes ready assets again.
 */
#include "engine/AudioClipPool.h"

#include "document/AudioFileFrames.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <regex>
#include <string>

namespace velmora
{
namespace
{
    ClipFileInfo invalidInfo() { return {}; }

    // The format manager is built per call, so decoding threads share no reader state. The caller
    // owns the result, which is null when no basic format recognises the file.
    std::unique_ptr<juce::AudioFormatReader> openReader (const juce::File& file)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (file));
    }

    // The decode needs the full two-channel buffer plus, when resampling, the
    // output.
    int64_t decodeBytes (int64_t frames, double fileRate, double poolRate)
    {
        // Rates less than 1 Hz apart count as equal and need no second buffer. 48000 frames at
        // 48000 Hz for a 44100 Hz pool come to (48000 + 44100) * 2 * 4 = 736800 bytes.
        const auto outFrames = std::abs (fileRate - poolRate) < 1.0
                                   ? 0.0
                                   : std::ceil ((double) frames * poolRate / juce::jmax (fileRate, 1.0));
        // The cap keeps the floating-point total inside the range of int64_t before the cast.
        return (int64_t) juce::jmin (9.0e18, ((double) frames + outFrames) * 2.0 * sizeof (float));
    }

    // Refuses what this machine could not hold rather than let the
    // allocation take the program down.
    bool fitsInMemory (int64_t bytes)
    {
        // Half of the physical memory is the limit, so 16384 MB allows 8 GB. A machine that
        // reports no memory size is not refused.
        const auto memory = (double) juce::SystemStats::getMemorySizeInMegabytes() * 1024.0 * 1024.0;
        return memory <= 0.0 || (double) bytes <= memory * 0.5;
    }

    // The pattern must have a first capture group that is a plain number, since std::stod throws
    // on anything else.
    std::optional<double> matchTempo (const std::string& name, const char* pattern)
    {
        const std::regex re (pattern, std::regex::ECMAScript | std::regex::icase);
        std::smatch match;
        if (! std::regex_search (name, match, re))
            return std::nullopt;
        return std::stod (match[1].str());
    }
} // namespace

// --- file facts ---------------------------------------------------------------
ClipFileInfo readClipFileInfo (const juce::File& file)
{
    if (! file.existsAsFile())
        return invalidInfo();

    const auto reader = openReader (file);
    if (reader == nullptr || reader->lengthInSamples <= 0 || ! (reader->sampleRate > 0.0))
        return invalidInfo();

    ClipFileInfo info;
    // This result is not marked valid but carries the reason, unlike the blank result for a file
    // that cannot be read.
    if (info.error = sampleRateRefusal (reader->sampleRate); info.error.isNotEmpty())
        return info;
    const auto tempo = reader->metadataValues.getValue ("acid tempo", {});
    const auto beats = reader->metadataValues.getValue ("acid beats", {});
    const auto oneShot = reader->metadataValues.getValue ("acid one shot", {});
    // One tag is enough to count as tempo information, so the tempo or beat count may still be
    // zero; guessClipTempo checks their ranges before using them.
    if (tempo.isNotEmpty() || beats.isNotEmpty() || oneShot.isNotEmpty())
    {
        info.hasAcidInfo = true;
        info.acidTempo = tempo.getDoubleValue();
        info.acidBeats = beats.getIntValue();
        info.acidOneShot = oneShot == "1" || oneShot.equalsIgnoreCase ("true");
    }

    // From here on the frames actually held count as the length, not the header's claim, so a
    // truncated file stays usable and gets a warning.
    const auto present = audioFramesHeld (*reader, file);
    if (present <= 0)
        return invalidInfo();

    info.valid = true;
    info.sampleRate = reader->sampleRate;
    info.lengthInSamples = present;
    if (present < reader->lengthInSamples)
        info.warning = "The file is shorter than its header says: it holds " + juce::String (present) + " of "
                     + juce::String (reader->lengthInSamples) + " frames; the frames it holds are used.";
    info.numChannels = (int) reader->numChannels;
    return info;
}

// Returns an empty string when decoding may go ahead, otherwise the reason. These checks look at
// the file alone; the share it takes next to the other assets is tested separately by
// sharedAllowanceRefusal.
juce::String clipDecodeRefusal (const juce::File& file, int64_t frames, double fileRate, double poolRate)
{
    if (auto rate = sampleRateRefusal (fileRate); rate.isNotEmpty())
        return rate;
    if (frames > AudioClipPool::kMaxFrames)
        return "The audio file is too long to decode.";
    const auto bytes = decodeBytes (frames, fileRate, poolRate);
    if (auto size = decodedSizeRefusal (bytes, file.getSize()); size.isNotEmpty())
        return size;
    if (! fitsInMemory (bytes))
        return "The audio file would take " + juce::File::descriptionOfSizeInBytes (bytes)
               + " of memory once decoded, more than this machine can hold.";
    return {};
}

// Tries the sources from most to least explicit: tags in the file, a number beside "bpm" in the
// name, then the length. The last value of the result tells which one answered: 0 for tags, 1 for
// the name, 2 for the length and 3 for a one-shot.
ClipTempoGuess guessClipTempo (const ClipFileInfo& info, const juce::String& fileName, double projectTempo)
{
    const auto seconds = info.lengthInSamples > 0 ? (double) info.lengthInSamples / juce::jmax (info.sampleRate, 1.0) : 0.0;
    // The floor keeps the divisions by s below finite for an empty file, which then falls under
    // one beat and is taken as a one-shot.
    const auto s = juce::jmax (seconds, 0.001);
    const auto t = juce::jlimit (30.0, 300.0, projectTempo);
    const auto beatsAtT = t * s / 60.0;

    if ((info.hasAcidInfo && info.acidOneShot) || beatsAtT < 1.0)
        return { t, beatsAtT, true, 3 };

    if (info.hasAcidInfo)
    {
        if (info.acidTempo >= 20.0 && info.acidTempo <= 400.0)
            return { info.acidTempo, info.acidTempo * s / 60.0, false, 0 };
        if (info.acidBeats > 0)
        {
            // 16 beats in 8 seconds give 120. An implausible value falls through to the file name.
            const auto fromBeats = info.acidBeats * 60.0 / s;
            if (fromBeats >= 20.0 && fromBeats <= 400.0)
                return { fromBeats, (double) info.acidBeats, false, 0 };
        }
    }

    const auto name = fileName.toStdString();
    // Finds 120 in "loop_120bpm"; the second pattern handles "bpm 95". It is tried only when the
    // first finds nothing, not when the first finds a number out of range.
    auto v = matchTempo (name, R"((\d{2,3}(?:\.\d+)?)\s*[-_ ]?bpm)");
    if (! v.has_value())
        v = matchTempo (name, R"(bpm\s*[-_ ]?(\d{2,3}(?:\.\d+)?))");
    if (v.has_value() && *v >= 40.0 && *v <= 300.0)
        return { *v, *v * s / 60.0, false, 1 };

    // Picks the beat count of the form 4 * 2^k nearest to the project tempo, from 1 to 256 beats.
    // A 7 second clip at 120 spans 14 beats; log2(3.5) is about 1.81, which rounds to 2, so it is
    // taken as 16 beats at about 137.1.
    const auto k = juce::jlimit (-2.0, 6.0, std::round (std::log2 (juce::jmax (beatsAtT / 4.0, 0.001))));
    const auto beats = 4.0 * std::pow (2.0, k);
    return { beats * 60.0 / s, beats, false, 2 };
}

// Judges by the extension alone and does not open the file. Lower-casing lets "LOOP.WAV" through.
bool isSupportedAudioFile (const juce::File& file)
{
    const auto ext = file.getFileExtension().toLowerCase();
    return ext == ".wav" || ext == ".aif" || ext == ".aiff" || ext == ".flac" || ext == ".ogg" || ext == ".mp3";
}

// --- assets ---------------------------------------------------------------------
AudioAsset::ReadHandle::ReadHandle (AudioAsset& a) noexcept : asset (a)
{
    // Counting the reader before looking at `current` pairs with the
    // publisher storing `current` before it looks at the count: either the
    // publisher sees this reader, or this reader sees the newest version.
    asset.readers.fetch_add (1, std::memory_order_seq_cst);
    // Until the first version is published, audio is not taken from the asset, so users of the
    // handle must expect to find none.
    if (asset.ready.load (std::memory_order_acquire))
        audio = asset.current.load (std::memory_order_seq_cst);
}

AudioAsset::ReadHandle::~ReadHandle()
{
    asset.readers.fetch_sub (1, std::memory_order_seq_cst);
}

// Frees decoded versions other than the current one, but only at a moment when no ReadHandle is
// counted. Otherwise they stay for a later call. Returns how many versions remain.
size_t AudioAsset::dropStaleVersions()
{
    const std::lock_guard<std::mutex> guard (versionsLock);
    if (versions.size() > 1 && readers.load (std::memory_order_seq_cst) == 0)
    {
        const auto* keep = current.load (std::memory_order_seq_cst);
        std::erase_if (versions, [keep] (const std::unique_ptr<DecodedAudio>& v) { return v.get() != keep; });
    }
    return versions.size();
}

// Builds a pyramid of minima and maxima for drawing: 32 frames per bucket at the lowest level,
// then four buckets merged into one per level. 100 frames give 4 buckets, then 1. Both channels
// are folded together, and peaksReady is raised only once all levels are filled.
void buildPeakLevels (AudioAsset& asset, const juce::AudioBuffer<float>& audio, int64_t frames)
{
    asset.peaksReady = false;
    frames = juce::jmax ((int64_t) 0, juce::jmin (frames, (int64_t) audio.getNumSamples()));
    asset.peakFrames = frames;

    auto& level0 = asset.peaks[0];
    const auto buckets0 = (size_t) ((frames + 31) / 32);
    // Buckets start at zero, so a minimum is at most 0 and a maximum at least 0 even where the
    // signal stays on one side.
    level0.mins.assign (buckets0, 0.0f);
    level0.maxs.assign (buckets0, 0.0f);
    for (int c = 0; c < juce::jmin (2, audio.getNumChannels()); ++c)
    {
        const auto* data = audio.getReadPointer (c);
        for (int64_t i = 0; i < frames; ++i)
        {
            const auto b = (size_t) (i / 32);
            level0.mins[b] = juce::jmin (level0.mins[b], data[i]);
            level0.maxs[b] = juce::jmax (level0.maxs[b], data[i]);
        }
    }

    for (size_t k = 1; k < asset.peaks.size(); ++k)
    {
        const auto& below = asset.peaks[k - 1];
        auto& level = asset.peaks[k];
        const auto n = (below.mins.size() + 3) / 4;
        level.mins.assign (n, 0.0f);
        level.maxs.assign (n, 0.0f);
        for (size_t j = 0; j < below.mins.size(); ++j)
        {
            level.mins[j / 4] = juce::jmin (level.mins[j / 4], below.mins[j]);
            level.maxs[j / 4] = juce::jmax (level.maxs[j / 4], below.maxs[j]);
        }
    }

    asset.peaksReady = true;
}

// --- pool ------------------------------------------------------------------------
AudioClipPool::AudioClipPool() = default;

AudioClipPool::~AudioClipPool()
{
    // Running jobs use a plain pointer to this pool, so they are told to stop and given up to ten
    // seconds before the members go. The decode loop checks for that request between blocks.
    if (threadPool != nullptr)
        threadPool->removeAllJobs (true, 10000);
}

std::shared_ptr<AudioAsset> AudioClipPool::getOrLoad (const juce::String& path)
{
    releaseRetired();
    std::shared_ptr<AudioAsset> asset;
    {
        // Lookup and insertion share one lock, so two callers asking for the same path get the
        // same asset and only the first starts a decode. The file itself is read after the lock is
        // released, which keeps slow disk access from holding up others.
        const juce::ScopedLock sl (lock);
        if (const auto found = assets.find (path); found != assets.end())
            return found->second;
        asset = std::make_shared<AudioAsset>();
        asset->path = path;
        asset->fileBytes = juce::File (path).getSize();
        assets.emplace (path, asset);
        publishRenderIndex();
    }

    asset->info = readClipFileInfo (juce::File (path));
    if (asset->info.valid)
        queueDecode (asset);
    else
        asset->failed = true;
    return asset;
}

std::shared_ptr<AudioAsset> AudioClipPool::get (const juce::String& path) const
{
    const juce::ScopedLock sl (lock);
    if (const auto found = assets.find (path); found != assets.end())
        return found->second;
    return {};
}

std::shared_ptr<AudioAsset> AudioClipPool::findForRender (const juce::String& path) const noexcept
{
    // Counted in before the index is read: a writer that then sees no reader
    // has published its new index first, so this read gets that one.
    renderReaders.fetch_add (1);
    std::shared_ptr<AudioAsset> found;
    if (const auto* index = renderIndex.load())
    {
        // The binary search needs the index sorted by path, an order it takes over from the map it
        // was copied from.
        const auto at = std::lower_bound (index->begin(), index->end(), path,
                                          [] (const auto& entry, const juce::String& p) { return entry.first < p; });
        // Sharing ownership before the reader is counted out keeps the asset alive even if the
        // index is freed straight afterwards.
        if (at != index->end() && at->first == path)
            found = at->second;
    }
    renderReaders.fetch_sub (1);
    return found;
}

// Call with the pool lock held. The new index is stored before the old one is set aside, and old
// ones are freed only when no render reader is counted; until then they also keep their assets
// referenced.
void AudioClipPool::publishRenderIndex()
{
    auto next = std::make_unique<RenderIndex> (assets.begin(), assets.end());
    renderIndex.store (next.get());
    if (currentIndex != nullptr)
        retiredIndexes.push_back (std::move (currentIndex));
    currentIndex = std::move (next);
    if (renderReaders.load() == 0)
        retiredIndexes.clear();
}

// Replaces the entry even when the path is already loaded, so holders of the old asset keep the
// old audio while new lookups get the new one. The file facts are gathered before the lock is
// taken.
std::shared_ptr<AudioAsset> AudioClipPool::reloadFile (const juce::String& path)
{
    auto asset = std::make_shared<AudioAsset>();
    asset->path = path;
    asset->fileBytes = juce::File (path).getSize();
    asset->info = readClipFileInfo (juce::File (path));
    if (! asset->info.valid)
        asset->failed = true;

    std::shared_ptr<AudioAsset> replaced;
    {
        const juce::ScopedLock sl (lock);
        auto& entry = assets[path];
        replaced = std::move (entry);
        entry = asset;
        publishRenderIndex();
    }
    // For a path that was not loaded before, this is null and retire only tidies up.
    retire (std::move (replaced));

    if (asset->info.valid)
        queueDecode (asset);
    return asset;
}

void AudioClipPool::retire (std::shared_ptr<AudioAsset> asset)
{
    releaseRetired();
    if (asset == nullptr)
        return;

    // Out of the map, an asset can gain no new holders: when this is the
    // only one, it is freed here, on the caller's thread and outside the lock.
    if (asset.use_count() == 1)
    {
        // use_count gives no ordering by itself. The fence makes what earlier holders wrote
        // visible before the asset is destroyed.
        std::atomic_thread_fence (std::memory_order_acquire);
        asset.reset();
        return;
    }

    const juce::ScopedLock sl (lock);
    retired.push_back (std::move (asset));
}

void AudioClipPool::releaseRetired()
{
    std::vector<std::shared_ptr<AudioAsset>> check;
    {
        const juce::ScopedLock sl (lock);
        if (retired.empty())
            return;
        // Taking the whole list lets the check run without the lock. Another thread may retire
        // assets in the meantime, so the survivors are merged back below instead of overwriting
        // the list.
        check.swap (retired);
    }

    // Freed outside the lock, which the audio thread also takes.
    std::erase_if (check, [] (std::shared_ptr<AudioAsset>& asset) {
        if (asset.use_count() > 1)
            return false;
        std::atomic_thread_fence (std::memory_order_acquire);
        asset.reset();
        return true;
    });
    if (check.empty())
        return;

    const juce::ScopedLock sl (lock);
    if (retired.empty())
        retired.swap (check);
    else
        for (auto& asset : check)
            retired.push_back (std::move (asset));
}

void AudioClipPool::setSampleRate (double rate)
{
    // NaN and rates below 8000 Hz become 8000 Hz, so later divisions by the pool rate have a
    // usable value.
    const auto r = std::isnan (rate) ? 8000.0 : juce::jmax (rate, 8000.0);
    const auto old = sampleRate.exchange (r);
    if (std::abs (old - r) < 1.0)
        return;

    std::vector<std::shared_ptr<AudioAsset>> ready;
    {
        const juce::ScopedLock sl (lock);
        // Assets still decoding for the first time are skipped here; their job compares rates when
        // it ends and queues another decode if the rate has moved.
        for (const auto& [path, asset] : assets)
            if (asset->ready.load())
                ready.push_back (asset);
    }

    for (auto& asset : ready)
        queueDecode (asset);
}

// Returns true once no job is pending and false at the deadline. It blocks by sleeping in 5 ms
// steps, so it does not belong on the audio thread.
bool AudioClipPool::waitForPendingLoads (int timeoutMs)
{
    dropStaleVersions();
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMs);
    while (pendingJobs.load() > 0)
    {
        if (juce::Time::getMillisecondCounter() >= deadline)
            return false;
        juce::Thread::sleep (5);
    }
    return true;
}

void AudioClipPool::queueDecode (std::shared_ptr<AudioAsset> asset)
{
    // Counted before the job is handed over, so waitForPendingLoads cannot see zero while a decode
    // is about to start. The two worker threads are created on first use, and the thread pool
    // deletes the job when it finishes.
    pendingJobs.fetch_add (1);
    std::call_once (threadPoolStarted, [this] { threadPool = std::make_unique<juce::ThreadPool> (2); });
    threadPool->addJob (new LoadJob (*this, std::move (asset)), true);
}

int AudioClipPool::pruneExcept (const juce::StringArray& keep)
{
    std::vector<std::shared_ptr<AudioAsset>> forgotten;
    // Reserving ahead of the lock keeps most of the allocation out of the locked section.
    forgotten.reserve ((size_t) size());
    {
        const juce::ScopedLock sl (lock);
        for (auto it = assets.begin(); it != assets.end();)
        {
            if (keep.contains (it->first))
                ++it;
            else
            {
                forgotten.push_back (std::move (it->second));
                it = assets.erase (it);
            }
        }
        if (! forgotten.empty())
            publishRenderIndex();
    }

    for (auto& asset : forgotten)
        retire (std::move (asset));
    // Retiring empties the pointers but not the vector, so its size is still the number of assets
    // removed.
    return (int) forgotten.size();
}

void AudioClipPool::forget (const juce::String& path)
{
    std::shared_ptr<AudioAsset> forgotten;
    {
        const juce::ScopedLock sl (lock);
        const auto found = assets.find (path);
        if (found == assets.end())
            return;
        forgotten = std::move (found->second);
        assets.erase (found);
        publishRenderIndex();
    }
    retire (std::move (forgotten));
}

void AudioClipPool::dropStaleVersions()
{
    releaseRetired();
    std::vector<std::shared_ptr<AudioAsset>> all;
    {
        const juce::ScopedLock sl (lock);
        // Copying the pointers lets the decoded buffers be freed after the pool lock is released.
        for (const auto& entry : assets)
            all.push_back (entry.second);
        if (renderReaders.load() == 0)
            retiredIndexes.clear();
    }
    for (auto& asset : all)
        asset->dropStaleVersions();
}

int AudioClipPool::size() const
{
    const juce::ScopedLock sl (lock);
    return (int) assets.size();
}

// Call with the pool lock held, since it walks the map. The path's own entry is skipped and
// replaced by the given sizes, so decoding a file again does not count it twice.
juce::String AudioClipPool::sharedAllowanceRefusal (const juce::String& path, int64_t fileBytes, int64_t bytes) const
{
    int64_t used = bytes, held = fileBytes;
    for (const auto& [otherPath, other] : assets)
        if (otherPath != path)
        {
            used += other->decodeBytes;
            held += other->fileBytes;
        }
    const auto allowance = audioDecodeAllowance (held);
    if (used <= allowance)
        return {};
    return "The song's audio files would take " + juce::File::descriptionOfSizeInBytes (used)
           + " of memory once decoded, more than files of " + juce::File::descriptionOfSizeInBytes (held) + " may take ("
           + juce::File::descriptionOfSizeInBytes (allowance) + ").";
}

juce::String AudioClipPool::decodeRefusal (const juce::File& file, int64_t frames, double fileRate) const
{
    const auto poolRate = sampleRate.load();
    if (auto own = clipDecodeRefusal (file, frames, fileRate, poolRate); own.isNotEmpty())
        return own;
    const juce::ScopedLock sl (lock);
    return sharedAllowanceRefusal (file.getFullPathName(), file.getSize(), decodeBytes (frames, fileRate, poolRate));
}

// --- decoding ----------------------------------------------------------------------
AudioClipPool::LoadJob::LoadJob (AudioClipPool& owner, std::shared_ptr<AudioAsset> a)
    : juce::ThreadPoolJob ("AudioClipLoad"), pool (&owner), asset (std::move (a))
{
}

AudioClipPool::LoadJob::~LoadJob() = default;

juce::ThreadPoolJob::JobStatus AudioClipPool::LoadJob::runJob()
{
    // The asset is let go before the job counts as done, so that once no job
    // is pending none holds an asset either. A decode that publishes nothing
    // gives back what it took of the files' shared allowance.
    bool published = false;
    int64_t previousBytes = 0;
    {
        const juce::ScopedLock sl (pool->lock);
        previousBytes = asset->decodeBytes;
    }
    // Every way out of the job goes through here. Without it the pending count would stay up and
    // waitForPendingLoads would run to its timeout.
    const auto finish = [this, &published, &previousBytes] {
        if (! published)
        {
            const juce::ScopedLock sl (pool->lock);
            asset->decodeBytes = previousBytes;
        }
        asset.reset();
        pool->pendingJobs.fetch_sub (1);
        return jobHasFinished;
    };

    const juce::File file (asset->path);
    auto reader = openReader (file);
    if (reader == nullptr)
    {
        asset->failed = true;
        return finish();
    }

    const auto length = audioFramesHeld (*reader, file);
    const auto fileRate = reader->sampleRate;
    const auto targetRate = pool->sampleRate.load();
    if (length < 1 || clipDecodeRefusal (file, length, fileRate, targetRate).isNotEmpty())
    {
        // A failure leaves ready and current alone, so an asset decoded earlier can still be read
        // in its previous version.
        asset->failed = true;
        return finish();
    }
    bool fits = false;
    {
        // Testing and claiming the share under one lock stops two jobs from both taking the last
        // of the allowance.
        const juce::ScopedLock sl (pool->lock);
        const auto bytes = decodeBytes (length, fileRate, targetRate);
        fits = pool->sharedAllowanceRefusal (asset->path, asset->fileBytes, bytes).isEmpty();
        if (fits)
            asset->decodeBytes = bytes;
    }
    if (! fits)
    {
        asset->failed = true;
        return finish();
    }

    std::unique_ptr<DecodedAudio> decoded;
    try
    {
        constexpr int kBlock = 65536;
        auto full = std::make_unique<DecodedAudio>();
        full->buffer.setSize (2, (int) length, false, false, false);
        juce::AudioBuffer<float> block ((int) juce::jmax (1u, reader->numChannels), kBlock);

        for (int64_t o = 0; o < length; o += kBlock)
        {
            if (shouldExit())
                return finish();
            const auto n = (int) juce::jmin ((int64_t) kBlock, (int64_t) (length - o));
            // Clearing first means that frames the reader does not deliver are silent instead of
            // repeating the previous block.
            block.clear();
            reader->read (&block, 0, n, o, true, true);
            full->buffer.copyFrom (0, (int) o, block, 0, 0, n);
            // A mono file gets its one channel on both sides; channels past the second are
            // ignored.
            full->buffer.copyFrom (1, (int) o, block, block.getNumChannels() > 1 ? 1 : 0, 0, n);
        }
        reader.reset();

        // Peaks come from the audio at the file's own rate, so they do not depend on the pool rate
        // and a later decode can keep them.
        if (! asset->peaksReady)
            buildPeakLevels (*asset, full->buffer, length);

        if (std::abs (fileRate - targetRate) < 1.0)
            decoded = std::move (full);
        else
        {
            // From 96000 to 48000 Hz the ratio is 2, so 1001 frames become 501; rounding up keeps
            // the tail.
            const auto ratio = fileRate / targetRate;
            const auto outLength = juce::jmax ((int64_t) 1, (int64_t) std::ceil ((double) length / ratio));
            if (outLength > kMaxFrames)
            {
                asset->failed = true;
                return finish();
            }
            decoded = std::make_unique<DecodedAudio>();
            decoded->buffer.setSize (2, (int) outLength, false, false, false);
            juce::LagrangeInterpolator interpolator;
            for (int c = 0; c < 2; ++c)
            {
                // The interpolator remembers past samples, so without a reset the end of the left
                // channel would leak into the start of the right.
                interpolator.reset();
                interpolator.process (ratio, full->buffer.getReadPointer (c), decoded->buffer.getWritePointer (c),
                                      (int) outLength, (int) length, 0);
            }
        }
    }
    catch (const std::bad_alloc&)
    {
        // Running out of memory fails this one asset, and finish gives its share back.
        asset->failed = true;
        return finish();
    }

    decoded->sampleRate = targetRate;
    {
        const std::lock_guard<std::mutex> guard (asset->versionsLock);
        // Both steps share the lock with dropStaleVersions, so a clean-up cannot run between
        // naming the current version and storing its owner.
        asset->current.store (decoded.get(), std::memory_order_seq_cst);
        asset->versions.push_back (std::move (decoded));
    }
    // Set after current, with release order, so a reader that sees ready also finds the version.
    asset->ready.store (true, std::memory_order_release);
    asset->dropStaleVersions();
    published = true;

    // The rate changed during the decode, so this version is already outdated. Queueing before
    // finish keeps the pending count above zero until the replacement is done.
    if (std::abs (pool->sampleRate.load() - targetRate) >= 1.0)
        pool->queueDecode (asset);

    return finish();
}
} // namespace velmora
