/*
 * Exercises the instrument browser: a rack of song instruments above a library with built-in,
 * plug-in and folder tabs. Free functions that build library rows and drag texts, and the preview
 * length calculation, are tested on plain data. The fixture's tests change a real engine, build a
 * panel over it, act on the panel and read the result back through the project or the panel's
 * getters. Because the panel shows a cached copy of the rack, tests that edit the engine behind an
 * open panel call refreshInstrumentRack before looking. Clicks, timed stops and window closes
 * arrive through the JUCE message loop, so it must be pumped before their effects can be checked.
 */
#include "views/instruments/BrowserPanel.h"

#include "ui/SkinManager.h"
#include "document/FolderSettings.h"
#include "document/ProjectSerializer.h"
#include "engine/AudioEngine.h"
#include "views/instruments/ArpGatePanel.h"
#include "views/instruments/BankPresetMenu.h"
#include "views/sampler/PadSamplerComponent.h"
#include "ui/XErrorHandlers.h"
#include "support/EngineTestSupport.h"
#include "support/Polling.h"
#include "support/SaveLimit.h"
#include "support/TestSupport.h"
#include "support/XWindows.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::ui;

namespace
{
// The fields matter to different checks: the format name decides which library tab a plug-in lands
// in, and the maker and format together form the row's detail, as in "Maker (VST3)".
juce::PluginDescription description (const juce::String& name, const juce::String& format, const juce::String& path)
{
    juce::PluginDescription d;
    d.name = name;
    d.pluginFormatName = format;
    d.manufacturerName = "Maker";
    d.fileOrIdentifier = path;
    d.isInstrument = true;
    return d;
}

// Makes a file of an exact size whose content is all zeros. That is enough for listing, which goes
// by name and size, but a .wav made this way has no header and cannot be decoded; the browse
// preview test relies on that.
void writeBytes (const juce::File& file, int bytes)
{
    file.getParentDirectory().createDirectory();
    juce::MemoryBlock block ((size_t) bytes, true);
    file.replaceWithData (block.getData(), block.getSize());
}

// True once the X server shows the window, as it is when a user acts on it.
bool shownByTheServer (juce::Component* window)
{
    // Waits in two stages, since JUCE can consider a window showing before the X server has placed
    // it. A null window, or a timeout in the first stage, gives false.
    if (window == nullptr || ! test::pumpUntil ([window] { return window->isShowing() && window->getPeer() != nullptr; }))
        return false;
    // The native handle can be read here because the first wait ended with a peer present.
    const auto windowId = juce::String ((juce::pointer_sized_uint) window->getPeer()->getNativeHandle());
    return test::pumpUntil ([&windowId] { return test::isPlaced (windowId); });
}

// Writes a tenth of a second of a mono sine, 4410 frames at 44100 Hz in 16 bits, and hands the
// file back so that callers can create and name it in one expression.
juce::File writeWav (const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    juce::AudioBuffer<float> audio (1, 4410);
    for (int i = 0; i < audio.getNumSamples(); ++i)
        audio.setSample (0, i, 0.5f * std::sin (0.05f * (float) i));
    juce::WavAudioFormat wav;
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 44100, 1, 16, {}, 0));
    // The writer now owns the stream and deletes it with itself, so the unique_ptr has to let go
    // or the stream would be deleted twice. The writer's destruction at the end of the function
    // completes the header and closes the file.
    stream.release();
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    return file;
}

// A real engine without a device over a two-track synth song, HOME in a
// temporary folder.
class BrowserPanelTest : public test::TempHomeTest
{
protected:
    // The loaded song has two tracks but one instrument, so in these tests the first instrument
    // added gets index 1.
    void SetUp() override { engine.loadProject (test::synthSong (2)); }

    // Tests that depend on the starting selection or on scanned plug-ins change the engine before
    // calling this. The size matters to the layout checks: a 5 pixel margin leaves 310 by 750 for
    // content.
    std::unique_ptr<BrowserPanel> makePanel()
    {
        auto panel = std::make_unique<BrowserPanel> (engine, skins);
        panel->setSize (320, 760);
        return panel;
    }

    // The callback must have run by the time readProject returns, since n is returned straight
    // afterwards.
    int instrumentCount()
    {
        int n = 0;
        engine.readProject ([&] (const Project& p) { n = (int) p.instruments.size(); });
        return n;
    }

    // Members are built in this order and destroyed in reverse, so JUCE's message manager exists
    // before the engine and skins and outlives them. Panels live in the test bodies and are gone
    // before any of the three.
    juce::ScopedJuceInitialiser_GUI gui;
    AudioEngine engine;
    SkinManager skins { {} };
};
} // namespace

// Labels are two upper-case hex digits of the low byte: 10 gives 0A, and 257, which is 0x101,
// wraps to 01. A negative slot shows dots.
TEST (BrowserTexts, SlotLabelsAndFileKinds)
{
    EXPECT_EQ (slotLabel (0), "00");
    EXPECT_EQ (slotLabel (10), "0A");
    EXPECT_EQ (slotLabel (255), "FF");
    EXPECT_EQ (slotLabel (257), "01");
    EXPECT_EQ (slotLabel (-1), "..");

    for (auto name : { "a.wav", "a.MP3", "a.aif", "a.aiff", "a.FLAC", "a.ogg" })
        EXPECT_TRUE (isBrowserAudioFile (juce::File ("/tmp").getChildFile (name))) << name;
    for (auto name : { "a.sf2", "a.SFZ" })
        EXPECT_TRUE (isSoundFontFile (juce::File ("/tmp").getChildFile (name))) << name;
    // The whole extension has to match: "a.wavx" merely begins with a known one, and "wav" is a
    // bare name without a dot.
    for (auto name : { "a.txt", "a.wavx", "wav" })
        EXPECT_FALSE (isBrowserAudioFile (juce::File ("/tmp").getChildFile (name)) || isSoundFontFile (juce::File ("/tmp").getChildFile (name))) << name;
}

TEST (BrowserLibrary, BuiltinRowsAndTheirDragDescriptions)
{
    // One plug-in for each route: the "Velmora Bundled" format goes among the built-in rows, any
    // other format to the plug-in list. The second name contains the character that separates the
    // fields of a drag text.
    const std::vector<juce::PluginDescription> known { description ("Drum Thing", "Velmora Bundled", "drum-id"),
                                                       description ("A|B", "VST3", "/p/ab.vst3") };
    const auto rows = builtinLibraryEntries (known);
    struct Expect
    {
        const char* name;
        // The kind code is not the first number of the drag text. They agree for the sampler and
        // the synths, but the SoundFont row has code 5 and drags as 4, and MIDI output has code 2
        // and drags as 3.
        int kindCode;
        const char* tag;
        // Null marks the bundled plug-in, whose drag text contains an identifier JUCE computes at
        // run time and so cannot be written as a literal.
        const char* drag;
    };
    // Rows are compared by index, so the order is part of the check: bundled plug-ins come between
    // the synths and the SoundFont row. For synths the second number in the drag text is the
    // preset, 0 to 4.
    const Expect expected[] = {
        { "Pad Sampler", 0, "SMP", "VELMORA_BUILTIN:0:0|Pad Sampler" },
        { "Synth: Acid Bass", 1, "SYN", "VELMORA_BUILTIN:1:0|Synth: Acid Bass" },
        { "Synth: Poly Saw", 1, "SYN", "VELMORA_BUILTIN:1:1|Synth: Poly Saw" },
        { "Synth: FM Pluck", 1, "SYN", "VELMORA_BUILTIN:1:2|Synth: FM Pluck" },
        { "Synth: Warm Pad", 1, "SYN", "VELMORA_BUILTIN:1:3|Synth: Warm Pad" },
        { "Synth: Sub Sine", 1, "SYN", "VELMORA_BUILTIN:1:4|Synth: Sub Sine" },
        { "Drum Thing", 8, "DRM", nullptr },
        { "SoundFont / SFZ...", 5, "SF2", "VELMORA_BUILTIN:4:0|SoundFont / SFZ..." },
        { "External MIDI Output", 2, "MID", "VELMORA_BUILTIN:3:0|External MIDI Output" },
    };
    // Must stop the test on a mismatch, because the loop uses the row index to read the expected
    // array.
    ASSERT_EQ (rows.size(), std::size (expected));
    for (size_t i = 0; i < rows.size(); ++i)
    {
        EXPECT_EQ (rows[i].name, expected[i].name);
        EXPECT_EQ (rows[i].kindCode, expected[i].kindCode) << expected[i].name;
        EXPECT_EQ (rows[i].tag, expected[i].tag) << expected[i].name;
        const auto drag = libraryDragDescription (0, rows[i]);
        if (expected[i].drag != nullptr)
            EXPECT_EQ (drag, expected[i].drag);
        else
            EXPECT_EQ (drag, "VELMORA_VSTI:Drum Thing|" + known[0].createIdentifierString());
    }
    EXPECT_EQ (rows[6].detail, "Drum synth with kits, pads and a drum patterns section");

    // The bundled plug-in is filtered out here, which leaves one row of the two known plug-ins.
    const auto plugins = pluginLibraryEntries (known);
    ASSERT_EQ (plugins.size(), 1u);
    EXPECT_EQ (plugins[0].detail, "Maker (VST3)");
    EXPECT_EQ (plugins[0].tag, "VST");
    // The bar ends the name field, so a bar inside the name is replaced: "A|B" becomes "A_B".
    // Otherwise the identifier would appear to start in the middle of the name.
    EXPECT_EQ (libraryDragDescription (1, plugins[0]), "VELMORA_VSTI:A_B|" + known[1].createIdentifierString());
    auto noId = plugins[0];
    // Without an identifier a drop could not tell which plug-in to load, so the row gives an empty
    // text, the same answer that rows which cannot be dragged give.
    noId.pluginIdentifier = {};
    EXPECT_EQ (libraryDragDescription (1, noId), "");
}

// The order is parent link, then folders, then files by name whatever their type, which is why
// kit.sf2 falls between big.flac and loop.aiff. Names starting with a dot and unknown extensions
// are left out.
TEST_F (BrowserPanelTest, FolderRowsListOnlyAudioAndSoundFontsWithTheirSizes)
{
    const auto root = tempHome.home().getChildFile ("tree");
    // The sizes probe the formatting: 500 bytes is shown as 1 KB rather than 0, and 1572864 is 1.5
    // times 1024 times 1024, shown as 1.5 MB.
    writeBytes (root.getChildFile ("small.wav"), 500);
    writeBytes (root.getChildFile ("big.flac"), 1572864);
    writeBytes (root.getChildFile ("loop.aiff"), 2048);
    writeBytes (root.getChildFile ("kit.sf2"), 4096);
    writeBytes (root.getChildFile ("notes.txt"), 10);
    writeBytes (root.getChildFile (".hidden.wav"), 10);
    root.getChildFile ("Drums").createDirectory();
    root.getChildFile (".cache").createDirectory();

    const auto rows = folderLibraryEntries (root);
    juce::StringArray seen;
    for (const auto& r : rows)
        seen.add (r.name + "/" + r.detail + "/" + r.tag);
    EXPECT_EQ (seen.joinIntoString (";"), "../Parent folder/DIR;Drums/Folder/DIR;big/FLAC  |  1.5 MB/FLAC;kit/SF2  |  4 KB/SF2;"
                                          "loop/AIFF  |  2 KB/AIFF;small/WAV  |  1 KB/WAV");
    EXPECT_TRUE (rows[0].isParentLink);
    // Parent links and folders are for navigation, so they give no drag text; the last row is a
    // file and gives its full path.
    EXPECT_EQ (libraryDragDescription (2, rows[0]), "");
    EXPECT_EQ (libraryDragDescription (2, rows[1]), "");
    EXPECT_EQ (libraryDragDescription (2, rows.back()), "VELMORA_FILE:" + root.getChildFile ("small.wav").getFullPathName());

    // The filesystem root has no parent folder, so its first row leads to the drive list instead.
    // The empty path is what distinguishes that row from an ordinary parent link.
    const auto top = folderLibraryEntries (juce::File ("/"));
    ASSERT_FALSE (top.empty());
    EXPECT_EQ (top[0].detail, "Drives / Volumes");
    EXPECT_EQ (top[0].tag, "VOL");
    EXPECT_EQ (top[0].filePath, "");

    const auto drives = driveLibraryEntries();
    ASSERT_FALSE (drives.empty());
    EXPECT_EQ (drives[0].filePath, "/");
    EXPECT_EQ (drives[0].tag, "VOL");
}

TEST_F (BrowserPanelTest, FreshPanelShowsThePluginTabAndTheSelectedInstrument)
{
    // Both calls come before the panel is built, so the check on the selected row shows that the
    // constructor picks up the engine's selection without a refresh.
    engine.addBuiltinSamplerInstrument ("Kit");
    engine.setSelectedInstrument (1);
    auto panel = makePanel();
    EXPECT_EQ (panel->getCurrentTab(), 1);
    EXPECT_EQ (panel->getStatusText(), "Drag any VST3 up to Instruments to add");
    EXPECT_TRUE (panel->scanButton.isVisible());
    EXPECT_FALSE (panel->upDirButton.isVisible());
    EXPECT_EQ (panel->rackList.getSelectedRow(), 1);
    EXPECT_TRUE (panel->pluginTab.getToggleState());

    // The status hint and the scan button belong to the tab, so both have to change along with the
    // rows.
    panel->switchTab (0);
    EXPECT_EQ (panel->getLibraryEntries().front().name, "Pad Sampler");
    EXPECT_EQ (panel->getStatusText(), "Drag any built-in synth/sampler up to add");
    EXPECT_FALSE (panel->scanButton.isVisible());
}

TEST_F (BrowserPanelTest, ControlsFollowTheInstrumentKind)
{
    auto panel = makePanel();
    ASSERT_EQ (panel->getRackSize(), 1);
    // With a single instrument left, deleting is disabled; adding the MIDI instrument below
    // enables it.
    EXPECT_FALSE (panel->deleteButton.isEnabled());

    const int midi = engine.addMidiOutInstrument (20, "Ext");
    engine.setSelectedInstrument (midi);
    panel->refreshInstrumentRack();
    EXPECT_TRUE (panel->deleteButton.isEnabled());
    EXPECT_TRUE (panel->bankButton.isVisible());
    EXPECT_TRUE (panel->presetButton.isVisible());
    EXPECT_TRUE (panel->midiChannelBox.isVisible());
    EXPECT_FALSE (panel->loadWavButton.isVisible());
    EXPECT_TRUE (panel->bankButton.getButtonText().startsWith ("Bnk: "));
    // A stored channel out of range is shown clamped, and showing it writes nothing.
    engine.mutateProject ([&] (Project& p) { p.instruments[(size_t) midi].midiChannel = 20; });
    // The refresh fills the channel box from the project. If that counted as a user's choice, the
    // clamped 16 would overwrite the stored 20, which the next check rules out.
    panel->refreshInstrumentRack();
    EXPECT_EQ (panel->midiChannelBox.getSelectedId(), 16);
    engine.readProject ([&] (const Project& p) { EXPECT_EQ (p.instruments[(size_t) midi].midiChannel, 20); });
    // The synchronous notification makes the box's change handler run inside this call, so the new
    // channel can be read on the next lines without pumping messages.
    panel->midiChannelBox.setSelectedId (9, juce::sendNotificationSync);
    int stored = 0;
    engine.readProject ([&] (const Project& p) { stored = p.instruments[(size_t) midi].midiChannel; });
    EXPECT_EQ (stored, 9);

    // Switching from MIDI output to a sampler swaps the controls: the bank button disappears and
    // the sample loading button takes over.
    const int sampler = engine.addBuiltinSamplerInstrument ("Pads");
    engine.setSelectedInstrument (sampler);
    panel->refreshInstrumentRack();
    EXPECT_FALSE (panel->bankButton.isVisible());
    EXPECT_TRUE (panel->loadWavButton.isVisible());
    EXPECT_TRUE (panel->openUiButton.isEnabled());
    EXPECT_EQ (panel->loadWavButton.getTooltip(), "Load Audio Sample (.wav/.mp3/.aiff/.flac/.ogg) into selected instrument");
}

TEST_F (BrowserPanelTest, DropsAddOneInstrumentPerAcceptedFileInOrder)
{
    auto panel = makePanel();
    const auto dir = tempHome.home().getChildFile ("drop");
    const auto a = writeWav (dir.getChildFile ("alpha.wav"));
    const auto b = writeWav (dir.getChildFile ("bravo.wav"));
    const auto c = writeWav (dir.getChildFile ("charlie.wav"));
    writeBytes (dir.getChildFile ("one.txt"), 5);
    writeBytes (dir.getChildFile ("two.txt"), 5);
    const int before = instrumentCount();

    const auto inside = panel->getRackDropZone().getCentre();
    // The accepted files are deliberately not in alphabetical order and have text files between
    // them. The instruments must come out as charlie, alpha, bravo, which rules out both sorting
    // and stopping at the first refused file.
    const juce::StringArray files { c.getFullPathName(), dir.getChildFile ("one.txt").getFullPathName(), a.getFullPathName(),
                                    dir.getChildFile ("two.txt").getFullPathName(), b.getFullPathName() };
    // One accepted file among the others is enough to show interest; a drag holding nothing but a
    // text file is turned down.
    EXPECT_TRUE (panel->isInterestedInFileDrag (files));
    EXPECT_FALSE (panel->isInterestedInFileDrag ({ dir.getChildFile ("one.txt").getFullPathName() }));
    // This point is 2 pixels above the panel's bottom edge, outside the rack's drop zone, so the
    // same files add nothing.
    panel->filesDropped (files, inside.x, panel->getHeight() - 2);
    EXPECT_EQ (instrumentCount(), before);
    panel->filesDropped (files, inside.x, inside.y);
    ASSERT_EQ (instrumentCount(), before + 3);
    engine.readProject ([&] (const Project& p) {
        // The stored sample has the source's base name followed by an underscore and more, so the
        // comparison covers just that prefix.
        EXPECT_TRUE (juce::File (p.instruments[(size_t) before].sampleFilePath).getFileName().startsWith (c.getFileNameWithoutExtension() + "_"));
        EXPECT_TRUE (juce::File (p.instruments[(size_t) before + 1].sampleFilePath).getFileName().startsWith (a.getFileNameWithoutExtension() + "_"));
        EXPECT_TRUE (juce::File (p.instruments[(size_t) before + 2].sampleFilePath).getFileName().startsWith (b.getFileNameWithoutExtension() + "_"));
    });
    // After several files the status names the last one added. One instrument existed before, so
    // the three new ones take slots 1 to 3 and the label reads 03.
    EXPECT_EQ (panel->getStatusText(), "Added IN " + slotLabel (before + 2) + ": bravo");
}

TEST_F (BrowserPanelTest, LibraryDragsAddBuiltinsAndSlotDragsAreRefused)
{
    auto panel = makePanel();
    juce::Component source;
    // Builds a drag positioned at the centre of the rack's drop zone; the drop outside the zone is
    // built separately further down.
    auto details = [&] (const juce::String& text) {
        return juce::DragAndDropTarget::SourceDetails (text, &source, panel->getRackDropZone().getCentre());
    };
    EXPECT_FALSE (panel->isInterestedInDragSource (details ("VELMORA_INST_SLOT:0")));
    EXPECT_TRUE (panel->isInterestedInDragSource (details ("VELMORA_BUILTIN:0:0|Pad Sampler")));
    // Interest is decided without the file having to exist, since this test never creates the path
    // it names.
    EXPECT_TRUE (panel->isInterestedInDragSource (details ("VELMORA_FILE:/nowhere.wav")));

    int selected = -1, changed = 0;
    panel->onInstrumentSelected = [&] (int i) { selected = i; };
    panel->onInstrumentsChanged = [&] { ++changed; };

    const int before = instrumentCount();
    // A move inside the zone turns the highlight on and the drop must turn it off again, or the
    // overlay would stay after the drag has ended.
    panel->itemDragMove (details ("VELMORA_BUILTIN:0:0|Pad Sampler"));
    EXPECT_TRUE (panel->isDropHighlighted());
    panel->itemDropped (details ("VELMORA_BUILTIN:0:0|Pad Sampler"));
    EXPECT_FALSE (panel->isDropHighlighted());
    ASSERT_EQ (instrumentCount(), before + 1);
    // New instruments are appended, so the index reported is the count from before the drop. The
    // change callback must come exactly once.
    EXPECT_EQ (selected, before);
    EXPECT_EQ (changed, 1);
    engine.readProject ([&] (const Project& p) { EXPECT_EQ (p.instruments.back().name, "Pad Sampler"); });

    // The second number of a synth's drag text becomes its preset, here 2. A MIDI output ignores
    // the dragged title and is named "MIDI Out".
    panel->itemDropped (details ("VELMORA_BUILTIN:1:2|Synth: FM Pluck"));
    panel->itemDropped (details ("VELMORA_BUILTIN:3:0|External MIDI Output"));
    ASSERT_EQ (instrumentCount(), before + 3);
    engine.readProject ([&] (const Project& p) {
        EXPECT_EQ (p.instruments[(size_t) before + 1].synthPreset, 2);
        EXPECT_EQ (p.instruments[(size_t) before + 2].name, "MIDI Out");
    });

    // 3 pixels above the bottom edge lies outside the rack zone, so the count stays at the three
    // already added.
    juce::DragAndDropTarget::SourceDetails outside ("VELMORA_BUILTIN:0:0|Pad Sampler", &source, { 5, panel->getHeight() - 3 });
    panel->itemDropped (outside);
    EXPECT_EQ (instrumentCount(), before + 3);
}

// A song as full as the save takes: an instrument dropped on the rack, a
// dropped file and a duplicate are refused before they are made, with the
// save's reason.
TEST_F (BrowserPanelTest, AnInstrumentTheSaveCouldNotHoldIsRefused)
{
    auto song = test::synthSong (2);
    test::fillWithPatterns (song, 64, 16, 32);
    test::fillWithPatterns (song, 1, 1, 1);
    engine.loadProject (song);
    auto panel = makePanel();
    const auto wav = writeWav (tempHome.home().getChildFile ("drop").getChildFile ("alpha.wav"));
    juce::Component source;
    const auto inside = panel->getRackDropZone().getCentre();
    const int before = instrumentCount();

    // Each way of adding is wrapped in the same function type so that one loop can put all of them
    // through the same checks.
    const std::function<void()> adds[] = {
        [&] { panel->itemDropped ({ "VELMORA_BUILTIN:1:2|Synth: FM Pluck", &source, inside }); },
        [&] { panel->filesDropped ({ wav.getFullPathName() }, inside.x, inside.y); },
        [&] {
            // The button is found by its component name, and its handler is called directly.
            // triggerClick would only post a message, and the exception would then be thrown
            // outside the try block below.
            for (auto* child : panel->getChildren())
                if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getName() == "DupInst")
                    return button->onClick();
            ADD_FAILURE() << "no duplicate button";
        },
    };
    for (const auto& add : adds)
    {
        try
        {
            // Returning normally counts as a failure, because a refusal has to arrive as
            // EditRefused with the exact text compared in the handler.
            add();
            ADD_FAILURE() << "an instrument was added";
        }
        catch (const EditRefused& e)
        {
            EXPECT_STREQ (e.what(), "The project holds more data than Velmora can open again, so it was not saved.");
        }
        // Checked after every attempt: the refusal must come before the project changes, not after
        // an instrument was added.
        EXPECT_EQ (instrumentCount(), before);
    }
}

TEST_F (BrowserPanelTest, BrowseNavigationAndTheBaseFolderSetting)
{
    const auto base = tempHome.home().getChildFile ("Samples");
    // Creating the inner folder also creates Samples above it. The block that follows ends the
    // first panel's life before the settings file is read and a second panel is built.
    base.getChildFile ("Kicks").createDirectory();
    {
        auto panel = makePanel();
        panel->switchTab (2);
        EXPECT_EQ (panel->getStatusText(), "Click to preview  |  Drag up to Instruments");
        panel->navigateToFolder (base);
        EXPECT_EQ (panel->getPathText(), "Samples");

        panel->showDriveList();
        EXPECT_EQ (panel->getPathText(), "Drives / Volumes");
        // The drive list is not a folder, so there is nothing to store as a base, and no settings
        // file may appear.
        panel->saveBrowserSettings();
        EXPECT_FALSE (BrowserPanel::browserSettingsFile().exists());

        panel->navigateToFolder (base.getChildFile ("Kicks"));
        // Going up from Kicks lands in Samples, and that folder is what the next save records as
        // the base.
        panel->goUpFolder();
        EXPECT_EQ (panel->getCurrentDirectory(), base.getFullPathName());
        panel->saveBrowserSettings();
        EXPECT_EQ (panel->getStatusText(), "Base dir set: Samples");
        EXPECT_EQ (panel->baseDirButton.getTooltip(), "Jump to Base Directory: " + base.getFullPathName());

        panel->navigateToFolder (juce::File ("/"));
        // Row 0 at the filesystem root is the link with the empty path, so opening it shows the
        // drives. Nothing lies above those, hence the disabled button.
        panel->libraryRowDoubleClicked (0);
        EXPECT_TRUE (panel->isShowingDrives());
        EXPECT_FALSE (panel->upDirButton.isEnabled());
    }
    const auto file = BrowserPanel::browserSettingsFile();
    EXPECT_EQ (file.getParentDirectory(), tempHome.home().getChildFile (".config/Velmora"));
    const auto text = file.loadFileAsString();
    // The file uses Windows line endings on this platform too, so a change in how it is written
    // would be caught here.
    EXPECT_TRUE (text.contains ("\r\n"));
    EXPECT_TRUE (text.contains ("\"baseBrowseDir\""));

    // The first panel ended on the drive list, yet the new one opens in Samples: the starting
    // folder comes from the saved base, not from the last place visited.
    auto again = makePanel();
    EXPECT_EQ (again->getCurrentDirectory(), base.getFullPathName());
}

TEST (BankPresetMenus, NameListsGoFlatUpTo64ThenInRunsOf50)
{
    std::vector<juce::String> names;
    // 65 names is one more than the flat limit, so the same list serves both cases: its first 64
    // stay flat, and all of it is split into runs.
    for (int i = 0; i < 65; ++i)
        names.push_back ("Preset Number " + juce::String (i + 1));

    std::vector<MenuItemModel> flat;
    // An item's id is the base plus its index, 10000 + 3 for the current entry, which is also the
    // one ticked.
    BankPresetMenuHelper::fillNameMenu (flat, { names.begin(), names.begin() + 64 }, 3, 10000);
    ASSERT_EQ (flat.size(), 64u);
    EXPECT_EQ (flat[3].id, 10003);
    EXPECT_TRUE (flat[3].ticked);
    EXPECT_FALSE (flat[2].ticked);

    std::vector<MenuItemModel> runs;
    BankPresetMenuHelper::fillNameMenu (runs, names, 60, 10000);
    // 65 names make a run of 50 and one of 15. Index 60 is in the second run, at 60 - 50 = 10, and
    // keeps the id 10060, because ids count through the whole list rather than restarting in each
    // run.
    ASSERT_EQ (runs.size(), 2u);
    // Run titles show the first and last names cut to 14 characters, which drops the numbers here.
    // The star in the next title marks the run that holds the current entry.
    EXPECT_EQ (runs[0].text, "001-050  (Preset Number  .. Preset Number )");
    EXPECT_EQ (runs[1].text, "* 051-065  (Preset Number  .. Preset Number )");
    ASSERT_EQ (runs[1].items.size(), 15u);
    EXPECT_EQ (runs[1].items[10].id, 10060);
    EXPECT_TRUE (runs[1].items[10].ticked);
}

TEST_F (BrowserPanelTest, MenusWithoutAPluginHaveNoPluginItems)
{
    const int midi = engine.addMidiOutInstrument (1, "Ext");
    const auto bank = BankPresetMenuHelper::bankMenuModel (engine, midi);
    ASSERT_FALSE (bank.empty());
    EXPECT_EQ (bank[0].type, MenuItemModel::Type::header);
    EXPECT_TRUE (bank[0].text.startsWith ("Select Bank ("));
    // Saving to a bank needs a loaded plug-in, so that item must not appear for a MIDI output.
    for (const auto& m : bank)
        EXPECT_NE (m.id, BankPresetMenuHelper::saveToBank);

    // Index 300 is past the end of the rack. The model still has two rows, the second disabled, so
    // the menu has something to show but nothing to choose.
    const auto none = BankPresetMenuHelper::presetMenuModel (engine, 300);
    ASSERT_EQ (none.size(), 2u);
    EXPECT_EQ (none[1].id, 99);
    EXPECT_FALSE (none[1].enabled);

    // MIDI bank 15 is item 2920 and selects bank 15, program 0.
    std::unique_ptr<juce::FileChooser> chooser;
    int changed = 0;
    // Banks are 128 ids apart, starting at 1000. Taking 1000 from 2920 leaves 1920, which is 15
    // times 128 with no remainder, hence program 000.
    BankPresetMenuHelper::applyBankMenuResult (engine, midi, 1000 + 128 * 15, chooser, [&] { ++changed; });
    EXPECT_EQ (changed, 1);
    engine.readProject ([&] (const Project& p) {
        EXPECT_EQ (p.instruments[(size_t) midi].bankName, "MIDI Bnk 15");
        EXPECT_EQ (p.instruments[(size_t) midi].presetName, "MIDI Prog 000");
    });
}

TEST_F (BrowserPanelTest, PaintsTheRackAndLibrary)
{
    // With the song's own synth this makes three rows, and row 1 is selected, so row 0 can serve
    // as the unselected one to compare with.
    engine.addBuiltinSamplerInstrument ("Drum Kit");
    engine.addMidiOutInstrument (3, "Hardware");
    engine.setSelectedInstrument (1);
    auto panel = makePanel();
    panel->switchTab (0);
    juce::Image image (juce::Image::ARGB, panel->getWidth(), panel->getHeight(), true);
    {
        juce::Graphics g (image);
        // Paints the panel and its children straight into the image, so this test needs no window
        // or display.
        panel->paintEntireComponent (g, true);
    }
    const auto out = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("velmora-browser-panel.png");
    juce::PNGImageFormat png;
    juce::FileOutputStream stream (out);
    // JUCE opens an existing file for appending. Without going back to the start and truncating, a
    // picture left by an earlier run would stay in front of the new one.
    stream.setPosition (0);
    stream.truncate();
    png.writeImageToStream (image, stream);

    // The selected rack row carries the accent outline, the others do not.
    const auto rackTop = panel->rackList.getY();
    const auto accent = skins.getCurrentSkin().accentPrimary;
    // Rack rows are 30 pixels high, so 30 + 15 is the middle of row 1 and 15 the middle of row 0.
    // Both samples are taken 3 pixels from the left edge, where the outline runs.
    const auto lit = image.getPixelAt (panel->rackList.getX() + 3, rackTop + 30 + 15);
    const auto plain = image.getPixelAt (panel->rackList.getX() + 3, rackTop + 15);
    auto distance = [] (juce::Colour a, juce::Colour b) {
        return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue());
    };
    // Compares the two rows with each other instead of demanding the exact accent, so blending at
    // the outline's edge does not break the test.
    EXPECT_LT (distance (lit, accent), distance (plain, accent));
}

TEST (BrowserPreview, SamplerPreviewLengths)
{
    struct Case
    {
        int frames;
        double rate;
        bool hasSlot, looping;
        int ms;
        bool noteOff;
    };
    // 60 ms is added to the playing time: 44100 frames at 44100 Hz last 1000 ms and give 1060. 441
    // frames would give 70 and are raised to 250. 4000 frames counted at 8000 Hz last 500 ms and
    // give 560. A looping sample has no end of its own, so it gets 8000 ms and an explicit
    // note-off.
    const Case cases[] = {
        { 441, 44100.0, true, false, 250, false },          // 10 ms: the shortest preview
        { 44100 * 40, 44100.0, true, false, 30000, false }, // 40 s: cut at 30 s
        { 44100, 44100.0, true, false, 1060, false },
        { 4000, 4000.0, true, false, 560, false }, // rates below 8 kHz count as 8 kHz
        { 0, 0.0, false, false, 1560, false },
        { 441, 44100.0, true, true, 8000, true },
    };
    for (const auto& c : cases)
    {
        const auto plan = BrowserPanel::samplerPreviewPlan (c.frames, c.rate, c.hasSlot, c.looping);
        EXPECT_EQ (plan.milliseconds, c.ms) << c.frames << " at " << c.rate;
        EXPECT_EQ (plan.sendNoteOff, c.noteOff);
    }
}

TEST_F (BrowserPanelTest, PreviewStopsOnSecondClickAndTheTimedStopKeepsToItsToken)
{
    const auto shortWav = tempHome.home().getChildFile ("short.wav");
    {
        // The block makes sure the writer is destroyed, and with it the file finished and closed,
        // before the engine loads it. 441 silent frames are 10 ms, which puts the preview at its
        // 250 ms minimum.
        juce::AudioBuffer<float> audio (1, 441);
        audio.clear();
        juce::WavAudioFormat wav;
        auto stream = std::make_unique<juce::FileOutputStream> (shortWav);
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 44100, 1, 16, {}, 0));
        stream.release();
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }
    const int sampler = engine.addSampleInstrument (shortWav);
    ASSERT_GE (sampler, 0);
    auto panel = makePanel();

    panel->previewInstrument (0);
    EXPECT_EQ (panel->getPreviewInstrument(), 0);
    // Previewing the instrument that is already sounding stops it; -1 means that nothing is being
    // previewed.
    panel->previewInstrument (0);
    EXPECT_EQ (panel->getPreviewInstrument(), -1);

    // The short sample stops itself after 250 ms.
    panel->previewInstrument (sampler);
    // Waiting has to pump the message loop, since the timed stop is delivered there and would not
    // arrive during a plain sleep.
    EXPECT_TRUE (test::pumpUntil ([&] { return panel->getPreviewInstrument() == -1; })) << "the timed stop never came";
    EXPECT_EQ (panel->getPreviewInstrument(), -1);

    // A newer preview is left alone by the older one's timed stop. The pause
    // is what is tested: past the older one's 250 ms, short of the synth's
    // own 900 ms.
    panel->previewInstrument (sampler);
    panel->previewInstrument (0);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (450);
    // If the sampler's stop at 250 ms ignored which preview it belongs to, it would have ended the
    // synth's and this would read -1.
    EXPECT_EQ (panel->getPreviewInstrument(), 0);

    // A panel closed before its timed stop is not touched. The pause is what
    // is tested: it outlasts the stop that would have come.
    panel->previewInstrument (sampler);
    panel.reset();
    // Nothing is compared here: the check is that the pending stop, due at 250 ms, comes due
    // within these 400 ms without reaching into the destroyed panel.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (400);
}

TEST_F (BrowserPanelTest, ZonesContextMenuAndRename)
{
    using Z = BrowserPanel::RackZone;
    // Zones are measured from the row's right edge. For a width of 300 the effects zone is x 212
    // to 237 and the preview zone 239 to 265. The single pixel at 238 between them, and everything
    // from 266 on, belongs to the row itself.
    EXPECT_EQ (BrowserPanel::rackZoneAt (300 - 61, 300), Z::preview);
    EXPECT_EQ (BrowserPanel::rackZoneAt (300 - 35, 300), Z::preview);
    EXPECT_EQ (BrowserPanel::rackZoneAt (300 - 62, 300), Z::row);
    EXPECT_EQ (BrowserPanel::rackZoneAt (300 - 88, 300), Z::fx);
    EXPECT_EQ (BrowserPanel::rackZoneAt (300 - 63, 300), Z::fx);
    EXPECT_EQ (BrowserPanel::rackZoneAt (300 - 34, 300), Z::row);

    auto panel = makePanel();
    // Reduces a menu to its item ids in order, with a minus after each disabled one, so that one
    // string comparison covers order, presence and state.
    auto texts = [&] (int row) {
        juce::StringArray out;
        for (const auto& item : panel->contextMenuItems (row))
            out.add (juce::String (item.id) + (item.enabled ? "" : "-"));
        return out.joinIntoString (",");
    };
    // Item 5 deletes and is disabled while this is the only instrument. Once the sampler is added
    // it is enabled, and the sampler's own menu also gains items 9, 7 and 3.
    EXPECT_EQ (texts (0), "10,2,6,4,0,5-");
    const int sampler = engine.addBuiltinSamplerInstrument ("Pads");
    panel->refreshInstrumentRack();
    EXPECT_EQ (texts (sampler), "9,7,10,2,3,6,4,0,5");
    // A row past the end gives an empty menu rather than reading outside the rack.
    EXPECT_EQ (texts (99), "");

    // Names are trimmed first. One that is blank after trimming is ignored, so the sampler stays
    // "Pads", while the other is stored without its outer spaces.
    panel->renameInstrument (sampler, "   ");
    panel->renameInstrument (0, "  Lead  ");
    engine.readProject ([&] (const Project& p) {
        EXPECT_EQ (p.instruments[0].name, "Lead");
        EXPECT_EQ (p.instruments[(size_t) sampler].name, "Pads");
    });
    // The rename updates the panel's cached rack by itself; no refresh is called in between.
    EXPECT_EQ (panel->getInstrumentCache()[0].name, "Lead");

    // Duplicate through the menu selects and reports the copy.
    int selected = -1;
    panel->onInstrumentSelected = [&] (int i) { selected = i; };
    // Item 4 duplicates. The rack grows from two to three, and the index passed to the callback
    // has to agree with the engine's selection.
    panel->applyContextMenuResult (0, 4);
    EXPECT_EQ (panel->getRackSize(), 3);
    EXPECT_EQ (selected, engine.getSelectedInstrument());
}

TEST_F (BrowserPanelTest, KeysWithModifiersNeverStep)
{
    auto panel = makePanel();
    const auto before = panel->getInstrumentCache()[0].synthPreset;
    // Returning false leaves the key to other handlers, so shortcuts using modifiers still work
    // while the rack list has the focus.
    EXPECT_FALSE (panel->keyPressed (juce::KeyPress (juce::KeyPress::rightKey, juce::ModifierKeys::shiftModifier, 0), &panel->rackList));
    EXPECT_FALSE (panel->keyPressed (juce::KeyPress (juce::KeyPress::rightKey, juce::ModifierKeys::ctrlModifier, 0), &panel->rackList));
    EXPECT_FALSE (panel->keyPressed (juce::KeyPress (juce::KeyPress::downKey, juce::ModifierKeys::altModifier, 0), &panel->rackList));
    EXPECT_EQ (panel->getInstrumentCache()[0].synthPreset, before);
    EXPECT_FALSE (panel->keyPressed (juce::KeyPress ('a'), &panel->rackList));
    // The same arrow without a modifier is handled and steps the synth's preset, which shows that
    // the refusals above were due to the modifiers.
    EXPECT_TRUE (panel->keyPressed (juce::KeyPress (juce::KeyPress::rightKey), &panel->rackList));
    EXPECT_NE (panel->getInstrumentCache()[0].synthPreset, before);
}

TEST_F (BrowserPanelTest, EditorWindowsAreSingleAndCloseWithTheirDeletedInstrument)
{
    // The windows go on the X server; its harmless errors are not fatal.
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        GTEST_SKIP() << "needs an X display";
    ui::installXErrorHandlers();
    const int sampler = engine.addBuiltinSamplerInstrument ("Pads");
    auto panel = makePanel();
    panel->openArpGate (0);
    auto* arp = panel->getArpGateWindow();
    ASSERT_NE (arp, nullptr);
    // A second request does not open another window: the existing one is pointed at the new
    // instrument, so the pointer stays the same while its index changes.
    panel->openArpGate (sampler);
    EXPECT_EQ (panel->getArpGateWindow(), arp);
    EXPECT_EQ (arp->getInstrumentIndex(), sampler);

    panel->openSamplerPadWindow (0); // not a sampler
    EXPECT_EQ (panel->getPadSamplerWindow(), nullptr);
    panel->openSamplerPadWindow (sampler);
    ASSERT_NE (panel->getPadSamplerWindow(), nullptr);
    // Both windows must really be on the server before they are closed below; otherwise the test
    // would be closing windows that had not yet been placed.
    ASSERT_TRUE (shownByTheServer (panel->getPadSamplerWindow()));
    ASSERT_TRUE (shownByTheServer (panel->getArpGateWindow()));

    // Deleting through the context menu closes the windows on that instrument.
    engine.setSelectedInstrument (sampler);
    panel->refreshInstrumentRack();
    // Item 5 deletes the sampler. Both windows were showing it by now, as the arp window was moved
    // to it earlier, so both have to go.
    panel->applyContextMenuResult (sampler, 5);
    EXPECT_EQ (panel->getPadSamplerWindow(), nullptr);
    EXPECT_EQ (panel->getArpGateWindow(), nullptr);
    EXPECT_EQ (panel->getRackSize(), 1);

    // A window's close is deleted later; the panel going first is safe.
    panel->openArpGate (0);
    ASSERT_TRUE (shownByTheServer (panel->getArpGateWindow()));
    panel->getArpGateWindow()->closeButtonPressed();
    // The window cannot be deleted while its own close handler is still running, so the pointer
    // stays valid until the posted message is handled.
    EXPECT_NE (panel->getArpGateWindow(), nullptr);
    EXPECT_TRUE (test::pumpPostedMessages());
    EXPECT_EQ (panel->getArpGateWindow(), nullptr);
    panel->openArpGate (0);
    ASSERT_TRUE (shownByTheServer (panel->getArpGateWindow()));
    panel->getArpGateWindow()->closeButtonPressed();
    // Here the panel goes while that deletion is still queued. Pumping afterwards runs the
    // message, which must cope with its panel being gone.
    panel.reset();
    EXPECT_TRUE (test::pumpPostedMessages());
}

TEST_F (BrowserPanelTest, VtoolDescribesMenusDropsAndSetsTheBase)
{
    const auto song = scratch().getChildFile ("song.velmora");
    scratch().createDirectory();
    // Saved to disk because the tool is given song files by path instead of sharing this fixture's
    // engine.
    ASSERT_TRUE (ProjectSerializer::saveToFile (test::synthSong (1), song));
    const auto folder = tempHome.home().getChildFile ("Loops");
    const auto wav = writeWav (folder.getChildFile ("beat.wav"));
    writeBytes (folder.getChildFile ("readme.txt"), 3);

    juce::String out, err;
    ASSERT_EQ (test::runVtool ({ "browser", song.getFullPathName(), "--dir", folder.getFullPathName() }, &out, &err), 0) << err;
    auto json = juce::JSON::parse (out);
    EXPECT_EQ (json["path"].toString(), folder.getFullPathName());
    // The two rows are the parent link and beat.wav; readme.txt is filtered out just as in the
    // panel's own folder listing.
    ASSERT_EQ (json["library"].size(), 2);
    EXPECT_EQ (json["library"][1]["drag"].toString(), "VELMORA_FILE:" + wav.getFullPathName());
    EXPECT_EQ (json["rack"][0]["tag"].toString(), "SYN");

    ASSERT_EQ (test::runVtool ({ "browser", "menu", song.getFullPathName(), "0", "bank" }, &out, &err), 0) << err;
    EXPECT_TRUE (juce::JSON::parse (out)["items"][0]["text"].toString().startsWith ("Select Bank ("));
    // An unknown menu name must fail with a non-zero exit code and a message that ends its line.
    EXPECT_NE (test::runVtool ({ "browser", "menu", song.getFullPathName(), "0", "banks" }, &out, &err), 0);
    EXPECT_TRUE (err.endsWith ("\n"));

    const auto saved = scratch().getChildFile ("dropped.velmora");
    ASSERT_EQ (test::runVtool ({ "browser", "drop", song.getFullPathName(), saved.getFullPathName(), wav.getFullPathName(),
                                 folder.getChildFile ("readme.txt").getFullPathName() },
                               &out, &err),
               0)
        << err;
    json = juce::JSON::parse (out);
    // Of the two dropped files the text file is skipped without failing the command. The song
    // already has instrument 0, so the sample becomes number 1.
    ASSERT_EQ (json["added"].size(), 1);
    EXPECT_EQ ((int) json["added"][0], 1);
    Project reread;
    // Loading the written song again shows that the instrument reached the file and not merely the
    // printed answer.
    ASSERT_TRUE (ProjectSerializer::loadFromFile (saved, reread));
    EXPECT_EQ (reread.instruments.size(), 2u);

    ASSERT_EQ (test::runVtool ({ "browser", "set-base", folder.getFullPathName() }, &out, &err), 0) << err;
    EXPECT_EQ (juce::JSON::parse (out)["status"].toString(), "Base dir set: Loops");

    const auto png = scratch().getChildFile ("browser.png");
    ASSERT_EQ (test::runVtool ({ "snapshot", "browser", song.getFullPathName(), png.getFullPathName(), "--tab", "0", "--size", "280x600" },
                               &out, &err),
               0)
        << err;
    const auto image = juce::ImageFileFormat::loadFrom (png);
    EXPECT_EQ (image.getWidth(), 280);
    EXPECT_EQ (image.getHeight(), 600);

    // The selected library tab is filled with the accent, as the program
    // paints it (the snapshot once drew it with JUCE's own colours).
    const auto accent = skins.getCurrentSkin().accentPrimary;
    int accentPixels = 0;
    // Counts pixels that match the accent exactly. Thin outlines and softened text edges stay well
    // below 60 times 16, or 960 pixels, so reaching that takes a filled tab.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            accentPixels += image.getPixelAt (x, y) == accent ? 1 : 0;
    EXPECT_GT (accentPixels, 60 * 16) << "a tab's inside in " << accent.toDisplayString (false);
}

TEST_F (BrowserPanelTest, PluginTabListsTheScannedInstrumentsAndBuiltinTabTheBundledOnes)
{
    // The fixture plug-ins are looked for beside the test program, so the result does not depend
    // on what is installed on the machine. The test is skipped if they are absent.
    const auto fixtures = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory().getChildFile ("fixtures/vst3");
    if (! fixtures.getChildFile ("Velmora Test Synth.vst3").isDirectory())
        GTEST_SKIP() << "fixture plug-ins are not built";
    auto* host = engine.getPluginHost();
    ASSERT_NE (host, nullptr);
    // Stays at -1 until the scan reports its total, so a scan that finds nothing can still be told
    // apart from one that has not finished.
    int count = -1;
    host->startScan ({}, [&count] (int total) { count = total; }, juce::FileSearchPath (fixtures.getFullPathName()));
    const auto end = juce::Time::getMillisecondCounter() + 30000;
    // Runs the message loop in 20 ms slices so that the scan's callback can arrive, and gives up
    // after 30 seconds instead of hanging.
    while (count < 0 && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    ASSERT_GE (count, 0);

    // Built after the scan, so its opening tab, the plug-in one, already lists what was found.
    auto panel = makePanel();
    juce::StringArray plugins;
    for (const auto& e : panel->getLibraryEntries())
    {
        plugins.add (e.name);
        EXPECT_EQ (e.kindCode, 3);
        EXPECT_TRUE (libraryDragDescription (1, e).startsWith ("VELMORA_VSTI:" + e.name + "|")) << e.name;
        EXPECT_FALSE (e.detail.contains ("Velmora Bundled")) << e.name;
    }
    EXPECT_TRUE (plugins.contains ("Velmora Test Synth")) << plugins.joinIntoString (", ");
    // The effect sits in the same scanned folder, but the tab lists instruments, so it must be
    // missing.
    EXPECT_FALSE (plugins.contains ("Velmora Test Fx"));

    panel->switchTab (0);
    for (const auto& e : panel->getLibraryEntries())
    {
        if (e.kindCode == 8)
        {
            EXPECT_EQ (e.tag, "DRM");
        }
    }
}

TEST_F (BrowserPanelTest, BrowseSelectionPreviewsAndTheDropOverlayPaints)
{
    const auto folder = tempHome.home().getChildFile ("Hits");
    writeWav (folder.getChildFile ("snap.wav"));
    writeBytes (folder.getChildFile ("broken.wav"), 64);
    auto panel = makePanel();
    panel->navigateToFolder (folder);
    panel->switchTab (2);
    // The rows are the parent link, broken.wav and snap.wav in that order, which fixes the indices
    // selected below.
    ASSERT_EQ (panel->getLibraryEntries().size(), 3u);
    panel->libraryList.selectRow (2);
    EXPECT_EQ (panel->getStatusText(), "Preview: snap.wav");
    // These are 64 zero bytes behind a valid extension: the file is listed, but decoding fails,
    // and the status has to say so by name.
    panel->libraryList.selectRow (1);
    EXPECT_EQ (panel->getStatusText(), "Could not decode: broken.wav");
    engine.stopAudition();

    juce::Component source;
    const juce::DragAndDropTarget::SourceDetails drag ("VELMORA_FILE:" + folder.getChildFile ("snap.wav").getFullPathName(), &source,
                                                       panel->getRackDropZone().getCentre());
    // Left as a move without a drop, so that the highlight is still on when the panel is painted.
    panel->itemDragMove (drag);
    ASSERT_TRUE (panel->isDropHighlighted());
    juce::Image image (juce::Image::ARGB, panel->getWidth(), panel->getHeight(), true);
    {
        juce::Graphics g (image);
        panel->paintEntireComponent (g, true);
    }
    const auto out = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("velmora-browser-drop.png");
    // Removing the old picture first gives the stream an empty file, as JUCE would otherwise
    // append to it.
    out.deleteFile();
    juce::FileOutputStream stream (out);
    juce::PNGImageFormat().writeImageToStream (image, stream);

    // The overlay's outline runs along the rack list's edge in the success colour.
    const auto edge = image.getPixelAt (panel->rackList.getX() + 1, panel->rackList.getBounds().getCentreY());
    const auto green = skins.getCurrentSkin().accentSuccess;
    // Allows a total difference of 60 over red and green, since the overlay is painted on top of
    // other colours and need not match exactly.
    EXPECT_LT (std::abs (edge.getGreen() - green.getGreen()) + std::abs (edge.getRed() - green.getRed()), 60);
    // Leaving the zone clears the highlight just as a drop does, but adds nothing.
    panel->itemDragExit (drag);
    EXPECT_FALSE (panel->isDropHighlighted());
}

TEST_F (BrowserPanelTest, CollapsingTheLibraryGivesTheRackTheHeight)
{
    auto panel = makePanel();
    // The panel's 320 by 760 less 5 pixels on each side leaves 310 by 750, and 0.48 times 750 is
    // 360.
    EXPECT_EQ (panel->getRackDropZone(), juce::Rectangle<int> (5, 5, 310, 360)); // 0.48 of 750
    panel->chevron.triggerClick();
    // triggerClick only posts the click, so the toggle state and the layout change once the
    // message has been handled.
    ASSERT_TRUE (test::pumpPostedMessages());
    ASSERT_TRUE (panel->chevron.getToggleState());
    // Collapsed, the rack takes all the content height but 32 pixels, which stay for the strip
    // with the chevron that opens the library again.
    EXPECT_EQ (panel->getRackDropZone(), juce::Rectangle<int> (5, 5, 310, 750 - 32));
    for (juce::Component* c : std::initializer_list<juce::Component*> { &panel->builtinTab, &panel->libraryList, &panel->statusLabel,
                                                                        &panel->scanButton })
        EXPECT_FALSE (c->isVisible());

    panel->setSize (320, 100); // content 90: the rack keeps 100 at most the content
    // Still collapsed: 90 - 32 would leave 58, which the minimum of 100 raises and the content
    // height then limits to 90.
    EXPECT_EQ (panel->getRackDropZone().getHeight(), 90);
    panel->chevron.triggerClick();
    ASSERT_TRUE (test::pumpPostedMessages());
    panel->setSize (320, 760);
    // The tab's own scan button has to return together with the list, so reopening restores what
    // the current tab shows.
    EXPECT_TRUE (panel->libraryList.isVisible());
    EXPECT_TRUE (panel->scanButton.isVisible());
}

TEST_F (BrowserPanelTest, DelInstClosesTheWindowsOnTheRemovedInstrumentOnly)
{
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        GTEST_SKIP() << "needs an X display";
    ui::installXErrorHandlers();
    // Behind the song's synth the two samplers take indices 1 and 2. Each gets a different kind of
    // window, so the two can be checked separately after one instrument is removed.
    const int first = engine.addBuiltinSamplerInstrument ("Keep");
    const int second = engine.addBuiltinSamplerInstrument ("Drop");
    auto panel = makePanel();
    panel->openSamplerPadWindow (first);
    panel->openArpGate (second);
    ASSERT_TRUE (shownByTheServer (panel->getPadSamplerWindow()));
    ASSERT_TRUE (shownByTheServer (panel->getArpGateWindow()));
    // The delete button acts on the selected instrument, so the second sampler is selected and the
    // panel refreshed before the click.
    engine.setSelectedInstrument (second);
    panel->refreshInstrumentRack();
    panel->deleteButton.triggerClick();
    ASSERT_TRUE (test::pumpPostedMessages());
    // The removed instrument was the last one, so index 1 still means the same sampler and its pad
    // window has to stay open.
    EXPECT_NE (panel->getPadSamplerWindow(), nullptr);
    EXPECT_EQ (panel->getArpGateWindow(), nullptr);
    EXPECT_EQ (panel->getRackSize(), 2);
}
