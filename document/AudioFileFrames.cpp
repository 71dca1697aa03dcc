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
} // namespace

int64_t audioFramesHeld (const juce::AudioFormatReader& reader, const juce::File& file)
{
    const auto format = reader.getFormatName();
    if (format.containsIgnoreCase ("flac"))
        if (const auto decoded = flacFramesDecoded (file); decoded >= 0)
            return std::min ((int64_t) reader.lengthInSamples, decoded);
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
