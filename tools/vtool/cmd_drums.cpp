/*
 * Renders drum kits to WAV files from a typed list of notes, and passes audio files through the
 * speaker simulation, with no sound device in either case. Both commands check their options
 * first, work block by block in memory and write the result at the end, so a bad option leaves no
 * output file. The drum side turns the note list into events, loads a kit, prepares the processor
 * and hands each event to the block it falls in. The speaker side reads the whole input, makes it
 * stereo and processes it in place. The "drums editor" form is handed on to runDrumEditor.
 */
#include "tools/vtool/DrumViews.h"
#include "tools/vtool/Vtool.h"

#include "document/AudioFileFrames.h"
#include "drums/FactoryKits.h"
#include "drums/KitFile.h"
#include "drums/VelmoraDrumsProcessor.h"
#include "shared/speaker/SpeakerParameters.h"
#include "shared/speaker/SpeakerSimulator.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <new>

namespace
{
constexpr int blockSize = 512;
// Limits note starts, rendered length and speaker input alike. At the highest --rate, 600 s is
// 230,400,000 samples per channel, which still fits the int used for lengths.
constexpr double maxSeconds = 600.0;

struct NoteEvent
{
    int note;
    double seconds;
    int velocity;
};

// "36,38@0.5,42@1:90": note, optional start in seconds (else every quarter second), optional velocity.
bool parseNotes (const juce::String& list, std::vector<NoteEvent>& notes, juce::String& error)
{
    const auto items = juce::StringArray::fromTokens (list, ",", "");
    for (int i = 0; i < items.size(); ++i)
    {
        auto item = items[i].trim();
        NoteEvent e { 0, i * 0.25, 127 };
        // Velocity is cut off first, so that what follows "@" is the time alone. "42@1:90" gives
        // velocity 90, leaves "42@1", and then gives 1 second and note 42.
        if (item.containsChar (':'))
        {
            e.velocity = item.fromLastOccurrenceOf (":", false, false).getIntValue();
            item = item.upToLastOccurrenceOf (":", false, false);
        }
        if (item.containsChar ('@'))
        {
            e.seconds = item.fromFirstOccurrenceOf ("@", false, false).getDoubleValue();
            item = item.upToFirstOccurrenceOf ("@", false, false);
        }
        // Text that is not a number reads as 0, so a velocity such as ":x" is caught by the lower
        // limit of 1. The note must be all digits, which also shuts out negative ones.
        if (! item.containsOnly ("0123456789") || item.isEmpty() || item.getIntValue() > 127 || e.velocity < 1 || e.velocity > 127
            || e.seconds < 0.0 || e.seconds > maxSeconds)
        {
            error = "bad note \"" + items[i] + "\" (use NOTE[@SECONDS][:VELOCITY], note 0..127, velocity 1..127)";
            return false;
        }
        e.note = item.getIntValue();
        notes.push_back (e);
    }
    if (notes.empty())
        error = "no notes given";
    return ! notes.empty();
}

using vtool::optionValue;

// Digits mean a factory kit index, anything else a kit file. Returns false with error set if the
// index is too high or the file cannot be read.
bool loadKit (VelmoraDrumsProcessor& processor, const juce::String& kit, juce::String& error)
{
    if (kit.containsOnly ("0123456789") && kit.isNotEmpty())
    {
        const int index = kit.getIntValue();
        if (index >= veldrum::numFactoryKits())
        {
            error = "factory kit " + kit + " does not exist (0.." + juce::String (veldrum::numFactoryKits() - 1) + ")";
            return false;
        }
        processor.setCurrentProgram (index);
        return true;
    }
    // Read into a local patch first, so a failed read leaves the processor as it was.
    veldrum::DrumPatch patch;
    if (! veldrum::readKitFile (vtool::fileArg (kit), patch, error))
        return false;
    processor.applyPatch (patch);
    return true;
}

int renderDrums (const juce::StringArray& args)
{
    // The whole list is passed on with "editor" still in front, because runDrumEditor expects the
    // song at args[1].
    if (! args.isEmpty() && args[0] == "editor")
        return vtool::drumviews::runDrumEditor (args);
    if (args.size() < 3 || args[0] != "render")
        return vtool::fail ("usage: drums render KIT OUT.wav --notes LIST [--seconds S] [--rate HZ]");

    std::vector<NoteEvent> notes;
    juce::String error;
    if (! parseNotes (optionValue (args, "--notes", {}), notes, error))
        return vtool::fail (error);

    const double rate = optionValue (args, "--rate", "44100").getDoubleValue();
    // Also catches text that is not a number, since that reads as 0.
    if (rate < 8000.0 || rate > 384000.0)
        return vtool::fail ("--rate must lie between 8000 and 384000");
    double lastNote = 0.0;
    for (const auto& n : notes)
        lastNote = std::max (lastNote, n.seconds);
    // By default the file runs 2 s past the start of the last note, leaving room for its sound to
    // fade: notes at 0, 0.25 and 0.5 s give 2.5 s. A last note later than 598 s needs its own
    // --seconds, as the default would pass the limit.
    const double seconds = optionValue (args, "--seconds", juce::String (lastNote + 2.0)).getDoubleValue();
    if (seconds <= 0.0 || seconds > maxSeconds)
        return vtool::fail ("--seconds must lie between 0 and 600");

    VelmoraDrumsProcessor processor;
    if (! loadKit (processor, args[1], error))
        return vtool::fail (error);

    // Rounded up so that a part of a sample is not lost. 2.5 s at 44100 Hz is 110250 samples: 215
    // full blocks and a last one of 170.
    const int total = (int) std::ceil (seconds * rate);
    juce::AudioBuffer<float> out (2, total);
    // Has to come before the first processBlock, and names the largest block that will follow.
    processor.prepareToPlay (rate, blockSize);
    juce::AudioBuffer<float> block (2, blockSize);
    for (int start = 0; start < total; start += blockSize)
    {
        const int n = std::min (blockSize, total - start);
        // The last block may be shorter. The final true lets the buffer shrink within the memory
        // it has instead of allocating again.
        block.setSize (2, n, false, false, true);
        juce::MidiBuffer midi;
        for (const auto& e : notes)
        {
            // The block covers start up to but not including start + n, so a note falls into one
            // block and is not sent twice. At 44100 Hz a note at 0.5 s is sample 22050, which is
            // offset 34 in the block starting at 22016. Notes at or after the end of the file are
            // not sent.
            const auto at = (juce::int64) std::llround (e.seconds * rate);
            if (at >= start && at < start + n)
                midi.addEvent (juce::MidiMessage::noteOn (1, e.note, (juce::uint8) e.velocity), (int) (at - start));
        }
        processor.processBlock (block, midi);
        for (int c = 0; c < 2; ++c)
            out.copyFrom (c, start, block, c, 0, n);
    }

    const auto file = vtool::fileArg (args[2]);
    if (! vtool::writeWavFile (file, out, rate, error))
        return vtool::fail (error);

    // Hits counted by the processor for each pad. Set beside the number of notes asked for, they
    // show which notes reached a pad.
    juce::Array<juce::var> hits;
    for (int pad = 0; pad < veldrum::numPads; ++pad)
        hits.add ((int) processor.getPadHits (pad));
    return vtool::printJson (vtool::object ({
        { "file", file.getFullPathName() },
        { "kit", processor.getPresetName() },
        { "bank", processor.getBankName() },
        { "sampleRate", rate },
        { "samples", total },
        { "notes", (int) notes.size() },
        { "padHits", hits },
        { "peak", std::max (out.getMagnitude (0, 0, total), out.getMagnitude (1, 0, total)) },
    }));
}

// Writes one PARAM=VALUE setting into p. On false, p is unchanged and error says whether the form
// or the name was wrong.
bool applySetting (retrospeaker::SpeakerParams& p, const juce::String& setting, juce::String& error)
{
    const auto name = setting.upToFirstOccurrenceOf ("=", false, false).trim();
    const auto text = setting.fromFirstOccurrenceOf ("=", false, false).trim();
    if (! setting.containsChar ('=') || text.isEmpty())
    {
        error = "--set takes PARAM=VALUE, got \"" + setting + "\"";
        return false;
    }
    const float v = text.getFloatValue();
    // Pairs each name with the address of its field in p, so a plain float parameter needs just
    // one more entry here. The values are stored as typed, without a range check.
    const std::pair<const char*, float*> floats[] = { { "spkMix", &p.mix }, { "spkDrive", &p.drive }, { "spkTone", &p.tone },
                                                      { "spkLevel", &p.levelDb }, { "spkHum", &p.hum }, { "spkHiss", &p.hiss },
                                                      { "spkCable", &p.cable }, { "spkWow", &p.wow }, { "spkRoom", &p.room } };
    for (const auto& [id, field] : floats)
        if (name == id)
        {
            *field = v;
            return true;
        }
    // Treated as a switch and not as a frequency: 0.5 and above turns hum60 on, lower values turn
    // it off. spkPower works the same way.
    if (name == "spkHumFreq")
        p.hum60 = v >= 0.5f;
    else if (name == "spkPower")
        p.enabled = v >= 0.5f;
    else if (name == "spkModel")
        p.model = juce::roundToInt (v);
    else
    {
        error = "unknown speaker parameter \"" + name + "\"";
        return false;
    }
    return true;
}

// Holds the whole input in memory and processes it in place, so the output has the input's length
// and sample rate.
int runSpeaker (const juce::StringArray& args)
{
    if (args.size() < 2)
        return vtool::fail ("usage: speaker IN.wav OUT.wav --model N [--set PARAM=VALUE]...");

    retrospeaker::SpeakerParams params;
    const auto modelText = optionValue (args, "--model", "0");
    if (! modelText.containsOnly ("0123456789") || modelText.getIntValue() >= retrospeaker::numSpeakerModels)
        return vtool::fail ("--model must be 0.." + juce::String (retrospeaker::numSpeakerModels - 1));
    params.model = modelText.getIntValue();
    juce::String error;
    // Settings are applied in the order given, so a repeated parameter keeps its last value. They
    // come after --model and start from the defaults in SpeakerParams.
    for (int i = 2; i + 1 < args.size(); ++i)
        if (args[i] == "--set" && ! applySetting (params, args[++i], error))
            return vtool::fail (error);

    const auto inFile = vtool::fileArg (args[0]);
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (inFile));
    if (reader == nullptr)
        return vtool::fail ("could not read audio from " + inFile.getFullPathName());
    // A cut file is read as the frames it holds, not as silence up to its claim.
    const auto held = velmora::audioFramesHeld (*reader, inFile);
    // The length limit depends on the file's own rate: at 44100 Hz it is 26,460,000 frames. The
    // int test is separate because the buffer length below is an int, which a very high rate could
    // exceed within 600 seconds.
    if (reader->numChannels < 1 || reader->sampleRate <= 0.0 || held > (juce::int64) (maxSeconds * reader->sampleRate)
        || held > std::numeric_limits<int>::max())
        return vtool::fail ("the input must be a non-empty audio file of at most 600 seconds");

    const int length = (int) held;
    juce::AudioBuffer<float> audio;
    try
    {
        // The size depends on the input file, so running out of memory is a case to expect here;
        // it is reported like any other failed input.
        audio.setSize (2, length);
    }
    catch (const std::bad_alloc&)
    {
        return vtool::fail ("not enough memory for " + inFile.getFullPathName());
    }
    audio.clear();
    // The last two flags choose the reader's left and right channels, and the right one is asked
    // for just when the file has it. A mono file is then copied to the second channel, since the
    // simulator works on a pair.
    reader->read (&audio, 0, length, 0, true, reader->numChannels >= 2);
    if (reader->numChannels == 1)
        audio.copyFrom (1, 0, audio, 0, 0, length);

    retrospeaker::SpeakerSimulator simulator;
    // Prepared with the file's own rate, as the audio is not resampled, and before the first call
    // to process.
    simulator.prepare (reader->sampleRate);
    // One simulator runs through all the blocks, so its state carries over from one to the next.
    // The last block is cut to what is left.
    for (int start = 0; start < length; start += blockSize)
        simulator.process (audio.getWritePointer (0, start), audio.getWritePointer (1, start), std::min (blockSize, length - start), params);

    const auto outFile = vtool::fileArg (args[1]);
    if (! vtool::writeWavFile (outFile, audio, reader->sampleRate, error))
        return vtool::fail (error);

    return vtool::printJson (vtool::object ({
        { "file", outFile.getFullPathName() },
        { "model", params.model },
        { "name", retrospeaker::speakerModels[(size_t) params.model].name },
        { "sampleRate", reader->sampleRate },
        { "samples", length },
        { "makeupGain", simulator.getMakeupGain() },
        { "peak", std::max (audio.getMagnitude (0, 0, length), audio.getMagnitude (1, 0, length)) },
    }));
}

// One command name covers both forms; renderDrums looks at the first argument to tell "editor"
// from "render".
static vtool::Registrar drums ("drums", "render KIT OUT.wav --notes LIST [--seconds S] [--rate HZ] | editor SONG [--instrument I] [--no-hooks] [--kit K | --click-pad N Y | --click-mute N | --click-solo N | --press NAME | --loop ROW | --set PARAM=VALUE | --wait MS]... [--save OUT_SONG]  (KIT: factory index or .vdkit file)",
                               renderDrums);
static vtool::Registrar speaker ("speaker", "IN.wav OUT.wav --model N [--set PARAM=VALUE]...", runSpeaker);
} // namespace
