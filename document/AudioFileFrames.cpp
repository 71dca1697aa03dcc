#include "document/AudioFileFrames.h"

#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <cstring>

namespace velmora
{
namespace
{
// Where the sample data of an uncompressed file starts: the "data" chunk
// of a RIFF/RF64 file, the "SSND" chunk (after its offset and block size)
// of an AIFF one; -1 when the chunks do not say.
int64_t audioDataStart (const juce::File& file)
{
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return -1;
    char form[4] {};
    if (in.read (form, 4) != 4)
        return -1;
    const bool riff = std::memcmp (form, "RIFF", 4) == 0 || std::memcmp (form, "RF64", 4) == 0;
    const bool aiff = std::memcmp (form, "FORM", 4) == 0;
    if (! riff && ! aiff)
        return -1;

    in.setPosition (12);
    for (int chunks = 0; chunks < 4096 && ! in.isExhausted(); ++chunks)
    {
        char id[4] {};
        if (in.read (id, 4) != 4)
            return -1;
        const int64_t size = riff ? (int64_t) (uint32_t) in.readInt() : (int64_t) (uint32_t) in.readIntBigEndian();
        const auto body = in.getPosition();
        if (riff && std::memcmp (id, "data", 4) == 0)
            return body;
        if (aiff && std::memcmp (id, "SSND", 4) == 0)
            return body + 8 + (int64_t) (uint32_t) in.readIntBigEndian();
        if (! in.setPosition (body + size + (size & 1)))
            return -1;
    }
    return -1;
}
// The frames a FLAC stream really gives, decoded to its end (or its first
// fault), or -1 when it cannot be opened. Its header's count is only a
// claim, and the reader pads what the stream lacks with silence.
int64_t flacFramesDecoded (const juce::File& file)
{
    auto* decoder = FLAC__stream_decoder_new();
    if (decoder == nullptr)
        return -1;
    struct Count
    {
        int64_t frames = 0;
        bool faulty = false;
    } count;
    const auto write = [] (const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const[], void* data)
    {
        static_cast<Count*> (data)->frames += (int64_t) frame->header.blocksize;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    };
    const auto error = [] (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* data)
    { static_cast<Count*> (data)->faulty = true; };
    int64_t frames = -1;
    if (FLAC__stream_decoder_init_file (decoder, file.getFullPathName().toRawUTF8(), write, nullptr, error, &count)
        == FLAC__STREAM_DECODER_INIT_STATUS_OK)
    {
        while (! count.faulty && FLAC__stream_decoder_process_single (decoder)
               && FLAC__stream_decoder_get_state (decoder) < FLAC__STREAM_DECODER_END_OF_STREAM)
        {
        }
        frames = count.frames;
        FLAC__stream_decoder_finish (decoder);
    }
    FLAC__stream_decoder_delete (decoder);
    return frames;
}
// The samples per channel the whole MPEG layer III frames of a file add up
// to (an ID3v2 tag skipped, a Xing or Info frame, which holds no audio, left
// out), or -1 when the file does not read as such a stream. Its Xing header's
// frame count, which the reader takes for the length, is only a claim.
int64_t mpegFramesCounted (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return -1;
    const auto* data = static_cast<const uint8_t*> (bytes.getData());
    const auto size = (int64_t) bytes.getSize();
    int64_t at = 0;
    if (size >= 10 && std::memcmp (data, "ID3", 3) == 0)
        at = 10 + (((int64_t) (data[6] & 0x7f) << 21) | ((data[7] & 0x7f) << 14) | ((data[8] & 0x7f) << 7) | (data[9] & 0x7f))
             + ((data[5] & 0x10) != 0 ? 10 : 0);

    static constexpr int kBitRatesV1[16] = { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0 };
    static constexpr int kBitRatesV2[16] = { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0 };
    static constexpr int kRates[3] = { 44100, 48000, 32000 };
    int64_t samples = 0, frames = 0;
    while (at + 4 <= size)
    {
        const auto* h = data + at;
        const int version = (h[1] >> 3) & 3; // 3: MPEG 1, 2: MPEG 2, 0: MPEG 2.5
        const int layer = (h[1] >> 1) & 3;   // 1: layer III
        const int bitRateIndex = h[2] >> 4, rateIndex = (h[2] >> 2) & 3;
        if (h[0] != 0xff || (h[1] & 0xe0) != 0xe0 || version == 1 || layer != 1 || bitRateIndex == 0 || bitRateIndex == 15
            || rateIndex == 3)
        {
            if (frames == 0 && at < size && (at < 65536)) // junk before the first frame
            {
                ++at;
                continue;
            }
            break; // a tag or the end of what was written
        }
        const bool mpeg1 = version == 3;
        const int rate = kRates[rateIndex] >> (mpeg1 ? 0 : (version == 2 ? 1 : 2));
        const int bitRate = (mpeg1 ? kBitRatesV1 : kBitRatesV2)[bitRateIndex] * 1000;
        const int frameBytes = (mpeg1 ? 144 : 72) * bitRate / rate + ((h[2] >> 1) & 1);
        if (frameBytes < 4 || at + frameBytes > size)
            break; // a frame cut short gives nothing
        // The side information before a Xing or Info tag: 32 or 17 bytes (MPEG 1), 17 or 9 (MPEG 2).
        const bool mono = (h[3] >> 6) == 3;
        const int tagAt = 4 + (mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17));
        const bool infoFrame = frames == 0 && frameBytes > tagAt + 4
                               && (std::memcmp (h + tagAt, "Xing", 4) == 0 || std::memcmp (h + tagAt, "Info", 4) == 0);
        if (! infoFrame)
            samples += mpeg1 ? 1152 : 576;
        ++frames;
        at += frameBytes;
    }
    return frames > 0 ? samples : -1;
}
} // namespace

int64_t audioFramesHeld (const juce::AudioFormatReader& reader, const juce::File& file)
{
    const auto format = reader.getFormatName();
    if (format.containsIgnoreCase ("flac"))
        if (const auto decoded = flacFramesDecoded (file); decoded >= 0)
            return std::min ((int64_t) reader.lengthInSamples, decoded);
    if (format.containsIgnoreCase ("mp3"))
        if (const auto counted = mpegFramesCounted (file); counted >= 0)
            return std::min ((int64_t) reader.lengthInSamples, counted);
    if (! (format.containsIgnoreCase ("wav") || format.containsIgnoreCase ("aiff")))
    {
        const auto most = juce::jmax ((int64_t) 0, (int64_t) file.getSize()) * kMostPointsPerCompressedByte
                          / (int64_t) juce::jmax (1u, reader.numChannels);
        return std::min ((int64_t) reader.lengthInSamples, most);
    }
    const auto bytesPerFrame = (int64_t) juce::jmax (1u, reader.numChannels) * (juce::jmax (8u, reader.bitsPerSample) / 8);
    const auto start = juce::jmax ((int64_t) 0, audioDataStart (file));
    const auto held = juce::jmax ((int64_t) 0, (int64_t) file.getSize() - start) / bytesPerFrame;
    return std::min ((int64_t) reader.lengthInSamples, held);
}

int64_t audioDecodeAllowance (int64_t fileBytes)
{
    const auto memory = (int64_t) juce::SystemStats::getMemorySizeInMegabytes() << 20;
    const auto realAudio = memory > 0 ? std::min (int64_t { 1 } << 30, memory / 4) : int64_t { 1 } << 30;
    return std::max (realAudio, (int64_t { 256 } << 20) + 24 * juce::jmax ((int64_t) 0, fileBytes));
}

juce::String decodedSizeRefusal (int64_t decodedBytes, int64_t fileBytes)
{
    const auto allowance = audioDecodeAllowance (fileBytes);
    if (decodedBytes <= allowance)
        return {};
    return "The audio file would take " + juce::File::descriptionOfSizeInBytes (decodedBytes)
           + " of memory once decoded, more than a file of " + juce::File::descriptionOfSizeInBytes (fileBytes)
           + " may take (" + juce::File::descriptionOfSizeInBytes (allowance) + ").";
}

juce::String sampleRateRefusal (double sampleRate)
{
    if (sampleRate >= kMinAudioSampleRate)
        return {};
    return "The audio file's sample rate of " + juce::String (sampleRate, 2).trimCharactersAtEnd ("0").trimCharactersAtEnd (".")
           + " Hz is below the lowest the program reads (" + juce::String ((int) kMinAudioSampleRate) + " Hz).";
}
} // namespace velmora
