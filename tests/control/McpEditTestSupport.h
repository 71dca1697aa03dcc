#pragma once

#include "control/McpRpc.h"
#include "control/McpTool.h"
#include "control/McpToolHandlers.h"
#include "document/JsonText.h"
#include "engine/AudioEngine.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace velmora::mcp::test
{
using Handler = juce::var (*) (AudioEngine&, const juce::var&);

// Arguments as the server reads them from a request body.
inline juce::var args (const juce::String& text)
{
    juce::var value;
    juce::String error;
    EXPECT_TRUE (json::parse (text, value, error)) << error << ": " << text;
    return value;
}

// A small song for the editing tools: a synth on its fourth preset, two tracker tracks, a MIDI
// track and an audio track; pattern 7 (4 beats of 4 rows, 2 note columns,
// effect columns owned by note columns 0, 1, 1, the middle one a Send
// column) placed three times and once in the live grid; pattern 8 frozen.
inline Project editingSong (const juce::File& songFile)
{
    Project song;
    song.name = "Edit Song";
    song.filePath = songFile.getFullPathName();
    song.bpm = 120.0;
    song.loopEnabled = false;
    song.loopStartBeat = 0.0;
    song.loopEndBeat = 0.0;

    Instrument synth;
    synth.name = "Lead";
    synth.kind = InstrumentKind::Synth;
    synth.synthPreset = 3; // "Warm Pad"
    song.instruments = { synth };

    const auto addTrack = [&] (const char* name, int type) {
        Track track;
        track.id = song.takeNextId();
        track.name = name;
        track.trackType = type;
        track.isAudio = type == TrackType::AudioTrack;
        track.midiInstrument = 0;
        song.tracks.push_back (track);
    };
    addTrack ("Lead", TrackType::TrackerTrack);
    addTrack ("Bass", TrackType::TrackerTrack);
    addTrack ("Keys", TrackType::MidiTrack);
    addTrack ("Vox", TrackType::AudioTrack);

    Pattern pattern;
    pattern.id = 7;
    pattern.name = "Verse";
    pattern.reshape (4, 4, 2, 3);
    pattern.fxDefs = { FxColumnDef { 0, false }, FxColumnDef { 1, true }, FxColumnDef { 1, false } };
    pattern.rows[0].notes[0] = NoteCell { 60, 0, 100, 64, 0 };
    pattern.rows[4].notes[0] = NoteCell { 64, 0, -1, -1, 0 };
    pattern.rows[15].notes[1] = NoteCell { 67, 0, -1, -1, 0 };
    pattern.rows[1].fx[1] = FxCell { '3', 0x80 };
    pattern.rows[2].fx[2] = FxCell { 'C', 0x40 };
    song.patterns = { pattern };

    Pattern frozen;
    frozen.id = 8;
    frozen.name = "Frozen";
    frozen.frozen = true;
    frozen.freezeFile = songFile.getSiblingFile ("Freeze_8.wav").getFullPathName();
    frozen.freezePassSamples = 10;
    frozen.freezeTotalSamples = 10;
    song.patterns.push_back (frozen);

    song.clips = { Clip { 100, 0, 7, 0.0, 4.0, "Verse" }, Clip { 101, 1, 8, 0.0, 8.0, "Frozen" },
                   Clip { 102, 0, 7, 4.0, 4.0, "Verse" }, Clip { 103, 2, 7, 8.0, 4.0, "Verse" } };
    song.nextIdCounter = 200;
    song.ensureLiveScenes (2);
    song.liveSceneSlots[1][1] = 7;
    song.liveSceneSlots[0][0] = 8;
    song.globalFx.assign ((size_t) kNumGlobalFxSlots, InsertSlotConfig {});
    return song;
}

// An offline engine over the editing song, with a private HOME.
class McpEditTest : public velmora::test::TempHomeTest
{
protected:
    void SetUp() override
    {
        scratch().createDirectory();
        engine.loadProject (editingSong (scratch().getChildFile ("Edit.velmora")));
    }

    // The reply as text, or "error: " and the tool's message.
    juce::String call (Handler tool, const juce::String& arguments)
    {
        try
        {
            return toReplyText (tool (engine, args (arguments)));
        }
        catch (const ToolError& e)
        {
            return "error: " + juce::String::fromUTF8 (e.what());
        }
    }

    Project song() const { return engine.copyProject(); }

    Pattern pattern (int id) const
    {
        const auto copy = song();
        const auto* found = copy.findPattern (id);
        return found != nullptr ? *found : Pattern {};
    }

    AudioEngine engine { AudioEngine::Role::offline };
};
} // namespace velmora::mcp::test
