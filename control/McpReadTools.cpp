// The tools that only read: the song overview, one pattern's cells and the
// plug-ins and built-in effects the editing tools accept.
#include "control/McpSongJson.h"
#include "control/McpTool.h"
#include "control/McpToolHandlers.h"
#include "document/NoteText.h"
#include "effects/NativeFxRegistry.h"
#include "engine/AudioEngine.h"

namespace velmora::mcp
{
namespace
{
// Turns the project model into juce::var trees that the RPC layer writes out as JSON text. The
// project and pattern tools do the whole conversion inside the callback they hand to
// engine.readProject, so what remains afterwards is a finished reply and not a reference into the
// song. The plug-in tool reads no project; it asks the built-in registry or the plug-in host. A
// ToolError thrown here ends up as the text of a reply marked isError when the call came through
// toolsCallResult.
const char* trackTypeText (int type)
{
    // Type 0 and any number without a case read as "tracker", so the reply always has a type.
    switch (type)
    {
        case 1: return "audio";
        case 2: return "group";
        case 3: return "aux";
        case 4: return "master";
        case 5: return "midi";
        default: return "tracker";
    }
}

const char* instrumentKindText (int kind)
{
    switch (kind)
    {
        case InstrumentKind::Synth: return "Synth";
        case InstrumentKind::VST3: return "VST3";
        case InstrumentKind::MidiOut: return "MIDI Out";
        case InstrumentKind::SoundFont: return "SoundFont";
        default: return "Sampler";
    }
}

juce::var trackJson (const Track& track, int index)
{
    juce::Array<juce::var> sends, inserts;
    for (const auto& send : track.sends)
        sends.add (makeJsonObject ({ { "slot", send.slot }, { "level", send.level }, { "bypassed", send.bypassed } }));
    // Empty slots are skipped and no slot number is sent, so a place in this list is not a slot
    // index: with slots 0 and 2 filled, the entries sit at 0 and 1.
    for (const auto& slot : track.inserts)
        if (! slot.isEmpty())
            inserts.add (makeJsonObject ({ { "name", slot.pluginName }, { "bypassed", slot.bypassed } }));

    return makeJsonObject ({ { "index", index },
                             { "id", track.id },
                             { "name", track.name },
                             { "type", trackTypeText (track.trackType) },
                             { "gain_db", track.gainDb },
                             { "pan", track.pan },
                             { "muted", track.muted },
                             { "solo", track.solo },
                             { "sends", sends },
                             { "inserts", inserts } });
}

juce::var projectJson (const Project& project)
{
    juce::Array<juce::var> tracks, instruments, patterns, clips, globalFx;
    for (size_t i = 0; i < project.tracks.size(); ++i)
        tracks.add (trackJson (project.tracks[i], (int) i));
    for (size_t i = 0; i < project.instruments.size(); ++i)
    {
        const auto& instrument = project.instruments[i];
        instruments.add (makeJsonObject ({ { "index", (int) i },
                                           { "name", instrument.name },
                                           { "kind", instrumentKindText (instrument.kind) },
                                           { "plugin", instrument.pluginName } }));
    }
    for (const auto& pattern : project.patterns)
        patterns.add (patternSummaryJson (pattern));
    // A clip names its track by index but its pattern by id, the same id toolGetPattern looks up.
    for (const auto& clip : project.clips)
        clips.add (makeJsonObject ({ { "id", clip.id },
                                     { "track", clip.trackIndex },
                                     { "pattern_id", clip.patternId },
                                     { "start_beat", clip.startBeat },
                                     { "length_beats", clip.lengthBeats } }));
    // Stops at the shorter of the stored list and the slot count. Empty slots are left out below,
    // so each entry carries its own slot number: effects in slots 0 and 3 give two entries, with
    // slot 0 and slot 3.
    for (size_t slot = 0; slot < project.globalFx.size() && slot < (size_t) kNumGlobalFxSlots; ++slot)
    {
        const auto& fx = project.globalFx[slot];
        if (! fx.isEmpty())
            globalFx.add (makeJsonObject ({ { "slot", (int) slot },
                                            { "name", fx.pluginName },
                                            { "bypassed", fx.bypassed },
                                            { "return_level", fx.level } }));
    }

    return makeJsonObject ({ { "name", project.name },
                             { "bpm", project.bpm },
                             { "tracks", tracks },
                             { "instruments", instruments },
                             { "patterns", patterns },
                             { "clips", clips },
                             { "global_fx", globalFx } });
}

juce::var patternCellsJson (const Pattern& pattern, const juce::var& arguments)
{
    // Widened before multiplying, so the product is formed in 64 bits. A pattern whose shape comes
    // to nothing still counts as one row.
    const auto rows = juce::jmax<juce::int64> (1, (juce::int64) pattern.beats * pattern.stepsPerBeat);
    // A start past the end is pulled back to the row count, which gives empty lists and not an
    // error: with 16 rows, start_row 40 becomes 16 and the loop never runs.
    const auto first = juce::jmin<juce::int64> (rows, intArgument (arguments, "start_row", 0, kNotNegative));
    // Without row_count the whole length is asked for, and the minimum below cuts it at the last
    // row. With 16 stored rows, start_row 12 and row_count 8 reach 20, are cut to 16, and rows 12
    // to 15 are read.
    const auto count = hasArgument (arguments, "row_count") ? (juce::int64) requireIntArgument (arguments, "row_count", { 1 }) : rows;
    // A document whose rows disagree with its shape is read only as far as it holds rows.
    const auto end = juce::jmin (first + count, rows, (juce::int64) pattern.rows.size());

    juce::Array<juce::var> cells, fxCells;
    for (auto r = first; r < end; ++r)
    {
        const auto& row = pattern.rows[(size_t) r];
        // Only filled cells are sent, each with its row and column, so a client must take a
        // position that is not listed as empty.
        for (size_t column = 0; column < row.notes.size(); ++column)
        {
            const auto& cell = row.notes[column];
            if (cell.isEmpty())
                continue;
            cells.add (makeJsonObject ({ { "row", (int) r },
                                         { "column", (int) column },
                                         { "note", noteToText (cell.note) },
                                         { "instrument", cell.instrument },
                                         { "volume", cell.volume },
                                         { "pan", cell.pan },
                                         { "delay", (int) cell.delay } }));
        }
        // FX columns are numbered on their own, from 0 in each row, apart from the note columns
        // above.
        for (size_t column = 0; column < row.fx.size(); ++column)
        {
            const auto& cell = row.fx[column];
            if (cell.isEmpty())
                continue;
            // The command goes out as a one-character string and the parameter as a plain number,
            // so hex 80 is sent as 128.
            fxCells.add (makeJsonObject ({ { "row", (int) r },
                                           { "fx_column", (int) column },
                                           { "command", juce::String::charToString ((juce::juce_wchar) cell.command) },
                                           { "param", (int) cell.param } }));
        }
    }

    return makeJsonObject ({ { "pattern", patternSummaryJson (pattern) }, { "cells", cells }, { "fx_cells", fxCells } });
}
} // namespace

juce::var toolGetProject (AudioEngine& engine, const juce::var&)
{
    juce::var reply;
    // The reply is void until the callback has assigned it, so the lines after this call depend on
    // the callback having run by then.
    engine.readProject ([&] (const Project& project) { reply = projectJson (project); });

    // Read after the lock is given back: both are the engine's own atomics.
    auto* object = reply.getDynamicObject();
    // The var shares its reference-counted object with this pointer, so properties set here appear
    // in the reply.
    object->setProperty ("playing", engine.isPlaying());
    object->setProperty ("playhead_beat", engine.songPositionBeats());
    return reply;
}

juce::var toolGetPattern (AudioEngine& engine, const juce::var& arguments)
{
    juce::var reply;
    bool found = false;
    // The pattern pointer is used only inside the callback; a missing pattern is just noted in the
    // flag and reported once readProject has returned.
    engine.readProject ([&] (const Project& project) {
        const auto id = requireIntArgument (arguments, "pattern_id");
        if (const auto* pattern = project.findPattern (id))
        {
            reply = patternCellsJson (*pattern, arguments);
            found = true;
        }
    });
    if (! found)
        throw ToolError ("No such pattern");
    return reply;
}

juce::var toolListPlugins (AudioEngine& engine, const juce::var& arguments)
{
    const auto kind = requireArgument (arguments, "kind");
    // Handled before the host is looked up, so the built-in effects are listed even by an engine
    // that has no host.
    if (kind == "native_effects")
    {
        // Built-in effects are put into JUCE's plug-in description so that one JSON writer serves
        // both kinds; the registry id travels as fileOrIdentifier.
        std::vector<juce::PluginDescription> effects;
        for (const auto& [id, name] : fx::getNativeFxList())
        {
            juce::PluginDescription d;
            d.name = name;
            d.pluginFormatName = "Velmora";
            d.manufacturerName = "Velmora Native";
            d.fileOrIdentifier = id;
            effects.push_back (d);
        }
        return pluginToJson (effects, true);
    }

    // Checked before the host, so a misspelt kind is an error even where there is no host. Past
    // this point, anything but "instruments" means "effects".
    if (kind != "instruments" && kind != "effects")
        throw ToolError ("kind must be instruments, effects or native_effects");

    // An engine without a plug-in host (an offline one) knows no plug-ins.
    auto* host = engine.getPluginHost();
    // An empty array and not a void value, so the client gets a list with no entries instead of
    // null.
    if (host == nullptr)
        return juce::var (juce::Array<juce::var>());
    return pluginToJson (kind == "instruments" ? host->getInstrumentDescriptions() : host->getEffectDescriptions(), false);
}
} // namespace velmora::mcp
