#pragma once

#include "document/AtomicFile.h"
#include "engine/AudioWriters.h"
#include "engine/OfflineRender.h"

#include <atomic>
#include <functional>
#include <memory>
#include <utility>

namespace velmora
{
// Export options; the dialog keeps the last one used.
struct MixdownSettings
{
    int format = 0; // 0 WAV, 1 OGG Vorbis, 2 MP3
    double sampleRate = 44100.0;
    int wavBitDepth = 24;
    bool dither = true;
    int oggQuality = 6;
    bool mp3Vbr = false;
    int mp3BitRate = 320;
    int mp3VbrQuality = 2;
    int range = 0; // 0 whole song, 1 loop region
    bool includeTail = true;
};

struct MixdownResult
{
    bool ok = false;
    juce::String error;
    double seconds = 0.0;
    float peak = 0.0f;
    std::vector<SilentInstrument> silentInstruments;
};

// An arrangement render encoded block by block into a temporary file beside
// the target; only a complete export replaces the target.
class MixdownJob
{
public:
    MixdownJob();
    ~MixdownJob();

    static std::unique_ptr<MixdownJob> create (const Project& song, const MixdownSettings& settings,
                                               const juce::File& target, juce::String& error);
    static std::unique_ptr<MixdownJob> prepare (const Project& song, const MixdownSettings& settings,
                                                juce::String& error);

    bool run (const std::function<void (double)>& progress, const std::atomic<bool>* cancel);
    double lengthSeconds() const noexcept;

    static std::pair<double, double> rangeFor (const Project& song, int range);

    MixdownSettings settings;
    std::unique_ptr<OfflineRenderJob> render;
    std::unique_ptr<audioexport::EncodedAudioWriter> writer;
    std::unique_ptr<AtomicFileWriter> tempFile; // reset, it removes the partial file
    juce::File target;
    juce::String error;
    int64_t samplesWritten = 0;
    float peak = 0.0f;

private:
    JUCE_DECLARE_NON_COPYABLE (MixdownJob)
};

// Where the arrangement ends: the last end of a clip on a real track.
double arrangementEndBeat (const Project& song);

MixdownResult runMixdownExport (const Project& song, const MixdownSettings& settings, const juce::File& target,
                                const std::function<void (double)>& progress, const std::atomic<bool>* cancel);
} // namespace velmora
