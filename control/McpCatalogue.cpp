// The tool catalogue: every tool's name, description and input schema, word
// for word as clients see them, in the order tools/list gives them.
#include "control/McpServer.h"
#include "control/McpToolHandlers.h"

namespace velmora::mcp
{
namespace
{
// Schemas are built from four shapes whose key order is part of the protocol.
juce::var property (const char* type, const char* description)
{
    // Goes through makeJsonObject like the other shapes here, so the type comes before the
    // description in the text clients receive. Limits such as "20-999" or "0-255" stand only in
    // the description: no minimum or maximum key is written, so the schema alone turns no number
    // away.
    return makeJsonObject ({ { "type", type }, { "description", description } });
}

// Only picks the wording that choice adds to a description. It is not passed to the handler, so it
// has to be kept in step with the way that tool really compares the text.
enum class Case
{
    // The default of choice, so an entry that says nothing promises an exact match.
    matters,
    ignored
};

// The description says how the tool compares the text with the values.
juce::var choice (const char* description, std::initializer_list<const char*> values, Case letterCase = Case::matters)
{
    // Holds the values in the order they are listed, which is the order clients see in "enum".
    juce::Array<juce::var> allowed;
    for (const auto* value : values)
        allowed.add (value);
    // The suffix is part of the published text: "File format" with Case::ignored becomes "File
    // format (any case)", and "What to do" with the default becomes "What to do (exactly as
    // listed, case matters)". Leave such a remark out of the description passed in, or it appears
    // twice.
    const auto text = juce::String (description) + (letterCase == Case::matters ? " (exactly as listed, case matters)" : " (any case)");
    return makeJsonObject ({ { "type", "string" }, { "description", text }, { "enum", allowed } });
}

// The items argument is a complete schema for one element, usually built by objectSchema, so the
// elements carry their own "required" list apart from that of the tool.
juce::var list (const char* description, const juce::var& items)
{
    // No maxItems key is written; a cap on the number of elements reaches the client only through
    // the description.
    return makeJsonObject ({ { "type", "array" }, { "description", description }, { "items", items } });
}

// One argument of a tool, or one field of an array element. It is an aggregate, so the tables
// below can write it as a braced name, schema and optional flag.
struct Property
{
    // Not owned. The catalogue passes string literals, and objectSchema uses the pointer only
    // while it runs.
    const char* name;
    juce::var schema;
    // Left out of the braces, it makes the argument optional; a trailing true in a table row makes
    // it required.
    bool required = false;
};

// "required" only when something is.
juce::var objectSchema (std::initializer_list<Property> properties)
{
    // Has no owner until juce::var (props) takes a reference further down, so don't add an early
    // return in between.
    auto* props = new juce::DynamicObject();
    // Gathered in the same pass as the properties, so the names appear in both places in table
    // order.
    juce::Array<juce::var> required;
    for (const auto& p : properties)
    {
        // DynamicObject keeps insertion order, so the rows of a table fix the order of the keys. A
        // name used twice would replace the earlier schema but, if both were required, be listed
        // twice in "required".
        props->setProperty (p.name, p.schema);
        if (p.required)
            required.add (p.name);
    }
    // "properties" is written even when it is empty: objectSchema ({}) gives {"type": "object",
    // "properties": {}}.
    auto schema = makeJsonObject ({ { "type", "object" }, { "properties", juce::var (props) } });
    // Set after the object is built so that it becomes the last key, behind "type" and
    // "properties". With no required argument the key is absent, not an empty array.
    if (! required.isEmpty())
        schema.getDynamicObject()->setProperty ("required", required);
    return schema;
}
} // namespace

// Hands each tool to addTool through the local helper add. The order of the calls is visible to
// clients, so moving a block changes what they receive, and the strings are protocol text, not
// internal notes.
void McpServer::registerTools()
{
    using Handler = juce::var (*) (AudioEngine&, const juce::var&);
    // The captureless Handler pointer lets all tools share one signature: the engine and the
    // parsed arguments in, a juce::var out. mutates is handed on to addTool unchanged and is fixed
    // per tool, not per call.
    const auto add = [this] (const char* name, const char* description, const juce::var& schema, bool mutates, Handler handler) {
        // handler is captured by value because the parameter is gone when add returns. engine is
        // reached through this at call time, so the stored function must not outlive the server.
        addTool (name, description, schema, mutates, [this, handler] (const juce::var& arguments) { return handler (engine, arguments); });
    };

    // Takes no arguments. Its result supplies the flat FX column index that get_pattern, set_fx
    // and remove_fx_column work with.
    add ("get_project",
         "Overview of the open project: tempo, transport, tracks, instruments, patterns (with FX/Send columns), clips and Global FX slots.",
         objectSchema ({}),
         false, toolGetProject);
    // Nothing is required, so bpm or position_beat can be sent without an action, for example to
    // change the tempo alone.
    add ("transport",
         "Control playback: play the song, stop (keep position), rewind (stop and go to start), set tempo, or move the playhead.",
         objectSchema ({
                  { "action", choice ("What to do", { "play", "stop", "rewind" }) },
                  { "bpm", property ("number", "New tempo (20-999)") },
                  { "position_beat", property ("number", "Move the playhead to this beat") } }),
         true, toolTransport);
    // The ids it returns are what the plugin_id arguments of add_instrument, set_global_fx and
    // track_insert expect, so a client calls this first.
    add ("list_plugins",
         "List available plugins: hosted VST3 instruments or effects, or Velmora's native effects. Use the returned id with add_instrument, set_global_fx or track_insert.",
         objectSchema ({
                  { "kind", choice ("Which list", { "instruments", "effects", "native_effects" }), true } }),
         false, toolListPlugins);
    // Every argument is optional, so an empty call also fits the schema. The pattern becomes part
    // of the song only through a later add_clip.
    add ("create_pattern",
         "Create an empty pattern in the Pattern Palette. It is not placed on the timeline until add_clip.",
         objectSchema ({
                  { "name", property ("string", "Pattern name") },
                  { "beats", property ("integer", "Length in beats (default from tracker defaults)") },
                  { "steps_per_beat", property ("integer", "Rows per beat / LPB") },
                  { "note_columns", property ("integer", "Number of note columns (tracks) 1-32") } }),
         true, toolCreatePattern);
    // The description names the side effect on clips and live slots because the arguments give no
    // hint of it: one id can remove many items from the arrangement.
    add ("delete_pattern",
         "Delete a pattern and every clip / live slot that uses it.",
         objectSchema ({
                  { "pattern_id", property ("integer", "Pattern id"), true } }),
         true, toolDeletePattern);
    // Only the id is required, so a client can change one dimension and leave the other two out.
    // The argument names match create_pattern, which lets a client reuse what it knows from there.
    add ("resize_pattern",
         "Change a pattern's length, rows per beat or number of note columns. Existing content is kept where it still fits.",
         objectSchema ({
                  { "pattern_id", property ("integer", "Pattern id"), true },
                  { "beats", property ("integer", "New length in beats") },
                  { "steps_per_beat", property ("integer", "New rows per beat") },
                  { "note_columns", property ("integer", "New number of note columns") } }),
         true, toolResizePattern);
    // Registered as mutating although the notes are kept, because the pattern plays from audio and
    // refuses edits until unfreeze_pattern. The optional track matters because the rendering
    // depends on that track's routing.
    add ("freeze_pattern",
         "Freeze a pattern: render its instruments to audio (dry, before the track's effects and fader) and play that audio instead of the notes. Saves CPU; the notes are kept but read-only until unfreeze_pattern.",
         objectSchema ({
                  { "pattern_id", property ("integer", "Pattern id"), true },
                  { "track", property ("integer", "Track index whose routing renders the pattern (default: the track the pattern is placed on)") } }),
         true, toolFreezePattern);
    // The counterpart of freeze_pattern; it needs no track, as the pattern goes back to the notes
    // it still holds.
    add ("unfreeze_pattern",
         "Unfreeze a pattern: it plays (and can be edited) from its notes again.",
         objectSchema ({
                  { "pattern_id", property ("integer", "Pattern id"), true } }),
         true, toolUnfreezePattern);
    // Only path is required; the other arguments have defaults or belong to one format, which
    // their descriptions name. format is the one choice in the catalogue marked Case::ignored,
    // while range keeps the exact match.
    add ("export_mixdown",
         "Render the song (or the loop region) through the whole mixer to an audio file: WAV, OGG Vorbis or MP3. Runs faster than real time on a copy of the project; playback is not interrupted.",
         objectSchema ({
                  { "path", property ("string", "Absolute output file path; the format's extension is added if missing"), true },
                  { "format", choice ("File format", { "wav", "ogg", "mp3" }, Case::ignored) },
                  { "sample_rate", property ("integer", "44100 (default), 48000, 88200 or 96000; MP3 up to 48000") },
                  { "bit_depth", property ("integer", "WAV: 16 (dithered), 24 (default) or 32 (float)") },
                  { "ogg_quality", property ("integer", "OGG quality index 0-10 (0 = 64 kbps, 6 = 192 kbps default, 10 = 500 kbps)") },
                  { "mp3_bitrate", property ("integer", "MP3 constant bit rate in kbps (default 320); 0 = VBR high quality") },
                  { "range", choice ("What to render", { "song", "loop" }) },
                  { "tail", property ("boolean", "Let reverbs and releases ring out after the end (default true)") } }),
         true, toolExportMixdown);
    // Attaches a prepare step to the entry just added. tools.back() is export_mixdown only while
    // this line directly follows its add call: a tool registered in between would get the step
    // instead, and export_mixdown would be left without one. No other tool here sets prepare.
    tools.back().prepare = [this] (const juce::var& arguments) { return prepareExportMixdown (engine, arguments); };
    // Registered as non-mutating, as it only reads. Leaving out start_row and row_count asks for
    // the whole pattern, of which only the non-empty cells come back.
    add ("get_pattern",
         "Read a pattern's non-empty cells. Notes are strings (\"C-4\"), instrument is the 0-255 instrument index, volume/pan 0-127 (-1 = unset), delay 0-255. FX cells use the flat FX column index from get_project.",
         objectSchema ({
                  { "pattern_id", property ("integer", "Pattern id"), true },
                  { "start_row", property ("integer", "First row (default 0)") },
                  { "row_count", property ("integer", "Rows to read (default all)") } }),
         false, toolGetPattern);
    // Two schemas are nested here: the outer one requires pattern_id and cells, the inner one
    // requires only row in each cell. So {"row": 3, "note": "OFF"} is a full cell, with column
    // falling back to 0 and the other fields unchanged. note is typed as a string, so a MIDI
    // number is sent as text, such as "60".
    add ("set_notes",
         "Write note cells. Fields you leave out are unchanged. note: \"C-4\", \"F#3\", \"OFF\", \"---\" (clear note) or a MIDI number. Set clear:true to empty the whole cell.",
         objectSchema ({
                  { "pattern_id", property ("integer", "Pattern id"), true },
                  { "cells", list ("Cells to write (max 4096)", objectSchema ({
                      { "row", property ("integer", "Row index"), true },
                      { "column", property ("integer", "Note column (default 0)") },
                      { "note", property ("string", "Note name or MIDI number") },
                      { "instrument", property ("integer", "Instrument index 0-255") },
                      { "volume", property ("integer", "0-127") },
                      { "pan", property ("integer", "0-127, 64 = centre") },
                      { "delay", property ("integer", "Note delay 0-255") },
                      { "clear", property ("boolean", "Empty the cell") } })), true } }),
         true, toolSetNotes);
    // kind has no default, since it decides how later cells are read. In a Send column, 340 means
    // slot 3 with amount 40 hex, which is 64 on the scale of 0 to 255.
    add ("add_fx_column",
         "Add an FX column (effect commands) or a Send column (XYY: X = Global FX slot 0-F, YY = amount 00-FF) to a note column (track) of a pattern.",
         objectSchema ({
                  { "pattern_id", property ("integer", "Pattern id"), true },
                  { "note_column", property ("integer", "Owning note column (default 0)") },
                  { "kind", choice ("Column kind", { "fx", "send" }), true } }),
         true, toolAddFxColumn);
    // fx_column counts FX and Send columns together and is not the note_column given to
    // add_fx_column; mixing up the two would remove the wrong column with all its cells.
    add ("remove_fx_column",
         "Remove an FX or Send column (flat index from get_project) and everything written in it.",
         objectSchema ({
                  { "pattern_id", property ("integer", "Pattern id"), true },
                  { "fx_column", property ("integer", "Flat FX column index"), true } }),
         true, toolRemoveFxColumn);
    // command is required even when clearing, where it is sent as an empty string, so a cell
    // without it doesn't pass as a request to clear. param stays optional. As in set_notes, the
    // inner "required" list applies to each cell.
    add ("set_fx",
         "Write FX / Send cells. command is one character (0-9, A-Z; Send columns need a hex digit 0-F = Global FX slot) or \"\" to clear; param is 0-255.",
         objectSchema ({
                  { "pattern_id", property ("integer", "Pattern id"), true },
                  { "cells", list ("Cells to write (max 4096)", objectSchema ({
                      { "row", property ("integer", "Row index"), true },
                      { "fx_column", property ("integer", "Flat FX column index"), true },
                      { "command", property ("string", "Command character, or empty to clear"), true },
                      { "param", property ("integer", "Parameter 0-255") } })), true } }),
         true, toolSetFx);
    // One flat schema serves six kinds, so it can't express that an argument belongs to just one
    // of them. The prefixes in the descriptions, such as "vst:" or "midi_out:", tell the client
    // which one goes with which kind; keep them when adding a kind.
    add ("add_instrument",
         "Add an instrument to the project's instrument pool and return its index.",
         objectSchema ({
                  { "kind", choice ("Instrument type", { "sampler", "synth", "midi_out", "vst", "sample_file", "soundfont" }), true },
                  { "name", property ("string", "Display name") },
                  { "synth_preset", property ("integer", "synth: 0 Acid Bass, 1 Poly Saw, 2 FM Pluck, 3 Warm Pad, 4 Sub Sine") },
                  { "plugin_id", property ("string", "vst: id from list_plugins") },
                  { "file", property ("string", "sample_file / soundfont: absolute path of a file on this computer") },
                  { "midi_channel", property ("integer", "midi_out: channel 1-16") } }),
         true, toolAddInstrument);
    // Only instrument_index is required because a call without bank and preset is the way to list
    // them. The tool counts as mutating even then, as the flag can't depend on the arguments. Both
    // are strings so that one argument takes a name or an index, the first preset being "0".
    add ("set_instrument_preset",
         "Choose a bank and/or preset on an instrument (hosted VST3 programs, SoundFont presets, MIDI programs). bank / preset take a name (case-insensitive, partial match allowed) or a 0-based index. Call with only instrument_index to list the banks and the current bank's presets.",
         objectSchema ({
                  { "instrument_index", property ("integer", "Instrument index"), true },
                  { "bank", property ("string", "Bank name or index (optional)") },
                  { "preset", property ("string", "Preset name or index within the bank (optional)") } }),
         true, toolSetInstrumentPreset);
    // Takes the position in the pool, the number that add_instrument returns and that the
    // instrument field of a note cell uses.
    add ("remove_instrument",
         "Remove an instrument from the pool by index.",
         objectSchema ({
                  { "instrument_index", property ("integer", "Index"), true } }),
         true, toolRemoveInstrument);
    // The slot is a decimal integer here but a hex digit in a Send column: slot 10 is reached by
    // the digit A. Only slot is required, and the other arguments each ask for a separate change.
    add ("set_global_fx",
         "Configure one of the 16 Global FX slots (0-F) that tracker Send columns feed. Load a plugin with plugin_id, clear it, bypass it, or set its return level.",
         objectSchema ({
                  { "slot", property ("integer", "Slot 0-15"), true },
                  { "plugin_id", property ("string", "Load this plugin (id from list_plugins)") },
                  { "clear", property ("boolean", "Empty the slot") },
                  { "bypassed", property ("boolean", "Bypass on/off") },
                  { "return_level", property ("number", "Return level 0-2 (1 = unity)") } }),
         true, toolSetGlobalFx);
    // action decides which of the remaining arguments matter: plugin_id for add, slot for clear,
    // slot and bypassed for bypass. The schema can't state this, so the prefixes in the
    // descriptions do. Track -1 is a real value, the master bus, and not a sign for "unset".
    add ("track_insert",
         "Manage a track's insert effect chain (track -1 = master bus): add an effect, clear a slot, or bypass a slot.",
         objectSchema ({
                  { "track", property ("integer", "Track index, or -1 for the master bus"), true },
                  { "action", choice ("What to do", { "add", "clear", "bypass" }), true },
                  { "plugin_id", property ("string", "add: plugin id from list_plugins") },
                  { "slot", property ("integer", "clear / bypass: insert slot index") },
                  { "bypassed", property ("boolean", "bypass: new state") } }),
         true, toolTrackInsert);
    // type has no default because it settles which clips the track can hold: pattern clips on
    // tracker and MIDI tracks, audio clips on audio tracks.
    add ("add_track",
         "Add a track. Tracker and MIDI tracks host pattern clips; audio tracks host audio clips; group tracks sum other tracks.",
         objectSchema ({
                  { "type", choice ("Track type", { "tracker", "midi", "audio", "group" }), true },
                  { "name", property ("string", "Track name") } }),
         true, toolAddTrack);
    // send selects the slot that send_level, send_bypassed and remove_send refer to. A level of 0
    // is not a removal: the send stays, and only remove_send deletes it. Levels end at 1 here,
    // whereas the return level of set_global_fx goes up to 2.
    add ("set_track",
         "Change a track's name, volume, pan, mute, solo, or one of its mixer sends (send = Global FX slot 0-15, send_level 0-1; level 0 keeps the send, remove_send deletes it).",
         objectSchema ({
                  { "track", property ("integer", "Track index"), true },
                  { "name", property ("string", "New name") },
                  { "gain_db", property ("number", "Volume in dB (-100 to +12)") },
                  { "pan", property ("number", "-1 (left) to 1 (right)") },
                  { "muted", property ("boolean", "Mute") },
                  { "solo", property ("boolean", "Solo") },
                  { "send", property ("integer", "Global FX slot 0-15 to send to") },
                  { "send_level", property ("number", "Send level 0-1 (creates the send when missing)") },
                  { "send_bypassed", property ("boolean", "Bypass / enable the send to this slot") },
                  { "remove_send", property ("boolean", "Delete the send to this slot") } }),
         true, toolSetTrack);
    // Takes the clips and effects along, so a client that wants to keep a clip moves it first with
    // update_clip.
    add ("remove_track",
         "Delete a track with its clips and effects.",
         objectSchema ({
                  { "track", property ("integer", "Track index"), true } }),
         true, toolRemoveTrack);
    // Positions are numbers, not integers, so a clip can start between beats, for example at 1.5.
    // Several clips can share a pattern_id, which is why delete_pattern may remove more than one.
    add ("add_clip",
         "Place a pattern on a tracker / MIDI track in the arrangement.",
         objectSchema ({
                  { "track", property ("integer", "Track index"), true },
                  { "pattern_id", property ("integer", "Pattern id"), true },
                  { "start_beat", property ("number", "Start position in beats"), true },
                  { "length_beats", property ("number", "Clip length in beats (default: the pattern's length)") } }),
         true, toolAddClip);
    // Works on the clip's own id, not on its pattern's. Leaving out length_beats makes the call a
    // plain move, and sending only length_beats a resize.
    add ("update_clip",
         "Move or resize a clip.",
         objectSchema ({
                  { "clip_id", property ("integer", "Clip id"), true },
                  { "track", property ("integer", "New track index") },
                  { "start_beat", property ("number", "New start") },
                  { "length_beats", property ("number", "New length") } }),
         true, toolUpdateClip);
    // Unlike delete_pattern, this leaves the pattern available for another add_clip.
    add ("remove_clip",
         "Remove a clip from the arrangement (the pattern stays in the palette).",
         objectSchema ({
                  { "clip_id", property ("integer", "Clip id"), true } }),
         true, toolRemoveClip);
    // Registered with mutates false, like get_project, list_plugins and get_pattern. The playback
    // goes on until a transport call with the action "stop".
    add ("play_pattern",
         "Audition a pattern on its own on a track (loops until transport stop).",
         objectSchema ({
                  { "pattern_id", property ("integer", "Pattern id"), true },
                  { "track", property ("integer", "Track index (default 0)") } }),
         false, toolPlayPattern);
}
} // namespace velmora::mcp
