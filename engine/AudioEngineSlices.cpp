/*
 * Turns one recording and its slice markers into a sampler instrument with a pad for each slice,
 * plus an optional pattern that plays the slices at their original positions. The markers first
 * become a plan of frame ranges, and that plan drives both pads and notes, so slice i is pad i and
 * note 36 + i. The runtime sampler and the project record are filled side by side before the lock
 * is taken. The pattern comes last because its cells need the instrument's index.
 */
#include "engine/AudioEngine.h"
#include "engine/SamplerFiles.h"
#include "document/TrackerDefaults.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace velmora
{
using namespace samplerfiles;

namespace
{
    struct SliceEntry
    {
        int start = 0, end = 0;
        float startNorm = 0.0f, endNorm = 1.0f;
    };

    struct SlicePlan
    {
        int padLayout = 0;
        bool truncated = false;
        std::vector<SliceEntry> slices;
    };

    // Expects markers in ascending order, since a slice ends where the next one starts. With 1001
    // frames and markers at 0 and 400, the slices run from 0 to 400 and from 400 to 1001, with
    // norms 0 to 0.4005 and 0.4005 to 1.
    SlicePlan buildSlicePlan (int frames, const std::vector<SliceMarker>& markers)
    {
        SlicePlan plan;
        const auto count = juce::jmin ((int) markers.size(), 64);
        plan.padLayout = count <= 8 ? 0 : (count <= 16 ? 1 : 3);
        plan.truncated = markers.size() > 64;

        const auto n = (int64_t) frames;
        const auto span = (double) juce::jmax (n - 1, (int64_t) 1);
        for (int i = 0; i < count; ++i)
        {
            SliceEntry e;
            e.start = (int) juce::jlimit ((int64_t) 0, juce::jmax (n - 2, (int64_t) 0), markers[(size_t) i].samplePosition);
            // Looks at the full marker list, not just the first 64, so the last slice of a
            // truncated list ends at marker 65 and not at the end of the recording.
            const auto next = (size_t) i + 1 < markers.size() ? markers[(size_t) i + 1].samplePosition : n;
            e.end = next > n ? (int) n : (int) juce::jmax (next, (int64_t) e.start + 1);
            // The half frame keeps float rounding from slipping to the frame before: frame 400
            // with a span of 1000 gives 0.4005, which scales back to 400.5 and truncates to 400.
            // The outer edges stay exactly 0 and 1.
            e.startNorm = e.start == 0 ? 0.0f : (float) juce::jlimit (0.0, 1.0, (e.start + 0.5) / span);
            e.endNorm = e.end == n ? 1.0f : (float) juce::jlimit (0.0, 1.0, (e.end + 0.5) / span);
            plan.slices.push_back (e);
        }
        return plan;
    }

    struct SliceNote
    {
        int row, column, note, delay;
    };

    struct SlicePattern
    {
        int beats = 1;
        int noteColumns = 1;
        std::vector<SliceNote> notes;
    };

    SlicePattern buildSlicePattern (const SlicePlan& plan, int frames, double lengthBeats)
    {
        SlicePattern pattern;
        pattern.beats = juce::jlimit (1, 64, (int) std::ceil (lengthBeats - 0.000001));
        const auto rows = 16 * pattern.beats;
        std::vector<int> perRow ((size_t) rows, 0);

        for (size_t i = 0; i < plan.slices.size(); ++i)
        {
            // Position in rows, 16 to a beat. Start 12100 of 48000 frames over 4 beats gives
            // 16.133, so row 16 with a delay of 34 out of 256.
            const auto g = 16.0 * plan.slices[i].start / juce::jmax (frames, 1) * lengthBeats;
            auto row = (int) std::floor (g + 0.000001);
            auto delay = (int) std::lround ((g - row) * 256.0);
            // A fraction that rounds up to 256 would not fit the cell's 8 bits, so it becomes the
            // start of the next row.
            if (delay > 255)
            {
                delay = 0;
                ++row;
            }
            // Happens when the length is over the 64 beat limit, or when the carry above passes
            // the last row.
            if (row < 0 || row >= rows)
                continue;
            // Slices that share a row go side by side, so none overwrites another.
            const auto column = perRow[(size_t) row]++;
            pattern.notes.push_back ({ row, column, juce::jlimit (0, 127, 36 + (int) i), delay });
        }

        int fullest = 1;
        for (auto c : perRow)
            fullest = juce::jmax (fullest, c);
        pattern.noteColumns = juce::jlimit (1, 32, fullest);
        return pattern;
    }

    bool readerReportsFrames (const juce::File& file, int frames)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        return reader != nullptr && reader->lengthInSamples == frames;
    }
} // namespace

AudioEngine::SlicedInstrumentResult AudioEngine::createSlicedSamplerInstrument (
    const SampleSlot& source, const juce::File& sourceFile, const std::vector<SliceMarker>& markers,
    const MultiPadExportOptions& options, const juce::String& name, double patternBeats)
{
    SlicedInstrumentResult result;
    if (! BuiltinSampler::hasAudio (source.buffer) || markers.empty())
    {
        result.error = "Nothing to export.";
        return result;
    }

    const auto frames = source.buffer.getNumSamples();
    const auto plan = buildSlicePlan (frames, markers);
    if (plan.slices.empty())
    {
        result.error = "Nothing to export.";
        return result;
    }

    const auto folder = getProjectSampleFolder();
    auto file = sourceFile;
    WrittenFiles written;
    // The source file is reused only if it is a WAV in the project's sample folder with as many
    // frames as the buffer, because the pads' bounds and loopEnd are worked out from that length.
    if (! (sourceFile.existsAsFile() && isInside (sourceFile, folder) && hasWavExtension (sourceFile)
           && readerReportsFrames (sourceFile, frames)))
    {
        juce::String error;
        file = writeNewWav (source, folder, name, "slices", &error);
        if (file == juce::File())
        {
            result.error = "Could not write the sample copy. " + error;
            return result;
        }
        written.add (file);
    }

    // The whole instrument, slots and records, is made before the lock, so the
    // audio thread never sees it with factory sounds or half its slices.
    auto runtime = makeSamplerRuntime();
    auto& sampler = runtime->sampler;
    sampler.padLayout = plan.padLayout;
    sampler.baseNote = 36;

    Instrument record;
    record.kind = InstrumentKind::Sampler;
    record.sampleSlot = -1;
    record.name = name.trim().isNotEmpty() ? name.trim() : juce::String ("Pad Sampler");
    record.samplerPadLayout = plan.padLayout;
    record.samplerBaseNote = 36;

    for (size_t i = 0; i < plan.slices.size(); ++i)
    {
        const auto& entry = plan.slices[i];
        // The slot starts from the whole recording; startNorm and endNorm alone narrow it to the
        // slice. The same params go into the record's pad, so both describe one sound.
        SampleSlot slot = source;
        slot.name = name + " " + juce::String ((int) i + 1).paddedLeft ('0', 2);
        slot.oneShot = true;
        slot.loopMode = 0;
        slot.loopStart = 0;
        slot.loopEnd = frames;
        slot.fineCents = 0.0f;
        slot.params = SampleSlotParams {};
        slot.params.colorIndex = (int) i % 8;
        slot.params.startNorm = entry.startNorm;
        slot.params.endNorm = entry.endNorm;
        slot.params.chokeGroup = options.chokeAll ? 1 : 0;

        SamplerPad pad;
        pad.padIndex = (int) i;
        pad.name = slot.name;
        pad.params = slot.params;
        pad.sampleFilePath = file.getFullPathName();
        pad.loopEnd = frames;
        pad.rootNote = slot.rootNote;
        record.samplerPads.push_back (pad);

        sampler.setSlot (std::move (slot), (int) i);
    }
    // Unused slots are emptied and recorded as cleared, so no factory sound stays on them.
    for (int k = (int) plan.slices.size(); k < sampler.getNumSlots(); ++k)
    {
        sampler.clearSlot (k);
        SamplerPad pad;
        pad.padIndex = k;
        pad.cleared = true;
        record.samplerPads.push_back (pad);
    }

    int index = -1;
    {
        const ProjectLock::ExclusiveGuard guard (projectLock);
        if ((int) project.instruments.size() < kMaxInstruments)
            index = appendInstrumentLocked (std::move (record), std::move (runtime));
        if (index >= 0)
            editGeneration.fetch_add (1);
    }
    // A refused instrument takes its runtime's sample copies with it here, outside the lock.
    if (index < 0)
    {
        result.error = "The instrument pool is full.";
        return result;
    }
    written.keep();

    result.padCount = (int) plan.slices.size();
    result.instrumentIndex = index;
    result.truncated = plan.truncated;
    result.ok = true;

    // The instrument already counts as a success here: if the pattern can't be added, ok stays
    // true and patternId is -1.
    if (options.addPattern && patternBeats > 0.0)
    {
        const auto slicePattern = buildSlicePattern (plan, frames, patternBeats);
        int patternId = -1;
        mutateProject ([&] (Project& p) {
            auto* pattern = p.addPattern (name + " Slices", slicePattern.beats, 16, slicePattern.noteColumns,
                                          getTrackerDefaults().fxCols);
            if (pattern == nullptr)
                return;
            for (const auto& note : slicePattern.notes)
            {
                if (note.row >= (int) pattern->rows.size())
                    continue;
                auto& cells = pattern->rows[(size_t) note.row].notes;
                // Up to 64 slices can fall on one row, but the plan asks for at most 32 note
                // columns; slices beyond the last column get no note.
                if (note.column >= (int) cells.size())
                    continue;
                auto& cell = cells[(size_t) note.column];
                cell.note = (int16_t) note.note;
                cell.instrument = (int16_t) index;
                cell.delay = (uint8_t) note.delay;
            }
            patternId = pattern->id;
        });
        result.patternId = patternId;
    }
    return result;
}
} // namespace velmora
