/*
 * Runs a two-part panel: a rack listing the project's instruments above a tabbed library of
 * built-in sources, plugins and disk files. The rack draws from instrumentCache, a copy of the
 * project's instruments that refreshInstrumentRack() reloads, so code that changes instruments
 * through the engine calls it before telling the outside through the optional callbacks. Library
 * rows become drag description strings, and a drop on the rack turns such a string, or a file from
 * outside, back into an engine call that adds an instrument. The selected instrument lives in the
 * engine, while list callbacks and control updates are kept from looping by updatingControls.
 * Editor windows, previews, menus and file choosers finish later, so their callbacks check that
 * the panel or the preview they belong to still exists.
 */
#include "views/instruments/BrowserPanel.h"

#include "ui/SkinManager.h"
#include "ui/Theme.h"
#include "document/FolderSettings.h"
#include "engine/AudioEngine.h"
#include "views/arrangement/DragDescriptions.h"
#include "views/instruments/ArpGatePanel.h"
#include "views/instruments/BankPresetMenu.h"
#include "views/instruments/Sf2Editor.h"
#include "views/sampler/PadSamplerComponent.h"
#include "views/sampler/SampleEditorComponent.h"

namespace velmora::ui
{
namespace
{
// Plugin descriptions are split on this format name: a match goes to the built-in tab and the rest
// go to the plugin tab, so a plugin shows up in one of the two lists and not in both.
const juce::String bundledFormat ("Velmora Bundled");
const juce::Colour soundFontColour (0xff26d0ce);

// The position in this array is the preset number. It is stored in LibraryEntry::value, travels in
// the drag description and reaches addBuiltinSynthInstrument(), so reordering the names changes
// which preset a row adds. The loop in builtinLibraryEntries() counts to 5 by hand and has to
// change with the array.
const char* const synthPresetNames[] = { "Acid Bass", "Poly Saw", "FM Pluck", "Warm Pad", "Sub Sine" };

// Fills the four fields that the list rows share. Callers set value, filePath, pluginIdentifier
// and the folder flags afterwards where a row needs them.
LibraryEntry entry (const juce::String& name, const juce::String& detail, int kindCode, const juce::String& tag)
{
    LibraryEntry e;
    e.name = name;
    e.detail = detail;
    e.kindCode = kindCode;
    e.tag = tag;
    return e;
}

// A file system root such as "/" has an empty file name, so its full path is used and the label
// does not come out blank.
juce::String folderTitle (const juce::File& folder)
{
    return folder.getFileName().isEmpty() ? folder.getFullPathName() : folder.getFileName();
}

juce::File musicOrHomeFolder()
{
    auto music = juce::File::getSpecialLocation (juce::File::userMusicDirectory);
    return music.isDirectory() ? music : juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

void drawFitted (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, juce::Justification j)
{
    // One line at a minimum horizontal scale of 1.0 means long text is cut short rather than
    // squeezed, which keeps the rows evenly readable.
    g.drawFittedText (text, area, j, 1, 1.0f);
}
} // namespace

bool isBrowserAudioFile (const juce::File& file)
{
    // Lower-casing first lets "KICK.WAV" pass as well as "kick.wav".
    const auto ext = file.getFileExtension().toLowerCase();
    return ext == ".wav" || ext == ".mp3" || ext == ".aif" || ext == ".aiff" || ext == ".flac" || ext == ".ogg";
}

bool isSoundFontFile (const juce::File& file)
{
    // hasFileExtension() takes a semicolon-separated list and ignores case, so "Piano.SF2" matches
    // too.
    return file.hasFileExtension (".sf2;.sfz");
}

// Two upper-case hex digits: 10 gives "0A" and 255 gives "FF". The modulo keeps the label at two
// digits, so 256 shows as "00" again. A negative index gives "..".
juce::String slotLabel (int index)
{
    if (index < 0)
        return "..";
    return juce::String::toHexString (index % 256).paddedLeft ('0', 2).toUpperCase();
}

// Builds the built-in tab in a fixed order: pad sampler, synth presets, bundled plugins, SoundFont
// picker, MIDI output. The kind code given to each row is what libraryDragDescription() later uses
// to choose the codes in the drag text.
std::vector<LibraryEntry> builtinLibraryEntries (const std::vector<juce::PluginDescription>& instruments)
{
    std::vector<LibraryEntry> rows;
    rows.push_back (entry ("Pad Sampler", "Built-in GM Drum & Multi-Sample Engine", LibraryEntry::padSampler, "SMP"));
    for (int p = 0; p < 5; ++p)
    {
        auto e = entry (juce::String ("Synth: ") + synthPresetNames[p], "Built-in Poly VA/FM Synth", LibraryEntry::synthPreset, "SYN");
        e.value = p;
        rows.push_back (e);
    }
    for (const auto& d : instruments)
    {
        if (d.pluginFormatName != bundledFormat)
            continue;
        auto e = entry (d.name, "Drum synth with kits, pads and a drum patterns section", LibraryEntry::builtinPlugin, "DRM");
        // The identifier string, not the display name, is what a drop hands to the engine to find
        // the plugin, so two plugins with the same name stay distinct.
        e.pluginIdentifier = d.createIdentifierString();
        rows.push_back (e);
    }
    // This row names no file. Dropping it on the rack opens a file chooser, and the instrument is
    // added once a file has been picked.
    rows.push_back (entry ("SoundFont / SFZ...", "Drag up to pick a .sf2 SoundFont or .sfz instrument", LibraryEntry::soundFontPicker, "SF2"));
    rows.push_back (entry ("External MIDI Output", "Route tracker notes to MIDI hardware/bus", LibraryEntry::midiOut, "MID"));
    return rows;
}

// The counterpart of the built-in tab: it skips the bundled format that builtinLibraryEntries()
// picks out and keeps the order in which the host lists the rest.
std::vector<LibraryEntry> pluginLibraryEntries (const std::vector<juce::PluginDescription>& instruments)
{
    std::vector<LibraryEntry> rows;
    for (const auto& d : instruments)
    {
        if (d.pluginFormatName == bundledFormat)
            continue;
        auto e = entry (d.name, d.manufacturerName + " (" + d.pluginFormatName + ")", LibraryEntry::plugin, "VST");
        e.pluginIdentifier = d.createIdentifierString();
        rows.push_back (e);
    }
    return rows;
}

std::vector<LibraryEntry> driveLibraryEntries()
{
    juce::Array<juce::File> roots;
    juce::File::findFileSystemRoots (roots);
    roots.sort();
    std::vector<LibraryEntry> rows;
    for (const auto& root : roots)
    {
        // A root can be listed without being readable as a directory, such as a drive with no disk
        // in it, and such a root gets no row.
        if (! root.isDirectory())
            continue;
        auto name = root.getFullPathName();
        const auto label = root.getVolumeLabel().trim();
        if (label.isNotEmpty())
            name << "  (" << label << ")";
        // Divides by 2^30, so 53687091200 free bytes show as "50.0 GB free". The conversion to
        // double comes before the division and keeps the fraction.
        const double gib = (double) root.getBytesFreeOnVolume() / (double) (1ll << 30);
        // At 0.01 or less, roughly ten megabytes, the text falls back to a plain label. That also
        // covers a volume that reports zero free bytes.
        const auto detail = gib > 0.01 ? "Volume  |  " + juce::String (gib, 1) + " GB free" : juce::String ("Drive / Volume");
        auto e = entry (name, detail, LibraryEntry::folder, "VOL");
        e.filePath = root.getFullPathName();
        e.isFolder = true;
        rows.push_back (e);
    }
    return rows;
}

// Lists one folder level: the parent link first, then subfolders, then playable files, with each
// of the two groups sorted on its own. Hidden items are left out of both groups.
std::vector<LibraryEntry> folderLibraryEntries (const juce::File& folder)
{
    std::vector<LibraryEntry> rows;
    const auto parent = folder.getParentDirectory();
    // The link starts out as a way to the drive list, with an empty filePath.
    // libraryRowDoubleClicked() relies on that empty path to tell "show the drives" from "open the
    // parent folder".
    auto up = entry ("..", "Drives / Volumes", LibraryEntry::folder, "VOL");
    // JUCE returns a root folder as its own parent, so this comparison is what detects the top of
    // a volume. There the link keeps its empty path and leads to the drive list.
    if (parent != folder && parent.isDirectory())
    {
        up.detail = "Parent folder";
        up.filePath = parent.getFullPathName();
        up.tag = "DIR";
    }
    up.isFolder = true;
    up.isParentLink = true;
    rows.push_back (up);

    auto folders = folder.findChildFiles (juce::File::findDirectories, false, "*", juce::File::FollowSymlinks::yes);
    folders.sort();
    for (const auto& f : folders)
    {
        if (f.isHidden())
            continue;
        auto e = entry (f.getFileName(), "Folder", LibraryEntry::folder, "DIR");
        e.filePath = f.getFullPathName();
        e.isFolder = true;
        rows.push_back (e);
    }

    auto files = folder.findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::yes);
    files.sort();
    for (const auto& f : files)
    {
        // Files that the engine's add and preview calls are not used for here are left out, so the
        // file rows hold audio files and SoundFont or SFZ files.
        if (f.isHidden() || ! (isBrowserAudioFile (f) || isSoundFontFile (f)))
            continue;
        const auto ext = f.getFileExtension().substring (1).toUpperCase();
        // Integer division rounds down, and the floor of 1 keeps a 300-byte file from showing as
        // "0 KB". From 1024 KB upward the text switches to MB, so 1536 KB reads "1.5 MB".
        const auto kib = juce::jmax ((juce::int64) 1, f.getSize() / 1024);
        const auto size = kib < 1024 ? juce::String (kib) + " KB" : juce::String ((double) kib / 1024.0, 1) + " MB";
        // The extension doubles as the row's badge text, cut to four characters so that it fits.
        // For a .sf2 file this gives "SF2", the tag paintLibraryRow() tests when it picks the
        // badge colour.
        auto e = entry (f.getFileNameWithoutExtension(), ext + "  |  " + size, LibraryEntry::file, ext.substring (0, 4));
        e.filePath = f.getFullPathName();
        rows.push_back (e);
    }
    return rows;
}

// Turns a library row into the text that addInstrumentFromDescription() takes apart on a drop. An
// empty string means that the row cannot be dragged, and the list model then starts no drag.
juce::String libraryDragDescription (int tab, const LibraryEntry& e)
{
    if (tab == 1)
        return e.pluginIdentifier.isEmpty() ? juce::String() : pluginInstrumentDragDescription (e.name, e.pluginIdentifier);
    if (tab == 0)
    {
        // Bundled plugins sit on the built-in tab but are loaded through the plugin host, so they
        // get the same kind of description as rows from the plugin tab.
        if (e.kindCode == LibraryEntry::builtinPlugin && e.pluginIdentifier.isNotEmpty())
            return pluginInstrumentDragDescription (e.name, e.pluginIdentifier);
        // The first code selects the branch in addInstrumentFromDescription(): 0 pad sampler, 1
        // synth, 3 MIDI output, 4 SoundFont picker. The second is the synth preset number and
        // stays 0 otherwise. "Synth: FM Pluck" therefore yields 1 and 2.
        int a = 3, b = 0;
        if (e.kindCode == LibraryEntry::padSampler)
            a = 0;
        else if (e.kindCode == LibraryEntry::synthPreset)
            a = 1, b = e.value;
        else if (e.kindCode == LibraryEntry::soundFontPicker)
            a = 4;
        return builtinInstrumentDragDescription (a, b, e.name);
    }
    // The file is checked again when the drag starts because the list is a snapshot, and the file
    // may have been moved or deleted since the folder was read.
    if (! e.isFolder && juce::File::isAbsolutePath (e.filePath) && juce::File (e.filePath).existsAsFile())
        return fileDragDescription (juce::File (e.filePath));
    return {};
}

// Badge text for an instrument's kind number. Kind 1 has no case of its own and takes "SYN" from
// the default, as would a number that is not listed.
juce::String rackKindTag (int kind)
{
    switch (kind)
    {
        case 0: return "SMP";
        case 2: return "VST";
        case 3: return "MID";
        case 4: return "SF2";
        default: return "SYN";
    }
}

// Picks the second line of a rack row. Names that can be blank have a fallback: a plugin without a
// preset name shows the plugin's name, and a SoundFont without a bank shows just the preset.
juce::String rackDetailText (const Instrument& in)
{
    switch (in.kind)
    {
        case 2: return in.presetName.isNotEmpty() ? in.presetName : in.pluginName;
        case 1: return AudioEngine::presetNameForSynth (in.synthPreset);
        case 3: return "Ch " + juce::String (in.midiChannel) + " - " + in.presetName;
        case 4: return in.bankName.isNotEmpty() ? in.bankName + " / " + in.presetName : in.presetName;
        // Kind 0 ends up here. An empty sample path means that no file has been loaded, and the
        // row then shows the built-in kit's name.
        default: return in.sampleFilePath.isEmpty() ? juce::String ("GM Drum Kit") : juce::File (in.sampleFilePath).getFileName();
    }
}

//==============================================================================
class BrowserPanel::InstrumentListModel : public juce::ListBoxModel
{
public:
    explicit InstrumentListModel (BrowserPanel& p) : panel (p) {}

    int getNumRows() override { return (int) panel.instrumentCache.size(); }
    void paintListBoxItem (int row, juce::Graphics& g, int w, int h, bool selected) override
    {
        panel.paintRackRow (row, g, w, h, selected);
    }
    // Runs for mouse and keyboard selection, and also when refreshInstrumentRack() selects a row
    // from code. rackSelectionChanged() tells the last case apart by the updatingControls flag.
    void selectedRowsChanged (int row) override { panel.rackSelectionChanged (row); }
    void listBoxItemClicked (int row, const juce::MouseEvent& e) override { panel.rackRowClicked (row, e); }
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent& e) override { panel.rackRowDoubleClicked (row, e); }
    juce::var getDragSourceDescription (const juce::SparseSet<int>& rows) override
    {
        // Returning a void var makes the ListBox start no drag. The upper bound matters because
        // the list may still hold a selection from before the cache shrank.
        if (rows.isEmpty() || rows[0] >= (int) panel.instrumentCache.size())
            return {};
        return instrumentSlotDragDescription (rows[0]);
    }

private:
    BrowserPanel& panel;
};

class BrowserPanel::LibraryListModel : public juce::ListBoxModel
{
public:
    explicit LibraryListModel (BrowserPanel& p) : panel (p) {}

    int getNumRows() override { return (int) panel.libraryEntries.size(); }
    void paintListBoxItem (int row, juce::Graphics& g, int w, int h, bool selected) override
    {
        panel.paintLibraryRow (row, g, w, h, selected);
    }
    void selectedRowsChanged (int row) override
    {
        // Selecting a row has an effect only on the browse tab. On the other two tabs the rows
        // describe instruments to be dragged, and there is no file to play.
        if (panel.currentTab != 2)
            return;
        panel.selectedLibraryRow = row;
        panel.previewLibraryEntry (row);
    }
    void listBoxItemClicked (int row, const juce::MouseEvent&) override
    {
        // A ListBox reports no selection change when the row clicked is already selected. This
        // test against the remembered row is what lets such a click play the file again.
        if (panel.currentTab == 2 && row == panel.selectedLibraryRow)
            panel.previewLibraryEntry (row);
    }
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override { panel.libraryRowDoubleClicked (row); }
    juce::var getDragSourceDescription (const juce::SparseSet<int>& rows) override
    {
        if (rows.isEmpty() || rows[0] < 0 || rows[0] >= (int) panel.libraryEntries.size())
            return {};
        const auto text = libraryDragDescription (panel.currentTab, panel.libraryEntries[(size_t) rows[0]]);
        // An empty description is turned into a void var, so folders and other rows that cannot be
        // dropped do not begin a drag.
        return text.isEmpty() ? juce::var() : juce::var (text);
    }

private:
    BrowserPanel& panel;
};

//==============================================================================
BrowserPanel::BrowserPanel (AudioEngine& e, SkinManager& s)
    : openUiButton ("OpenUI", s, StudioIconButton::openEditor),
      duplicateButton ("DupInst", s, StudioIconButton::duplicate),
      deleteButton ("DelInst", s, StudioIconButton::remove),
      loadWavButton ("LoadWav", s, StudioIconButton::load),
      chevron ("Chevron", s),
      upDirButton ("UpDir", s, StudioIconButton::upFolder),
      baseDirButton ("BaseDir", s, StudioIconButton::baseFolder),
      scanButton ("ScanVst3", s, StudioIconButton::rescan),
      setBaseButton ("SetBase", s, StudioIconButton::setBaseFolder),
      engine (e),
      skins (s),
      rackModel (std::make_unique<InstrumentListModel> (*this)),
      libraryModel (std::make_unique<LibraryListModel> (*this))
{
    rackTitle.setText ("INSTRUMENTS (IN)", juce::dontSendNotification);
    libraryTitle.setText ("BROWSER (DRAG UP TO ADD)", juce::dontSendNotification);
    for (auto* l : { &rackTitle, &libraryTitle })
        l->setFont (juce::Font (11.0f, juce::Font::bold));
    for (auto* l : { &pathLabel, &statusLabel })
        l->setFont (juce::Font (10.0f));
    pathLabel.setJustificationType (juce::Justification::centredLeft);
    pathLabel.setMinimumHorizontalScale (0.75f);

    openUiButton.setTooltip ("Open VST3 Editor, Pad Sampler, Sample Waveform Editor, or SF2 Editor");
    duplicateButton.setTooltip ("Duplicate selected instrument");
    deleteButton.setTooltip ("Remove selected instrument");
    bankButton.setTooltip ("Select Instrument Bank (Up / Down Arrow Keys)");
    presetButton.setTooltip ("Select Instrument Preset / Patch (Left / Right Arrow Keys)");
    midiChannelBox.setTooltip ("External MIDI Output Channel (1-16)");
    loadWavButton.setTooltip ("Load audio sample, SoundFont (.sf2) or SFZ instrument into selected instrument");
    chevron.setTooltip ("Collapse / expand the browser");
    upDirButton.setTooltip ("Go to parent folder or Drives / Volumes list");
    baseDirButton.setTooltip ("Jump to saved Base Directory");
    scanButton.setTooltip ("Scan standard system VST3 directories");
    setBaseButton.setTooltip ("Save the current folder as the Browse panel's starting Base Directory");

    for (juce::Component* c : std::initializer_list<juce::Component*> { &openUiButton, &duplicateButton, &deleteButton,
                                                                        &loadWavButton, &upDirButton, &baseDirButton,
                                                                        &scanButton, &setBaseButton, &chevron })
        c->setMouseCursor (juce::MouseCursor::PointingHandCursor);

    // The item id equals the channel number, so midiChannelChanged() can use the id directly.
    // Starting at 1 also respects the ComboBox rule that id 0 means nothing is selected.
    for (int ch = 1; ch <= 16; ++ch)
        midiChannelBox.addItem ("MIDI Ch " + juce::String (ch), ch);

    rackList.setModel (rackModel.get());
    rackList.setRowHeight (30);
    rackList.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    // JUCE offers a key press to a component's key listeners before the component handles it.
    // Registering the panel here lets keyPressed() use the arrow keys for banks and presets before
    // the list moves its selection with them.
    rackList.addKeyListener (this);
    libraryList.setModel (libraryModel.get());
    libraryList.setRowHeight (28);
    libraryList.setComponentID (libraryListId);
    libraryList.setWantsKeyboardFocus (true);
    libraryList.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);

    // The order of this array defines the tab numbers used throughout the panel: 0 built-in, 1
    // plugins, 2 browse. Each handler captures its own copy of tabIndex, because by the time of a
    // click the counter has moved on.
    int tabIndex = 0;
    for (auto* tab : { &builtinTab, &pluginTab, &browseTab })
    {
        tab->setClickingTogglesState (true);
        // Sharing a radio group makes JUCE switch the other two buttons off when one is switched
        // on.
        tab->setRadioGroupId (401);
        tab->onClick = [this, tabIndex] { switchTab (tabIndex); };
        ++tabIndex;
    }
    // Marks the button without running its click handler, so switchTab() is not called while the
    // panel is still being put together.
    pluginTab.setToggleState (true, juce::dontSendNotification);

    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &rackTitle, &openUiButton, &duplicateButton, &deleteButton, &rackList, &bankButton, &presetButton,
             &midiChannelBox, &loadWavButton, &libraryTitle, &chevron, &builtinTab, &pluginTab, &browseTab,
             &upDirButton, &baseDirButton, &pathLabel, &scanButton, &setBaseButton, &statusLabel, &libraryList })
        addAndMakeVisible (c);
    // addAndMakeVisible() has just shown these, but whether they belong on screen depends on the
    // tab or on the selected instrument. They start hidden, and the update calls at the end of the
    // constructor bring back the ones that apply.
    for (juce::Component* c : std::initializer_list<juce::Component*> { &midiChannelBox, &loadWavButton, &upDirButton,
                                                                        &baseDirButton, &pathLabel, &scanButton, &setBaseButton })
        c->setVisible (false);

    statusLabel.setText ("Drag any instrument or file up to Instruments", juce::dontSendNotification);

    // The collapsed state is kept in the chevron's own toggle state, which resized() reads, so a
    // click needs no more than a new layout and a repaint.
    chevron.onClick = [this] {
        resized();
        repaint();
    };
    upDirButton.onClick = [this] { goUpFolder(); };
    baseDirButton.onClick = [this] { goToBaseFolder(); };
    setBaseButton.onClick = [this] { saveBrowserSettings(); };
    scanButton.onClick = [this] { triggerVstScan(); };
    midiChannelBox.onChange = [this] { midiChannelChanged(); };
    duplicateButton.onClick = [this] { duplicateSelected(); };
    deleteButton.onClick = [this] { deleteSelected(); };
    openUiButton.onClick = [this] { openSelectedEditor(); };
    loadWavButton.onClick = [this] { loadIntoSelected(); };
    // Handed to both menus to run after they have changed something. Each button handler keeps its
    // own copy, since this local variable is gone once the constructor returns.
    auto changed = [this] {
        refreshInstrumentRack();
        notifyInstrumentsChanged();
    };
    // The instrument is looked up when the button is pressed, not when the handler is made, so the
    // menu acts on the current selection. The helper works with the panel's own fileChooser, the
    // same slot that launchChooser() uses.
    bankButton.onClick = [this, changed] {
        BankPresetMenuHelper::showInstrumentBankMenu (engine, engine.getSelectedInstrument(),
                                                      bankButton.getScreenBounds().getBottomLeft(), fileChooser, changed, this);
    };
    presetButton.onClick = [this, changed] {
        BankPresetMenuHelper::showInstrumentPresetMenu (engine, engine.getSelectedInstrument(),
                                                        presetButton.getScreenBounds().getBottomLeft(), fileChooser, changed, this);
    };

    // The settings have to come first because refreshLibraryList() may read currentDirectory,
    // which they fill in. refreshInstrumentRack() likewise fills the cache that the rack and its
    // controls depend on.
    loadBrowserSettings();
    updateTabControls();
    refreshInstrumentRack();
    refreshLibraryList();
}

BrowserPanel::~BrowserPanel()
{
    // Comes first because it may send a note-off and silence the instrument, which needs the
    // engine and the rack list still in working order. It also makes a pending preview timer
    // callback void.
    stopInstrumentPreview();
    rackList.removeKeyListener (this);
    // The windows' callbacks capture a plain pointer to the panel, so the windows are destroyed
    // while its members still exist.
    sampleEditorWindow.reset();
    padSamplerWindow.reset();
    sf2EditorWindow.reset();
    arpGateWindow.reset();
    engine.stopAudition();
    fileChooser.reset();
    // The lists hold raw pointers to the models. Detaching them here means that the order in which
    // the members are destroyed afterwards does not matter.
    rackList.setModel (nullptr);
    libraryList.setModel (nullptr);
}

juce::File BrowserPanel::browserSettingsFile()
{
    return getSettingsFolder().getChildFile ("browser_settings.json");
}

// Tells both listeners about a change to the instruments. Callers refresh the rack first, so a
// listener that asks the panel to repaint finds the new data in the cache.
void BrowserPanel::notifyInstrumentsChanged()
{
    if (onInstrumentsChanged)
        onInstrumentsChanged();
    if (onProjectChanged)
        onProjectChanged();
}

//==============================================================================
void BrowserPanel::refreshInstrumentRack()
{
    // Copies the instruments out of the project, so painting and clicks work on the panel's own
    // copy and need no project access. The copy goes stale with the next change in the engine,
    // which is why edits are followed by this call.
    engine.readProject ([this] (const Project& p) { instrumentCache = p.instruments; });
    {
        // selectRow() calls back into rackSelectionChanged() before it returns. The flag makes
        // that call do nothing, so a refresh does not pass for a choice by the user. The braces
        // restore the flag before the controls below are updated.
        const juce::ScopedValueSetter<bool> holding (updatingControls, true);
        rackList.updateContent();
        const int count = (int) instrumentCache.size();
        // The selection is clamped to the rows that exist: with 5 instruments and a selection of
        // 7, row 4 is highlighted, while the engine keeps its own value. An empty rack is handled
        // apart because jlimit() needs an upper bound that is not below the lower one.
        rackList.selectRow (count == 0 ? 0 : juce::jlimit (0, count - 1, engine.getSelectedInstrument()));
    }
    updateBankPresetControls();
    // The SoundFont editor is reloaded when it shows the selected instrument. If it shows another
    // one, it is left as it is.
    if (sf2EditorWindow != nullptr && sf2EditorWindow->getEditor() != nullptr
        && sf2EditorWindow->getEditor()->getInstrumentIndex() == engine.getSelectedInstrument())
        sf2EditorWindow->reloadFromEngine();
    // This window follows the selection: on a refresh it is switched to the instrument the engine
    // has selected, whichever one it showed before.
    if (arpGateWindow != nullptr)
        arpGateWindow->setInstrument (engine.getSelectedInstrument());
    repaint();
}

void BrowserPanel::rackSelectionChanged (int row)
{
    // The flag filters out selections made by refreshInstrumentRack(). A deselection arrives as
    // row -1 and is ignored, so the engine keeps its last selected instrument.
    if (updatingControls || row < 0 || row >= (int) instrumentCache.size())
        return;
    engine.setSelectedInstrument (row);
    updateBankPresetControls();
    if (onInstrumentSelected)
        onInstrumentSelected (row);
}

// Decides which controls suit the selected instrument's kind and then lays the panel out again.
// resized() takes the visibility set here as its input, so visibility has to be settled before the
// layout runs.
void BrowserPanel::updateBankPresetControls()
{
    const int i = engine.getSelectedInstrument();
    // The engine's selection can point outside the cache, for instance when there are no
    // instruments. The controls that need an instrument are then switched off, and nothing below
    // indexes the cache.
    if (i < 0 || i >= (int) instrumentCache.size())
    {
        openUiButton.setEnabled (false);
        for (juce::Component* c : std::initializer_list<juce::Component*> { &bankButton, &presetButton, &midiChannelBox, &loadWavButton })
            c->setVisible (false);
        return;
    }

    const int k = instrumentCache[(size_t) i].kind;
    // A plugin instrument counts as live when its instance is loaded. Without one there is no
    // editor to open and no bank to choose, so both controls depend on this flag.
    const bool live = k == 2 && engine.hasPluginInstance (i);
    openUiButton.setEnabled (live || k == 0 || k == 4);
    // The rack keeps at least one instrument. deleteSelected() and the context menu apply the same
    // limit.
    deleteButton.setEnabled (instrumentCache.size() > 1);
    const auto info = engine.getInstrumentBankPresetInfo (i, false);

    bankButton.setVisible (live || k == 3 || k == 4);
    presetButton.setVisible (true);
    midiChannelBox.setVisible (k == 3);
    loadWavButton.setVisible (k == 0 || k == 4);
    loadWavButton.setTooltip (k == 4 ? "Load SoundFont (.sf2) or SFZ file into selected instrument"
                                     : "Load Audio Sample (.wav/.mp3/.aiff/.flac/.ogg) into selected instrument");
    if (bankButton.isVisible())
        bankButton.setButtonText ("Bnk: " + info.bankName);
    presetButton.setButtonText ("Prs: " + info.presetName);
    if (k == 3)
    {
        // Setting the box from the stored channel must not be taken for a choice by the user,
        // which would write the project again. The flag and dontSendNotification both prevent
        // that.
        const juce::ScopedValueSetter<bool> holding (updatingControls, true);
        // A stored channel outside 1 to 16 has no matching item, so it is clamped for display: 0
        // selects channel 1 and 20 selects channel 16.
        midiChannelBox.setSelectedId (juce::jlimit (1, 16, instrumentCache[(size_t) i].midiChannel), juce::dontSendNotification);
    }
    resized();
}

void BrowserPanel::midiChannelChanged()
{
    if (updatingControls)
        return;
    // getSelectedId() returns 0 when nothing is selected, and the clamp turns that into channel 1.
    const int channel = juce::jlimit (1, 16, midiChannelBox.getSelectedId());
    const int i = engine.getSelectedInstrument();
    // The index is checked against the project itself, inside the edit, and not against the cache,
    // which may be out of date. An index that no longer fits changes nothing.
    engine.mutateProject ([i, channel] (Project& p) {
        if (i >= 0 && i < (int) p.instruments.size())
            p.instruments[(size_t) i].midiChannel = channel;
    });
    refreshInstrumentRack();
}

void BrowserPanel::duplicateSelected()
{
    const int i = engine.getSelectedInstrument();
    juce::String error;
    if (! engine.duplicateInstrument (i, &error))
        return;
    if (error.isNotEmpty())
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Duplicate Instrument", error);
    refreshInstrumentRack();
    notifyInstrumentsChanged();
    // The selection is read from the engine again instead of reusing i, so listeners hear about
    // whatever instrument is selected after the copy was made.
    if (onInstrumentSelected)
        onInstrumentSelected (engine.getSelectedInstrument());
}

void BrowserPanel::deleteSelected()
{
    const int i = engine.getSelectedInstrument();
    if (instrumentCache.size() <= 1)
        return;
    // Has to happen before the removal, while i still refers to the instrument that those windows
    // show.
    closeWindowsShowing (i);
    if (! engine.removeInstrument (i))
        return;
    refreshInstrumentRack();
    notifyInstrumentsChanged();
    if (onInstrumentSelected)
        onInstrumentSelected (engine.getSelectedInstrument());
}

//==============================================================================
void BrowserPanel::loadBrowserSettings()
{
    auto base = musicOrHomeFolder();
    // A missing or unusable setting is not an error: base already holds the music folder, or the
    // home folder if there is no music folder, and is replaced only by a stored path that passes
    // the checks.
    const auto settings = readSettingsJson (browserSettingsFile());
    if (auto* o = settings.getDynamicObject(); o != nullptr && o->hasProperty ("baseBrowseDir"))
    {
        const auto path = o->getProperty ("baseBrowseDir").toString();
        // The folder saved earlier may have been deleted or sit on a drive that is not connected
        // now. The absolute-path test comes first because JUCE's File expects absolute paths.
        if (juce::File::isAbsolutePath (path) && juce::File (path).isDirectory())
            base = juce::File (path);
    }
    baseDirectory = base.getFullPathName();
    // Browsing starts in the base folder. From here on the two differ: navigation moves
    // currentDirectory, and saveBrowserSettings() copies it back into baseDirectory.
    currentDirectory = baseDirectory;
}

void BrowserPanel::saveBrowserSettings()
{
    // While the drives are listed, currentDirectory still holds the folder visited before, so
    // saving then would store a folder that is not on screen.
    if (showingDrives || ! juce::File::isAbsolutePath (currentDirectory) || ! juce::File (currentDirectory).isDirectory())
        return;
    baseDirectory = currentDirectory;
    // The bare new is not a leak: DynamicObject is reference-counted, and the juce::var made two
    // lines below takes ownership.
    auto* o = new juce::DynamicObject();
    o->setProperty ("baseBrowseDir", baseDirectory);
    writeSettingsJson (browserSettingsFile(), juce::var (o));
    statusLabel.setText ("Base dir set: " + folderTitle (juce::File (baseDirectory)), juce::dontSendNotification);
    baseDirButton.setTooltip ("Jump to Base Directory: " + baseDirectory);
}

// Clears what belongs to the old tab, its playing preview and its remembered row, before filling
// the list for the new one. The order matters because updateTabControls() and refreshLibraryList()
// both read currentTab.
void BrowserPanel::switchTab (int tab)
{
    if (tab == currentTab)
        return;
    engine.stopAudition();
    currentTab = tab;
    selectedLibraryRow = -1;
    // Sets the toggle here as well, so the right button lights up when the switch does not come
    // from a click. No notification is sent, which keeps the click handler from being entered
    // again.
    auto* buttons = std::array<juce::TextButton*, 3> { &builtinTab, &pluginTab, &browseTab }[(size_t) juce::jlimit (0, 2, tab)];
    buttons->setToggleState (true, juce::dontSendNotification);
    updateTabControls();
    refreshLibraryList();
}

// Shows the controls that belong to the tab and resets the status hint. The closing resized() has
// the last word on visibility, since a collapsed browser hides these controls whatever the tab.
void BrowserPanel::updateTabControls()
{
    for (juce::Component* c : std::initializer_list<juce::Component*> { &upDirButton, &baseDirButton, &pathLabel, &setBaseButton })
        c->setVisible (currentTab == 2);
    scanButton.setVisible (currentTab == 1);
    const char* hint = currentTab == 2   ? "Click to preview  |  Drag up to Instruments"
                       : currentTab == 1 ? "Drag any VST3 up to Instruments to add"
                                         : "Drag any built-in synth/sampler up to add";
    statusLabel.setText (hint, juce::dontSendNotification);
    resized();
}

void BrowserPanel::navigateToFolder (const juce::File& folder)
{
    // A folder that has vanished since it was listed is ignored, and the present listing stays on
    // screen.
    if (! folder.isDirectory())
        return;
    engine.stopAudition();
    showingDrives = false;
    currentDirectory = folder.getFullPathName();
    selectedLibraryRow = -1;
    // Row numbers stand for other entries once the list is refilled, so the old selection is
    // dropped first and does not carry over to an unrelated file.
    libraryList.deselectAllRows();
    refreshLibraryList();
}

// currentDirectory is left alone here. The showingDrives flag makes refreshLibraryList() list
// volumes instead, until navigateToFolder() clears it.
void BrowserPanel::showDriveList()
{
    engine.stopAudition();
    showingDrives = true;
    selectedLibraryRow = -1;
    libraryList.deselectAllRows();
    refreshLibraryList();
}

void BrowserPanel::goUpFolder()
{
    if (showingDrives)
        return;
    const juce::File current (currentDirectory);
    const auto parent = current.getParentDirectory();
    // A root is its own parent in JUCE, so going up from the top of a volume leads to the drive
    // list. An unreachable parent is treated the same way.
    if (parent == current || ! parent.isDirectory())
        showDriveList();
    else
        navigateToFolder (parent);
}

void BrowserPanel::goToBaseFolder()
{
    // If the base folder no longer exists, the button does nothing and the current listing stays.
    if (juce::File::isAbsolutePath (baseDirectory) && juce::File (baseDirectory).isDirectory())
        navigateToFolder (juce::File (baseDirectory));
}

void BrowserPanel::libraryRowDoubleClicked (int row)
{
    if (currentTab != 2 || row < 0 || row >= (int) libraryEntries.size())
        return;
    // This reference points into libraryEntries, which both calls below clear and refill, so e
    // must not be used after either of them. The path is copied into a File of its own before
    // navigateToFolder() runs.
    const auto& e = libraryEntries[(size_t) row];
    if (e.isParentLink && e.filePath.isEmpty())
        showDriveList();
    else if (e.isFolder && juce::File::isAbsolutePath (e.filePath) && juce::File (e.filePath).isDirectory())
        navigateToFolder (juce::File (e.filePath));
}

void BrowserPanel::refreshLibraryList()
{
    libraryEntries.clear();
    selectedLibraryRow = -1;
    auto* host = engine.getPluginHost();
    // Without a plugin host the description list is empty. The built-in tab then still has its
    // fixed rows, and the plugin tab is blank.
    const auto descriptions = host != nullptr ? host->getInstrumentDescriptions() : std::vector<juce::PluginDescription>();
    if (currentTab == 0)
        libraryEntries = builtinLibraryEntries (descriptions);
    else if (currentTab == 1)
        libraryEntries = pluginLibraryEntries (descriptions);
    else if (showingDrives)
    {
        pathLabel.setText ("Drives / Volumes", juce::dontSendNotification);
        pathLabel.setTooltip ("All available drives & mounted volumes");
        // The drive list has nothing above it and is no folder that could be saved as a base, so
        // both buttons are disabled. The folder branch enables them again.
        upDirButton.setEnabled (false);
        setBaseButton.setEnabled (false);
        libraryEntries = driveLibraryEntries();
    }
    else
    {
        // A relative path is replaced by an empty one, since JUCE's File expects absolute paths.
        // The empty File fails the directory test below and so starts the fallback.
        juce::File folder (juce::File::isAbsolutePath (currentDirectory) ? currentDirectory : juce::String());
        if (! folder.isDirectory())
        {
            // The folder may have been removed while it was on show. The base folder is tried
            // next, then the home folder, and the result is stored so that going up or saving
            // starts from what is really listed.
            const juce::File base (juce::File::isAbsolutePath (baseDirectory) ? baseDirectory : juce::String());
            folder = base.isDirectory() ? base : juce::File::getSpecialLocation (juce::File::userHomeDirectory);
            currentDirectory = folder.getFullPathName();
        }
        upDirButton.setEnabled (true);
        setBaseButton.setEnabled (true);
        pathLabel.setText (folderTitle (folder), juce::dontSendNotification);
        pathLabel.setTooltip (folder.getFullPathName());
        libraryEntries = folderLibraryEntries (folder);
    }
    // Comes after libraryEntries has been replaced, because the ListBox asks the model for the new
    // row count during this call.
    libraryList.updateContent();
    repaint();
}

void BrowserPanel::triggerVstScan()
{
    auto* host = engine.getPluginHost();
    // One scan at a time. The button is disabled below as well, but the host may be scanning at
    // someone else's request, which only isScanning() shows.
    if (host == nullptr || host->isScanning())
        return;
    statusLabel.setText ("Scanning system VST3 folders...", juce::dontSendNotification);
    scanButton.setEnabled (false);
    // The scan can outlast the panel, and the host keeps both callbacks until it is done. The weak
    // reference turns null when the panel is deleted, and each callback tests it first.
    juce::WeakReference<BrowserPanel> self (this);
    host->startScan (
        [self] (const juce::String& text) {
            if (self != nullptr)
                self->statusLabel.setText (text, juce::dontSendNotification);
        },
        [self] (int count) {
            if (self == nullptr)
                return;
            self->scanButton.setEnabled (true);
            self->statusLabel.setText ("VST3 Library: " + juce::String (count) + " plugins ready", juce::dontSendNotification);
            // The plugin tab was built from the descriptions known before the scan, so it is
            // rebuilt to show what was found.
            self->refreshLibraryList();
        });
}

//==============================================================================
int BrowserPanel::addInstrumentFromFile (const juce::File& file)
{
    // Adds a file as a new instrument and returns its index, or -1 if nothing was added. Drops,
    // drag descriptions and the SoundFont chooser all come through here, so the checks and
    // messages are the same for them.
    if (! file.existsAsFile())
        return -1;
    {
        // An instrument the save could not hold is refused before its file is read.
        Instrument standIn;
        // The conditional below picks the field that gets the path: "piano.sf2" fills sf2FilePath
        // and "kick.wav" fills sampleFilePath, which is how the file would be held as a real
        // instrument.
        standIn.name = file.getFileNameWithoutExtension();
        (isSoundFontFile (file) ? standIn.sf2FilePath : standIn.sampleFilePath) = file.getFullPathName();
        engine.requireRoomForInstrument (std::move (standIn));
    }
    engine.stopAudition();
    int index = -1;
    if (isSoundFontFile (file))
    {
        juce::String error;
        juce::StringArray notes;
        index = engine.addSoundFontInstrument (file, &error, &notes);
        if (index < 0)
        {
            if (error.isNotEmpty())
                juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "SoundFont Load Error", error);
            return -1;
        }
        // Notes come with a successful load, so they are shown as information and the instrument
        // is kept, unlike the error path above.
        if (! notes.isEmpty())
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, "Loaded with notes",
                                                    file.getFileName() + "\n\n" + notes.joinIntoString ("\n"));
    }
    // Declared outside the branch because it is needed again after finishAdd() has run.
    juce::String cutNote;
    if (index < 0 && isBrowserAudioFile (file))
    {
        juce::String error;
        index = engine.addSampleInstrument (file, &error, &cutNote);
        if (index < 0 && error.isNotEmpty())
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Sample Instrument", error);
    }
    // finishAdd() writes its own "Added IN" status text. The note about a shortened file is
    // therefore set after this call, or it would be overwritten at once.
    if (index >= 0)
        finishAdd (index, file.getFileNameWithoutExtension());
    if (index >= 0 && cutNote.isNotEmpty())
        statusLabel.setText (cutNote, juce::dontSendNotification); // the file was cut: say so
    return index;
}

// The common ending for a newly added instrument. The rack is refreshed before the callbacks run,
// so the cache already contains the new index when a listener reacts to it.
void BrowserPanel::finishAdd (int index, const juce::String& name)
{
    statusLabel.setText ("Added IN " + slotLabel (index) + ": " + name, juce::dontSendNotification);
    refreshInstrumentRack();
    notifyInstrumentsChanged();
    if (onInstrumentSelected)
        onInstrumentSelected (index);
}

// Takes apart the text made by libraryDragDescription() and returns the new index, or -1 if no
// instrument has been added by the time it returns. File descriptions carry their own prefix and
// are sorted out first, before the instrument parser is tried.
int BrowserPanel::addInstrumentFromDescription (const juce::String& description)
{
    if (description.startsWith (dragprefix::file))
        return addInstrumentFromFile (juce::File (filePathOfDragDescription (description)));

    const auto payload = parseInstrumentDragDescription (description);
    if (! payload)
        return -1;
    // Asked before the audition is stopped and before a plugin is loaded, so an instrument that
    // has no room costs neither.
    requireRoomForDroppedInstrument (engine, *payload);
    engine.stopAudition();
    // Kind 1 in the payload is a plugin, and the rest are built-in sources. This number is
    // separate from Instrument::kind, where plugins are 2.
    if (payload->kind == 1)
    {
        juce::String error;
        const int index = engine.addVstInstrument (payload->pluginPath, error);
        if (index < 0)
        {
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "VST3 Instrument Error", error);
            return -1;
        }
        // Does the same work as finishAdd() but opens the plugin's editor in between, after the
        // rack has been refreshed and before the listeners are told.
        statusLabel.setText ("Added IN " + slotLabel (index) + ": " + payload->name, juce::dontSendNotification);
        refreshInstrumentRack();
        engine.openInstrumentEditor (index);
        notifyInstrumentsChanged();
        if (onInstrumentSelected)
            onInstrumentSelected (index);
        return index;
    }

    int index = -1;
    switch (payload->builtinA)
    {
        // The chooser runs on its own after this returns, so there is no index to report yet. A
        // file picked later goes through addInstrumentFromFile(), which does its own refresh and
        // notification.
        case 4:
            loadSoundFontAsInstrument();
            return -1;
        case 1: index = engine.addBuiltinSynthInstrument (payload->builtinB, {}); break;
        case 3: index = engine.addMidiOutInstrument (1, "MIDI Out"); break;
        case 0: index = engine.addBuiltinSamplerInstrument (payload->name.isEmpty() ? juce::String ("Pad Sampler") : payload->name); break;
        default: return -1;
    }
    if (index >= 0)
        finishAdd (index, payload->name);
    return index;
}

//==============================================================================
bool BrowserPanel::isInterestedInDragSource (const SourceDetails& details)
{
    // Decides by the text alone, without looking at the disk. itemDragMove() does the closer check
    // of whether the file exists and has a usable type.
    const auto text = details.description.toString();
    return text.startsWith (dragprefix::file) || parseInstrumentDragDescription (text).has_value();
}

void BrowserPanel::setHighlight (bool on, const juce::String& name)
{
    // The name is blanked whenever the highlight is off, so two "off" calls compare equal whatever
    // name they were given. Drag moves arrive in quick succession, and the early return limits
    // repaints to real changes.
    const auto shown = on ? name : juce::String();
    if (on == dropHighlight && shown == dropHighlightName)
        return;
    dropHighlight = on;
    dropHighlightName = shown;
    repaint();
}

void BrowserPanel::itemDragMove (const SourceDetails& details)
{
    const auto text = details.description.toString();
    juce::String name;
    bool valid = false;
    if (text.startsWith (dragprefix::file))
    {
        // The name stays empty and valid stays false for a relative path or an unsupported type,
        // so the rack does not light up for something that it would not take.
        const auto path = filePathOfDragDescription (text);
        if (juce::File::isAbsolutePath (path))
        {
            const juce::File f (path);
            name = f.getFileNameWithoutExtension();
            valid = f.existsAsFile() && (isBrowserAudioFile (f) || isSoundFontFile (f));
        }
    }
    else if (const auto payload = parseInstrumentDragDescription (text))
    {
        name = payload->name;
        valid = true;
    }
    setHighlight (valid && inDropZone (details.localPosition), name);
}

void BrowserPanel::itemDragExit (const SourceDetails&)
{
    setHighlight (false, {});
}

void BrowserPanel::itemDropped (const SourceDetails& details)
{
    setHighlight (false, {});
    // The panel receives drops over its whole area, but only the rack part accepts them. Letting
    // go over the library does nothing.
    if (inDropZone (details.localPosition))
        addInstrumentFromDescription (details.description.toString());
}

bool BrowserPanel::isInterestedInFileDrag (const juce::StringArray& files)
{
    // One usable file is enough to accept the whole drag. filesDropped() filters the list again
    // and passes over the others.
    for (const auto& path : files)
        if (juce::File::isAbsolutePath (path) && (isBrowserAudioFile (juce::File (path)) || isSoundFontFile (juce::File (path))))
            return true;
    return false;
}

void BrowserPanel::fileDragMove (const juce::StringArray& files, int x, int y)
{
    const bool on = inDropZone ({ x, y });
    // The name shown comes from the first file and is worked out when the highlight is switched
    // on, not on each further move inside the zone.
    if (on != dropHighlight)
        setHighlight (on, files.isEmpty() ? juce::String ("File") : juce::File (files[0]).getFileName());
}

void BrowserPanel::fileDragExit (const juce::StringArray&)
{
    setHighlight (false, {});
}

void BrowserPanel::filesDropped (const juce::StringArray& files, int x, int y)
{
    setHighlight (false, {});
    if (! inDropZone ({ x, y }))
        return;
    // Each usable file becomes an instrument of its own, in the order given, so dropping three
    // samples makes up to three instruments. A file that fails to load does not stop the ones
    // after it.
    for (const auto& path : files)
    {
        if (! juce::File::isAbsolutePath (path))
            continue;
        const juce::File f (path);
        if (f.existsAsFile() && (isBrowserAudioFile (f) || isSoundFontFile (f)))
            addInstrumentFromFile (f);
    }
}

// Left and right step through presets, up and down through banks. Returning false passes the key
// on to the list box, so an up or down press that changes no bank moves the rack selection
// instead.
bool BrowserPanel::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    const auto mods = key.getModifiers();
    // Arrow keys with Shift, Ctrl or Alt are left for other handlers.
    if (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown())
        return false;
    const int i = engine.getSelectedInstrument();
    bool changed = false;
    const int code = key.getKeyCode();
    if (code == juce::KeyPress::leftKey)
        changed = engine.stepInstrumentProgram (i, -1);
    else if (code == juce::KeyPress::rightKey)
        changed = engine.stepInstrumentProgram (i, 1);
    else if (code == juce::KeyPress::upKey)
        changed = engine.stepInstrumentBank (i, -1);
    else if (code == juce::KeyPress::downKey)
        changed = engine.stepInstrumentBank (i, 1);
    else
        return false;
    if (! changed)
        return false;
    refreshInstrumentRack();
    notifyInstrumentsChanged();
    return true;
}

//==============================================================================
void BrowserPanel::resized()
{
    auto content = getLocalBounds().reduced (5);
    const int x = content.getX(), W = juce::jmax (0, content.getWidth()), H = juce::jmax (0, content.getHeight());
    int y = content.getY();
    const bool collapsed = chevron.getToggleState();

    // Expanded, the rack takes 48 percent of the height but at least 160: a height of 500 gives
    // 240, and 300 gives 160 instead of 144. Collapsed, it takes everything but 32, which is the
    // 10 of the divider plus the 22 of the library header.
    int rackH = collapsed ? juce::jmax (H - 32, 100) : juce::jmax ((int) std::floor (0.48 * H), 160);
    // In a panel shorter than those minimums the rack gets the full height, and the library is
    // left with nothing.
    rackH = juce::jmin (rackH, H);
    // The drop zone spans the rack's header, list and controls. inDropZone() and
    // paintOverChildren() use it until the next layout.
    rackDropZone = { x, y, W, rackH };

    juce::Rectangle<int> rack (x, y, W, rackH);
    auto headerRow = rack.removeFromTop (juce::jmin (24, rack.getHeight()));
    // Pieces are cut from the right edge inward, so delete ends up outermost and the title takes
    // the width that is left.
    deleteButton.setBounds (headerRow.removeFromRight (26));
    headerRow.removeFromRight (3);
    duplicateButton.setBounds (headerRow.removeFromRight (26));
    headerRow.removeFromRight (3);
    openUiButton.setBounds (headerRow.removeFromRight (26));
    rackTitle.setBounds (headerRow);

    rack.removeFromTop (juce::jmin (4, rack.getHeight()));
    const bool bankShown = bankButton.isVisible();
    // Two 22-pixel rows with a 3-pixel gap fit into 48 and a single row into 24. The block is cut
    // from the bottom before the list gets its bounds, so the list absorbs changes in height.
    auto block = rack.removeFromBottom (juce::jmin (bankShown ? 48 : 24, rack.getHeight()));
    rack.removeFromBottom (juce::jmin (4, rack.getHeight()));
    rackList.setBounds (rack);
    if (bankShown)
    {
        auto first = block.removeFromTop (juce::jmin (22, block.getHeight()));
        // The channel box and the load button share this place. updateBankPresetControls() shows
        // the first for kind 3 and the second for kinds 0 and 4, so they do not compete for it.
        if (midiChannelBox.isVisible())
        {
            midiChannelBox.setBounds (first.removeFromRight (76));
            first.removeFromRight (4);
        }
        else if (loadWavButton.isVisible())
        {
            loadWavButton.setBounds (first.removeFromRight (26));
            first.removeFromRight (4);
        }
        bankButton.setBounds (first);
        block.removeFromTop (juce::jmin (3, block.getHeight()));
        presetButton.setBounds (block.removeFromTop (juce::jmin (22, block.getHeight())));
    }
    else
    {
        auto row = block.removeFromTop (juce::jmin (22, block.getHeight()));
        if (loadWavButton.isVisible())
        {
            loadWavButton.setBounds (row.removeFromRight (26));
        }
        presetButton.setBounds (row);
    }

    y += rackH;
    juce::Rectangle<int> rest (x, y, W, juce::jmax (0, content.getBottom() - y));
    // Kept as a member because paint() draws the separating line inside it.
    dividerArea = rest.removeFromTop (juce::jmin (rest.getHeight(), 10));

    auto libHeader = rest.removeFromTop (juce::jmin (rest.getHeight(), 22));
    chevron.setBounds (libHeader.removeFromLeft (22));
    libHeader.removeFromLeft (2);
    // The scan button sits in the header row, so its width has to be taken off before the title
    // receives the rest.
    if (currentTab == 1 && ! collapsed)
    {
        scanButton.setBounds (libHeader.removeFromRight (26));
        libHeader.removeFromRight (4);
    }
    libraryTitle.setBounds (libHeader);

    for (juce::Component* c : std::initializer_list<juce::Component*> { &builtinTab, &pluginTab, &browseTab, &libraryList, &statusLabel })
        c->setVisible (! collapsed);
    // Collapsed, these controls are hidden and the layout stops here. They keep their old bounds,
    // which do not show while they are invisible.
    if (collapsed)
    {
        for (juce::Component* c : std::initializer_list<juce::Component*> { &scanButton, &upDirButton, &baseDirButton, &pathLabel, &setBaseButton })
            c->setVisible (false);
        return;
    }
    // Repeats the rule from updateTabControls(), since expanding has to bring back what the
    // collapsed branch has hidden.
    scanButton.setVisible (currentTab == 1);
    for (juce::Component* c : std::initializer_list<juce::Component*> { &upDirButton, &baseDirButton, &pathLabel, &setBaseButton })
        c->setVisible (currentTab == 2);

    rest.removeFromTop (juce::jmin (3, rest.getHeight()));
    auto tabs = rest.removeFromTop (juce::jmin (22, rest.getHeight()));
    // Two 3-pixel gaps are taken off before dividing. At a width of 301 the first two tabs get 98
    // each and the third takes the remaining 99, so rounding leaves no hole at the edge.
    const int tabW = (tabs.getWidth() - 6) / 3;
    builtinTab.setBounds (tabs.removeFromLeft (tabW));
    tabs.removeFromLeft (3);
    pluginTab.setBounds (tabs.removeFromLeft (tabW));
    tabs.removeFromLeft (3);
    browseTab.setBounds (tabs);

    rest.removeFromTop (juce::jmin (4, rest.getHeight()));
    if (currentTab == 2)
    {
        auto row = rest.removeFromTop (juce::jmin (24, rest.getHeight()));
        upDirButton.setBounds (row.removeFromLeft (26));
        row.removeFromLeft (3);
        baseDirButton.setBounds (row.removeFromLeft (26));
        row.removeFromLeft (3);
        setBaseButton.setBounds (row.removeFromRight (26));
        row.removeFromRight (4);
        // The path label gets the width left between the two buttons on the left and the one on
        // the right.
        pathLabel.setBounds (row);
        rest.removeFromTop (juce::jmin (4, rest.getHeight()));
    }
    statusLabel.setBounds (rest.removeFromBottom (juce::jmin (rest.getHeight(), 16)));
    rest.removeFromBottom (juce::jmin (4, rest.getHeight()));
    // The list comes last and takes the space that remains, so it is the part that shrinks when
    // the panel gets smaller.
    libraryList.setBounds (rest);
}

void BrowserPanel::paint (juce::Graphics& g)
{
    const auto& skin = skins.getCurrentSkin();
    // The gradient needs both a skin whose id has this prefix and a valid image. If either is
    // missing, the flat background colour is used.
    if (skin.id.startsWith ("velmora") && softGradientBackground().isValid())
        g.drawImage (softGradientBackground(), getLocalBounds().toFloat(), juce::RectanglePlacement::fillDestination);
    else
        g.fillAll (skin.bgBase);
    // The label colours are set on each paint, so a change of skin shows up with the next repaint.
    // JUCE reacts to setColour() only when the value differs, so this does not start an endless
    // chain of repaints.
    rackTitle.setColour (juce::Label::textColourId, skin.readable (skin.accentPrimary));
    libraryTitle.setColour (juce::Label::textColourId, skin.readable (skin.accentSuccess));
    statusLabel.setColour (juce::Label::textColourId, skin.textSecondary);
    pathLabel.setColour (juce::Label::textColourId, skin.textPrimary);
    if (dividerArea.getWidth() > 0 && dividerArea.getHeight() > 0)
    {
        g.setColour (skin.borderSubtle);
        g.fillRect (dividerArea.getX(), dividerArea.getY() + dividerArea.getHeight() / 2, dividerArea.getWidth(), 1);
    }
}

void BrowserPanel::paintOverChildren (juce::Graphics& g)
{
    // Drawn after the child components, because the rack list would otherwise cover the highlight.
    if (! dropHighlight || rackDropZone.isEmpty())
        return;
    const auto& skin = skins.getCurrentSkin();
    // Frames the list, or the whole drop zone when the panel is so low that the list has no area
    // of its own.
    auto area = rackList.getBounds().isEmpty() ? rackDropZone.reduced (2) : rackList.getBounds().reduced (1);
    const auto r = area.toFloat();
    g.setColour (skin.accentSuccess.withAlpha (0.16f));
    g.fillRoundedRectangle (r, 6.0f);
    g.setColour (skin.accentSuccess.withAlpha (0.92f));
    g.drawRoundedRectangle (r, 6.0f, 2.0f);
    // The label is at most 220 wide and keeps 8 pixels free on each side: a frame 178 wide gives
    // 162. The jmax() in the next line stops a very narrow frame from producing a negative width.
    const float pillW = juce::jmin (220.0f, r.getWidth() - 16.0f);
    const auto pill = juce::Rectangle<float> (juce::jmax (0.0f, pillW), 26.0f).withCentre (r.getCentre());
    g.setColour (skin.bgBase.withAlpha (0.92f));
    g.fillRoundedRectangle (pill, 13.0f);
    g.setColour (skin.accentSuccess);
    g.drawRoundedRectangle (pill, 13.0f, 1.3f);
    g.setColour (skin.textPrimary);
    g.setFont (juce::Font (11.0f, juce::Font::bold));
    g.drawFittedText (dropHighlightName.isEmpty() ? juce::String ("+ Drop to Add Instrument") : "+ Drop to Add: " + dropHighlightName,
                      pill.reduced (8.0f, 0.0f).toNearestInt(), juce::Justification::centred, 1);
}

// What a list row is painted over: the panel's background (the gradient's
// lightest tone, where it shows) under the row's own band.
juce::Colour BrowserPanel::rowBackground (const Skin& skin, juce::Colour band) const
{
    // Nothing is painted here. The mixed colour is handed to readableOn(), which needs to know
    // what lies behind the text.
    return skin.behindLists().overlaidWith (band);
}

void BrowserPanel::paintRackRow (int r, juce::Graphics& g, int w, int h, bool selected)
{
    if (r < 0 || r >= (int) instrumentCache.size())
        return;
    const auto& skin = skins.getCurrentSkin();
    const auto& in = instrumentCache[(size_t) r];
    // The engine's selected instrument is highlighted even if the list has no row selected, so the
    // rack shows which instrument the controls act on.
    const bool lit = selected || r == engine.getSelectedInstrument();
    const float fw = (float) w, fh = (float) h;
    // These colours and opacities have to match the fills painted just below. If one side changes
    // alone, the text colours are chosen for a background that is not there.
    const auto row = rowBackground (skin, lit ? skin.accentPrimary.withAlpha (0.24f)
                                         : r % 2 == 1 ? skin.bgSurface.withAlpha (0.35f) : juce::Colours::transparentBlack);

    if (lit)
    {
        g.setColour (skin.accentPrimary.withAlpha (0.24f));
        g.fillRoundedRectangle (2.0f, 1.0f, fw - 4.0f, fh - 2.0f, 4.0f);
        g.setColour (skin.accentPrimary.withAlpha (0.75f));
        g.drawRoundedRectangle (2.5f, 1.5f, fw - 5.0f, fh - 3.0f, 4.0f, 1.0f);
    }
    else if (r % 2 == 1)
    {
        g.setColour (skin.bgSurface.withAlpha (0.35f));
        g.fillRect (2, 0, w - 4, h);
    }

    const juce::Colour kindColour = in.kind == 0   ? skin.accentWarning
                                    : in.kind == 2 ? skin.accentSecondary
                                    : in.kind == 3 ? skin.accentSuccess
                                    : in.kind == 4 ? soundFontColour
                                                   : skin.accentPrimary;
    const auto tag = rackKindTag (in.kind);

    g.setColour (lit ? kindColour : kindColour.withAlpha (0.28f));
    g.fillRoundedRectangle (6.0f, 5.0f, 24.0f, fh - 10.0f, 3.0f);
    // The contrast is worked out against the badge mixed over the row, because an unlit badge is
    // only 28 percent opaque and lets the row show through.
    g.setColour (readableOn (row.overlaidWith (lit ? kindColour : kindColour.withAlpha (0.28f)), lit ? juce::Colours::black : skin.textPrimary));
    g.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 11.0f, juce::Font::bold));
    g.drawText (slotLabel (r), juce::Rectangle<float> (6.0f, 5.0f, 24.0f, fh - 10.0f), juce::Justification::centred);

    // The preview button spans w - 58 to w - 38, and the shapes inside are centred on w - 48.
    // rackZoneAt() repeats these positions with a small margin, so moving the button means
    // changing both.
    const bool previewing = r == previewInstrumentIndex;
    g.setColour (previewing ? skin.accentDanger : skin.bgElevated);
    g.fillRoundedRectangle (fw - 58.0f, 5.0f, 20.0f, fh - 10.0f, 3.0f);
    g.setColour (previewing ? skin.accentDanger.brighter (0.3f) : skin.borderSubtle);
    g.drawRoundedRectangle (fw - 58.0f, 5.0f, 20.0f, fh - 10.0f, 3.0f, 0.8f);
    if (previewing)
    {
        g.setColour (juce::Colours::white);
        g.fillRoundedRectangle (juce::Rectangle<float> (7.2f, 7.2f).withCentre ({ fw - 48.0f, fh / 2.0f }), 1.0f);
    }
    else
    {
        juce::Path play;
        play.addTriangle (fw - 51.0f, fh / 2.0f - 4.0f, fw - 51.0f, fh / 2.0f + 4.0f, fw - 43.8f, fh / 2.0f);
        g.setColour (skin.textPrimary.withAlpha (0.85f));
        g.fillPath (play);
    }

    g.setColour (kindColour.withAlpha (0.18f));
    g.fillRoundedRectangle (fw - 34.0f, 6.0f, 28.0f, fh - 12.0f, 3.0f);
    g.setColour (readableOn (row.overlaidWith (kindColour.withAlpha (0.18f)), kindColour));
    g.setFont (juce::Font (9.0f, juce::Font::bold));
    g.drawText (tag, juce::Rectangle<float> (fw - 34.0f, 6.0f, 28.0f, fh - 12.0f), juce::Justification::centred);

    // Read from the cached copy of the instrument, which is why the callback in openArpGate()
    // reloads the cache before it repaints the list.
    const bool fxOn = in.arpGate.arpOn || in.arpGate.gateOn;
    const juce::Rectangle<float> fx (fw - 86.0f, 5.0f, 24.0f, fh - 10.0f);
    g.setColour (fxOn ? juce::Colour (0xff2f5f7c) : skin.bgElevated);
    g.fillRoundedRectangle (fx, 3.0f);
    g.setColour (fxOn ? juce::Colour (0xff6db7df) : skin.borderSubtle);
    g.drawRoundedRectangle (fx, 3.0f, 0.8f);
    g.setColour (readableOn (fxOn ? juce::Colour (0xff2f5f7c) : skin.bgElevated, fxOn ? juce::Colours::white : skin.textSecondary));
    g.drawText ("FX", fx, juce::Justification::centred);

    // The text starts at 35 and must end before the FX button at w - 86. With w at 260 the width
    // is 132, so the text ends at 167 and the button begins at 174. Very narrow rows keep a
    // minimum of 20.
    const int textW = juce::jmax (w - 128, 20);
    g.setColour (readableOn (row, lit ? skin.textPrimary : skin.textPrimary.withAlpha (0.9f)));
    g.setFont (juce::Font (11.5f, juce::Font::bold));
    drawFitted (g, in.name, { 35, 2, textW, 14 }, juce::Justification::centredLeft);
    g.setColour (readableOn (row, skin.textSecondary, kThinTextContrast));
    g.setFont (juce::Font (9.5f));
    drawFitted (g, rackDetailText (in), { 35, 16, textW, 12 }, juce::Justification::centredLeft);
}

void BrowserPanel::paintLibraryRow (int r, juce::Graphics& g, int w, int h, bool selected)
{
    if (r < 0 || r >= (int) libraryEntries.size())
        return;
    const auto& skin = skins.getCurrentSkin();
    const auto& e = libraryEntries[(size_t) r];
    const auto row = rowBackground (skin, selected ? skin.accentSuccess.withAlpha (0.22f)
                                         : r % 2 == 1 ? skin.bgSurface.withAlpha (0.28f) : juce::Colours::transparentBlack);
    if (selected)
    {
        g.setColour (skin.accentSuccess.withAlpha (0.22f));
        g.fillRoundedRectangle (2.0f, 1.0f, (float) w - 4.0f, (float) h - 2.0f, 4.0f);
    }
    else if (r % 2 == 1)
    {
        g.setColour (skin.bgSurface.withAlpha (0.28f));
        g.fillRect (2, 0, w - 4, h);
    }

    // Space kept free on the right. With a badge it grows to 42: at a width of 260 the text then
    // covers 8 to 218, and the badge begins at 222.
    int margin = 8;
    if (e.tag.isNotEmpty())
    {
        // The folder test comes first, so volumes, folders and the parent link share one colour
        // whatever their tag says.
        const juce::Colour c = e.isFolder          ? skin.textSecondary
                               : e.tag == "SF2" ? soundFontColour
                               : e.tag == "VST" ? skin.accentSecondary
                               : e.tag == "MID" ? skin.accentSuccess
                                                : skin.accentWarning;
        const juce::Rectangle<float> badge ((float) w - 38.0f, 5.0f, 32.0f, (float) h - 10.0f);
        g.setColour (c.withAlpha (0.18f));
        g.fillRoundedRectangle (badge, 3.0f);
        g.setColour (readableOn (row.overlaidWith (c.withAlpha (0.18f)), c));
        g.setFont (juce::Font (8.5f, juce::Font::bold));
        g.drawText (e.tag, badge, juce::Justification::centred);
        margin = 42;
    }
    const int textW = juce::jmax (w - margin - 8, 20);
    g.setColour (readableOn (row, e.isFolder ? skin.accentPrimary : skin.textPrimary));
    g.setFont (juce::Font (11.0f, juce::Font::bold));
    drawFitted (g, e.name, { 8, 2, textW, 13 }, juce::Justification::centredLeft);
    g.setColour (readableOn (row, skin.textSecondary, kTinyTextContrast));
    g.setFont (juce::Font (9.0f));
    drawFitted (g, e.detail, { 8, 15, textW, 11 }, juce::Justification::centredLeft);
}

//==============================================================================
BrowserPanel::PreviewPlan BrowserPanel::samplerPreviewPlan (int frames, double sampleRate, bool hasSlot, bool looping)
{
    // Gives the time until a sampler preview stops and whether a note-off is sent then. A looping
    // sample would not end by itself, so it is given 8 seconds and a note-off.
    if (looping)
        return { 8000, true };
    // A sample that does not loop plays for its own length plus 60 ms: 44100 frames at 44100 Hz
    // give 1060 ms. Without a loaded slot 1500 ms is assumed, giving 1560. The floor of 8000 on
    // the rate rules out a division by zero.
    const double length = hasSlot ? (double) frames / juce::jmax (sampleRate, 8000.0) * 1000.0 : 1500.0;
    // The result stays between 250 and 30000 ms, so a 3 ms click still lights the stop button long
    // enough to be seen and a long recording is given up after half a minute. No note-off is sent,
    // since the sample ends by itself.
    return { juce::jlimit (250, 30000, (int) std::ceil (length) + 60), false };
}

void BrowserPanel::previewInstrument (int row)
{
    if (row < 0 || row >= (int) instrumentCache.size())
        return;
    // The same button starts and stops: pressing it on the row that is playing ends the preview
    // and starts no new one.
    if (row == previewInstrumentIndex)
    {
        stopInstrumentPreview();
        return;
    }
    stopInstrumentPreview();
    engine.stopAudition();
    // The number identifies this preview. The timer callback compares it with the current one, so
    // a callback left over from an earlier preview does nothing.
    const auto token = ++previewToken;
    previewInstrumentIndex = row;
    // With no track selected the index may be negative, and the preview then plays on track 0. The
    // value is stored so that the note-off goes to the same track as the note-on, even if the
    // selection moves in between.
    previewTrack = juce::jmax (0, selectedTrack);

    const auto& in = instrumentCache[(size_t) row];
    PreviewPlan plan;
    if (in.kind != 0)
    {
        // Instruments other than samplers play note 60 and keep the default time and note-off
        // setting of PreviewPlan.
        previewNote = 60;
        engine.noteOn (previewTrack, 60, row, 0.88f);
    }
    else if (engine.isSamplerInstrument (row))
    {
        // A sampler is played at the root note stored with the instrument, limited to the MIDI
        // range of 0 to 127.
        previewNote = juce::jlimit (0, 127, in.sampleRootNote);
        engine.noteOn (previewTrack, previewNote, row, 0.9f);
        SampleSlot slot;
        juce::String path;
        const bool hasSlot = engine.getInstrumentSampleSlot (row, slot, path);
        plan = samplerPreviewPlan (hasSlot ? slot.buffer.getNumSamples() : 0, hasSlot ? slot.sampleRate : 0.0, hasSlot,
                                   in.sampleLoopMode != 0);
    }
    else
    {
        // The -1 records that no held note exists, so neither the timer nor
        // stopInstrumentPreview() sends a note-off for this one-shot trigger.
        previewNote = -1;
        engine.triggerPreviewNote (row, 0, 0.9f);
        plan = { 450, false };
    }
    rackList.repaint();

    // The panel's own timer, so a stop still pending when the panel goes
    // goes with it.
    const bool noteOff = plan.sendNoteOff;
    // The plan is local to this call, so its note-off setting is copied into the callback. When
    // the time is up the callback releases the note if the plan asks for it, and then clears the
    // state so that the row shows the play symbol again.
    previewStop.onStop = [this, token, noteOff] {
        if (previewToken != token)
            return;
        if (noteOff && previewInstrumentIndex >= 0 && previewNote >= 0)
            engine.noteOff (previewTrack, previewNote, previewInstrumentIndex);
        previewInstrumentIndex = -1;
        previewNote = -1;
        rackList.repaint();
    };
    previewStop.startTimer (juce::jmax (1, plan.milliseconds));
}

void BrowserPanel::stopInstrumentPreview()
{
    // Raising the number first makes a timer callback that is still pending find a different token
    // and return, so it cannot cut off a preview started afterwards.
    ++previewToken;
    if (previewInstrumentIndex >= 0)
    {
        if (previewNote >= 0)
            engine.noteOff (previewTrack, previewNote, previewInstrumentIndex);
        // Ending a preview by hand also silences the instrument, so a long release or a sample
        // that ignores note-off stops too. A preview that runs out on its own timer does not do
        // this.
        engine.silenceInstrument (previewInstrumentIndex);
    }
    // Cleared last, because the calls above still need the index. With -1 here a second stop sends
    // nothing to the engine.
    previewInstrumentIndex = -1;
    rackList.repaint();
}

void BrowserPanel::previewLibraryEntry (int row)
{
    if (currentTab != 2 || row < 0 || row >= (int) libraryEntries.size())
        return;
    const auto& e = libraryEntries[(size_t) row];
    // Choosing a folder, or a file that has disappeared, stops the sound of the previous choice so
    // that it does not play on under an unrelated row.
    if (e.isFolder || ! juce::File::isAbsolutePath (e.filePath) || ! juce::File (e.filePath).existsAsFile())
    {
        engine.stopAudition();
        return;
    }
    const juce::File f (e.filePath);
    // The engine call inside the expression starts the preview, and its result picks the wording.
    // SoundFonts and audio files go through separate engine calls, hence the two branches.
    if (isSoundFontFile (f))
        statusLabel.setText ((engine.previewSoundFontFile (f) ? "Preview SF2: " : "Could not preview SF2: ") + f.getFileName(),
                             juce::dontSendNotification);
    else if (isBrowserAudioFile (f))
        statusLabel.setText ((engine.previewAudioFile (f) ? "Preview: " : "Could not decode: ") + f.getFileName(),
                             juce::dontSendNotification);
}

// Maps a click to a part of the rack row, counted from the right edge given in v. At a width of
// 260, x from 199 to 225 is the preview button and 172 to 197 is FX. The rest belongs to the row.
// The ranges follow what paintRackRow() draws, with a little tolerance.
BrowserPanel::RackZone BrowserPanel::rackZoneAt (int x, int v)
{
    if (x >= v - 61 && x <= v - 35)
        return RackZone::preview;
    if (x >= v - 88 && x <= v - 63)
        return RackZone::fx;
    return RackZone::row;
}

void BrowserPanel::rackRowClicked (int row, const juce::MouseEvent& e)
{
    if (row < 0 || row >= (int) instrumentCache.size())
        return;
    // A right click makes the row the selected instrument first, so the rack controls and the menu
    // refer to the same one.
    if (e.mods.isPopupMenu())
    {
        engine.setSelectedInstrument (row);
        updateBankPresetControls();
        showInstrumentContextMenu (row, e.getScreenPosition());
        return;
    }
    // The visible row width is used here because it leaves out the scroll bar, which matches the
    // width the row is painted with. A click on the plain row needs no action, since
    // selectedRowsChanged() has already handled the selection.
    const auto zone = rackZoneAt (e.x, rackList.getVisibleRowWidth());
    if (zone == RackZone::preview)
        previewInstrument (row);
    else if (zone == RackZone::fx)
    {
        engine.setSelectedInstrument (row);
        updateBankPresetControls();
        if (onInstrumentSelected)
            onInstrumentSelected (row);
        openArpGate (row);
    }
}

void BrowserPanel::rackRowDoubleClicked (int row, const juce::MouseEvent& e)
{
    if (row < 0 || row >= (int) instrumentCache.size())
        return;
    const auto zone = rackZoneAt (e.x, rackList.getVisibleRowWidth());
    // A double click on the preview button counts as one more press and toggles the preview again,
    // instead of opening an editor.
    if (zone == RackZone::preview)
    {
        previewInstrument (row);
        return;
    }
    // The single click has already opened the arp and gate window, so there is nothing left to do.
    if (zone == RackZone::fx)
        return;
    engine.setSelectedInstrument (row);
    updateBankPresetControls();
    // The order of these tests matters. openSamplerPadWindow() itself requires
    // isSamplerInstrument(), so a pad sampler also passes the more general sampler test and has to
    // be recognised before it. An instrument without an editor gets the rename dialog.
    if (engine.hasPluginInstance (row))
        engine.openInstrumentEditor (row);
    else if (engine.isPadSamplerInstrument (row))
        openSamplerPadWindow (row);
    else if (engine.isSamplerInstrument (row))
        openSampleEditor (row, -1);
    else if (engine.isSoundFontInstrument (row))
        openSf2Editor (row);
    else
        promptRenameInstrument (row);
}

// Makes the same choice as a double click, in the same order, but without the rename at the end.
// The button does nothing for an instrument that has no editor.
void BrowserPanel::openSelectedEditor()
{
    const int i = engine.getSelectedInstrument();
    if (engine.hasPluginInstance (i))
        engine.openInstrumentEditor (i);
    else if (engine.isPadSamplerInstrument (i))
        openSamplerPadWindow (i);
    else if (engine.isSamplerInstrument (i))
        openSampleEditor (i, -1);
    else if (engine.isSoundFontInstrument (i))
        openSf2Editor (i);
}

void BrowserPanel::loadIntoSelected()
{
    const int i = engine.getSelectedInstrument();
    // SoundFont instruments load SoundFont or SFZ files, and the rest load audio samples. The
    // button is shown for kinds 0 and 4, so in normal use the second branch means a sampler.
    if (i >= 0 && i < (int) instrumentCache.size() && instrumentCache[(size_t) i].kind == 4)
        loadSoundFontIntoInstrument (i);
    else
        loadAudioSampleIntoInstrument (i);
}

// Builds the entries as plain data, apart from the menu that shows them. The ids are the case
// numbers in applyContextMenuResult(), so the two have to change together.
std::vector<BrowserPanel::ContextItem> BrowserPanel::contextMenuItems (int row)
{
    std::vector<ContextItem> items;
    if (row < 0 || row >= (int) instrumentCache.size())
        return items;
    const int k = instrumentCache[(size_t) row].kind;
    if (engine.hasPluginInstance (row))
        items.push_back ({ 1, "Open VST3 Editor..." });
    if (k == 0)
    {
        items.push_back ({ 9, "Open Pad Sampler..." });
        items.push_back ({ 7, "Open Sample Waveform Editor..." });
    }
    if (k == 4)
        items.push_back ({ 8, "Open SF2 Editor..." });
    items.push_back ({ 10, "Arp + Gate FX..." });
    items.push_back ({ 2, "Rename Instrument..." });
    if (k == 0)
        items.push_back ({ 3, "Load Audio Sample (.wav/.mp3/.aiff/.flac/.ogg)..." });
    items.push_back ({ 6, "Load SoundFont (.sf2) / SFZ..." });
    items.push_back ({ 4, "Duplicate Instrument" });
    // Id 0 marks a separator. PopupMenu reports 0 when it is closed without a choice, so 0 cannot
    // serve as a command anyway.
    items.push_back ({ 0, {} });
    items.push_back ({ 5, "Delete Instrument", instrumentCache.size() > 1 });
    return items;
}

void BrowserPanel::showInstrumentContextMenu (int row, juce::Point<int> at)
{
    if (row < 0 || row >= (int) instrumentCache.size())
        return;
    juce::PopupMenu menu;
    menu.addSectionHeader ("IN " + slotLabel (row) + " - " + instrumentCache[(size_t) row].name);
    for (const auto& item : contextMenuItems (row))
    {
        if (item.id == 0)
            menu.addSeparator();
        else
            menu.addItem (item.id, item.text, item.enabled);
    }
    // The menu is asynchronous and the panel may be gone by the time the user chooses. The safe
    // pointer becomes null in that case, and the result is dropped.
    juce::Component::SafePointer<BrowserPanel> self (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea ({ at.x, at.y, 1, 1 }), [self, row] (int result) {
        if (self != nullptr)
            self->applyContextMenuResult (row, result);
    });
}

void BrowserPanel::applyContextMenuResult (int row, int result)
{
    // Shared by duplicate and delete. The selection is read from the engine after the change,
    // since row may no longer refer to the same instrument.
    auto afterPoolChange = [this] {
        refreshInstrumentRack();
        notifyInstrumentsChanged();
        if (onInstrumentSelected)
            onInstrumentSelected (engine.getSelectedInstrument());
    };
    switch (result)
    {
        case 1: engine.openInstrumentEditor (row); break;
        case 2: promptRenameInstrument (row); break;
        case 3: loadAudioSampleIntoInstrument (row); break;
        case 4:
        {
            juce::String error;
            // The message is checked apart from the return value, so it is shown both when the
            // copy failed and when it was made but came with something to report.
            if (engine.duplicateInstrument (row, &error))
                afterPoolChange();
            if (error.isNotEmpty())
                juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Duplicate Instrument", error);
            break;
        }
        case 5:
            // Windows left open on a removed instrument would edit whichever
            // one moved into its slot.
            if (instrumentCache.size() <= 1)
                break;
            closeWindowsShowing (row);
            // Listeners are told only after the engine has really removed the instrument. If it
            // refuses, the rack stays as it is.
            if (engine.removeInstrument (row))
                afterPoolChange();
            break;
        case 6: loadSoundFontIntoInstrument (row); break;
        case 7: openSampleEditor (row, -1); break;
        case 8: openSf2Editor (row); break;
        case 9: openSamplerPadWindow (row); break;
        case 10: openArpGate (row); break;
        default: break;
    }
}

void BrowserPanel::promptRenameInstrument (int row)
{
    // Taken from the project and not from the cache, so the dialog opens with the current name. If
    // the row no longer exists, the field starts out empty.
    juce::String current;
    engine.readProject ([&] (const Project& p) {
        if (row >= 0 && row < (int) p.instruments.size())
            current = p.instruments[(size_t) row].name;
    });
    auto* dialog = new juce::AlertWindow ("Rename Instrument " + slotLabel (row), "Enter a name for this instrument:",
                                          juce::MessageBoxIconType::NoIcon);
    dialog->addTextEditor ("name", current, "Name:");
    dialog->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
    dialog->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    // The dialog outlives this call. Its callback deletes it after reading the text, which is why
    // enterModalState() is told at the end not to delete it itself. The dialog is freed even if
    // the panel has gone in the meantime.
    juce::Component::SafePointer<BrowserPanel> self (this);
    dialog->enterModalState (true, juce::ModalCallbackFunction::create ([self, dialog, row] (int result) {
                                 if (result == 1 && self != nullptr)
                                     self->renameInstrument (row, dialog->getTextEditorContents ("name"));
                                 delete dialog;
                             }),
                             false);
}

void BrowserPanel::renameInstrument (int row, const juce::String& typed)
{
    const auto name = typed.trim();
    // A name made of nothing but spaces is empty after trimming and leaves the stored name as it
    // was.
    if (name.isNotEmpty())
        engine.mutateProject ([row, name] (Project& p) {
            if (row >= 0 && row < (int) p.instruments.size())
                p.instruments[(size_t) row].name = name;
        });
    refreshInstrumentRack();
    notifyInstrumentsChanged();
}

void BrowserPanel::launchChooser (const juce::String& title, const juce::String& filter,
                                  std::function<void (const juce::File&)> onChosen)
{
    // The chooser opens in the saved base folder, or in the music folder if the base is missing.
    // The path test keeps a relative path out of juce::File.
    const juce::File base (juce::File::isAbsolutePath (baseDirectory) ? baseDirectory : juce::String());
    // An asynchronous chooser has to stay alive until the user is done, so it is held in a member.
    // Opening another one replaces and destroys the one before.
    fileChooser = std::make_unique<juce::FileChooser> (
        title, base.isDirectory() ? base : juce::File::getSpecialLocation (juce::File::userMusicDirectory), filter, true);
    juce::Component::SafePointer<BrowserPanel> self (this);
    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [self, onChosen] (const juce::FileChooser& fc) {
                                  // A cancelled dialog gives an empty File, which fails the
                                  // existence test. The callbacks passed in capture a plain
                                  // pointer to the panel, so this check of self is what protects
                                  // them.
                                  if (self != nullptr && fc.getResult().existsAsFile())
                                      onChosen (fc.getResult());
                              });
}

void BrowserPanel::loadAudioSampleIntoInstrument (int i)
{
    // The index is fixed when the chooser opens, so the file goes to the instrument asked for even
    // if the selection changes while the dialog is up.
    launchChooser ("Load Sample into Instrument " + slotLabel (i), "*.wav;*.mp3;*.aif;*.aiff;*.flac;*.ogg", [this, i] (const juce::File& f) {
        if (! engine.loadSampleIntoInstrument (i, f, -1))
            return;
        statusLabel.setText ("Loaded " + f.getFileName() + " into IN " + slotLabel (i), juce::dontSendNotification);
        refreshInstrumentRack();
        notifyInstrumentsChanged();
    });
}

void BrowserPanel::loadSoundFontAsInstrument()
{
    // Unlike the two loads into an existing instrument, this one goes through
    // addInstrumentFromFile() and so makes a new slot, with the same room check as a dropped file.
    launchChooser ("Load SoundFont (.sf2) or SFZ instrument as New Instrument", "*.sf2;*.sfz",
                   [this] (const juce::File& f) { addInstrumentFromFile (f); });
}

void BrowserPanel::loadSoundFontIntoInstrument (int i)
{
    launchChooser ("Load SoundFont (.sf2) or SFZ instrument into Instrument " + slotLabel (i), "*.sf2;*.sfz", [this, i] (const juce::File& f) {
        juce::String error;
        juce::StringArray notes;
        if (! engine.loadSoundFontIntoInstrument (i, f, &error, &notes))
        {
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "SoundFont Load Error", error);
            return;
        }
        auto text = "Loaded " + f.getFileName() + " into IN " + slotLabel (i);
        // The status line has room for little, so the first note alone is appended.
        // addInstrumentFromFile() shows the full list in a message box.
        if (! notes.isEmpty())
            text << " (" << notes[0] << ")";
        statusLabel.setText (text, juce::dontSendNotification);
        refreshInstrumentRack();
        notifyInstrumentsChanged();
    });
}

// Destroys an editor window after the current event has been handled. It is called from the
// window's own close callback, and deleting the window on the spot would destroy the object whose
// code is still running.
template <typename Window>
void BrowserPanel::deleteLater (std::unique_ptr<Window>& slot)
{
    juce::Component::SafePointer<BrowserPanel> self (this);
    // Remembers which window asked to be closed. If the slot has been emptied or filled with
    // another window before the message arrives, the comparison fails and the newer window stays
    // open.
    auto* target = slot.get();
    juce::MessageManager::callAsync ([self, &slot, target] {
        // The slot lives in the panel; it is only touched while the panel does.
        if (self != nullptr && slot.get() == target)
        {
            slot.reset();
            self->repaint();
        }
    });
}

void BrowserPanel::openSampleEditor (int i, int pad)
{
    if (! engine.isSamplerInstrument (i))
        return;
    // At most one sample editor exists. An open one is switched to the new instrument and pad and
    // brought to the front, so its callbacks stay connected and no second window appears.
    if (sampleEditorWindow != nullptr)
    {
        sampleEditorWindow->showInstrumentSample (i, pad);
        sampleEditorWindow->setVisible (true);
        sampleEditorWindow->toFront (true);
        return;
    }
    sampleEditorWindow = std::make_unique<SampleEditorWindow> (
        engine, skins, i,
        [this] {
            refreshInstrumentRack();
            // The pad window can show the same sampler, so it reloads after an edit made in the
            // sample editor. It may have been closed meanwhile, hence the test.
            if (padSamplerWindow != nullptr)
                padSamplerWindow->reloadFromEngine();
            notifyInstrumentsChanged();
        },
        [this] { deleteLater (sampleEditorWindow); }, pad, -1);
    if (auto* editor = sampleEditorWindow->getEditor())
        editor->onSlicesExported = [this] {
            refreshInstrumentRack();
            if (onInstrumentSelected)
                onInstrumentSelected (engine.getSelectedInstrument());
            notifyInstrumentsChanged();
        };
}

void BrowserPanel::openSamplerPadWindow (int i)
{
    if (! engine.isSamplerInstrument (i))
        return;
    if (padSamplerWindow != nullptr)
    {
        padSamplerWindow->setInstrument (i);
        padSamplerWindow->setVisible (true);
        padSamplerWindow->toFront (true);
        return;
    }
    padSamplerWindow = std::make_unique<SamplerPadWindow> (
        engine, skins, i,
        [this] {
            refreshInstrumentRack();
            // The callback after this one lets the pad window open the sample editor for one of
            // its pads. Both windows are owned by the panel, so they reach each other through it.
            notifyInstrumentsChanged();
        },
        [this] (int instrument, int pad) { openSampleEditor (instrument, pad); }, [this] { deleteLater (padSamplerWindow); });
}

void BrowserPanel::openSf2Editor (int i)
{
    if (! engine.isSoundFontInstrument (i))
        return;
    if (sf2EditorWindow != nullptr)
    {
        sf2EditorWindow->setInstrument (i);
        sf2EditorWindow->setVisible (true);
        sf2EditorWindow->toFront (true);
        return;
    }
    sf2EditorWindow = std::make_unique<Sf2EditorWindow> (
        engine, skins, i,
        [this] {
            refreshInstrumentRack();
            notifyInstrumentsChanged();
        },
        [this] (int created) {
            refreshInstrumentRack();
            notifyInstrumentsChanged();
            if (onInstrumentSelected)
                onInstrumentSelected (created);
            openSampleEditor (created, -1);
        },
        [this] { deleteLater (sf2EditorWindow); });
}

void BrowserPanel::openArpGate (int i)
{
    if (i < 0)
        return;
    if (arpGateWindow != nullptr)
    {
        arpGateWindow->setInstrument (i);
        arpGateWindow->setVisible (true);
        arpGateWindow->toFront (true);
        return;
    }
    arpGateWindow = std::make_unique<ArpGateWindow> (
        engine, i,
        [this] {
            // Reloads the cache by hand so that the FX button in the row shows the new state.
            // refreshInstrumentRack() would also call setInstrument() on this very window, with
            // the engine's selected instrument, in the middle of the window's own callback.
            engine.readProject ([this] (const Project& p) { instrumentCache = p.instruments; });
            rackList.repaint();
        },
        [this] { deleteLater (arpGateWindow); });
}

// Called just before an instrument is removed. The windows are destroyed at once instead of
// through deleteLater(), because the call comes from the panel's own handlers and not from inside
// one of these windows, and none may still refer to the instrument when it goes.
void BrowserPanel::closeWindowsShowing (int i)
{
    if (sampleEditorWindow != nullptr && sampleEditorWindow->getInstrumentIndex() == i)
        sampleEditorWindow.reset();
    if (padSamplerWindow != nullptr && padSamplerWindow->getComponent().getInstrumentIndex() == i)
        padSamplerWindow.reset();
    if (sf2EditorWindow != nullptr && sf2EditorWindow->getEditor() != nullptr && sf2EditorWindow->getEditor()->getInstrumentIndex() == i)
        sf2EditorWindow.reset();
    if (arpGateWindow != nullptr && arpGateWindow->getInstrumentIndex() == i)
        arpGateWindow.reset();
}
} // namespace velmora::ui
