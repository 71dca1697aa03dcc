/*
 * Writes and reads the one-line texts that drags carry, so a drag source and a drop target need to
 * share nothing but a string. The builders join a prefix and fields; the matching parsers test the
 * prefix, split what follows and answer a foreign text with an invalid payload, an empty optional,
 * an empty File or an empty list. Overloads taking SourceDetails fetch the text and pass it to the
 * string versions. No state is kept here, and the rack slot lookup and the room check ask the
 * engine. A field added or moved in a builder has to change in its parser too.
 */
#include "views/arrangement/DragDescriptions.h"

#include "engine/AudioClipPool.h"
#include "engine/AudioEngine.h"

namespace velmora::ui
{
namespace
{
juce::String descriptionOf (const juce::DragAndDropTarget::SourceDetails& details)
{
    // A void description becomes empty text, which starts with none of the prefixes, so such a
    // drag falls through the parsers.
    return details.description.toString();
}

juce::String barsAsUnderscores (const juce::String& name)
{
    return name.replaceCharacter ('|', '_');
}
} // namespace

// The end of the text closes the last piece just as a separator does: "a::b:" split at ':' gives
// "a", "", "b" and "", and an empty text gives one empty piece. The parsers count pieces, so an
// empty field has to keep its place.
juce::StringArray splitKeepingEmpty (const juce::String& text, juce::juce_wchar separator)
{
    juce::StringArray pieces;
    auto start = text.getCharPointer();
    auto p = start;
    for (;;)
    {
        const auto c = p.isEmpty() ? (juce::juce_wchar) 0 : *p;
        if (c == 0 || c == separator)
        {
            pieces.add (juce::String (start, p));
            if (c == 0)
                break;
            ++p;
            start = p;
        }
        else
            ++p;
    }
    return pieces;
}

juce::String BlockDragPayload::toDescription() const
{
    const juce::String prefix (dragprefix::block);
    if (kind == 0)
        return prefix + "PALETTE:" + juce::String (patternId);
    if (kind == 2)
        return prefix + "CLIP:" + juce::String (clipId) + ":" + juce::String (patternId);
    // Kinds other than 0 and 2 are written as cells: row 2, column 3 and pattern 17 become
    // CELL:2:3:17 after the prefix. The valid flag is not part of the text.
    return prefix + "CELL:" + juce::String (row) + ":" + juce::String (column) + ":" + juce::String (patternId);
}

BlockDragPayload parseBlockDragDescription (const juce::String& description)
{
    BlockDragPayload payload;
    if (! description.startsWith (dragprefix::block))
        return payload;
    const auto pieces = splitKeepingEmpty (description, ':');
    // The prefix ends in a colon, so pieces[0] is the prefix word and pieces[1] the kind;
    // CELL:2:3:17 therefore gives five pieces. The exact counts turn away texts with a missing or
    // extra colon. A field without digits reads as 0, so valid vouches for the shape of the text
    // and not for the pattern's existence.
    if (pieces.size() == 3 && pieces[1] == "PALETTE")
    {
        payload.kind = 0;
        payload.patternId = pieces[2].getIntValue();
        payload.valid = true;
    }
    else if (pieces.size() == 4 && pieces[1] == "CLIP")
    {
        payload.kind = 2;
        payload.clipId = pieces[2].getIntValue();
        payload.patternId = pieces[3].getIntValue();
        payload.valid = true;
    }
    else if (pieces.size() == 5 && pieces[1] == "CELL")
    {
        payload.kind = 1;
        payload.row = pieces[2].getIntValue();
        payload.column = pieces[3].getIntValue();
        payload.patternId = pieces[4].getIntValue();
        payload.valid = true;
    }
    return payload;
}

BlockDragPayload parseBlockDragDescription (const juce::DragAndDropTarget::SourceDetails& details)
{
    return parseBlockDragDescription (descriptionOf (details));
}

std::optional<InstrumentDragPayload> parseInstrumentDragDescription (const juce::String& description)
{
    const auto isPlugin = description.startsWith (dragprefix::plugin);
    const auto isBuiltin = ! isPlugin && description.startsWith (dragprefix::builtin);
    if (! isPlugin && ! isBuiltin)
        return std::nullopt;

    const auto rest = description.substring (juce::String (isPlugin ? dragprefix::plugin : dragprefix::builtin).length());
    const auto bar = rest.indexOfChar ('|');
    // Something must stand before the bar: a plug-in's name, or a built-in's two numbers.
    if (bar <= 0)
        return std::nullopt;

    InstrumentDragPayload payload;
    if (isPlugin)
    {
        payload.kind = 1;
        payload.name = rest.substring (0, bar);
        // Splitting at the first bar leaves later bars inside the path.
        payload.pluginPath = rest.substring (bar + 1);
        return payload;
    }

    // Built-ins carry the fields the other way round, numbers before the bar and name after it:
    // 1:3|Pad gives builtinA 1, builtinB 3 and the name Pad.
    const auto numbers = splitKeepingEmpty (rest.substring (0, bar), ':');
    if (numbers.size() != 2)
        return std::nullopt;
    payload.kind = 0;
    payload.builtinA = numbers[0].getIntValue();
    payload.builtinB = numbers[1].getIntValue();
    payload.name = rest.substring (bar + 1);
    return payload;
}

std::optional<InstrumentDragPayload> parseInstrumentDragDescription (const juce::DragAndDropTarget::SourceDetails& details)
{
    return parseInstrumentDragDescription (descriptionOf (details));
}

juce::String pluginInstrumentDragDescription (const juce::String& name, const juce::String& pluginPath)
{
    return juce::String (dragprefix::plugin) + barsAsUnderscores (name) + "|" + pluginPath;
}

juce::String builtinInstrumentDragDescription (int builtinA, int builtinB, const juce::String& name)
{
    return juce::String (dragprefix::builtin) + juce::String (builtinA) + ":" + juce::String (builtinB) + "|"
           + barsAsUnderscores (name);
}

juce::String instrumentSlotDragDescription (int instrumentIndex)
{
    return juce::String (dragprefix::instrumentSlot) + juce::String (instrumentIndex);
}

juce::File parseInstrumentSlotDragDescription (AudioEngine& engine, const juce::String& description)
{
    if (! description.startsWith (dragprefix::instrumentSlot))
        return {};
    const auto rest = description.substring (juce::String (dragprefix::instrumentSlot).length());
    // Digits alone rule out a sign, so a negative index cannot reach the engine. Nine digits are
    // at most 999999999, which fits an int; ten could overflow it.
    if (rest.isEmpty() || ! rest.containsOnly ("0123456789") || rest.length() > 9)
        return {};
    const auto path = engine.sourceSamplePath (rest.getIntValue());
    // JUCE's File asserts on a relative path, so the path is tested before a File is made from it.
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return {};
    const juce::File file (path);
    if (! file.existsAsFile() || ! isSupportedAudioFile (file))
        return {};
    return file;
}

juce::File parseInstrumentSlotDragDescription (AudioEngine& engine, const juce::DragAndDropTarget::SourceDetails& details)
{
    return parseInstrumentSlotDragDescription (engine, descriptionOf (details));
}

juce::String fileDragDescription (const juce::File& file)
{
    return juce::String (dragprefix::file) + file.getFullPathName();
}

juce::String filePathOfDragDescription (const juce::String& description)
{
    if (! description.contains (dragprefix::file))
        return {};
    return description.fromFirstOccurrenceOf (dragprefix::file, false, false);
}

bool isFileDragDescription (AudioEngine& engine, const juce::String& description)
{
    // The prefix test comes first because the slot test asks the engine for a path and looks the
    // file up on disk.
    return description.startsWith (dragprefix::file)
           || parseInstrumentSlotDragDescription (engine, description) != juce::File();
}

bool isFileDragDescription (AudioEngine& engine, const juce::DragAndDropTarget::SourceDetails& details)
{
    return isFileDragDescription (engine, descriptionOf (details));
}

juce::String paletteSelectionDescription (const std::vector<int>& patternIdsInRowOrder)
{
    if (patternIdsInRowOrder.empty())
        return {};
    // A single pattern travels as a palette block, so targets that parse blocks but not pattern
    // lists, such as the live view, accept it too. Ids 7 and 9 become the list prefix and "7,9".
    if (patternIdsInRowOrder.size() == 1)
    {
        BlockDragPayload payload;
        payload.kind = 0;
        payload.patternId = patternIdsInRowOrder.front();
        return payload.toDescription();
    }
    juce::StringArray ids;
    for (auto id : patternIdsInRowOrder)
        ids.add (juce::String (id));
    return juce::String (dragprefix::patterns) + ids.joinIntoString (",");
}

juce::String patternLibraryDescription (const juce::StringArray& paths)
{
    if (paths.isEmpty())
        return {};
    return juce::String (dragprefix::patternLibrary) + paths.joinIntoString ("|");
}

juce::Array<juce::File> patternLibraryFilesOfDescription (const juce::String& description)
{
    juce::Array<juce::File> files;
    if (! description.startsWith (dragprefix::patternLibrary))
        return files;
    // Empty pieces and relative paths are skipped without a word; whether a file exists is not
    // looked at here.
    for (const auto& piece : splitKeepingEmpty (description.substring (juce::String (dragprefix::patternLibrary).length()), '|'))
        if (piece.isNotEmpty() && juce::File::isAbsolutePath (piece))
            files.add (juce::File (piece));
    return files;
}

std::vector<int> patternIdsOfDragDescription (const juce::String& description)
{
    std::vector<int> ids;
    if (description.startsWith (dragprefix::patterns))
    {
        // The prefix holds a single colon, at its end, so the text after the first colon is the id
        // list.
        for (const auto& piece : splitKeepingEmpty (description.fromFirstOccurrenceOf (":", false, false), ','))
            if (piece.isNotEmpty())
                ids.push_back (piece.getIntValue());
        return ids;
    }
    const auto block = parseBlockDragDescription (description);
    // A dragged cell or clip also parses as a valid block, but its kind is not 0 and it yields no
    // ids.
    if (block.valid && block.kind == 0)
        ids.push_back (block.patternId);
    return ids;
}

// Asks with a temporary instrument that has just the name and plug-in path filled in, so nothing
// has to be undone when the engine refuses.
void requireRoomForDroppedInstrument (const AudioEngine& engine, const InstrumentDragPayload& payload)
{
    Instrument standIn;
    standIn.name = payload.name;
    standIn.pluginId = payload.pluginPath;
    engine.requireRoomForInstrument (std::move (standIn));
}

bool isPatternBundleFile (const juce::File& file)
{
    // Looks at the extension alone, ignoring case; the file is not opened.
    return file.hasFileExtension ("velmorapat");
}
} // namespace velmora::ui
