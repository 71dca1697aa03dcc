/*
 * Takes an editor through a scripted session: the command line becomes a list of actions,
 * EditorDriver performs them in order, and the editor is then painted to a PNG. The launchers from
 * PromptRecorder store each request with its callback and return at once, so a later step can give
 * the answer. They capture the recorder by pointer, so it must outlive them. A press runs the
 * message loop before it returns, which lets the driver ask the recorder straight afterwards what
 * was opened. Failures come back as false with a text in `error`, and a run stops at its first
 * failed action.
 */
#include "tools/editorharness/PluginEditorHarness.h"

namespace editorharness
{
namespace
{
// Visible up to `root`: an editor without a window is never "showing".
bool visibleWithin (const juce::Component& c, const juce::Component& root)
{
    for (auto* at = &c; at != nullptr; at = at->getParentComponent())
    {
        // The root's own flag is ignored, since JUCE components start out invisible and nothing
        // may have shown this one.
        if (! at->isVisible() && at != &root)
            return false;
        if (at == &root)
            return true;
    }
    // The walk ran out of parents, so `c` does not lie under `root`.
    return false;
}

// Visits parents before their children and siblings in child order, leaving out the root itself;
// "first" in the finders below means this order. `fn` must not add or remove children, as the loop
// runs over the live child list.
template <typename Fn>
void forEachDescendant (juce::Component& root, Fn&& fn)
{
    for (auto* child : root.getChildren())
    {
        fn (*child);
        forEachDescendant (*child, fn);
    }
}
} // namespace

// `action` is overwritten even on failure: "turn:cutoff=abc" returns false but leaves "cutoff" and
// "abc" in it.
bool parseAction (const juce::String& text, Action& action, juce::String& error)
{
    // "store:A:B" gives the name "store" and the rest "A:B". Without a colon the name is the whole
    // text and the rest is empty.
    const auto name = text.upToFirstOccurrenceOf (":", false, false);
    const auto rest = text.fromFirstOccurrenceOf (":", false, false);
    action = {};
    // Cuts at the first "=", so a path may contain more of them but a button text may not. An
    // empty right side passes here; `choose` checks for it itself.
    auto split = [&rest] (juce::String& left, juce::String& right)
    {
        left = rest.upToFirstOccurrenceOf ("=", false, false);
        right = rest.fromFirstOccurrenceOf ("=", false, false);
        return rest.contains ("=") && left.isNotEmpty();
    };
    if (name == "click" && rest.isNotEmpty())
    {
        action.kind = Action::Kind::click;
        action.target = rest;
        return true;
    }
    if (name == "choose" && split (action.target, action.value) && action.value.isNotEmpty())
    {
        action.kind = Action::Kind::choose;
        return true;
    }
    if (name == "cancel" && rest.isNotEmpty())
    {
        action.kind = Action::Kind::cancel;
        action.target = rest;
        return true;
    }
    // Looks for the colon in the whole text because the rest may be empty: "store:" gives no texts
    // and keeps all the dialog's own, while "store::B" gives an empty first text.
    if (name == "store" && text.contains (":"))
    {
        action.kind = Action::Kind::store;
        action.texts = juce::StringArray::fromTokens (rest, ":", "");
        return true;
    }
    if (text == "store-cancel")
    {
        action.kind = Action::Kind::storeCancel;
        return true;
    }
    if (name == "turn" && split (action.target, action.value))
    {
        const auto v = action.value.trim();
        // Refuses a word such as "max", which getDoubleValue would otherwise read as 0.
        if (v.isNotEmpty() && v.containsOnly ("0123456789.-+eE"))
        {
            action.kind = Action::Kind::turn;
            return true;
        }
    }
    error = "not an editor action: \"" + text
            + "\" (click:TEXT, choose:TEXT=PATH, cancel:TEXT, store:BANK:PATCH, store-cancel, turn:ID=VALUE)";
    return false;
}

// The button text is copied when the chooser is asked for, so a request made outside a press
// carries an empty one.
ChooserLauncher PromptRecorder::chooserLauncher()
{
    return [this] (const juce::String& title, const juce::File& start, const juce::String& pattern, bool saving,
                   std::function<void (const juce::File&)> onResult)
    {
        // A new chooser replaces an open one, which then never answers.
        chooser = ChooserRequest { pressedButton, title, pattern, start, saving, std::move (onResult) };
        chooserPending = true;
    };
}

DialogLauncher PromptRecorder::dialogLauncher()
{
    return [this] (const juce::String& title, const juce::String& message, const juce::StringArray& initialTexts,
                   std::function<void (int, const juce::StringArray&)> onResult)
    {
        dialog = DialogRequest { pressedButton, title, message, initialTexts, std::move (onResult) };
        dialogPending = true;
    };
}

// An alert has no callback, so it needs no pending flag and never waits for an answer.
AlertLauncher PromptRecorder::alertLauncher()
{
    return [this] (const juce::String& title, const juce::String& message)
    { alert = AlertRequest { pressedButton, title, message }; };
}

bool PromptRecorder::finishChooser (const juce::File& result, juce::String& error)
{
    if (! chooserPending)
    {
        error = "no chooser is open";
        return false;
    }
    // Cleared before the callback runs: the callback may open another chooser, and clearing
    // afterwards would mark that one as answered.
    chooserPending = false;
    // Called through a copy, because a new chooser opened by the callback overwrites the stored
    // request and the function inside it.
    auto onResult = chooser->onResult;
    onResult (result);
    return true;
}

bool PromptRecorder::finishDialog (int result, const juce::StringArray& texts, juce::String& error)
{
    if (! dialogPending)
    {
        error = "no dialog is open";
        return false;
    }
    // Same order as in finishChooser, for a callback that opens a further dialog.
    dialogPending = false;
    auto onResult = dialog->onResult;
    onResult (result, texts);
    return true;
}

juce::Button* findButton (juce::Component& root, const juce::String& text)
{
    juce::Button *shown = nullptr, *hidden = nullptr;
    forEachDescendant (root, [&] (juce::Component& c)
    {
        auto* b = dynamic_cast<juce::Button*> (&c);
        if (b == nullptr || b->getButtonText() != text)
            return;
        // Each slot is filled once, so the walk goes on but a later button with the same text
        // changes nothing.
        auto& slot = visibleWithin (*b, root) ? shown : hidden;
        if (slot == nullptr)
            slot = b;
    });
    return shown != nullptr ? shown : hidden;
}

std::vector<std::pair<juce::String, juce::Rectangle<int>>> buttonBounds (juce::Component& root,
                                                                          juce::Component& relativeTo)
{
    std::vector<std::pair<juce::String, juce::Rectangle<int>>> list;
    forEachDescendant (root, [&] (juce::Component& c)
    {
        // A button's bounds are in its parent's coordinates, so the conversion starts from the
        // parent. Buttons that share a text each get an entry.
        if (auto* b = dynamic_cast<juce::Button*> (&c); b != nullptr && b->getButtonText().isNotEmpty()
                                                         && visibleWithin (*b, root))
            list.emplace_back (b->getButtonText(), relativeTo.getLocalArea (b->getParentComponent(), b->getBounds()));
    });
    return list;
}

juce::Component* findBoundControl (juce::Component& root, const juce::String& id)
{
    juce::Component* found = nullptr;
    forEachDescendant (root, [&] (juce::Component& c)
    {
        // The id alone is not enough: a label with the same id is passed over. Hidden controls are
        // found too.
        if (found == nullptr && c.getComponentID() == id
            && (dynamic_cast<juce::Slider*> (&c) != nullptr || dynamic_cast<juce::ComboBox*> (&c) != nullptr
                || dynamic_cast<juce::Button*> (&c) != nullptr))
            found = &c;
    });
    return found;
}

ControlCounts countBoundControls (juce::Component& root)
{
    ControlCounts counts;
    forEachDescendant (root, [&] (juce::Component& c)
    {
        if (c.getComponentID().isEmpty())
            return;
        // Only toggle buttons are counted among buttons, although findBoundControl accepts any
        // button with an id.
        if (auto* s = dynamic_cast<juce::Slider*> (&c))
            ++(s->isRotary() ? counts.knobs : counts.sliders);
        else if (dynamic_cast<juce::ComboBox*> (&c) != nullptr)
            ++counts.boxes;
        else if (dynamic_cast<juce::ToggleButton*> (&c) != nullptr)
            ++counts.toggles;
    });
    return counts;
}

void runPendingMessages()
{
    // Dispatches for about 5 ms on the message thread; anything due later waits for the next call.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
}

void click (juce::Button& button)
{
    // triggerClick only posts a message, so the button's listeners have not run until the loop
    // below has.
    button.triggerClick();
    runPendingMessages();
}

bool turnControl (juce::Component& control, double value, juce::String& error)
{
    if (auto* slider = dynamic_cast<juce::Slider*> (&control))
        slider->setValue (value, juce::sendNotificationSync);
    else if (auto* box = dynamic_cast<juce::ComboBox*> (&control))
    {
        const int index = juce::roundToInt (value);
        // Indexes start at 0: with three items, 1.6 rounds to 2 and is accepted, while 3 is
        // refused.
        if (index < 0 || index >= box->getNumItems())
        {
            error = control.getComponentID() + " has no choice " + juce::String (index);
            return false;
        }
        box->setSelectedItemIndex (index, juce::sendNotificationSync);
    }
    else if (auto* button = dynamic_cast<juce::Button*> (&control))
        button->setToggleState (value >= 0.5, juce::sendNotificationSync);
    else
    {
        error = control.getComponentID() + " is no control";
        return false;
    }
    // The listeners were told synchronously above; this lets the updates they posted run as well.
    runPendingMessages();
    return true;
}

// The editor, the controls' root and the recorder are held by reference and must outlive the
// driver.
EditorDriver::EditorDriver (juce::Component& e, juce::Component& root, PromptRecorder& p, juce::String storeText)
    : editor (e), controlsRoot (root), prompts (p), storeButtonText (std::move (storeText))
{
}

bool EditorDriver::press (const juce::String& text, juce::String& error)
{
    auto* button = findButton (editor, text);
    if (button == nullptr)
    {
        error = "no button \"" + text + "\"";
        return false;
    }
    // Set before the click because the launchers read it while the click is handled, and cleared
    // after it so that a later request is not credited to this button.
    prompts.setPressedButton (text);
    click (*button);
    prompts.setPressedButton ({});
    return true;
}

bool EditorDriver::perform (const Action& action, juce::String& error)
{
    using Kind = Action::Kind;
    switch (action.kind)
    {
        case Kind::click:
            return press (action.target, error);

        case Kind::choose:
        case Kind::cancel:
        {
            // Answers the chooser this button opened, opening it first when it is not open.
            const bool open = prompts.chooserOpen() && prompts.lastChooser()->button == action.target;
            // A chooser opened by another button counts as not open; this press then replaces it
            // if it opens one.
            if (! open && ! press (action.target, error))
                return false;
            // A press can succeed without opening a chooser, so this is checked again before
            // answering.
            if (! prompts.chooserOpen())
            {
                error = "\"" + action.target + "\" opened no chooser";
                return false;
            }
            // A relative path is taken from the working folder, as a typed one would be.
            const auto chosen = action.kind == Kind::choose
                                    ? juce::File::getCurrentWorkingDirectory().getChildFile (action.value)
                                    : juce::File();
            return prompts.finishChooser (chosen, error);
        }

        case Kind::store:
        case Kind::storeCancel:
        {
            // Unlike a chooser, an open dialog is answered whichever button opened it.
            if (! prompts.dialogOpen() && ! press (storeButtonText, error))
                return false;
            if (! prompts.dialogOpen())
            {
                error = "\"" + storeButtonText + "\" opened no dialog";
                return false;
            }
            if (action.kind == Kind::storeCancel)
                return prompts.finishDialog (0, prompts.lastDialog()->initialTexts, error);
            auto texts = action.texts;
            const auto& initial = prompts.lastDialog()->initialTexts;
            // Fills up the texts not given: for a dialog starting with "A" and "Init", the single
            // text "B" becomes "B" and "Init". Surplus texts are passed on.
            while (texts.size() < initial.size())
                texts.add (initial[texts.size()]);
            return prompts.finishDialog (1, texts, error);
        }

        case Kind::turn:
        {
            auto* control = findBoundControl (controlsRoot, action.target);
            if (control == nullptr)
            {
                error = "no control bound to \"" + action.target + "\"";
                return false;
            }
            return turnControl (*control, action.value.trim().getDoubleValue(), error);
        }
    }
    // Every Kind returns inside the switch; this line is for a value outside the enum.
    return false;
}

bool parseEditorCommandLine (const juce::StringArray& args, EditorCommandLine& line, juce::String& error)
{
    line = {};
    if (args.isEmpty() || args[0].startsWith ("--"))
    {
        error = "the editor commands take OUT.png first";
        return false;
    }
    line.outPath = args[0];
    // Options and values come in pairs, and a value is taken as it stands, even when it starts
    // with "--".
    for (int i = 1; i < args.size(); i += 2)
    {
        const auto& option = args[i];
        if (i + 1 >= args.size())
        {
            error = option + " needs a value";
            return false;
        }
        const auto& value = args[i + 1];
        if (option == "--program" || option == "--set")
            line.pluginOptions.addArray ({ option, value });
        else if (option == "--do")
        {
            // The action is added before it is read, so after a failure the list ends in an
            // unusable entry and `line` must be dropped.
            if (! parseAction (value, line.actions.emplace_back(), error))
                return false;
        }
        else if (option == "--ticks")
        {
            // Five digits at most keep the count within 99999. "-1" and "1.5" are refused; "0"
            // paints without a tick.
            if (value.isEmpty() || ! value.containsOnly ("0123456789") || value.length() > 5)
            {
                error = "--ticks takes a whole number of timer ticks, not \"" + value + "\"";
                return false;
            }
            line.ticks = value.getIntValue();
        }
        else
        {
            error = "unknown option " + option;
            return false;
        }
    }
    return true;
}

bool runEditorCommandLine (juce::Component& editor, juce::Timer& timer, EditorDriver& driver,
                           const EditorCommandLine& line, const juce::File& out, juce::String& error)
{
    // Performing actions runs the message loop, in which a live timer could add ticks of its own.
    timer.stopTimer();
    for (const auto& action : line.actions)
        if (! driver.perform (action, error))
            return false;
    // The ticks follow the actions so that the refresh picks up what they changed before the
    // painting.
    for (int i = 0; i < line.ticks; ++i)
        timer.timerCallback();
    return writePng (paint (editor), out, error);
}

juce::var chooserVar (const PromptRecorder& prompts)
{
    const auto& chooser = prompts.lastChooser();
    if (! chooser)
        return {};
    // The var returned below takes over the object by reference count, so nothing deletes it here.
    auto* o = new juce::DynamicObject();
    o->setProperty ("title", chooser->title);
    o->setProperty ("start", chooser->start.getFullPathName());
    return juce::var (o);
}

juce::var dialogVar (const PromptRecorder& prompts)
{
    const auto& dialog = prompts.lastDialog();
    if (! dialog)
        return {};
    auto* o = new juce::DynamicObject();
    o->setProperty ("title", dialog->title);
    o->setProperty ("message", dialog->message);
    return juce::var (o);
}

juce::var countsVar (const ControlCounts& counts)
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("knobs", counts.knobs);
    o->setProperty ("boxes", counts.boxes);
    o->setProperty ("toggles", counts.toggles);
    o->setProperty ("sliders", counts.sliders);
    return juce::var (o);
}

void addButtonBounds (juce::DynamicObject& bounds, juce::Component& editor)
{
    // Measured against the editor itself, the bounds match pixels in the image from `paint`. When
    // texts repeat, the last button's bounds remain.
    for (const auto& [text, rect] : buttonBounds (editor, editor))
        bounds.setProperty (text, rectangleVar (rect));
}

juce::Image paint (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

bool writePng (const juce::Image& image, const juce::File& file, juce::String& error)
{
    juce::TemporaryFile temp (file);
    bool written = false;
    {
        // The inner block closes the stream before the temporary file replaces the target, so the
        // data is flushed and the file is no longer held open.
        juce::FileOutputStream stream (temp.getFile());
        juce::PNGImageFormat png;
        written = stream.openedOk() && png.writeImageToStream (image, stream);
    }
    // If writing fails the replacement is not tried, and an existing target keeps its content.
    if (! written || ! temp.overwriteTargetFileWithTemporary())
    {
        error = "could not write " + file.getFullPathName();
        return false;
    }
    return true;
}

juce::var rectangleVar (juce::Rectangle<int> r)
{
    return juce::Array<juce::var> { r.getX(), r.getY(), r.getWidth(), r.getHeight() };
}
} // namespace editorharness
