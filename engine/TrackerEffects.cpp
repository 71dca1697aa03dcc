/*
 * Turns pattern rows and ticks into sequencer events, with the per-track column state as the link
 * between the two. triggerRow gathers the effect lanes into one temporary set per note column,
 * then walks the note columns, copies each set into the state and starts, delays or ends notes.
 * processTick works from that state alone, so a row has to be triggered before its ticks are
 * processed. Both append through emit, which counts an event as dropped when the list is full.
 */
#include "engine/Sequencer.h"

#include <juce_core/juce_core.h>

#include <cmath>

// The tracker player: what a row does when the play position enters it, and
// what the running effect commands do on each of its six ticks.
namespace velmora
{
namespace
{
    // One row's commands for one note column. The defaults mean "not given": -1 is used where 0 is
    // a valid value, such as a cut on tick 0 or a volume of 0.
    struct ColumnEffects
    {
        uint8_t arpeggio = 0, slideUp = 0, slideDown = 0, portamento = 0, vibratoSpeed = 0, vibratoDepth = 0;
        int volumeSlide = 0;
        float startOffset = 0.0f;
        int retriggerTicks = 0;
        int cutTick = -1;
        int delayTick = -1;
        int volumeCommand = -1;
        int panCommand = -1;
    };

    int hexDigitValue (uint8_t c) noexcept
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return 10 + c - 'a';
        if (c >= 'A' && c <= 'F')
            return 10 + c - 'A';
        return -1;
    }

    // The fields not passed in keep the event's defaults, among them note 60, both values 0 and no
    // glide, so callers set just what their kind needs.
    SequencerEvent columnEvent (int kind, int track, int patternId, int sampleOffset, int column, int instrument)
    {
        SequencerEvent e;
        e.kind = kind;
        e.sampleOffset = sampleOffset;
        e.track = track;
        e.patternId = patternId;
        e.column = column;
        e.instrument = instrument;
        return e;
    }
} // namespace

void SequencerState::triggerRow (int track, const Pattern& pattern, int row, int sampleOffset, double& tempo,
                                 std::vector<SequencerEvent>& events)
{
    // The track is used as an index without a check, so it must lie in 0 to kSequencerTracks - 1.
    auto& state = tracks[(size_t) track];
    state.patternId = pattern.id;
    const auto pid = state.patternId;

    if (pattern.rows.empty())
        return;
    const auto& cells = pattern.rows[(size_t) juce::jlimit (0, (int) pattern.rows.size() - 1, row)];

    std::array<ColumnEffects, kSequencerColumns> fx {};
    int controller = -1;

    for (size_t i = 0; i < cells.fx.size(); ++i)
    {
        const auto& cell = cells.fx[i];
        if (cell.command == 0 || i >= pattern.fxDefs.size())
            continue;

        const auto& def = pattern.fxDefs[i];
        const auto c = juce::jlimit (0, kSequencerColumns - 1, def.noteColumn);

        if (def.isSend)
        {
            // In a send lane the command character is the slot, as a hex digit from 0 to 15, and
            // the parameter is the level, with 255 giving 1.0. The continue below keeps the same
            // character from also being read as an effect, such as '1' for a slide.
            const auto slot = hexDigitValue (cell.command);
            if (slot < 0)
                continue;
            auto e = columnEvent (SequencerEvent::SendLevel, track, pid, sampleOffset, c, -1);
            e.value = cell.param / 255.0f;
            e.value2 = (float) slot;
            emit (events, e);
            continue;
        }

        // Lanes aimed at the same note column share one set: different commands add up, and for a
        // repeated command the later lane wins.
        auto& a = fx[(size_t) c];
        const uint8_t hi = (uint8_t) (cell.param >> 4), lo = (uint8_t) (cell.param & 0x0f);
        switch (cell.command)
        {
            case '0': a.arpeggio = cell.param; break;
            case '1': a.slideUp = cell.param; break;
            case '2': a.slideDown = cell.param; break;
            case '3': a.portamento = cell.param; break;
            case '4':
                a.vibratoSpeed = hi;
                a.vibratoDepth = lo;
                break;
            case '8': a.panCommand = cell.param; break;
            case '9': a.startOffset = cell.param / 256.0f; break;
            // The high digit wins when both are set: 0x42 slides up by 4, 0x03 slides down by 3.
            case 'A': a.volumeSlide = hi != 0 ? hi : -(int) lo; break;
            case 'C': a.volumeCommand = juce::jmin ((int) cell.param, 127); break;
            case 'E':
                // The high digit picks the sub-command and the low one its value: 0x93 retriggers
                // every 3 ticks. 0x90 is raised to 1, because 0 means no retrigger.
                if (hi == 9)
                    a.retriggerTicks = juce::jmax ((int) lo, 1);
                else if (hi == 12)
                    a.cutTick = lo;
                else if (hi == 13)
                    a.delayTick = lo;
                break;
            case 'F':
                // Parameters below 32 are ignored. The new tempo goes both to the caller's
                // variable and into an event.
                if (cell.param >= 32)
                {
                    tempo = cell.param;
                    auto e = columnEvent (SequencerEvent::Tempo, track, -1, sampleOffset, 0, -1);
                    e.value = (float) cell.param;
                    emit (events, e);
                }
                break;
            case 'M': controller = cell.param; break;
            default: break;
        }
    }

    if (controller >= 0)
    {
        // The notes of this row have not been handled yet, so this names the instrument column 0
        // had before the row, or 0 if it had none.
        auto e = columnEvent (SequencerEvent::Controller, track, pid, sampleOffset, 0,
                              juce::jmax (state.columns[0].instrument, 0));
        e.value = controller / 255.0f;
        e.value2 = 74.0f;
        emit (events, e);
    }

    const auto noteColumns = juce::jmin (pattern.noteColumns, kSequencerColumns);
    for (int c = 0; c < noteColumns; ++c)
    {
        const NoteCell cell = c < (int) cells.notes.size() ? cells.notes[(size_t) c] : NoteCell {};
        auto& column = state.columns[(size_t) c];
        const auto& a = fx[(size_t) c];

        // Overwriting every command field ends the previous row's effects unless this row repeats
        // them. Note, instrument, volume, pan, pitch offset and vibrato phase carry over.
        column.arpeggio = a.arpeggio;
        column.slideUp = a.slideUp;
        column.slideDown = a.slideDown;
        column.portamento = a.portamento;
        column.vibratoSpeed = a.vibratoSpeed;
        column.vibratoDepth = a.vibratoDepth;
        column.volumeSlide = a.volumeSlide;
        column.retriggerTicks = a.retriggerTicks;
        column.cutTick = a.cutTick;
        column.delayTick = -1;

        if (cell.volume >= 0)
            column.volume = cell.volume / 127.0f;
        if (a.volumeCommand >= 0)
            column.volume = a.volumeCommand / 127.0f;

        if (cell.pan >= 0)
            column.pan = cell.pan / 63.5f - 1.0f;
        if (a.panCommand >= 0)
            column.pan = a.panCommand / 127.5f - 1.0f;

        // The effect command takes precedence over the cell's own delay, and a command of 0 means
        // play at once. The cell's delay is a fraction of the row in 256ths: 128 gives tick 3, and
        // 10 would round down to 0 but is raised to 1.
        int delay = -1;
        if (a.delayTick >= 0)
            delay = a.delayTick;
        else if (cell.delay != 0)
            delay = juce::jmax (1, (int) std::floor (cell.delay * 6 / 256.0));

        // A note-off acts at the start of the row, whatever delay was worked out above.
        if (cell.note == NoteCell::kNoteOff)
        {
            auto e = columnEvent (SequencerEvent::NoteOff, track, pid, sampleOffset, c, column.instrument);
            e.note = column.note >= 0 ? column.note : 60;
            emit (events, e);
            column.note = -1;
            continue;
        }

        if (cell.note < 0 || cell.note > 127)
        {
            if (cell.volume >= 0 || a.volumeCommand >= 0)
            {
                auto e = columnEvent (SequencerEvent::Volume, track, pid, sampleOffset, c, column.instrument);
                e.value = column.volume;
                emit (events, e);
            }
            if (cell.pan >= 0 || a.panCommand >= 0)
            {
                auto e = columnEvent (SequencerEvent::Pan, track, pid, sampleOffset, c, column.instrument);
                e.value = column.pan;
                emit (events, e);
            }
            // Arpeggio and vibrato bend the pitch without changing pitchOffset, so once they stop,
            // the held note has to be sent back to its stored offset. What earlier slides added
            // stays.
            if (column.note >= 0 && column.arpeggio == 0 && column.slideUp == 0 && column.slideDown == 0
                && column.vibratoDepth == 0)
            {
                auto e = columnEvent (SequencerEvent::Pitch, track, pid, sampleOffset, c, column.instrument);
                e.value = std::abs (column.pitchOffset) <= 0.001f ? 0.0f : column.pitchOffset;
                emit (events, e);
            }
            continue;
        }

        const auto instrument = cell.instrument >= 0 ? (int) cell.instrument : juce::jmax (column.instrument, 0);

        // The note is parked with its values until processTick reaches the tick; the old note
        // sounds on until then. Volume and pan are copied because a volume slide may change the
        // column's own before that.
        if (delay > 0)
        {
            column.delayTick = delay;
            column.pendingNote = cell.note;
            column.pendingInstrument = instrument;
            column.pendingVolume = column.volume;
            column.pendingPan = column.pan;
            column.pendingOffset = a.startOffset;
            continue;
        }

        // Gliding needs a sounding note on the same instrument. It sends no note-off, and the
        // note-on carries the glide flag.
        const auto glide = column.portamento != 0 && column.note >= 0 && column.instrument == instrument;
        if (! glide && column.note >= 0)
        {
            auto off = columnEvent (SequencerEvent::NoteOff, track, pid, sampleOffset, c, column.instrument);
            off.note = column.note;
            emit (events, off);
        }

        column.note = cell.note;
        column.instrument = instrument;
        column.pitchOffset = 0.0f;

        auto on = columnEvent (SequencerEvent::NoteOn, track, pid, sampleOffset, c, instrument);
        on.note = column.note;
        on.value = column.volume;
        on.value2 = a.startOffset;
        on.glide = glide ? 1 : 0;
        emit (events, on);

        auto pan = columnEvent (SequencerEvent::Pan, track, pid, sampleOffset, c, instrument);
        pan.value = column.pan;
        emit (events, pan);
    }
}

void SequencerState::processTick (int track, int tick, int sampleOffset, std::vector<SequencerEvent>& events)
{
    auto& state = tracks[(size_t) track];
    const auto pid = state.patternId;
    const auto k = tick;

    for (int c = 0; c < kSequencerColumns; ++c)
    {
        auto& column = state.columns[(size_t) c];

        // This comes before the test for a silent column, since a parked note may start in one.
        // Resetting delayTick stops it from starting twice.
        if (k == column.delayTick && column.pendingNote >= 0)
        {
            if (column.note >= 0)
            {
                auto off = columnEvent (SequencerEvent::NoteOff, track, pid, sampleOffset, c, column.instrument);
                off.note = column.note;
                emit (events, off);
            }
            column.note = column.pendingNote;
            column.instrument = column.pendingInstrument;
            column.pitchOffset = 0.0f;

            auto on = columnEvent (SequencerEvent::NoteOn, track, pid, sampleOffset, c, column.instrument);
            on.note = column.note;
            on.value = column.pendingVolume;
            on.value2 = column.pendingOffset;
            emit (events, on);

            auto pan = columnEvent (SequencerEvent::Pan, track, pid, sampleOffset, c, column.instrument);
            pan.value = column.pendingPan;
            emit (events, pan);
            column.delayTick = -1;
        }

        if (column.note < 0)
            continue;

        if (k == column.cutTick)
        {
            auto off = columnEvent (SequencerEvent::NoteOff, track, pid, sampleOffset, c, column.instrument);
            off.note = column.note;
            emit (events, off);
            column.note = -1;
            continue;
        }

        // With 2 the note restarts on ticks 2 and 4; tick 0 is left to the row trigger.
        if (column.retriggerTicks > 0 && k > 0 && k % column.retriggerTicks == 0)
        {
            auto on = columnEvent (SequencerEvent::NoteOn, track, pid, sampleOffset, c, column.instrument);
            on.note = column.note;
            on.value = column.volume;
            emit (events, on);
        }

        // Slides change the stored offset and so build up from tick to tick: 10 adds 0.6 on each
        // tick after the first, 3.0 over a six-tick row. Arpeggio and vibrato change just this
        // local copy.
        float p = column.pitchOffset;
        bool pitchMoved = false;
        if (column.slideUp != 0 && k > 0)
        {
            column.pitchOffset += column.slideUp * 0.06f;
            p = column.pitchOffset;
            pitchMoved = true;
        }
        if (column.slideDown != 0 && k > 0)
        {
            column.pitchOffset -= column.slideDown * 0.06f;
            p = column.pitchOffset;
            pitchMoved = true;
        }
        // 0x47 adds 0, 4, 7, 0, 4, 7 over six ticks. An event is sent on the 0 steps too, or the
        // pitch would stay at the previous step.
        if (column.arpeggio != 0)
        {
            if (k % 3 == 1)
                p += (float) (column.arpeggio >> 4);
            else if (k % 3 == 2)
                p += (float) (column.arpeggio & 0x0f);
            pitchMoved = true;
        }
        if (column.vibratoDepth != 0)
        {
            // The phase runs on across rows and notes, so a repeated vibrato continues its wave.
            // Speed 0 counts as 1 to keep it moving.
            column.vibratoPhase += juce::jmax ((int) column.vibratoSpeed, 1) * 0.35f;
            p += std::sin (column.vibratoPhase) * column.vibratoDepth * 0.08f;
            pitchMoved = true;
        }
        if (pitchMoved)
        {
            auto e = columnEvent (SequencerEvent::Pitch, track, pid, sampleOffset, c, column.instrument);
            e.value = p;
            emit (events, e);
        }

        // Just the step size is sent, 0.6 for a parameter of 10; pitchOffset is left alone.
        if (column.portamento != 0 && k > 0)
        {
            auto e = columnEvent (SequencerEvent::PortamentoStep, track, pid, sampleOffset, c, column.instrument);
            e.value = column.portamento * 0.06f;
            emit (events, e);
        }

        if (column.volumeSlide != 0 && k > 0)
        {
            // The clamped result stays in the column, so later rows without a volume start from
            // it. A slide of 4 adds 0.06 per tick, 0.3 over ticks 1 to 5.
            column.volume = juce::jlimit (0.0f, 1.0f, column.volume + column.volumeSlide * 0.015f);
            auto e = columnEvent (SequencerEvent::Volume, track, pid, sampleOffset, c, column.instrument);
            e.value = column.volume;
            emit (events, e);
        }
    }
}
} // namespace velmora
