/*
 * Presents one track or the master bus as text and writes a new track name back to the song.
 * refreshFromProject() reads the song, lets textsFor() build the strings and puts them into the
 * labels, noting the track's id in shownTrackId. setTrack() picks the index and runs the same
 * refresh. commitName() goes the other way and finds its track by that id, since an index can
 * shift when tracks move. Label texts are set without notification, so filling the name field does
 * not set off a rename.
 */
#include "views/mixer/InspectorPanel.h"

#include "ui/SkinManager.h"
#include "ui/Theme.h"
#include "engine/AudioEngine.h"

namespace velmora::ui
{
namespace
{
int activeInserts (const std::vector<InsertSlotConfig>& inserts)
{
    // Counts what is in effect: a slot that is empty or bypassed is left out.
    return (int) std::count_if (inserts.begin(), inserts.end(),
                                [] (const InsertSlotConfig& c) { return c.pluginId.isNotEmpty() && ! c.bypassed; });
}
} // namespace

InspectorPanel::InspectorPanel (AudioEngine& e, SkinManager& s)
    : openEqButton ("OpenEQ", s, StudioIconButton::openEq), engine (e), skins (s)
{
    title.setFont (juce::Font (13.0f, juce::Font::bold));
    // A click starts the edit and Return ends it; anything else leaves the
    // name as it was.
    nameField.setEditable (true, false, true);
    nameField.onTextChange = [this] { commitName(); };
    info.setFont (11.0f);
    info.setJustificationType (juce::Justification::topLeft);
    openEqButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    openEqButton.setTooltip ("Open Popout 4-Band Parametric EQ Window");
    openEqButton.onClick = [this] {
        // track is read at the click, so the button opens the EQ of whatever is shown then,
        // including -1 for the master.
        if (onOpenEq)
            onOpenEq (track);
    };
    addAndMakeVisible (title);
    addAndMakeVisible (nameField);
    addAndMakeVisible (info);
    addAndMakeVisible (openEqButton);
    // Fills the labels before the panel is first shown, for track 0 until setTrack() is called.
    refreshFromProject();
}

void InspectorPanel::setTrack (int newTrack)
{
    track = newTrack;
    refreshFromProject();
}

juce::String InspectorPanel::panText (float pan)
{
    // Values this close to the middle read as centred, so the smallest side shown is 2%. A pan of
    // -0.3 gives "L 30%".
    if (std::abs (pan) < 0.02f)
        return "Center";
    // roundToInt rounds halves away from zero for the magnitudes shown here.
    const auto percent = (int) std::round (std::abs (pan) * 100.0f);
    return (pan < 0.0f ? "L " : "R ") + juce::String (percent) + "%";
}

bool InspectorPanel::textsFor (const Project& project, int t, Texts& texts)
{
    if (t == -1)
    {
        texts.title = "MASTER BUS INSPECTOR";
        // With no name to show, refreshFromProject() hides the field and sets shownTrackId to -1,
        // which in turn makes commitName() do nothing.
        texts.showsName = false;
        texts.info = "Gain: " + juce::String (project.masterGainDb, 1) + " dB\nEQ: "
                     + (project.masterEq.enabled ? "Active" : "Bypassed")
                     + "\nActive Inserts: " + juce::String (activeInserts (project.masterInserts));
        texts.tooltip = "Open Master Bus 4-Band Parametric EQ Window";
        return true;
    }
    // Checked before texts is touched, so a false result leaves the caller's strings as they were.
    if (t < 0 || t >= (int) project.tracks.size())
        return false;
    const auto& tr = project.tracks[(size_t) t];
    texts.title = "TRACK " + juce::String (t + 1) + " INSPECTOR";
    texts.showsName = true;
    texts.trackName = tr.name;
    texts.info = "Gain: " + juce::String (tr.gainDb, 1) + " dB   |   Pan: " + panText (tr.pan) + "\nEQ: "
                 + (tr.eq.enabled ? "Active" : "Bypassed") + "   |   Inserts: " + juce::String (activeInserts (tr.inserts));
    texts.tooltip = "Open Track " + juce::String (t + 1) + " 4-Band Parametric EQ Window";
    return true;
}

void InspectorPanel::refreshFromProject()
{
    engine.readProject ([this] (const Project& p) {
        Texts texts;
        if (! textsFor (p, track, texts))
            return;
        title.setText (texts.title, juce::dontSendNotification);
        info.setText (texts.info, juce::dontSendNotification);
        openEqButton.setTooltip (texts.tooltip);
        nameField.setVisible (texts.showsName);
        // The index is valid here: textsFor() returned true and showsName is set for real tracks
        // alone.
        const auto trackId = texts.showsName ? p.tracks[(size_t) track].id : -1;
        // A refresh that finds the same track and name leaves an edit going.
        if (! nameField.isBeingEdited() || trackId != shownTrackId || nameField.getText() != texts.trackName)
            nameField.setText (texts.trackName, juce::dontSendNotification);
        // Stored after the comparison above, which needs the id of the previously shown track.
        // Setting a label's text closes its open editor and drops the typing, so that comparison
        // decides whether an edit survives.
        shownTrackId = trackId;
    });
    // Showing or hiding the name field does not by itself lay the panel out again, and the info
    // text moves up when the field is gone.
    resized();
    repaint();
}

void InspectorPanel::commitName()
{
    if (track < 0 || shownTrackId < 0)
        return;
    const auto newName = nameField.getText().trim();
    if (newName.isEmpty())
    {
        // The label already holds the blank text at this point; the refresh puts the song's name
        // back.
        refreshFromProject();
        return;
    }
    nameField.setText (newName, juce::dontSendNotification);
    // The change carries its own copies of id and name, so it does not depend on the panel's state
    // when it runs.
    const int id = shownTrackId;
    engine.mutateProject ([id, newName] (Project& p) {
        const int index = p.trackIndexById (id);
        // A track that has been deleted has no index, and then no name is written.
        if (index >= 0)
            p.tracks[(size_t) index].name = newName;
    });
    if (onTrackRenamed)
        onTrackRenamed();
}

void InspectorPanel::paint (juce::Graphics& g)
{
    const auto& skin = skins.getCurrentSkin();
    if (skin.usesGradientBackground() && softGradientBackground().isValid())
        drawSoftGradientBackground (g, getLocalBounds().toFloat());
    else
        g.fillAll (skin.bgBase);
    title.setColour (juce::Label::textColourId, skin.accentPrimary);
    info.setColour (juce::Label::textColourId, skin.textSecondary);
    // Drawn as the text editor it turns into.
    const auto& looks = getLookAndFeel();
    // Looked up at each paint, so the field follows a change of look and feel.
    nameField.setColour (juce::Label::backgroundColourId, looks.findColour (juce::TextEditor::backgroundColourId));
    nameField.setColour (juce::Label::outlineColourId, looks.findColour (juce::TextEditor::outlineColourId));
    nameField.setColour (juce::Label::textColourId, looks.findColour (juce::TextEditor::textColourId));
}

void InspectorPanel::resized()
{
    // Slices are cut from the top downwards, each limited to what is left, so a low panel loses
    // the info text first. With the name field, 116 pixels of height show everything: 16 of
    // margin, then 24, 6, 24, 8 and 38.
    auto area = getLocalBounds().reduced (8);
    auto top = area.removeFromTop (juce::jmin (area.getHeight(), 24));
    openEqButton.setBounds (top.removeFromRight (juce::jmin (top.getWidth(), 28)));
    title.setBounds (top.withTrimmedRight (juce::jmin (6, top.getWidth())));
    area.removeFromTop (juce::jmin (6, area.getHeight()));
    if (nameField.isVisible())
    {
        nameField.setBounds (area.removeFromTop (juce::jmin (24, area.getHeight())));
        area.removeFromTop (juce::jmin (8, area.getHeight()));
    }
    info.setBounds (area.removeFromTop (juce::jmin (38, area.getHeight())));
}
} // namespace velmora::ui
