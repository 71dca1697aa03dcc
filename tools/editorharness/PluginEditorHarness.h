#pragma once

#include "plugins/common/EditorFileCommands.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

// Drives a plug-in editor without a window, as a user would: presses its
// buttons, turns its parameter-bound controls, answers the choosers and
// dialogs its commands would open, runs its timer and paints it.
//
// What it expects of an editor:
// - controls bound to a parameter carry the parameter's id as component id;
// - the two public launcher members of `plugincommon::EditorFileCommands`,
//   which the harness may fill, through which the editor's commands open
//   their choosers and dialogs instead of opening them itself;
// - a public `juce::Timer` base whose callback is its periodic refresh.
namespace editorharness
{
using ChooserLauncher = plugincommon::EditorFileCommands::ChooserLauncher;
using DialogLauncher = plugincommon::EditorFileCommands::DialogLauncher;
using AlertLauncher = plugincommon::EditorFileCommands::AlertLauncher;

struct Action
{
    enum class Kind
    {
        click,       // click:TEXT
        choose,      // choose:TEXT=PATH
        cancel,      // cancel:TEXT
        store,       // store:TEXT1:TEXT2 (the dialog's texts in order)
        storeCancel, // store-cancel
        turn         // turn:ID=VALUE
    };
    Kind kind = Kind::click;
    juce::String target;    // button text or parameter id
    juce::String value;     // path or value
    juce::StringArray texts; // the dialog's texts
};

// Reads one action; the name ends at its first colon. False with `error` when
// the text is no action.
bool parseAction (const juce::String& text, Action& action, juce::String& error);

struct ChooserRequest
{
    juce::String button; // the text of the button that opened it
    juce::String title, pattern;
    juce::File start;
    bool saving = false;
    std::function<void (const juce::File&)> onResult;
};

struct DialogRequest
{
    juce::String button;
    juce::String title, message;
    juce::StringArray initialTexts;
    std::function<void (int, const juce::StringArray&)> onResult;
};

// An alert a failed command raised: what failed and why.
struct AlertRequest
{
    juce::String button;
    juce::String title, message;
};

// Stands in for the choosers, dialogs and alerts: records the last one each
// command opened and keeps a chooser or dialog open until it is answered.
class PromptRecorder
{
public:
    ChooserLauncher chooserLauncher();
    DialogLauncher dialogLauncher();
    AlertLauncher alertLauncher();

    // The text of the button being pressed, so a request knows its origin.
    void setPressedButton (const juce::String& text) { pressedButton = text; }

    // The last requests opened (answered or not), for reports.
    const std::optional<ChooserRequest>& lastChooser() const { return chooser; }
    const std::optional<DialogRequest>& lastDialog() const { return dialog; }
    const std::optional<AlertRequest>& lastAlert() const { return alert; }
    bool chooserOpen() const { return chooserPending; }
    bool dialogOpen() const { return dialogPending; }

    // Ends the open chooser with a file (the empty file for Cancel).
    bool finishChooser (const juce::File& result, juce::String& error);
    // Ends the open dialog with a result and its texts.
    bool finishDialog (int result, const juce::StringArray& texts, juce::String& error);

private:
    juce::String pressedButton;
    std::optional<ChooserRequest> chooser;
    std::optional<DialogRequest> dialog;
    std::optional<AlertRequest> alert;
    bool chooserPending = false, dialogPending = false;
};

// The first showing button (of any kind) whose text is `text`, else the first
// hidden one: one run can use the commands of a face that is not shown.
juce::Button* findButton (juce::Component& root, const juce::String& text);
// The showing button texts under `root`, with their bounds relative to `relativeTo`.
std::vector<std::pair<juce::String, juce::Rectangle<int>>> buttonBounds (juce::Component& root,
                                                                          juce::Component& relativeTo);
// The control under `root` bound to parameter `id` (by component id).
juce::Component* findBoundControl (juce::Component& root, const juce::String& id);

struct ControlCounts
{
    int knobs = 0, boxes = 0, toggles = 0, sliders = 0;
};
// Counts parameter-bound controls: rotary sliders as knobs, other sliders
// as sliders, combo boxes, toggle buttons.
ControlCounts countBoundControls (juce::Component& root);

// Presses a button as a click would (its listeners, onClick and any
// attachment run) and lets the posted messages run.
void click (juce::Button& button);
// Lets posted messages (clicks, async updates) run.
void runPendingMessages();

// Moves a parameter-bound control to `value` in parameter units (a choice by
// its index, a toggle on from 0.5), through the control as a user would.
bool turnControl (juce::Component& control, double value, juce::String& error);

// Runs actions in order against an editor. `controlsRoot` is where `turn`
// looks for controls; `storeButtonText` names the button that opens the
// dialog `store` and `store-cancel` answer.
class EditorDriver
{
public:
    EditorDriver (juce::Component& editor, juce::Component& controlsRoot, PromptRecorder& prompts,
                  juce::String storeButtonText = "STORE");
    bool perform (const Action& action, juce::String& error);

private:
    bool press (const juce::String& text, juce::String& error);

    juce::Component& editor;
    juce::Component& controlsRoot;
    PromptRecorder& prompts;
    juce::String storeButtonText;
};

// The command line of the editor commands (`vtool kestrin editor` and its
// siblings): OUT.png [--program N] [--set ID=VALUE]... [--do ACTION]... [--ticks N].
struct EditorCommandLine
{
    juce::String outPath;
    juce::StringArray pluginOptions; // --program and --set, in order, for the plug-in's own option reader
    std::vector<Action> actions;
    int ticks = 1;
};
bool parseEditorCommandLine (const juce::StringArray& args, EditorCommandLine& line, juce::String& error);

// Runs the command line's actions in order, then its timer ticks (the editor's
// own timer stopped first, so the ticks are exactly these), then paints the
// editor into `out`.
bool runEditorCommandLine (juce::Component& editor, juce::Timer& timer, EditorDriver& driver,
                           const EditorCommandLine& line, const juce::File& out, juce::String& error);

// Report parts shared by the editor commands: the last chooser {title, start},
// the last dialog {title, message} (null when none opened), the bound
// controls' counts and the showing buttons' bounds by text.
juce::var chooserVar (const PromptRecorder& prompts);
juce::var dialogVar (const PromptRecorder& prompts);
juce::var countsVar (const ControlCounts& counts);
void addButtonBounds (juce::DynamicObject& bounds, juce::Component& editor);

// Paints the component with its children into an image, at scale 1.
juce::Image paint (juce::Component& component);
// Writes a PNG through a temporary file beside the target.
bool writePng (const juce::Image& image, const juce::File& file, juce::String& error);

// [x, y, w, h]
juce::var rectangleVar (juce::Rectangle<int> r);
} // namespace editorharness
