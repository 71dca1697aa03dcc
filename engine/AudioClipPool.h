#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace velmora
{
// What an audio file's header says, read without decoding the audio.
struct ClipFileInfo
{
    bool valid = false;
    double sampleRate = 44100.0;
    int64_t lengthInSamples = 0; // the frames the file holds
    int numChannels = 2;
    // Set when the header claims more frames than the file holds, which
    // `lengthInSamples` then counts instead.
    juce::String warning;
    // Why a readable header is refused (a sample rate too low to read at);
    // empty otherwise.
    juce::String error;
    bool hasAcidInfo = false;
    bool acidOneShot = false;
    double acidTempo = 0.0;
    int acidBeats = 0;
};

struct ClipTempoGuess
{
    double bpm = 120.0;
    double beats = 0.0;
    bool oneShot = false;
    int source = 3; // 0 ACID data, 1 file name, 2 length, 3 one-shot / project tempo
};

ClipFileInfo readClipFileInfo (const juce::File& file);
// Why `frames` of `file` at `fileRate` are not decoded into a pool at
// `poolRate`, or empty: the rate is too low to read at, or the decode (the
// file's audio and its copy at the pool's rate) would take more memory than
// a file of its size may or this machine holds.
juce::String clipDecodeRefusal (const juce::File& file, int64_t frames, double fileRate, double poolRate);
ClipTempoGuess guessClipTempo (const ClipFileInfo& info, const juce::String& fileName, double projectTempo);
bool isSupportedAudioFile (const juce::File& file);

struct PeakLevel
{
    std::vector<float> mins, maxs;
};

struct DecodedAudio
{
    juce::AudioBuffer<float> buffer; // always two channels
    double sampleRate = 44100.0;
};

// One audio file, decoded at the pool's rate and shared by path.
struct AudioAsset
{
    juce::String path;
    ClipFileInfo info;
    std::array<PeakLevel, 8> peaks;
    int64_t peakFrames = 0;
    bool peaksReady = false;
    std::atomic<bool> ready { false };
    std::atomic<bool> failed { false };
    std::atomic<DecodedAudio*> current { nullptr };
    std::mutex versionsLock;
    std::vector<std::unique_ptr<DecodedAudio>> versions;

    // Readers that may hold a pointer to a published version. A version that
    // is no longer current is freed only while this is zero.
    std::atomic<int> readers { 0 };

    // The file's size, and the memory its decode at the pool's rate takes
    // (zero until one is under way); both guarded by the pool's lock.
    int64_t fileBytes = 0;
    int64_t decodeBytes = 0;

    // Holds a decoded version for as long as the handle lives; null when
    // nothing is published yet. Never blocks or allocates.
    class ReadHandle
    {
    public:
        explicit ReadHandle (AudioAsset& a) noexcept;
        ~ReadHandle();
        ReadHandle (const ReadHandle&) = delete;
        ReadHandle& operator= (const ReadHandle&) = delete;
        const DecodedAudio* get() const noexcept { return audio; }

    private:
        AudioAsset& asset;
        const DecodedAudio* audio = nullptr;
    };

    // Frees superseded versions when no reader can hold one; returns how many remain.
    size_t dropStaleVersions();
};

// Fills the eight peak levels from two-channel audio (level 0: 32 frames a bucket).
void buildPeakLevels (AudioAsset& asset, const juce::AudioBuffer<float>& audio, int64_t frames);

class AudioClipPool
{
public:
    AudioClipPool();
    ~AudioClipPool();

    std::shared_ptr<AudioAsset> getOrLoad (const juce::String& path);
    std::shared_ptr<AudioAsset> get (const juce::String& path) const;
    // The audio thread's lookup: takes no lock and allocates nothing. The
    // asset found stays alive for as long as the returned pointer is held.
    std::shared_ptr<AudioAsset> findForRender (const juce::String& path) const noexcept;
    std::shared_ptr<AudioAsset> reloadFile (const juce::String& path);
    void setSampleRate (double rate);
    double getSampleRate() const noexcept { return sampleRate.load(); }
    bool waitForPendingLoads (int timeoutMs);
    void queueDecode (std::shared_ptr<AudioAsset> asset);

    // Forgets entries whose path is not in `keep`; holders of them keep theirs.
    int pruneExcept (const juce::StringArray& keep);
    // Forgets the entry of `path`; holders of it keep theirs.
    void forget (const juce::String& path);
    int size() const;
    // Frees superseded decoded versions of every asset that no reader holds.
    void dropStaleVersions();

    // Largest frame count a decode accepts.
    static constexpr int64_t kMaxFrames = 1073741823;

    // Why `frames` of `file` at `fileRate` would not be decoded at the pool's
    // rate, or empty. Beside what the file may take by itself
    // (`clipDecodeRefusal`), the files the pool holds share one allowance: a
    // song may name many small files, each within its own.
    juce::String decodeRefusal (const juce::File& file, int64_t frames, double fileRate) const;

    // Frees the entries replaced or forgotten earlier that nothing else holds
    // any more. Never call it on the audio thread.
    void releaseRetired();

    class LoadJob : public juce::ThreadPoolJob
    {
    public:
        LoadJob (AudioClipPool& owner, std::shared_ptr<AudioAsset> a);
        ~LoadJob() override;
        JobStatus runJob() override;

    private:
        AudioClipPool* pool;
        std::shared_ptr<AudioAsset> asset;
    };

private:
    // A copy of `assets`, in the same order, that the render reads without
    // the lock. Replaced whole under `lock` after every change; a replaced
    // copy is freed only while no render is reading.
    using RenderIndex = std::vector<std::pair<juce::String, std::shared_ptr<AudioAsset>>>;
    void publishRenderIndex();
    // Under `lock`: why a decode taking `bytes` of `fileBytes` of a file
    // would not fit beside what the other entries than `path` take, or empty.
    juce::String sharedAllowanceRefusal (const juce::String& path, int64_t fileBytes, int64_t bytes) const;
    // Takes over an entry that left the map.
    void retire (std::shared_ptr<AudioAsset> asset);

    mutable juce::CriticalSection lock;
    std::map<juce::String, std::shared_ptr<AudioAsset>> assets;
    std::unique_ptr<RenderIndex> currentIndex;
    std::vector<std::unique_ptr<RenderIndex>> retiredIndexes;
    std::atomic<const RenderIndex*> renderIndex { nullptr };
    mutable std::atomic<int> renderReaders { 0 };
    // Entries that left the map while someone else still held them. The
    // render's copy of an asset must never be its last one, or the decoded
    // audio would be freed on the audio thread; the pool keeps these until it
    // alone holds them. Guarded by `lock`.
    std::vector<std::shared_ptr<AudioAsset>> retired;
    std::atomic<double> sampleRate { 44100.0 };
    std::atomic<int32_t> pendingJobs { 0 };
    // Its two threads start with the first file to decode: most songs have
    // none, and an offline engine would otherwise start and stop them for nothing.
    std::once_flag threadPoolStarted;
    std::unique_ptr<juce::ThreadPool> threadPool;
};
} // namespace velmora
