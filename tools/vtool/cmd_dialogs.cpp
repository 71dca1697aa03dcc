// vtool snapshot mixdown-dialog, freeze-dialog, split-dialog, import-mode,
// osc-settings, audio-settings and alert: the program's dialogs and alert
// boxes, made by the functions the program opens them with, painted into a
// PNG with their window background. The printout lists where each text lies
// in the picture, so that a reviewer (or a test) can measure it against what
// is behind it.
#include "tools/editorharness/PluginEditorHarness.h"
#include "tools/vtool/Vtool.h"

#include "app/ImportModeDialog.h"
#include "app/MainComponent.h"
#include "app/settings/OscSettingsDialog.h"
#include "ui/SkinManager.h"
#include "engine/AudioEngine.h"
#include "views/arrangement/SplitTrackDialog.h"
#include "views/export/MixdownDialogs.h"

using velmora::ui::MainComponent;

namespace
{
// One text and where it lies, in the coordinates of the window that is painted. As the snapshot is
// taken at scale 1, these are also pixels of the PNG.
struct TextArea
{
    juce::String text;
    juce::Rectangle<int> area;
};

// Walks up from the component and stops before the root, whose own visibility is not asked. A
// window that was built but never shown therefore still has its texts listed, where JUCE's
// isShowing would say no for everything in it.
bool shownWithin (const juce::Component& c, const juce::Component& root)
{
    for (auto* p = &c; p != nullptr && p != &root; p = p->getParentComponent())
        if (! p->isVisible())
            return false;
    return true;
}

// Texts that widgets draw: labels, button captions, text fields, progress
// bars and the mixdown dialog's information line. Disabled widgets are left
// out, as their dimmed text is meant to recede.
void collectWidgetTexts (const juce::Component& root, const juce::Component& c, std::vector<TextArea>& out)
{
    // Depth first, with the root passed down unchanged so that areas at every depth are measured
    // from the same origin. A hidden or empty child is skipped together with everything inside it.
    for (auto* child : c.getChildren())
    {
        if (! shownWithin (*child, root) || child->getWidth() <= 0 || child->getHeight() <= 0)
            continue;
        // A child's bounds are relative to its parent, so they are converted from there: a child
        // at (10, 5) in a parent at (20, 30) of the root comes out at (30, 35).
        const auto bounds = root.getLocalArea (child->getParentComponent(), child->getBounds());
        if (auto* label = dynamic_cast<juce::Label*> (child))
        {
            // A label with transparent text paints nothing to be read, so it is left out. The
            // label's border is taken off, leaving the part in which the text is laid out.
            if (label->getText().isNotEmpty() && ! label->findColour (juce::Label::textColourId).isTransparent()
                && label->isEnabled())
                out.push_back ({ label->getText(), label->getBorderSize().subtractedFrom (bounds) });
        }
        else if (auto* toggle = dynamic_cast<juce::ToggleButton*> (child))
        {
            // The tick box takes up a square at the left, as wide as the button is high. A toggle
            // of 120 by 24 at x 10 gives a text area from x 34, 96 wide and, after the trim at top
            // and bottom, 20 high.
            if (toggle->getButtonText().isNotEmpty() && toggle->isEnabled())
                out.push_back ({ toggle->getButtonText(), bounds.withTrimmedLeft (toggle->getHeight()).reduced (0, 2) });
        }
        else if (auto* button = dynamic_cast<juce::TextButton*> (child))
        {
            // The inset keeps the button's outline out of the measured area: 80 by 24 becomes 72
            // by 18.
            if (button->getButtonText().isNotEmpty() && button->isEnabled())
                out.push_back ({ button->getButtonText(), bounds.reduced (4, 3) });
        }
        else if (auto* editor = dynamic_cast<juce::TextEditor*> (child))
        {
            if (editor->getText().isNotEmpty() && editor->isEnabled())
                out.push_back ({ editor->getText(), bounds.reduced (3) });
        }
        else if (dynamic_cast<juce::ProgressBar*> (child) != nullptr)
            out.push_back ({ "(progress)", bounds.reduced (3) });
        else if (auto* info = dynamic_cast<velmora::ui::InfoText*> (child))
        {
            if (info->getText().isNotEmpty())
                out.push_back ({ info->getText(), bounds });
        }
        // Widgets are searched inside as well, whether or not they were listed. This is how the
        // choice shown in a combo box is found, since JUCE draws it with a label of its own.
        collectWidgetTexts (root, *child, out);
    }
}

// What an alert box paints itself: its title and message above its fields,
// right of the icon column, and the caption over each labelled field.
void collectAlertTexts (const juce::AlertWindow& alert, bool labelledFields, std::vector<TextArea>& out)
{
    // Starts at the window's height and sinks to the top of the highest visible child that is not
    // a label. With no such child, the message area reaches down almost to the bottom edge.
    int firstChildTop = alert.getHeight();
    for (auto* child : alert.getChildren())
        if (child->isVisible() && dynamic_cast<juce::Label*> (child) == nullptr)
        {
            // Text editors and combo boxes have a caption above them when the caller says the
            // fields are labelled; buttons and other children do not.
            const auto labelled = labelledFields
                                  && (dynamic_cast<juce::TextEditor*> (child) != nullptr
                                      || dynamic_cast<juce::ComboBox*> (child) != nullptr);
            // Room for the caption is kept free above a labelled field. For a field at y 100 the
            // caption covers 86 to 100 and this limit is 82, so the message area below runs from
            // 30 to 78 and does not touch the caption.
            firstChildTop = juce::jmin (firstChildTop, child->getY() - (labelled ? 18 : 0));
            if (labelled)
                out.push_back ({ "(field caption)", { child->getX(), child->getY() - 14, child->getWidth(), 14 } });
        }
    // Where the text begins, with and without an icon. In a window 400 wide the area is 309 wide
    // beside an icon and 380 without one.
    const auto left = alert.getAlertType() == juce::MessageBoxIconType::NoIcon ? 10 : 81;
    // One entry stands for title and message together, under the window's name, which in JUCE is
    // the title. The height is held at 0 or more, as a child that starts above y 34 would make it
    // negative.
    out.push_back ({ alert.getName(), { left, 30, alert.getWidth() - left - 10, juce::jmax (0, firstChildTop - 34) } });
}

// An area is written as four numbers: x, y, width and height. The order is that of collection, and
// equal texts stay separate entries.
juce::var textsJson (const std::vector<TextArea>& texts)
{
    juce::Array<juce::var> list;
    for (const auto& t : texts)
        list.add (vtool::object ({ { "text", t.text },
                                   { "area", juce::Array<juce::var> { t.area.getX(), t.area.getY(), t.area.getWidth(),
                                                                      t.area.getHeight() } } }));
    return list;
}

// Reads args[0] as the view's name and args[2] as the PNG path, so it relies on openFor having
// checked the number of arguments.
int writeSnapshot (const juce::StringArray& args, juce::Component& window, const std::vector<TextArea>& texts,
                   const juce::String& skinId)
{
    // The whole window at scale 1, whatever the display's own scale, so the listed areas fit the
    // picture without conversion.
    const auto image = window.createComponentSnapshot (window.getLocalBounds(), true, 1.0f);
    const auto out = vtool::fileArg (args[2]);
    // A failed write ends here, so the JSON is printed only for a picture that was written.
    if (juce::String writeError; ! editorharness::writePng (image, out, writeError))
        return vtool::fail (writeError);
    return vtool::printJson (vtool::object ({ { "view", args[0] },
                                              { "png", out.getFullPathName() },
                                              { "width", image.getWidth() },
                                              { "height", image.getHeight() },
                                              { "skin", skinId },
                                              { "texts", textsJson (texts) } }));
}

// Opens the song and the skin; null with the reason printed.
std::unique_ptr<MainComponent> openFor (const juce::StringArray& args, const char* usage, int& result)
{
    // Stays 0 unless something fails. On a null return the caller passes this value on as its exit
    // code, so each failing path has to set it.
    result = 0;
    // The three are the view's name, SONG and OUT.png; options come on top of them.
    if (args.size() < 3)
    {
        result = vtool::fail (juce::String ("usage: vtool snapshot ") + usage);
        return nullptr;
    }
    // Asked before the song is opened, so that a machine without a display gets a plain message at
    // once.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        result = vtool::fail ("the " + args[0] + " snapshot needs a display to lay the window out");
        return nullptr;
    }
    juce::String error;
    auto main = vtool::openMainComponent (args[1], args, error);
    if (main == nullptr)
        result = vtool::fail (error);
    return main;
}

// Takes the window over, so it is destroyed while the main component, which the caller still
// holds, is alive.
int snapshotDialogWindow (const juce::StringArray& args, MainComponent& main, std::unique_ptr<juce::DialogWindow> window)
{
    std::vector<TextArea> texts;
    collectWidgetTexts (*window, *window, texts);
    // The import mode dialog paints some of its texts itself, where the widget search cannot find
    // them. It reports their areas in its own coordinates, which are moved into the window's here.
    // For other dialogs the cast gives null and nothing is added.
    if (auto* importMode = dynamic_cast<velmora::ui::TrackerImportModeDialog*> (window->getContentComponent()))
        for (const auto& area : importMode->paintedTextAreas())
            texts.push_back ({ "(painted)", window->getLocalArea (importMode, area) });
    return writeSnapshot (args, *window, texts, main.getSkinManager().getCurrentSkin().id);
}

// The alert is only borrowed, so the caller has to keep its owner alive until this returns. The
// widgets are listed first, then what the box paints itself.
int snapshotAlert (const juce::StringArray& args, MainComponent& main, juce::AlertWindow& alert, bool labelledFields)
{
    std::vector<TextArea> texts;
    collectWidgetTexts (alert, alert, texts);
    collectAlertTexts (alert, labelledFields, texts);
    return writeSnapshot (args, alert, texts, main.getSkinManager().getCurrentSkin().id);
}

// What each view takes, checked against its arguments and shown when they are wrong.
constexpr const char* kMixdownDialogUsage = "mixdown-dialog SONG OUT.png [--skin ID]";
constexpr const char* kFreezeDialogUsage = "freeze-dialog SONG OUT.png [--skin ID]";
constexpr const char* kSplitDialogUsage = "split-dialog SONG OUT.png [--skin ID]";
constexpr const char* kImportModeUsage = "import-mode SONG OUT.png [--skin ID]";
constexpr const char* kOscSettingsUsage = "osc-settings SONG OUT.png [--skin ID]";
constexpr const char* kAudioSettingsUsage = "audio-settings SONG OUT.png [--skin ID]";
// The one view with an option of its own; without --icon it shows the info box.
constexpr const char* kAlertUsage = "alert SONG OUT.png [--skin ID] [--icon warning|info|question|unsaved]";

int mixdownDialog (const juce::StringArray& args)
{
    int result = 0;
    auto main = openFor (args, kMixdownDialogUsage, result);
    if (main == nullptr)
        return result;
    return snapshotDialogWindow (args, *main, velmora::createMixdownDialog (main->getEngine(), nullptr));
}

// The first clip's pattern on its track, as a freeze from the arrangement starts.
int freezeDialog (const juce::StringArray& args)
{
    int result = 0;
    auto main = openFor (args, kFreezeDialogUsage, result);
    if (main == nullptr)
        return result;
    auto& engine = main->getEngine();
    // -1 stands for "nothing found". It survives when the song has no clips, and a first clip with
    // a negative pattern id ends in the same error. Later clips are not looked at.
    int patternId = -1, track = -1;
    // The ids are copied out of the callback, so nothing points into the project once the read is
    // over.
    engine.readProject ([&] (const velmora::Project& song) {
        if (! song.clips.empty())
        {
            patternId = song.clips.front().patternId;
            track = song.clips.front().trackIndex;
        }
    });
    if (patternId < 0)
        return vtool::fail ("the song has no pattern clip to freeze");
    juce::String error;
    auto job = engine.createPatternFreezeJob (patternId, track, error);
    // The job can be refused, with the reason in error, so it is tested before the task takes it
    // over.
    if (job == nullptr)
        return vtool::fail (error);
    // The progress window belongs to the task, which therefore has to live until the snapshot is
    // done. The task is not started here, so nothing is rendered while the picture is taken.
    velmora::ui::FreezeTask task (engine, patternId, track, std::move (job), {});
    auto* alert = task.getAlertWindow();
    if (alert == nullptr)
        return vtool::fail ("the freeze task made no progress window");
    // What the window shows once the render thread has started.
    alert->setMessage (velmora::ui::FreezeTask::kStatusText);
    return snapshotAlert (args, *main, *alert, false);
}

// The split dialog over the instruments of the first clip's pattern, as the
// arrangement's "Split Track" lists them.
int splitDialog (const juce::StringArray& args)
{
    int result = 0;
    auto main = openFor (args, kSplitDialogUsage, result);
    if (main == nullptr)
        return result;
    // Filled from the song's first track and its first four instruments at most. The numbers
    // passed for the labels are made up here, 8, 16, 24 and 32, and the first item alone has its
    // flag set.
    std::vector<velmora::ui::SplitTrackDialog::Item> items;
    juce::String trackName;
    // The labels are built inside the callback because they are given a pointer to the
    // instrument's name in the project. A song without tracks leaves the list empty, so it meets
    // the same error below as one without instruments.
    main->getEngine().readProject ([&] (const velmora::Project& song) {
        if (song.tracks.empty())
            return;
        trackName = song.tracks.front().name;
        for (int i = 0; i < juce::jmin (4, (int) song.instruments.size()); ++i)
            items.push_back ({ i, velmora::ui::splitItemLabel (i, &song.instruments[(size_t) i].name, 8 * (i + 1)), i == 0 });
    });
    if (items.empty())
        return vtool::fail ("the song has no track or no instrument to split");
    return snapshotDialogWindow (args, *main, velmora::ui::createSplitTrackDialog (nullptr, trackName, std::move (items), {}, {}));
}

int importMode (const juce::StringArray& args)
{
    int result = 0;
    auto main = openFor (args, kImportModeUsage, result);
    if (main == nullptr)
        return result;
    // The path is fixed and has nothing to do with SONG, so the same file name is passed whichever
    // song is opened.
    return snapshotDialogWindow (args, *main, main->createImportModeDialog (juce::File ("/songs/chiptune.xm")));
}

int oscSettings (const juce::StringArray& args)
{
    int result = 0;
    auto main = openFor (args, kOscSettingsUsage, result);
    if (main == nullptr)
        return result;
    // Held in a local until the snapshot is written. The fields of this box have captions above
    // them, hence the true on the next line, which the other alert views do not pass.
    auto dialog = velmora::ui::createOscSettingsDialog (main->getSyncSettings());
    return snapshotAlert (args, *main, *dialog, true);
}

int audioSettings (const juce::StringArray& args)
{
    int result = 0;
    auto main = openFor (args, kAudioSettingsUsage, result);
    if (main == nullptr)
        return result;
    return snapshotDialogWindow (args, *main, main->createAudioSettingsDialog());
}

// The alert boxes the program opens, as JUCE's message boxes build them:
// a warning ("Skin Error"), an information box (the finished export), a
// question (replacing a file) and the three-way question about unsaved changes.
int alert (const juce::StringArray& args)
{
    int result = 0;
    auto main = openFor (args, kAlertUsage, result);
    if (main == nullptr)
        return result;
    const auto icon = vtool::optionValue (args, "--icon", "info");
    // createAlertWindow returns a new window that the caller must delete, so box takes it over at
    // once. The number before the last argument is the count of buttons and has to agree with the
    // captions given: 1 for "OK", 2 for "Replace" and "Cancel", 3 for the unsaved changes.
    auto& lf = juce::LookAndFeel::getDefaultLookAndFeel();
    std::unique_ptr<juce::AlertWindow> box;
    if (icon == "warning")
        box.reset (lf.createAlertWindow ("Skin Error", "Invalid JSON skin file.", "OK", {}, {},
                                         juce::MessageBoxIconType::WarningIcon, 1, nullptr));
    else if (icon == "info")
        box = velmora::createExportedAlert (velmora::exportedMessage (65.0, 0.5f, juce::File ("/songs/Neon Pulse.wav")));
    else if (icon == "unsaved")
        box.reset (lf.createAlertWindow ("Save Changes?",
                                         "\"Neon Pulse\" has changes that are not saved.\n\nSave them before closing Velmora?",
                                         "Save", "Discard", "Cancel", juce::MessageBoxIconType::QuestionIcon, 3, nullptr));
    else if (icon == "question")
        box.reset (lf.createAlertWindow ("Replace File?", "Neon Pulse.velmora already exists. Do you want to replace it?",
                                         "Replace", "Cancel", {}, juce::MessageBoxIconType::QuestionIcon, 2, nullptr));
    else
        return vtool::fail ("--icon wants warning, info, question or unsaved, not \"" + icon + "\"");
    // Every branch above has either filled box or returned, so it is not null here.
    return snapshotAlert (args, *main, *box, false);
}

// Each view is registered with the same usage constant that its function gives to openFor, so the
// two texts cannot drift apart. A new view needs a constant, a function and a line here.
vtool::ViewCommandsRegistrar mixdownView (vtool::ViewCommands { "mixdown-dialog", mixdownDialog, nullptr, kMixdownDialogUsage });
vtool::ViewCommandsRegistrar freezeView (vtool::ViewCommands { "freeze-dialog", freezeDialog, nullptr, kFreezeDialogUsage });
vtool::ViewCommandsRegistrar splitView (vtool::ViewCommands { "split-dialog", splitDialog, nullptr, kSplitDialogUsage });
vtool::ViewCommandsRegistrar importModeView (vtool::ViewCommands { "import-mode", importMode, nullptr, kImportModeUsage });
vtool::ViewCommandsRegistrar oscSettingsView (vtool::ViewCommands { "osc-settings", oscSettings, nullptr, kOscSettingsUsage });
vtool::ViewCommandsRegistrar audioSettingsView (vtool::ViewCommands { "audio-settings", audioSettings, nullptr, kAudioSettingsUsage });
vtool::ViewCommandsRegistrar alertView (vtool::ViewCommands { "alert", alert, nullptr, kAlertUsage });
} // namespace
