#pragma once

#include <cstdint>

namespace velmora
{
// One timed action of a block, from the sequencer, the arpeggiators or a live note.
struct SequencerEvent
{
    enum Kind : int
    {
        NoteOn = 0,
        NoteOff = 1,
        Pitch = 2,
        PortamentoStep = 3,
        Volume = 4,
        Pan = 5,
        Controller = 6,
        Tempo = 7,
        StopTrack = 8,
        SendLevel = 9,
        FrozenAudio = 10
    };

    int kind = NoteOn;
    int sampleOffset = 0;
    int track = 0;
    int patternId = -1;
    int column = 0;
    int note = 60;
    int instrument = -1; // none: tempo, stop-track, send and frozen-audio events name no instrument
    float value = 0.0f;
    float value2 = 0.0f;
    uint8_t glide = 0;
    double frozenPositionBeats = 0.0;
    double frozenBeatsPerSample = 0.0;
    int frozenSampleCount = 0;
};
} // namespace velmora
