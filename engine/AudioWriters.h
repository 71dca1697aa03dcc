#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace velmora
{
struct MixdownSettings;

// A recording take's file writer. The audio thread queues blocks into a FIFO
// without a lock or a wait; the writer thread drains it to the file each
// time it looks, every few milliseconds. (JUCE's threaded writer wakes its
// thread on every block, which takes a mutex on the audio thread.)
class TakeWriter : private juce::TimeSliceClient
{
public:
    TakeWriter (std::unique_ptr<juce::AudioFormatWriter> writer, juce::TimeSliceThread& thread, int bufferSamples);
    // Writes what is still queued and closes the file.
    ~TakeWriter() override;

    // Audio thread: queues the block, one pointer per channel of the file;
    // false, with nothing queued, when the FIFO has no room for all of it.
    bool write (const float* const* data, int numSamples) noexcept;

private:
    int useTimeSlice() override;
    // Writes up to a quarter of the FIFO; the number of samples written.
    int writePending();

    std::unique_ptr<juce::AudioFormatWriter> writer;
    juce::TimeSliceThread& thread;
    juce::AbstractFifo fifo;
    juce::AudioBuffer<float> buffer;
    std::atomic<bool> running { true };

    JUCE_DECLARE_NON_COPYABLE (TakeWriter)
};

namespace audioexport
{
    // Encodes stereo blocks into the output stream it owns.
    class EncodedAudioWriter
    {
    public:
        virtual ~EncodedAudioWriter() = default;
        virtual bool write (const juce::AudioBuffer<float>& buffer, int numSamples) = 0;
        // Completes and closes the file; false when any of it could not be
        // written (the file is then not whole).
        virtual bool finish (juce::String& error) = 0;
    };

    // WAV and OGG Vorbis through JUCE's writers; 16-bit WAV may be dithered.
    // 16-bit WAV is rounded to its steps here: JUCE's own 16-bit path
    // truncates, which moves every file down by half a step.
    class JuceFormatWriter : public EncodedAudioWriter
    {
    public:
        JuceFormatWriter (std::unique_ptr<juce::AudioFormatWriter> writer, bool shouldDither,
                          bool roundsToSixteenBits = false);

        bool write (const juce::AudioBuffer<float>& buffer, int numSamples) override;
        bool finish (juce::String& error) override;

        // One uniform value in [0, 1) from the writer's generator.
        double nextUniform() noexcept;

    private:
        bool writeBlock (const juce::AudioBuffer<float>& buffer, int numSamples);
        bool writeSixteenBits (const juce::AudioBuffer<float>& buffer, int numSamples);
        void prepareSteps (int channels, int numSamples);
        // Moves what is left of the pool to its front and fills the rest.
        void refillPool() noexcept;

        // Drawn ahead in a block, so that the generator's chain of dependent
        // steps runs as several independent ones: each entry is an accepted
        // draw's 24-bit value, taken in the generator's order.
        static constexpr int kPoolSize = 4096;
        std::array<uint32_t, kPoolSize> pool {};
        int poolRead = 0, poolEnd = 0;

        std::unique_ptr<juce::AudioFormatWriter> formatWriter;
        bool writeFailed = false;
        bool dither = false;
        juce::AudioBuffer<float> ditherBuffer;
        uint32_t ditherState = 0x1E3779BA; // after the last value drawn into the pool
        bool sixteenBits = false;
        std::vector<int> steps; // channel after channel, left-justified 32-bit
        std::vector<int*> channelSteps; // into `steps`, one a channel and a null
    };

    // MP3 through the LAME encoder.
    class LameMp3Writer : public EncodedAudioWriter
    {
    public:
        LameMp3Writer (std::unique_ptr<juce::OutputStream> stream, const MixdownSettings& settings);
        ~LameMp3Writer() override;

        bool write (const juce::AudioBuffer<float>& buffer, int numSamples) override;
        bool finish (juce::String& error) override;

        bool isOpen() const noexcept { return encoder != nullptr; }
        const juce::String& getError() const noexcept { return openError; }

    private:
        void* encoder = nullptr; // lame_global_flags*
        std::unique_ptr<juce::OutputStream> stream;
        bool writeFailed = false;
        std::vector<unsigned char> mp3Buffer;
        int64_t dataStart = 0;
        juce::String openError;
    };

    std::unique_ptr<EncodedAudioWriter> createWriter (std::unique_ptr<juce::OutputStream> stream,
                                                      const MixdownSettings& settings, juce::String& error);

    juce::String formatName (int format);
    juce::String fileExtension (int format);
    juce::Array<int> sampleRatesFor (int format);
    bool isFormatAvailable (int format);
    juce::Array<int> mp3BitRates();
    juce::StringArray oggQualityOptions();
} // namespace audioexport
} // namespace velmora
