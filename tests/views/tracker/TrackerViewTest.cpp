// The tracker view over a real engine: typed keys against the cells they
// write, the toolbar's pattern shape and defaults, frozen patterns, and what
// the grid paints.
#include "support/ImageCompare.h"
#include "tests/views/tracker/TrackerViewRig.h"

#include "views/tracker/TrackerGrid.h"

using namespace velmora;
using namespace velmora::ui::tracker;

namespace
{
class TrackerView : public test::TrackerViewRig
{
};

// Gives a second opinion from outside JUCE's own parser. It returns false when xmllint cannot be
// started, runs past ten seconds or exits with an error, so a machine without the tool fails the
// tests that use it.
bool xmllintReads (const juce::File& file)
{
    juce::ChildProcess lint;
    return lint.start (juce::StringArray { "xmllint", "--noout", file.getFullPathName() })
           && lint.waitForProcessToFinish (10000) && lint.getExitCode() == 0;
}
} // namespace

TEST_F (TrackerView, KeySequencesWriteTheExpectedCells)
{
    struct Cell
    {
        int row, column;
        NoteCell cell;
    };
    // `cells` lists every cell that may be filled once the keys are typed; row, column and field
    // say where the cursor must end. The octave and step defaults apply to cases that leave them
    // out.
    struct Case
    {
        const char* name;
        const char* keys;
        std::vector<Cell> cells;
        int row, column, field;
        int octave = 4, step = 1;
    };
    // A cell reads note, instrument, volume, a fourth value that stays -1 in these cases, and
    // delay; -1 means unset and a note of -2 is a note-off. Octave 4 puts "z" at 60 and "i" two
    // octaves up at 84; octave 7 adds 36 and gives 120. Volume digits are hexadecimal, so "9 f" is
    // 159 and clamps to 127. With edit step 0, "z x" lands twice on row 0 and only 62 remains.
    const Case cases[] = {
        { "a piano key stamps note, IN and volume", "z", { { 0, 0, { 60, 0, 110, -1, 0 } } }, 1, 0, fieldNote },
        { "the top key", "i", { { 0, 0, { 84, 0, 110, -1, 0 } } }, 1, 0, fieldNote },
        { "octave 7 keeps within 127", "i", { { 0, 0, { 120, 0, 110, -1, 0 } } }, 1, 0, fieldNote, 7 },
        { "two volume digits", "right right 4 2", { { 0, 0, { -1, -1, 0x42, -1, 0 } } }, 1, 0, fieldVolumeHigh },
        { "volume clamps", "right right 9 f", { { 0, 0, { -1, -1, 127, -1, 0 } } }, 1, 0, fieldVolumeHigh },
        { "1 in IN is a digit", "right 1", { { 0, 0, { -1, 3, -1, -1, 0 } } }, 0, 0, fieldInstrumentLow },
        { "delay digits", "right right right right 8 0", { { 0, 0, { -1, -1, -1, -1, 0x80 } } }, 1, 0, fieldDelayHigh },
        { "note-off keys", "1 = `", { { 0, 0, { -2, -1, -1, -1, 0 } }, { 1, 0, { -2, -1, -1, -1, 0 } },
                                       { 2, 0, { -2, -1, -1, -1, 0 } } }, 3, 0, fieldNote },
        { "delete clears and advances", "z up delete", {}, 1, 0, fieldNote },
        { "edit step 0 stands still", "z x", { { 0, 0, { 62, 0, 110, -1, 0 } } }, 0, 0, fieldNote, 4, 0 },
        { "edit step 2", "z", { { 0, 0, { 60, 0, 110, -1, 0 } } }, 2, 0, fieldNote, 4, 2 },
        { "up wraps to the last row", "up", {}, 15, 0, fieldNote },
        { "down wraps to row 0", "end down", {}, 0, 0, fieldNote },
        { "page down, home", "pagedown pagedown pagedown", {}, 8, 0, fieldNote },
        { "right walks the fields into the next column", "right right right right right", {}, 0, 1, fieldNote },
        { "left from NOTE reaches the previous column's DL", "tab left", {}, 0, 0, fieldDelayHigh },
        { "tab wraps around the layout", "tab tab", {}, 0, 0, fieldNote },
        { "letters that are no piano key do nothing", "a p", {}, 0, 0, fieldNote },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case gets a new song and view, so neither cells nor cursor carry over from the case
        // before.
        open (songWithClip());
        view->getOctaveBox().setSelectedId (c.octave, juce::sendNotificationSync);
        // Step ids are offset by 100 because a ComboBox reserves id 0 for "nothing selected", and
        // step 0 is a real choice. The synchronous notification lets the view react before the
        // first key.
        view->getStepBox().setSelectedId (c.step + 100, juce::sendNotificationSync);
        type (c.keys);

        const auto p = editedPattern();
        // Counting the filled cells of the whole pattern catches stray writes that the comparison
        // of expected cells alone would miss.
        int filled = 0;
        for (const auto& row : p.rows)
            filled += (int) std::count_if (row.notes.begin(), row.notes.end(), [] (auto& n) { return ! n.isEmpty(); });
        EXPECT_EQ (filled, (int) c.cells.size());
        for (const auto& expected : c.cells)
            EXPECT_EQ (p.rows[(size_t) expected.row].notes[(size_t) expected.column], expected.cell)
                << "row " << expected.row << " column " << expected.column;
        EXPECT_EQ (view->getCursorRow(), c.row);
        EXPECT_EQ (view->getCursorColumn(), c.column);
        EXPECT_EQ (view->getCursorField(), c.field);
    }
}

TEST_F (TrackerView, EffectAndSendColumnsTakeTheirOwnCharacters)
{
    auto song = songWithClip();
    song.patterns.back().addFxColumn (0, false);
    song.patterns.back().addFxColumn (1, true);
    open (song);
    // The columns are note 0, its effect, note 1 and its send, so one tab from the start reaches
    // the effect and two more reach the send.
    ASSERT_EQ (view->getLayout().size(), 4u);

    // The third character completes a cell and moves the cursor down a row, back on the command
    // field. C40 therefore lands on row 0 and M7F on row 1.
    type ("tab c 4 0 m 7 f");
    // Typing goes on at row 2. The send column refuses "g" and "z" without moving, so "2 a 8"
    // still fills one cell from its first character.
    type ("tab tab g z 2 a 8");
    const auto p = editedPattern();
    EXPECT_EQ (fxCellToText (p.rows[0].fx[0]), "C40");
    EXPECT_EQ (fxCellToText (p.rows[1].fx[0]), "M7F") << "any letter in an effect column";
    EXPECT_EQ (fxCellToText (p.rows[2].fx[1]), "2A8") << "a send column takes hex digits only";
    EXPECT_EQ (view->getCursorRow(), 3);
    EXPECT_EQ (view->getCursorField(), fieldFxCommand);

    type ("up up delete");
    EXPECT_TRUE (editedPattern().rows[1].fx[1].isEmpty());
}

TEST_F (TrackerView, ChordKeysSpreadAcrossColumnsAndEachEndsItsNote)
{
    open (songWithClip());
    // The pattern has two note columns, so the third key of the chord has nowhere to go until the
    // view adds one.
    hold ("z c b", 50);
    const auto p = editedPattern();
    EXPECT_EQ (p.rows[0].notes[0].note, 60);
    EXPECT_EQ (p.rows[0].notes[1].note, 64);
    EXPECT_EQ (p.rows[0].notes[2].note, 67);
    EXPECT_EQ (p.noteColumns, 3) << "the third key widened the pattern";
    EXPECT_EQ (view->getCursorRow(), 1) << "one advance for the chord";

    const auto notes = drainNotes();
    // Three note-ons and three note-offs; the queue was emptied when the song was opened.
    ASSERT_EQ (notes.size(), 6u);
    // Multisets compare the notes whatever their order, yet still show a note that was sent twice.
    std::multiset<int> ons, offs;
    for (const auto& n : notes)
        (n.kind == 1 ? ons : offs).insert (n.note);
    EXPECT_EQ (ons, (std::multiset<int> { 60, 64, 67 }));
    EXPECT_EQ (offs, ons) << "every chord key sends its own note-off when let go";
}

TEST_F (TrackerView, ANoteOffKeyEndsTheNoteItsColumnSounded)
{
    open (songWithClip());
    view->getOctaveBox().setSelectedId (5, juce::sendNotificationSync);
    // Set without a notification, so no click handler runs; the view has to go by the button's
    // state when the key arrives.
    view->getRecArmButton().setToggleState (false, juce::dontSendNotification);
    // Z is marked as held by hand and stays held, so the key-state calls inside type() see no
    // release. The note-off that follows can only come from the "1" key.
    down.insert ('Z');
    view->keyPressed (keyFor ("z"));
    type ("1");
    const auto notes = drainNotes();
    ASSERT_EQ (notes.size(), 2u);
    EXPECT_EQ (notes[0].kind, 1);
    EXPECT_EQ (notes[1].kind, 0);
    // One octave above the default: "z" is 60 at octave 4 and 72 at octave 5.
    EXPECT_EQ (notes[1].note, 72);
    EXPECT_TRUE (editedPattern().rows[0].notes[0].isEmpty()) << "RecArm off only auditions";
    EXPECT_EQ (view->getCursorRow(), 0);
}

TEST_F (TrackerView, FrozenPatternsIgnoreEveryEdit)
{
    auto song = songWithClip();
    auto& p = song.patterns.back();
    p.frozen = true;
    p.freezeFile = "Riff_frozen.wav";
    p.freezePassSamples = 44100;
    // Copied after the freeze fields are set, so the later comparison covers the whole pattern,
    // freeze state included.
    const auto before = p;
    open (song);

    // Covers a note, a cursor move, digits and a delete, so each way of writing a cell by key
    // meets the frozen pattern.
    type ("z right 4 2 delete tab");
    view->getLengthBox().setSelectedId (16, juce::sendNotificationSync);
    view->addColumnChosen (0, 1);
    EXPECT_EQ (editedPattern(), before);
    // The box's ids are the beat counts themselves, so 4 is the length the pattern still has.
    EXPECT_EQ (view->getLengthBox().getSelectedId(), 4) << "a refused change snaps the box back";

    // Renders the whole view into a new image on each call, so the two samples share no leftover
    // pixels.
    const auto paintAt = [this] (int x, int y) {
        juce::Image image (juce::Image::ARGB, 1000, 420, true);
        juce::Graphics g (image);
        view->paintEntireComponent (g, false);
        return image.getPixelAt (x, y);
    };
    const auto banner = paintAt (600, 64);
    // Only the freeze differs between the two songs, so a changed pixel at the same spot comes
    // from the banner.
    auto thawed = song;
    thawed.patterns.back().clearFreeze();
    open (thawed);
    EXPECT_NE (paintAt (600, 64), banner) << "the banner lies over the grid's top";
    type ("z");
    EXPECT_EQ (editedPattern().rows[0].notes[0].note, 60) << "an unfrozen pattern takes notes";
}

TEST_F (TrackerView, LengthSetsTheClipToo)
{
    open (songWithClip());
    view->getLengthBox().setSelectedId (16, juce::sendNotificationSync);
    EXPECT_EQ (editedPattern().beats, 16);
    // The clip grows from 4 to 16 beats with its pattern. The last check of this test needs that
    // value: the clip must still be 16 when the pattern alone goes to 32.
    engine.readProject ([] (const Project& song) { EXPECT_EQ (song.clips.back().lengthBeats, 16.0); });
    view->getLpbBox().setSelectedId (8, juce::sendNotificationSync);
    view->getColumnsBox().setSelectedId (5, juce::sendNotificationSync);
    EXPECT_EQ (editedPattern().stepsPerBeat, 8);
    EXPECT_EQ (editedPattern().noteColumns, 5);
    EXPECT_EQ (view->getHeaderText(), "Track 1 : Riff");

    // A palette pattern has no clip to follow it.
    const auto id = view->getEditedPattern();
    // The same pattern is now edited by its id and no longer through the clip.
    view->setEditedPattern (id, 0);
    view->getLengthBox().setSelectedId (32, juce::sendNotificationSync);
    EXPECT_EQ (editedPattern().beats, 32);
    engine.readProject ([] (const Project& song) { EXPECT_EQ (song.clips.back().lengthBeats, 16.0); });
}

TEST_F (TrackerView, SaveDefaultsWritesAllSixAndNewPatternsTakeThem)
{
    open (songWithClip (8, 4, 4));
    view->getOctaveBox().setSelectedId (5, juce::sendNotificationSync);
    // Id 102 is edit step 2, by the same offset of 100 as above.
    view->getStepBox().setSelectedId (102, juce::sendNotificationSync);
    view->saveDefaults();
    EXPECT_EQ (view->getSaveDefaultsButton().getTooltip(),
               "Saved. New patterns will start as 8b, 4 LPB, 4 col, Oct 5, Step 2");

    const auto file = trackerDefaultsFile();
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_TRUE (xmllintReads (file));
    const auto xml = juce::XmlDocument::parse (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "TrackerDefaults");
    const char* names[] = { "beats", "lpb", "noteCols", "fxCols", "octave", "step" };
    const int values[] = { 8, 4, 4, 0, 5, 2 };
    // Fatal on purpose: the loop below reads attributes by index, and it also pins their order in
    // the file.
    ASSERT_EQ (xml->getNumAttributes(), 6);
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ (xml->getAttributeName (i), names[i]);
        EXPECT_EQ (xml->getAttributeValue (i).getIntValue(), values[i]);
    }

    Project song;
    // Each -1 asks for the default in place of a given value.
    const auto* fresh = song.addPattern ("New", -1, -1, -1, -1);
    EXPECT_EQ (fresh->stepsPerBeat, 4) << "the process-wide defaults changed at once";
    EXPECT_EQ (loadTrackerDefaults().octave, 5);

    // A length the list lacks shows an empty box and saves as 1 beat.
    open (songWithClip (12, 4, 4));
    // Id 0 is what a ComboBox reports when no item is selected; 12 beats is not among its items.
    EXPECT_EQ (view->getLengthBox().getSelectedId(), 0);
    EXPECT_TRUE (view->getLengthBox().getText().isEmpty());
    view->saveDefaults();
    EXPECT_EQ (getTrackerDefaults().beats, 1);

    // A folder that cannot be made keeps the in-memory change and says so.
    file.getParentDirectory().deleteRecursively();
    // A plain file now has the folder's name, so creating the folder must fail on the next save.
    ASSERT_TRUE (file.getParentDirectory().replaceWithText ("in the way"));
    view->getOctaveBox().setSelectedId (3, juce::sendNotificationSync);
    juce::String warned;
    // Set after the last open(), since each open() builds a new view and drops the callbacks of
    // the old one.
    view->onWarning = [&warned] (const juce::String&, const juce::String& text) { warned = text; };
    view->saveDefaults();
    // Only the start is compared, because the text after the colon is the reason for the failure
    // and is not fixed here.
    EXPECT_TRUE (view->getSaveDefaultsButton().getTooltip().startsWith ("Could not save tracker defaults. Could not create \""
                                                                        + file.getParentDirectory().getFullPathName() + "\": "))
        << view->getSaveDefaultsButton().getTooltip();
    EXPECT_EQ (warned, view->getSaveDefaultsButton().getTooltip()) << "said, not only a tooltip";
    EXPECT_EQ (getTrackerDefaults().octave, 3);
}

TEST_F (TrackerView, AddAndRemoveEffectColumns)
{
    open (songWithClip());
    // Choice 2 adds a send column and choice 1 an effect column. The first argument is the column
    // clicked, here the second note column.
    view->addColumnChosen (1, 2);
    auto p = editedPattern();
    ASSERT_EQ (p.effectColumns, 1);
    EXPECT_TRUE (p.fxDefs[0].isSend);
    EXPECT_EQ (p.fxDefs[0].noteColumn, 1);
    // The two note columns are 0 and 1, so the new send column is number 2.
    EXPECT_EQ (view->getCursorColumn(), 2) << "the cursor moves onto the new column";
    EXPECT_EQ (view->getCursorField(), fieldFxCommand);

    // With the send already there, this asks for eleven columns in all; the requests past the
    // limit must change nothing.
    for (int i = 0; i < 10; ++i)
        view->addColumnChosen (0, 1);
    EXPECT_EQ (editedPattern().effectColumns, Pattern::kMaxEffectColumns);

    view->columnMenuChosen (7, 1);
    // Column 42 lies outside the layout and is ignored, so only the call before it removes a
    // column.
    view->columnMenuChosen (42, 1);
    p = editedPattern();
    EXPECT_EQ (p.effectColumns, 7);
    // The count, the column definitions and the cells of each row must shrink together, or an
    // index valid for one would overrun another. Row 3 stands as a sample.
    EXPECT_EQ (p.fxDefs.size(), 7u);
    EXPECT_EQ (p.rows[3].fx.size(), 7u);
}

TEST_F (TrackerView, PaintsRowsCursorAndNothingWithoutAPattern)
{
    auto song = songWithClip (64, 8, 2);
    // 64 beats at 8 lines make 512 rows, so row 300 exists.
    song.patterns.back().rows[300].notes[0] = { 60, 1, 100, -1, 0 };
    open (song);
    const auto& skin = skins.getCurrentSkin();

    juce::Image image (juce::Image::ARGB, 1000, 420, true);
    {
        juce::Graphics g (image);
        view->paintEntireComponent (g, false);
    }
    const auto rh = rowHeightFor (skin);
    // Top edge of the centre band: the middle of the grid less half a row. Adding half a row
    // samples the band itself, and one more row samples the line below it.
    const auto e = kHeaderBottom + gridHeight (420) / 2 - rh / 2;
    EXPECT_EQ (image.getPixelAt (850, 10), skin.bgSurface) << "toolbar strip";
    EXPECT_EQ (image.getPixelAt (850, 31), skin.borderSubtle);
    EXPECT_NE (image.getPixelAt (20, e + rh / 2), image.getPixelAt (20, e + rh + rh / 2))
        << "the centre band holds row 0";
    // Read after the first paint, which has to build the row image, so the later counts show only
    // the rebuilds that follow.
    const auto rebuilt = view->getCacheRebuildCount();
    {
        juce::Graphics g (image);
        view->paintEntireComponent (g, false);
    }
    EXPECT_EQ (view->getCacheRebuildCount(), rebuilt) << "nothing changed, the row image stays";
    type ("z");
    {
        juce::Graphics g (image);
        view->paintEntireComponent (g, false);
    }
    EXPECT_EQ (view->getCacheRebuildCount(), rebuilt + 1) << "an edit moved the edit counter";

    // An untitled project with no clip added gives the view no pattern to edit.
    open (createUntitledProject());
    juce::Image empty (juce::Image::ARGB, 1000, 420, true);
    {
        juce::Graphics g (empty);
        view->paintEntireComponent (g, false);
    }
    EXPECT_EQ (empty.getPixelAt (500, 40), skin.trackerBg) << "no header row without a pattern";
    // A click inside the grid must be harmless when there is no pattern to look rows up in.
    view->mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 200.0f, 200.0f }, {},
                                       0.0f, 0.0f, 0.0f, 0.0f, 0.0f, view.get(), view.get(), juce::Time::getCurrentTime(),
                                       { 200.0f, 200.0f }, juce::Time::getCurrentTime(), 1, false));
    EXPECT_EQ (view->getCursorRow(), 0);
}

TEST_F (TrackerView, RowImageNumbersWrapAndShorterPatternsRepeat)
{
    auto song = songWithClip (64, 8, 1); // 512 rows
    auto* shortPattern = song.addPattern ("Short", 2, 4, 1, 0); // 8 rows
    shortPattern->rows[0].notes[0] = { 50, 0, 100, -1, 0 };
    song.tracks[0].colorIndex = 2;
    // Ids are kept because the engine gets its own copy of the song; pointers into this one would
    // not lead to the engine's patterns.
    const auto longId = song.patterns[0].id, shortId = shortPattern->id;
    open (song);

    // A copy, so the small row height does not reach the skin that the view and the row image use.
    auto skin = skins.getCurrentSkin();
    skin.metrics.trackerRowHeight = 9;
    EXPECT_EQ (rowHeightFor (skin), 14) << "rows are never shorter than 14 px";

    RowImageInput input;
    input.skin = &skins.getCurrentSkin();
    engine.readProject ([&] (const Project& p) {
        input.layout = buildColumnLayout (p, { { -1, shortId, 0, 2 }, { -1, longId, 0, 4 } }, true);
    });
    // Has to outlive both paint calls that use it: the input keeps plain pointers into this list.
    const auto patterns = engine.copyProject().patterns;
    // Same order as the layout entries above, short pattern first, so that each column is drawn
    // from its own pattern.
    input.patterns = { &patterns[1], &patterns[0] };
    input.multiple = true;
    input.width = 400;
    input.rowHeight = 14;
    // 32 rows show the 8-row pattern four times, starting at rows 0, 8, 16 and 24.
    input.rows = 32;
    input.linesPerBeat = 4;
    juce::Image image;
    paintRowImage (image, input);
    ASSERT_EQ (image.getHeight(), 32 * 14);

    // The short pattern's note shows again at each repeat.
    for (int repeat = 0; repeat < 4; ++repeat)
    {
        bool inked = false;
        for (int x = 44 + 6; x < 44 + 36; ++x)
            for (int y = repeat * 8 * 14 + 2; y < repeat * 8 * 14 + 12; ++y)
                inked = inked || image.getPixelAt (x, y).getBrightness() > 0.6f;
        EXPECT_TRUE (inked) << "repeat " << repeat;
    }
    // A line in the group colour crosses the column at each repeat, not in between.
    const auto lineAt = [&] (int y) { return image.getPixelAt (44 + 140, y); };
    // Row 8 starts a repeat, so its top pixel at y 112 differs from the one below. Row 4 starts a
    // beat but no repeat, and its first two pixels match.
    EXPECT_NE (lineAt (8 * 14), lineAt (8 * 14 + 1));
    EXPECT_EQ (lineAt (4 * 14), lineAt (4 * 14 + 1));

    // Row 256 reads "00" again: its number matches row 0's in ink.
    input.layout = {};
    input.patterns = {};
    input.multiple = false;
    // Enough rows to take in row 256, the first whose number wraps.
    input.rows = 260;
    juce::Image numbers;
    paintRowImage (numbers, input);
    // Reduces a row's number area to one flag per pixel, 36 by 14. The brightness threshold drops
    // the background shading, so only the digits are compared.
    const auto ink = [&] (int row) {
        juce::Array<juce::uint32> pixels;
        for (int y = row * 14; y < row * 14 + 14; ++y)
            for (int x = 4; x < 40; ++x)
                pixels.add (numbers.getPixelAt (x, y).getBrightness() > 0.5f ? 1u : 0u);
        return pixels;
    };
    EXPECT_EQ (ink (0), ink (256));
    // Guards the check above: if no numbers were drawn at all, every row would match and this
    // would fail.
    EXPECT_NE (ink (1), ink (256));
}

TEST_F (TrackerView, SeveralClipsShowSideBySideAndTheMultiViewButtonFoldsThem)
{
    auto song = songWithClip();
    Track bass;
    bass.id = song.takeNextId();
    bass.name = "Bass";
    song.tracks.push_back (bass);
    auto* second = song.addPattern ("Low", 2, 4, 1, 0);
    song.clips.push_back ({ song.takeNextId(), 1, second->id, 8.0, 2.0, "Low line" });
    const auto firstClip = song.clips[0].id, secondClip = song.clips[1].id;
    open (song);

    // Given in reverse track order, so that the sorting has something to do.
    view->setEditedClips ({ secondClip, firstClip });
    ASSERT_TRUE (view->isMultiplePatternMode());
    EXPECT_EQ (view->getEntries()[0].clipId, firstClip) << "sorted by track";
    // Two note columns from Riff and one from Low.
    EXPECT_EQ (view->getLayout().size(), 3u);
    // The clip's own name, "Low line", is shown and not the pattern's name, "Low".
    EXPECT_EQ (view->getLayout()[2].header, "Bass: Low line");
    EXPECT_EQ (view->getHeaderText(), "2 patterns : Riff");

    // Two tabs pass both Riff columns and reach column 2, which belongs to the Bass clip.
    type ("tab tab z");
    EXPECT_EQ (view->getEditedClip(), secondClip) << "the cursor's column makes its entry active";
    engine.readProject ([&] (const Project& p) {
        EXPECT_EQ (p.findPattern (second->id)->rows[0].notes[0].note, 60);
    });

    auto& multi = view->getMultiViewButton();
    // The state is set silently and the handler called by hand, so it runs exactly once per
    // change.
    multi.setToggleState (false, juce::dontSendNotification);
    multi.onClick();
    EXPECT_FALSE (view->isMultiplePatternMode());
    // Folding goes back to the first entry, although the Bass clip was the active one.
    EXPECT_EQ (view->getEditedClip(), firstClip);
    multi.setToggleState (true, juce::dontSendNotification);
    multi.onClick();
    EXPECT_TRUE (view->isMultiplePatternMode()) << "the kept list comes back";
}

TEST_F (TrackerView, TheMidiSettingsFileIsWrittenAtConstructionAndReadsAsXml)
{
    open (songWithClip());
    const auto file = ui::tracker::midiRecordFile();
    // Nothing has been changed or saved yet, so the file can only come from building the view.
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_TRUE (xmllintReads (file));
    // Choice 2 turns on live recording; choice 14 sets the slowdown to 4.
    view->midiRecordMenuChosen (2);
    view->midiRecordMenuChosen (14);
    EXPECT_EQ (view->getMidiButton().getButtonText(), "MIDI: Live /4");
    EXPECT_TRUE (view->getMidiButton().getToggleState());
    // A quarter has an exact float value, so plain equality holds here.
    EXPECT_EQ (engine.getTempoScale(), 0.25f) << "recording armed plays at a quarter speed";
    EXPECT_EQ (ui::tracker::loadMidiRecordSettings().slowdown, 4);
    view->toggleMidiRecord();
    EXPECT_EQ (view->getMidiButton().getButtonText(), "MIDI");
}

TEST_F (TrackerView, ClicksPickRowColumnAndFieldAndOnlyTheirButtonOpensAHeaderMenu)
{
    // The header rule is a plain function of the column, the x within it and the two mouse
    // buttons, so it is checked without a view. In a note column x 125 hits the add button and x
    // 100 misses it.
    ColumnInfo note, fx;
    fx.isNote = false;
    EXPECT_EQ (headerClickMenu (note, 125, true, false), HeaderMenu::addColumn);
    EXPECT_EQ (headerClickMenu (note, 125, false, true), HeaderMenu::none) << "only the left button adds";
    EXPECT_EQ (headerClickMenu (note, 100, true, false), HeaderMenu::none);
    EXPECT_EQ (headerClickMenu (fx, 10, false, true), HeaderMenu::removeColumn);
    EXPECT_EQ (headerClickMenu (fx, 10, true, false), HeaderMenu::none);

    auto song = songWithClip();
    song.patterns.back().rows[3].notes[1] = { 62, 2, 90, -1, 0 };
    open (song);
    int picked = -1;
    view->onInstrumentPicked = [&] (int i) { picked = i; };
    // Sends a left-button press straight to the view, with no window or real mouse involved.
    const auto clickAt = [this] (int x, int y) {
        const juce::Point<float> at ((float) x, (float) y);
        const auto now = juce::Time::getCurrentTime();
        view->mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at,
                                           juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 0.0f, 0.0f, 0.0f,
                                           0.0f, 0.0f, view.get(), view.get(), now, at, now, 1, false));
    };
    const auto rh = rowHeightFor (skins.getCurrentSkin());
    const auto e = kHeaderBottom + gridHeight (view->getHeight()) / 2 - rh / 2;
    // The cursor row sits in the centre band, so with the cursor on row 0, row 3 is three row
    // heights below the band's top. The extra 2 px keep the point inside the row.
    clickAt (kGutterWidth + kNoteColumnWidth + 50, e + 3 * rh + 2);
    EXPECT_EQ (view->getCursorRow(), 3);
    EXPECT_EQ (view->getCursorColumn(), 1);
    EXPECT_EQ (view->getCursorField(), fieldInstrumentHigh);
    EXPECT_EQ (picked, 2) << "a click on IN picks the cell's instrument";
    EXPECT_EQ (engine.getSelectedInstrument(), 2);

    // The first click moved row 3 into the band, so two rows above it is row 3 - 2 = 1.
    clickAt (kGutterWidth + 10, e - 2 * rh + 2);
    EXPECT_EQ (view->getCursorRow(), 1) << "rows above the band are earlier rows";
    EXPECT_EQ (view->getCursorField(), fieldNote);
    // Were the gutter to take clicks, this would move the cursor five rows down from row 1.
    clickAt (20, e + 5 * rh);
    EXPECT_EQ (view->getCursorRow(), 1) << "the gutter takes no clicks";
}

TEST_F (TrackerView, FollowSwitchesToTheClipsUnderThePlayPosition)
{
    // Riff runs over beats 8 to 12 and Verse over 12 to 16 on the first track; Hats runs over 14
    // to 18 on the second. Beat 12.6 thus has one clip and beat 14.2 has two.
    auto song = songWithClip();
    auto* second = song.addPattern ("Verse", 4, 4, 1, 0);
    song.clips.push_back ({ song.takeNextId(), 0, second->id, 12.0, 4.0, {} });
    Track other;
    other.id = song.takeNextId();
    other.name = "Other";
    song.tracks.push_back (other);
    auto* third = song.addPattern ("Hats", 4, 4, 1, 0);
    song.clips.push_back ({ song.takeNextId(), 1, third->id, 14.0, 4.0, {} });
    song.bpm = 120.0;
    const auto verseClip = song.clips[1].id;
    open (song);
    engine.prepare (48000.0, 512);
    int started = 0;
    view->onPlaybackStarted = [&] { ++started; };

    // Renders until the song reaches the beat, then ticks once so the view notices. A block is 512
    // / 48000 s, about 0.021 beats at 120 bpm, which bounds the overshoot. Playback has to be
    // running, or the loop never ends.
    const auto renderTo = [this] (double beat) {
        juce::AudioBuffer<float> out (2, 512);
        while (engine.songPositionBeats() < beat)
        {
            out.clear();
            engine.renderBlock (out);
        }
        view->tick();
    };
    engine.setPositionBeats (12.5);
    engine.play();
    renderTo (12.6);
    EXPECT_EQ (started, 1);
    EXPECT_EQ (view->getEditedClip(), verseClip);
    EXPECT_FALSE (view->isMultiplePatternMode());
    // About 0.6 beats into Verse at 4 lines per beat is 2.4, so row 2 plays.
    EXPECT_EQ (view->getPlayRow(), (int) std::floor ((engine.positionBeats() - 12.0) * 4));
    EXPECT_NEAR (view->getDisplayedRow(), (engine.positionBeats() - 12.0) * 4, 0.5) << "the playing row sits in the band";

    renderTo (14.2);
    ASSERT_TRUE (view->isMultiplePatternMode()) << "two clips play at once";
    EXPECT_EQ (view->getEntries().size(), 2u);

    engine.stop();
    view->tick();
    // -1 means that no row is playing.
    EXPECT_EQ (view->getPlayRow(), -1);
}

TEST_F (TrackerView, SkipLearningTakesTheCaughtTriggerOrEndsWhenTheEngineDropsIt)
{
    open (songWithClip());
    view->midiRecordMenuChosen (50);
    EXPECT_EQ (view->getMidiButton().getButtonText(), "Press skip key...");
    EXPECT_TRUE (engine.isLearningAdvanceTrigger());
    // Plays the part of an incoming trigger. The view learns of it only at its next tick, which is
    // why the checks come after one.
    engine.learnAdvanceTrigger (2, 64, 3);
    view->tick();
    EXPECT_EQ (view->getMidiSettings().skipKind, 2);
    EXPECT_EQ (view->getMidiSettings().skipNumber, 64);
    EXPECT_EQ (view->getMidiSettings().skipChannel, 3);
    EXPECT_EQ (view->getMidiButton().getButtonText(), "MIDI");
    EXPECT_EQ (ui::tracker::loadMidiRecordSettings().skipNumber, 64) << "the catch is saved";

    view->midiRecordMenuChosen (50);
    // The engine gives up learning without a catch; the tick must take the prompt off the button.
    engine.armAdvanceTriggerLearn (false);
    view->tick();
    EXPECT_EQ (view->getMidiButton().getButtonText(), "MIDI");
    // Choice 51 clears the skip trigger, and kind 0 means none is set.
    view->midiRecordMenuChosen (51);
    EXPECT_EQ (view->getMidiSettings().skipKind, 0);
}

// The timer repaints only what moved since the last paint: nothing at rest,
// the whole view after an edit made elsewhere, and while playing only the
// grid scrolling behind the band.
// A freeze ends under its dialog: the part of the view that the closing
// dialog uncovers is painted first, and the banner must still come whole.
TEST_F (TrackerView, AFrozenPatternsBannerIsPaintedWholeAtOnce)
{
    open (songWithClip());
    std::vector<juce::Rectangle<int>> asked;
    view->onTimerRepaint = [&] (juce::Rectangle<int> area) { asked.push_back (area); };
    juce::Image image (juce::Image::ARGB, view->getWidth(), view->getHeight(), true);
    // Paints only the given area into one lasting image, which therefore builds up the way a
    // screen does.
    const auto paint = [&] (juce::Rectangle<int> area) {
        juce::Graphics g (image);
        g.reduceClipRegion (area);
        view->paintEntireComponent (g, true);
    };
    // A full paint and a tick settle the view, so the requests recorded from here on come from the
    // freeze alone.
    paint (view->getLocalBounds());
    view->tick();
    asked.clear();

    // The change goes through the engine and not the view, which has to discover it by itself.
    engine.mutateProject ([&] (Project& song) {
        auto& p = *song.findPattern (view->getEditedPattern());
        p.frozen = true;
        p.freezeFile = "Riff_frozen.wav";
        p.freezePassSamples = 44100;
    });
    paint ({ 500, 40, 300, 200 }); // where the dialog was
    // The partial paint has already drawn the new state in one corner. The view must not take that
    // as a sign that everything is up to date.
    view->tick();
    ASSERT_FALSE (asked.empty()) << "the rest of the banner is still to be painted";
    EXPECT_TRUE (asked.back().contains (view->getLocalBounds()));
    paint (asked.back());
    // The reference frame is painted in one go from the same state, so any pixel left stale in the
    // built-up image counts as a difference.
    juce::Image whole (juce::Image::ARGB, view->getWidth(), view->getHeight(), true);
    {
        juce::Graphics g (whole);
        view->paintEntireComponent (g, true);
    }
    EXPECT_EQ (test::differingPixels (image, whole), 0) << "what is on screen is the whole frame, banner and all";
}

TEST_F (TrackerView, TheTimerRepaintsOnlyWhatMoved)
{
    open (songWithClip (4, 4, 2));
    std::vector<juce::Rectangle<int>> asked;
    view->onTimerRepaint = [&] (juce::Rectangle<int> area) { asked.push_back (area); };
    const auto paint = [&] {
        juce::Image image (juce::Image::ARGB, view->getWidth(), view->getHeight(), true);
        juce::Graphics g (image);
        view->paintEntireComponent (g, true);
    };
    // Lets the view settle on the new song before the paint from which changes are measured.
    for (int i = 0; i < 10; ++i)
        view->tick();
    paint();
    asked.clear();
    for (int i = 0; i < 45; ++i)
        view->tick();
    EXPECT_TRUE (asked.empty());

    // Changes a cell behind the view's back, without a key or a mouse event.
    engine.mutateProject ([&] (Project& song) { song.findPattern (view->getEditedPattern())->rowAt (2).notes[0].note = 50; });
    view->tick();
    // One tick may ask only once, and for the full bounds.
    ASSERT_EQ (asked.size(), 1u);
    EXPECT_EQ (asked[0], view->getLocalBounds());
    paint();
    asked.clear();
    view->tick();
    EXPECT_TRUE (asked.empty());

    engine.prepare (48000.0, 512);
    engine.setPositionBeats (8.0);
    engine.play();
    juce::AudioBuffer<float> block (2, 512);
    for (int step = 0; step < 8; ++step)
    {
        // Ten blocks are 5120 samples, about 107 ms at 48 kHz, so the position moves on between
        // ticks.
        for (int i = 0; i < 10; ++i)
            engine.renderOfflineBlock (block);
        view->tick();
        paint();
    }
    ASSERT_FALSE (asked.empty());
    // The list is not cleared during playback, so this covers the requests of all eight steps.
    // None may reach up into the toolbar or the header.
    for (const auto& area : asked)
        EXPECT_GE (area.getY(), kHeaderBottom) << area.toString();
    // Shows that the song really moved on, so the areas above come from scrolling.
    EXPECT_GT (view->getPlayRow(), 0);
    engine.stop();
}
