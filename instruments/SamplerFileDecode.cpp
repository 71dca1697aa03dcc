/*
 * Reads an audio file into a sampler slot, taking at most kMaxSlotFrames frames and two channels.
 * decodeFile fills a slot of its own and hands it over only once everything has succeeded;
 * loadFileIntoSlot builds on it and passes the result to setSlot. The frame count that decodeFile
 * can report is the one cutNote takes to word its notice.
 */
#include "instruments/BuiltinSampler.h"

#include "document/AudioFileFrames.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace velmora
{
juce::String BuiltinSampler::cutNote (const juce::File& file, juce::int64 framesHeld, double sampleRate)
{
    if (framesHeld <= kMaxSlotFrames)
        return {};
    const auto seconds = [sampleRate] (juce::int64 frames) { return juce::String ((double) frames / sampleRate, 1) + " s"; };
    return "Only the first " + juce::String (kMaxSlotFrames) + " frames (" + seconds (kMaxSlotFrames) + ") of \""
           + file.getFileName() + "\" were taken, and the copy kept in the project holds only those: the file holds "
           + juce::String (framesHeld) + " frames (" + seconds (framesHeld) + ").";
}

bool BuiltinSampler::decodeFile (const juce::File& file, SampleSlot& out, juce::int64* framesHeld)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr || reader->numChannels < 1 || sampleRateRefusal (reader->sampleRate).isNotEmpty())
        return false;

    // A cut file keeps the frames it holds rather than silence up to what its header claims.
    const auto held = (juce::int64) audioFramesHeld (*reader, file);
    // Reported uncut and before the length check, so a caller can compare it with kMaxSlotFrames;
    // it stays untouched when no usable reader was found.
    if (framesHeld != nullptr)
        *framesHeld = held;
    const auto length = (int) juce::jmin (held, kMaxSlotFrames);
    if (length < 2)
        return false;

    SampleSlot slot;
    slot.name = file.getFileNameWithoutExtension();
    slot.sampleRate = reader->sampleRate;
    slot.rootNote = 60;
    // Anything under 2.5 seconds is marked one-shot: at 44100 Hz, fewer than 110250 frames.
    slot.oneShot = length < 2.5 * reader->sampleRate;

    const auto channels = (int) juce::jmin (reader->numChannels, 2u);
    try
    {
        slot.buffer.setSize (channels, length);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    if (! reader->read (&slot.buffer, 0, length, 0, true, channels > 1))
        return false;

    out = std::move (slot);
    return true;
}

bool BuiltinSampler::loadFileIntoSlot (const juce::File& file, int index)
{
    SampleSlot slot;
    if (! decodeFile (file, slot))
        return false;

    if (index >= 0 && index < kMaxSlots)
    {
        // The next lines read slots[index], so the list must reach that far first; the replaced
        // slot's colour and choke group carry over.
        ensureSlotCount (index + 1);
        slot.params.colorIndex = slots[(size_t) index].params.colorIndex;
        slot.params.chokeGroup = slots[(size_t) index].params.chokeGroup;
    }
    setSlot (std::move (slot), index);
    return true;
}
} // namespace velmora
