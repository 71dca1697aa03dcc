// JSON forms of patterns, EQ settings and insert lists, shared by the project
// file and pattern bundles.
#include "document/JsonFields.h"
#include "document/ProjectSerializer.h"

namespace velmora
{
using jsonfields::Fields;
using jsonfields::ObjectBuilder;

namespace
{
// Widens the cell's small integers to int for the JSON builder; negative values are written as
// they are and come back through the masks in noteCellFromJson.
juce::var noteCellToJson (const NoteCell& cell)
{
    return ObjectBuilder()
        .set ("n", (int) cell.note)
        .set ("i", (int) cell.instrument)
        .set ("v", (int) cell.volume)
        .set ("p", (int) cell.pan)
        .set ("d", (int) cell.delay)
        .toVar();
}

// Every member reads whether present or not; the integers keep their low bits.
NoteCell noteCellFromJson (const Fields& f)
{
    NoteCell cell;
    // The mask and the two casts bring a negative value back unchanged: -1 becomes 0xffff and then
    // -1 again. A number outside 16 bits wraps instead of being clamped, so 65536 reads as 0.
    cell.note = (int16_t) (uint16_t) (f.get<int64_t> ("n") & 0xffff);
    cell.instrument = (int16_t) (uint16_t) (f.get<int64_t> ("i") & 0xffff);
    cell.volume = (int16_t) (uint16_t) (f.get<int64_t> ("v") & 0xffff);
    cell.pan = (int16_t) (uint16_t) (f.get<int64_t> ("p") & 0xffff);
    // Delay is unsigned and has 8 bits, so 255 is the largest value that survives and 256 reads as
    // 0.
    cell.delay = (uint8_t) (f.get<int64_t> ("d") & 0xff);
    return cell;
}

// The row carries its own index because patternToJson leaves out rows that hold nothing, so a
// row's position in the list does not tell where it belongs.
juce::var rowToJson (int index, const PatternRow& row)
{
    juce::Array<juce::var> notes, fx;
    for (const auto& cell : row.notes)
        notes.add (noteCellToJson (cell));
    for (const auto& cell : row.fx)
        fx.add (fxCellToText (cell));

    return ObjectBuilder().set ("r", index).set ("nc", notes).set ("fx", fx).toVar();
}

void rowFromJson (const Fields& f, Pattern& pattern)
{
    const auto r = f.get<int> ("r");
    // The index comes from the file and is checked against the shape patternFromJson has just set:
    // 4 beats of 4 steps accept rows 0 to 15. A row outside that is skipped whole, before rowAt is
    // asked for it.
    if (r < 0 || r >= std::max (1, pattern.beats * pattern.stepsPerBeat))
        return;

    auto& row = pattern.rowAt (r);
    if (const auto* notes = f["nc"].getArray())
    {
        // Cells beyond the pattern's columns are ignored, and columns the file does not mention
        // keep the cell they have.
        const auto count = std::min (notes->size(), pattern.noteColumns);
        for (int c = 0; c < count; ++c)
        {
            const Fields cell (notes->getReference (c));
            // Cells are matched by position, so an element that is no object leaves its column
            // alone and does not shift the ones after it.
            if (cell.isObject())
                row.notes[(size_t) c] = noteCellFromJson (cell);
        }
    }

    if (const auto* fx = f["fx"].getArray())
    {
        const auto count = std::min (fx->size(), pattern.effectColumns);
        for (int c = 0; c < count; ++c)
            row.fx[(size_t) c] = fxCellFromText (fx->getReference (c).toString());
    }
}

// Reads the [note column, send flag] pairs by position. It needs the pattern reshaped first, as
// the column counts bound both the loop and the clamp.
void fxDefsFromJson (const juce::var& value, Pattern& pattern)
{
    const auto* defs = value.getArray();
    if (defs == nullptr)
        return;

    const auto count = std::min (defs->size(), pattern.effectColumns);
    for (int c = 0; c < count; ++c)
    {
        const auto* pair = defs->getReference (c).getArray();
        if (pair == nullptr || pair->size() < 2)
            continue;

        auto& def = pattern.fxDefs[(size_t) c];
        // Keeps the reference inside the existing note columns: with 2 columns, a stored 5 becomes
        // 1. The clamp is valid only while the pattern has at least one note column.
        def.noteColumn = std::clamp (jsonfields::toInt (pair->getReference (0)), 0, pattern.noteColumns - 1);
        // Numbers above 0 count as a send and the rest do not: 7 clamps to 1 and gives true, -3
        // clamps to 0 and gives false.
        def.isSend = std::clamp (jsonfields::toInt (pair->getReference (1)), 0, 1) == 1;
    }
}

juce::var bandToJson (const EqBand& band)
{
    return ObjectBuilder()
        .set ("type", band.type)
        .set ("enabled", band.enabled)
        .set ("freqHz", band.freqHz)
        .set ("gainDb", band.gainDb)
        .set ("q", band.q)
        .toVar();
}

void bandFromJson (const Fields& f, EqBand& band)
{
    // The ranges the EQ's filter design works in.
    f.readIfPresent ("type", band.type);
    f.readIfPresent ("enabled", band.enabled);
    f.readIfPresent ("freqHz", band.freqHz, 20.0f, 20000.0f);
    f.readIfPresent ("gainDb", band.gainDb, -18.0f, 18.0f);
    f.readIfPresent ("q", band.q, 0.25f, 12.0f);
}
} // namespace

// Freeze data is not part of this form; patternWithFreezeToJson adds it for the project file.
juce::var ProjectSerializer::patternToJson (const Pattern& pattern)
{
    juce::Array<juce::var> defs;
    for (const auto& def : pattern.fxDefs)
        defs.add (juce::Array<juce::var> { def.noteColumn, def.isSend ? 1 : 0 });

    juce::Array<juce::var> rows;
    // Rows are stored sparsely: a 64-row pattern with notes in two rows writes two entries, and
    // the others come back empty from the reshape on reading.
    for (int r = 0; r < pattern.rowCount(); ++r)
        if (pattern.rows[(size_t) r].holdsSomething())
            rows.add (rowToJson (r, pattern.rows[(size_t) r]));

    return ObjectBuilder()
        .set ("id", pattern.id)
        .set ("name", pattern.name)
        .set ("colorIndex", pattern.colorIndex)
        .set ("beats", pattern.beats)
        .set ("stepsPerBeat", pattern.stepsPerBeat)
        .set ("noteColumns", pattern.noteColumns)
        .set ("effectColumns", pattern.effectColumns)
        .set ("fxDefs", defs)
        .set ("rows", rows)
        .toVar();
}

// False means that the value is no object and the pattern was left untouched. Malformed columns or
// rows inside an object are skipped and the result is still true.
bool ProjectSerializer::patternFromJson (const juce::var& value, Pattern& pattern)
{
    const Fields f (value);
    if (! f.isObject())
        return false;

    pattern.id = f.get<int> ("id");
    pattern.name = f.get<juce::String> ("name");
    f.readIfPresent ("colorIndex", pattern.colorIndex);
    // The shape has to be set before the columns and rows are read, since both readers index into
    // the vectors it sizes and check against the counts it settles on.
    pattern.reshape (f.get<int> ("beats"), f.get<int> ("stepsPerBeat"), f.get<int> ("noteColumns"), f.get<int> ("effectColumns"));
    fxDefsFromJson (f["fxDefs"], pattern);

    if (const auto* rows = f["rows"].getArray())
    {
        for (const auto& element : *rows)
        {
            const Fields row (element);
            if (row.isObject())
                rowFromJson (row, pattern);
        }
    }
    return true;
}

juce::var ProjectSerializer::eqToJson (const EqSettings& eq)
{
    juce::Array<juce::var> bands;
    for (const auto& band : eq.bands)
        bands.add (bandToJson (band));

    return ObjectBuilder().set ("enabled", eq.enabled).set ("bands", bands).toVar();
}

// Changes the settings in place: members and bands the document lacks keep the values the caller
// passed in.
void ProjectSerializer::eqFromJson (const juce::var& value, EqSettings& eq)
{
    const Fields f (value);
    if (! f.isObject())
        return;

    f.readIfPresent ("enabled", eq.enabled);
    if (const auto* bands = f["bands"].getArray())
    {
        // Bands are matched by position and those past the fixed array are ignored.
        const auto count = std::min (bands->size(), (int) eq.bands.size());
        for (int b = 0; b < count; ++b)
        {
            const Fields band (bands->getReference (b));
            if (band.isObject())
                bandFromJson (band, eq.bands[(size_t) b]);
        }
    }
}

// Free slots are skipped, so the order of the effects is kept but not the gaps between them. The
// level is not written, as it belongs to global slots.
juce::var ProjectSerializer::insertsToJson (const std::vector<InsertSlotConfig>& inserts)
{
    juce::Array<juce::var> list;
    for (const auto& slot : inserts)
    {
        if (slot.isEmpty())
            continue;

        list.add (ObjectBuilder()
                      .set ("id", slot.id)
                      .set ("pluginId", slot.pluginId)
                      .set ("pluginName", slot.pluginName)
                      .set ("bypassed", slot.bypassed)
                      .set ("wetMix", slot.wetMix)
                      .set ("sidechainTrackId", slot.sidechainTrackId)
                      .set ("stateBase64", slot.stateBase64)
                      .toVar());
    }
    return list;
}

void ProjectSerializer::insertsFromJson (const juce::var& value, std::vector<InsertSlotConfig>& inserts, Project& idSource)
{
    // Cleared before the type check, so a missing or malformed value gives an empty list and not
    // the old one.
    inserts.clear();
    const auto* list = value.getArray();
    if (list == nullptr)
        return;

    for (const auto& element : *list)
    {
        const Fields f (element);
        if (! f.isObject())
            continue;

        // The identifier comes first, so an unusable element still uses one up.
        InsertSlotConfig slot;
        slot.id = f.get<int> ("id");
        // Ids of 0 or below count as missing. takeNextId may throw IdsExhausted, which passes
        // through to the caller with the list partly filled.
        if (slot.id <= 0)
            slot.id = idSource.takeNextId();
        slot.pluginId = f.get<juce::String> ("pluginId");
        slot.pluginName = f.get<juce::String> ("pluginName");
        slot.bypassed = f.get<bool> ("bypassed");
        f.readIfPresent ("wetMix", slot.wetMix, 0.0f, 1.0f);
        f.readIfPresent ("sidechainTrackId", slot.sidechainTrackId);
        slot.stateBase64 = f.get<juce::String> ("stateBase64");

        if (! slot.isEmpty())
            inserts.push_back (std::move (slot));
    }
}
} // namespace velmora
