#include "engine/AudioWriters.h"
#include "engine/MixdownExport.h"

#include <lame/lame.h>

#include <algorithm>
#include <cmath>

#include <emmintrin.h>

namespace velmora::audioexport
{
namespace
{
    lame_global_flags* lameOf (void* handle) noexcept { return static_cast<lame_global_flags*> (handle); }
} // namespace

// --- JUCE writers -------------------------------------------------------------
JuceFormatWriter::JuceFormatWriter (std::unique_ptr<juce::AudioFormatWriter> writer, bool shouldDither,
                                    bool roundsToSixteenBits)
    : formatWriter (std::move (writer)), dither (shouldDither), sixteenBits (roundsToSixteenBits)
{
}

namespace
{
    // Minimal-standard generator: multiplier 48271, modulus 2^31 - 1.
    constexpr uint32_t kModulus = 2147483647u;
    constexpr int kLanes = 8;

    // The modulus is 2^31 - 1, so the remainder is the sum of the product's
    // low 31 bits and the bits above them, taken once more past the modulus:
    // a division per draw would cost more than the rest of the export.
    constexpr uint32_t mulMod (uint32_t a, uint32_t b) noexcept
    {
        const auto product = (uint64_t) a * b;
        auto folded = (uint32_t) (product & 0x7fffffffu) + (uint32_t) (product >> 31);
        return folded >= kModulus ? folded - kModulus : folded;
    }

    constexpr uint32_t multiplierPower (int n) noexcept
    {
        uint32_t m = 1;
        for (int i = 0; i < n; ++i)
            m = mulMod (m, 48271u);
        return m;
    }

    constexpr auto kLaneMultipliers = [] {
        std::array<uint32_t, kLanes> m {};
        for (int i = 0; i < kLanes; ++i)
            m[(size_t) i] = multiplierPower (i + 1);
        return m;
    }();
    constexpr uint32_t kLaneStride = multiplierPower (kLanes);

    // floor (x * 32768 + 0.5) held to the 16-bit range, as a left-justified
    // 32-bit step. Clamping before the floor changes nothing, and inside the
    // range truncation corrected for negative values is the floor.
    int sixteenBitStep (double x) noexcept
    {
        // Without branches: the dither makes the sign of each sample a coin toss.
        const auto y = std::max (-32768.0, std::min (32767.0, x * 32768.0 + 0.5));
        const auto truncated = (int) y;
        return (truncated - (int) ((double) truncated > y)) * 65536;
    }

    // The same for two samples at once, lane for lane the same operations.
    __m128i sixteenBitSteps (__m128d x) noexcept
    {
        const auto scaled = _mm_add_pd (_mm_mul_pd (x, _mm_set1_pd (32768.0)), _mm_set1_pd (0.5));
        const auto y = _mm_max_pd (_mm_min_pd (scaled, _mm_set1_pd (32767.0)), _mm_set1_pd (-32768.0));
        const auto truncated = _mm_cvttpd_epi32 (y);
        const auto above = _mm_cmpgt_pd (_mm_cvtepi32_pd (truncated), y);
        const auto borrow = _mm_shuffle_epi32 (_mm_castpd_si128 (above), _MM_SHUFFLE (3, 3, 2, 0));
        return _mm_slli_epi32 (_mm_add_epi32 (truncated, borrow), 16);
    }

    // The dither of one sample in units of 2^-39, a whole number: the
    // difference of two draws of 2^-24 steps, scaled to one 16-bit step.
    constexpr double kDitherUnit = 1.0 / 16777216.0 / 32768.0;
} // namespace

void JuceFormatWriter::refillPool() noexcept
{
    const auto left = poolEnd - poolRead;
    for (int i = 0; i < left; ++i)
        pool[(size_t) i] = pool[(size_t) (poolRead + i)];
    poolRead = 0;
    poolEnd = left;

    // Lane j follows the sequence from draw j + 1, stepping by eight draws,
    // so one round of the lanes gives the next eight draws in order. The
    // lanes sit two to a register, one in the low half of each 64-bit slot.
    // Values above the largest multiple of 127 x 2^24 are thrown away so
    // that the 24-bit result stays uniform; at most one entry is kept per
    // draw, so the pool cannot overflow.
    // The loops over the lanes are unrolled so that the lanes stay in
    // registers from one round to the next.
    __m128i lanes[kLanes / 2];
#pragma GCC unroll 4
    for (int j = 0; j < kLanes / 2; ++j)
        lanes[j] = _mm_set_epi64x (mulMod (ditherState, kLaneMultipliers[(size_t) (2 * j + 1)]),
                                   mulMod (ditherState, kLaneMultipliers[(size_t) (2 * j)]));
    const auto stride = _mm_set1_epi64x (kLaneStride);
    const auto low31 = _mm_set1_epi64x (0x7fffffff);
    const auto one = _mm_set1_epi64x (1);
    const auto largest = _mm_set1_epi32 ((1 << 24) - 1);
    // floor (n / 127) for n below 2^31 as (n * m) >> 38: m exceeds 2^38 / 127
    // by less than 2^7 / 127, too little to carry any quotient over.
    const auto reciprocal = _mm_set1_epi64x (2164392969u);

    const auto rounds = (kPoolSize - left) / kLanes;
    auto end = (size_t) left;
    for (int round = 0; round < rounds; ++round)
    {
        // The draws less one are 31-bit numbers with a zero high half; a draw
        // is thrown away exactly when its quotient reaches 2^24.
        __m128i quotients[kLanes / 2];
#pragma GCC unroll 4
        for (int j = 0; j < kLanes / 2; ++j)
            quotients[j] = _mm_srli_epi64 (_mm_mul_epu32 (_mm_sub_epi64 (lanes[j], one), reciprocal), 38);
        // Two registers of four 32-bit values each, in the lanes' order.
        const auto pack = [] (__m128i a, __m128i b) {
            return _mm_castps_si128 (_mm_shuffle_ps (_mm_castsi128_ps (a), _mm_castsi128_ps (b), _MM_SHUFFLE (2, 0, 2, 0)));
        };
        const auto first = pack (quotients[0], quotients[1]);
        const auto second = pack (quotients[2], quotients[3]);
        const auto anyRejected = _mm_cmpgt_epi32 (_mm_or_si128 (first, second), largest);
        if (_mm_movemask_epi8 (anyRejected) == 0)
        {
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (pool.data() + end), first);
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (pool.data() + end + 4), second);
            end += kLanes;
        }
        else
        {
            alignas (16) uint32_t values[kLanes];
            _mm_store_si128 (reinterpret_cast<__m128i*> (values), first);
            _mm_store_si128 (reinterpret_cast<__m128i*> (values + 4), second);
            for (int j = 0; j < kLanes; ++j)
            {
                pool[end] = values[j];
                end += values[j] < (1u << 24) ? 1u : 0u;
            }
        }

        if (round + 1 < rounds)
#pragma GCC unroll 4
            for (auto& lane : lanes)
            {
                const auto product = _mm_mul_epu32 (lane, stride);
                const auto folded = _mm_add_epi64 (_mm_and_si128 (product, low31), _mm_srli_epi64 (product, 31));
                // The sum is at least the modulus exactly when one more reaches
                // 2^31, and then it less the modulus is one more's low 31 bits.
                const auto past = _mm_srli_epi64 (_mm_add_epi64 (folded, one), 31);
                lane = _mm_and_si128 (_mm_add_epi64 (folded, past), low31);
            }
    }
    ditherState = (uint32_t) _mm_cvtsi128_si32 (_mm_unpackhi_epi64 (lanes[kLanes / 2 - 1], lanes[kLanes / 2 - 1]));
    poolEnd = (int) end;
}

double JuceFormatWriter::nextUniform() noexcept
{
    if (poolRead == poolEnd)
        refillPool();
    return (double) pool[(size_t) poolRead++] * (1.0 / 16777216.0);
}

bool JuceFormatWriter::write (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    if (writeBlock (buffer, numSamples))
        return true;
    writeFailed = true;
    return false;
}

bool JuceFormatWriter::writeBlock (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    if (formatWriter == nullptr || numSamples <= 0)
        return numSamples == 0;

    if (! dither)
        return sixteenBits ? writeSixteenBits (buffer, numSamples)
                           : formatWriter->writeFromAudioSampleBuffer (buffer, 0, numSamples);

    const auto channels = buffer.getNumChannels();
    if (sixteenBits)
    {
        // The dithered sample is rounded as it is made, with no pass between.
        prepareSteps (channels, numSamples);
        for (int c = 0; c < channels; ++c)
        {
            const auto* in = buffer.getReadPointer (c);
            auto* out = channelSteps[(size_t) c];
            int i = 0;
            while (i < numSamples)
            {
                if (poolEnd - poolRead < 4)
                    refillPool();
                const auto* draws = pool.data() + poolRead;
                const auto n = std::min (numSamples - i, (poolEnd - poolRead) / 2);
                int k = 0;
                for (; k + 2 <= n; k += 2)
                {
                    // The four draws of two samples, their first draws in the
                    // low half and their second draws in the high half.
                    const auto pairs = _mm_shuffle_epi32 (
                        _mm_loadu_si128 (reinterpret_cast<const __m128i*> (draws + 2 * k)), _MM_SHUFFLE (3, 1, 2, 0));
                    const auto d = _mm_cvtepi32_pd (_mm_sub_epi32 (pairs, _mm_srli_si128 (pairs, 8)));
                    const auto x = _mm_add_pd (_mm_cvtps_pd (_mm_castsi128_ps (_mm_loadl_epi64 (
                                                   reinterpret_cast<const __m128i*> (in + i + k)))),
                                               _mm_mul_pd (d, _mm_set1_pd (kDitherUnit)));
                    const auto rounded = _mm_cvtps_pd (_mm_cvtpd_ps (x));
                    _mm_storel_epi64 (reinterpret_cast<__m128i*> (out + i + k), sixteenBitSteps (rounded));
                }
                for (; k < n; ++k)
                {
                    const auto d = (double) ((int) draws[2 * k] - (int) draws[2 * k + 1]) * kDitherUnit;
                    out[i + k] = sixteenBitStep ((double) (float) (in[i + k] + d));
                }
                poolRead += 2 * n;
                i += n;
            }
        }
        return formatWriter->write (const_cast<const int**> (channelSteps.data()), numSamples);
    }

    // Triangular dither of plus or minus one step of a 16-bit sample.
    constexpr double step = 1.0 / 32768.0;
    if (ditherBuffer.getNumSamples() < numSamples || ditherBuffer.getNumChannels() != channels)
        ditherBuffer.setSize (channels, numSamples, false, false, true);
    for (int c = 0; c < channels; ++c)
    {
        const auto* in = buffer.getReadPointer (c);
        auto* out = ditherBuffer.getWritePointer (c);
        for (int i = 0; i < numSamples; ++i)
        {
            const auto u1 = nextUniform();
            const auto u2 = nextUniform();
            out[i] = (float) (in[i] + (u1 - u2) * step);
        }
    }
    return formatWriter->writeFromAudioSampleBuffer (ditherBuffer, 0, numSamples);
}

void JuceFormatWriter::prepareSteps (int channels, int numSamples)
{
    if (steps.size() < (size_t) channels * (size_t) numSamples)
        steps.resize ((size_t) channels * (size_t) numSamples);
    channelSteps.assign ((size_t) channels + 1, nullptr);
    for (int c = 0; c < channels; ++c)
        channelSteps[(size_t) c] = steps.data() + (size_t) c * (size_t) numSamples;
}

bool JuceFormatWriter::writeSixteenBits (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    const auto channels = buffer.getNumChannels();
    prepareSteps (channels, numSamples);
    for (int c = 0; c < channels; ++c)
    {
        const auto* in = buffer.getReadPointer (c);
        auto* out = channelSteps[(size_t) c];
        int i = 0;
        for (; i + 2 <= numSamples; i += 2)
            _mm_storel_epi64 (reinterpret_cast<__m128i*> (out + i),
                              sixteenBitSteps (_mm_cvtps_pd (_mm_castsi128_ps (
                                  _mm_loadl_epi64 (reinterpret_cast<const __m128i*> (in + i))))));
        for (; i < numSamples; ++i)
            out[i] = sixteenBitStep ((double) in[i]);
    }
    return formatWriter->write (const_cast<const int**> (channelSteps.data()), numSamples);
}

bool JuceFormatWriter::finish (juce::String& error)
{
    if (formatWriter == nullptr)
    {
        error = "The encoder was not open.";
        return false;
    }
    // JUCE's WAV writer says nothing of a failed write of its header or of
    // what its stream still buffers; its flush does, so it is asked first.
    const auto isWav = formatWriter->getFormatName().containsIgnoreCase ("WAV");
    const auto flushed = ! isWav || formatWriter->flush();
    formatWriter.reset(); // completes the header and closes the stream
    if (writeFailed || ! flushed)
    {
        error = "Could not write the whole file.";
        return false;
    }
    return true;
}

// --- LAME ----------------------------------------------------------------------
LameMp3Writer::LameMp3Writer (std::unique_ptr<juce::OutputStream> output, const MixdownSettings& settings)
    : stream (std::move (output))
{
    auto* lame = lame_init();
    if (lame == nullptr || stream == nullptr)
    {
        if (lame != nullptr)
            lame_close (lame);
        openError = "Could not start the MP3 encoder.";
        return;
    }

    const auto rate = (int) std::lround (settings.sampleRate);
    lame_set_in_samplerate (lame, rate);
    // LAME would otherwise pick a lower output rate by itself for low bit
    // rates and VBR qualities; the file keeps the rate the user chose.
    lame_set_out_samplerate (lame, rate > 48000 ? (rate % 44100 == 0 ? 44100 : 48000) : rate);
    lame_set_num_channels (lame, 2);
    lame_set_mode (lame, JOINT_STEREO);
    lame_set_quality (lame, 2);
    if (settings.mp3Vbr)
    {
        lame_set_VBR (lame, vbr_default);
        lame_set_VBR_quality (lame, (float) juce::jlimit (0, 9, settings.mp3VbrQuality));
    }
    else
    {
        lame_set_VBR (lame, vbr_off);
        lame_set_brate (lame, juce::jlimit (32, 320, settings.mp3BitRate));
    }
    lame_set_bWriteVbrTag (lame, 1);

    if (lame_init_params (lame) < 0)
    {
        openError = "The MP3 encoder rejected these settings.";
        lame_close (lame);
        return;
    }

    encoder = lame;
    dataStart = stream->getPosition();
}

LameMp3Writer::~LameMp3Writer()
{
    if (encoder != nullptr)
        lame_close (lameOf (encoder));
    stream.reset();
}

bool LameMp3Writer::write (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    if (encoder == nullptr || numSamples < 1)
        return numSamples == 0;

    const auto needed = (size_t) (numSamples * 5 / 4 + 7200);
    if (mp3Buffer.size() < needed)
        mp3Buffer.resize (needed);

    const auto* left = buffer.getReadPointer (0);
    const auto* right = buffer.getReadPointer (buffer.getNumChannels() > 1 ? 1 : 0);
    const auto encoded = lame_encode_buffer_ieee_float (lameOf (encoder), left, right, numSamples, mp3Buffer.data(),
                                                        (int) mp3Buffer.size());
    if (encoded < 0)
        return false;
    if (encoded == 0)
        return true;
    if (stream->write (mp3Buffer.data(), (size_t) encoded))
        return true;
    writeFailed = true;
    return false;
}

bool LameMp3Writer::finish (juce::String& error)
{
    if (encoder == nullptr)
    {
        error = "The MP3 encoder was not open.";
        return false;
    }

    if (mp3Buffer.size() < 7200)
        mp3Buffer.resize (7200);
    const auto flushed = lame_encode_flush (lameOf (encoder), mp3Buffer.data(), (int) mp3Buffer.size());
    if (flushed < 0 || (flushed > 0 && ! stream->write (mp3Buffer.data(), (size_t) flushed)))
    {
        error = "Could not finish the MP3 stream.";
        return false;
    }

    // The first frame LAME wrote is a placeholder for the tag that tells
    // players the exact length and the encoder delay.
    if (mp3Buffer.size() < 2880)
        mp3Buffer.resize (2880);
    const auto tag = lame_get_lametag_frame (lameOf (encoder), mp3Buffer.data(), mp3Buffer.size());
    bool written = ! writeFailed;
    if (tag > 0 && tag <= mp3Buffer.size())
    {
        const auto end = stream->getPosition();
        written = written && stream->setPosition (dataStart) && stream->write (mp3Buffer.data(), tag)
               && stream->setPosition (end);
    }

    stream->flush();
    lame_close (lameOf (encoder));
    encoder = nullptr;
    stream.reset();
    if (! written)
    {
        error = "Could not write the whole file.";
        return false;
    }
    return true;
}

// --- choosing ------------------------------------------------------------------
std::unique_ptr<EncodedAudioWriter> createWriter (std::unique_ptr<juce::OutputStream> stream,
                                                  const MixdownSettings& settings, juce::String& error)
{
    if (stream == nullptr)
    {
        error = "No output stream.";
        return nullptr;
    }

    switch (settings.format)
    {
        case 0:
        {
            const auto bits = settings.wavBitDepth == 16 || settings.wavBitDepth == 24 ? settings.wavBitDepth : 32;
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer (
                wav.createWriterFor (stream.get(), settings.sampleRate, 2, bits, {}, 0));
            if (writer == nullptr)
            {
                error = "Could not create the WAV file.";
                return nullptr;
            }
            stream.release(); // the JUCE writer owns it now
            return std::make_unique<JuceFormatWriter> (std::move (writer), bits == 16 && settings.dither, bits == 16);
        }
        case 1:
        {
            juce::OggVorbisAudioFormat ogg;
            const auto q = juce::jlimit (0, ogg.getQualityOptions().size() - 1, settings.oggQuality);
            std::unique_ptr<juce::AudioFormatWriter> writer (
                ogg.createWriterFor (stream.get(), settings.sampleRate, 2, 16, {}, q));
            if (writer == nullptr)
            {
                error = "Could not create the OGG file (unsupported sample rate?).";
                return nullptr;
            }
            stream.release();
            return std::make_unique<JuceFormatWriter> (std::move (writer), false);
        }
        case 2:
        {
            auto writer = std::make_unique<LameMp3Writer> (std::move (stream), settings);
            if (! writer->isOpen())
            {
                error = writer->getError();
                return nullptr;
            }
            return writer;
        }
        default:
            error = "Unknown format.";
            return nullptr;
    }
}

juce::String formatName (int format)
{
    switch (format)
    {
        case 1: return "OGG Vorbis";
        case 2: return "MP3";
        default: return "WAV";
    }
}

juce::String fileExtension (int format)
{
    switch (format)
    {
        case 1: return ".ogg";
        case 2: return ".mp3";
        default: return ".wav";
    }
}

juce::Array<int> sampleRatesFor (int format)
{
    if (format == 2)
        return { 32000, 44100, 48000 };
    return { 44100, 48000, 88200, 96000 };
}

bool isFormatAvailable (int format)
{
    return format >= 0 && format <= 2;
}

juce::Array<int> mp3BitRates()
{
    return { 96, 128, 160, 192, 224, 256, 320 };
}

juce::StringArray oggQualityOptions()
{
    return juce::OggVorbisAudioFormat().getQualityOptions();
}
} // namespace velmora::audioexport

namespace velmora
{
// --- recording takes ------------------------------------------------------------
TakeWriter::TakeWriter (std::unique_ptr<juce::AudioFormatWriter> w, juce::TimeSliceThread& t, int bufferSamples)
    : writer (std::move (w)),
      thread (t),
      fifo (juce::jmax (bufferSamples, 1024)),
      buffer (juce::jmax (1, writer->getNumChannels()), juce::jmax (bufferSamples, 1024))
{
    thread.addTimeSliceClient (this);
}

TakeWriter::~TakeWriter()
{
    running.store (false);
    thread.removeTimeSliceClient (this);
    while (writePending() > 0)
    {
    }
}

bool TakeWriter::write (const float* const* data, int numSamples) noexcept
{
    if (numSamples <= 0 || ! running.load (std::memory_order_relaxed))
        return true;

    int start1, size1, start2, size2;
    fifo.prepareToWrite (numSamples, start1, size1, start2, size2);
    if (size1 + size2 < numSamples)
        return false;

    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        buffer.copyFrom (c, start1, data[c], size1);
        if (size2 > 0)
            buffer.copyFrom (c, start2, data[c] + size1, size2);
    }
    fifo.finishedWrite (size1 + size2);
    return true;
}

int TakeWriter::useTimeSlice()
{
    return writePending() > 0 ? 0 : 10;
}

int TakeWriter::writePending()
{
    int start1, size1, start2, size2;
    fifo.prepareToRead (fifo.getTotalSize() / 4, start1, size1, start2, size2);
    if (size1 <= 0)
        return 0;

    writer->writeFromAudioSampleBuffer (buffer, start1, size1);
    if (size2 > 0)
        writer->writeFromAudioSampleBuffer (buffer, start2, size2);
    fifo.finishedRead (size1 + size2);
    return size1 + size2;
}
} // namespace velmora
