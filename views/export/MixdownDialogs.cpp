/*
 * Runs the mixdown export from the options dialog to the closing message, and the freezing of a
 * pattern, which renders in the same manner. MixdownOptions edits the settings, stores them for
 * the next dialog, closes its window and asks for a file; startExportOrAsk then settles
 * overwriting and startMixdownTask builds the job. The two tasks render on a thread of their own
 * and finish on the message thread, where they delete themselves. Callbacks that outlast the
 * dialog keep a pointer to the AudioEngine, so the engine has to outlive them.
 */
#include "views/export/MixdownDialogs.h"
#include "engine/AudioEngine.h"
#include "document/FolderSettings.h"
#include "ui/VelmoraLookAndFeel.h"

#include <cmath>
#include <thread>

namespace velmora
{
// Returns a reference to one object that lives until the program ends, so assigning to the result
// is how a choice is remembered for the next dialog.
MixdownSettings& lastMixdownSettings()
{
    static MixdownSettings settings;
    return settings;
}

// An empty File, which stands for a cancelled chooser, passes through unchanged. The extension
// test ignores case, so "take.WAV" stays as it is for a WAV export, while "take.mp3" becomes
// "take.wav": an ending already there is replaced, not added to.
juce::File withExportExtension (const juce::File& chosen, const juce::String& extension)
{
    if (chosen == juce::File() || chosen.hasFileExtension (extension))
        return chosen;
    return chosen.withFileExtension (extension);
}

juce::String exportedMessage (double seconds, float peak, const juce::File& target,
                              const std::vector<SilentInstrument>& silent)
{
    // Rounded to whole seconds before the split into minutes, so the seconds part cannot show 60:
    // 59.7 becomes 60 and reads "1:00", 125.6 becomes 126 and reads "2:06".
    const auto s = (int) std::lround (seconds);
    auto text = "Exported " + juce::String (s / 60) + ":" + juce::String (s % 60).paddedLeft ('0', 2) + " to\n"
                + target.getFullPathName();
    if (peak >= 0.999f)
        text << "\n\nThe mix reaches full scale; Velmora's master soft clipper kept it from clipping.";
    if (! silent.empty())
        text << "\n\nThese instruments are silent in the mix, their plug-ins could not be loaded:\n"
             << describeSilentInstruments (silent).joinIntoString ("\n");
    return text;
}

// The caller gets the alert unshown and makes it modal itself. The loop below finds the button
// again by its text, so that literal has to match the one given to addButton.
std::unique_ptr<juce::AlertWindow> createExportedAlert (const juce::String& message)
{
    auto alert = std::make_unique<juce::AlertWindow> ("Export Mixdown", message, juce::MessageBoxIconType::InfoIcon);
    // Enter closes the message: opening a file manager is asked for by name.
    alert->addButton ("Show in Folder", kShowInFolder);
    // The result 0 means that nothing more is to be done; the caller compares with kShowInFolder
    // alone.
    alert->addButton ("OK", 0, juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress (juce::KeyPress::escapeKey));
    // On screen the alert hands its focus to the first button in focus order,
    // and a focused button clicks itself as Return goes down, before a
    // shortcut's click as the key comes up: OK comes first.
    for (auto* child : alert->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == "Show in Folder")
            button->setExplicitFocusOrder (2);
    return alert;
}

// Waiting for the opener can take ten seconds, so it happens on a detached thread and the call
// returns at once. An empty failure string tells done that nothing went wrong; done itself may be
// empty.
void showInFolder (const juce::File& file, std::function<void (const juce::String& failure)> done)
{
    const auto folder = file.isDirectory() ? file : file.getParentDirectory();
    std::thread ([folder, done = std::move (done)] {
        // The desktop's opener hands the folder to its file manager and ends;
        // one that is still running after a while has shown it.
        // A child that could not run the opener at all ends with 255.
        constexpr juce::uint32 kCouldNotRun = 255;
        juce::ChildProcess opener;
        juce::String failure;
        // The flags of 0 ask for neither output stream, as only the exit code is of interest.
        const bool started = opener.start (juce::StringArray { "xdg-open", folder.getFullPathName() }, 0);
        // Asked once only: JUCE forgets the code when asked about a child it has reaped.
        const auto code = started && opener.waitForProcessToFinish (10000) ? opener.getExitCode() : juce::uint32 (0);
        // The code is 0 both for an opener that ended well and for one that ran out the wait, and
        // failure stays empty in both cases.
        if (! started || code == kCouldNotRun)
            failure = "No file manager could be started (xdg-open is not installed).";
        else if (code != 0)
            failure = "No file manager opened the folder (xdg-open ended with code " + juce::String (code) + ").";
        // Hands the result to the message thread, where done may touch components. Both values are
        // captured by copy because this thread's locals are gone by the time the call runs.
        juce::MessageManager::callAsync ([done, failure] {
            if (done)
                done (failure);
        });
    }).detach();
}

namespace
{
    juce::String twoDecimals (double value) { return juce::String (value, 2); }

    void startExportOrAsk (AudioEngine& engine, const MixdownSettings& settings, const juce::File& file)
    {
        if (! file.exists())
        {
            startMixdownTask (engine, settings, file);
            return;
        }

        // The overwrite question is asked for the name the export will really
        // use, after the format's extension has been applied.
        auto* enginePtr = &engine;
        // The box returns at once and its answer arrives later, so the callback holds its own
        // copies of the settings and the file.
        juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::WarningIcon, "Export Mixdown",
                                            file.getFileName() + " already exists. Do you want to replace it?",
                                            "Replace", "Cancel", nullptr,
                                            juce::ModalCallbackFunction::create ([enginePtr, settings, file] (int result) {
                                                // Cancel gives 0; the existing file is left alone
                                                // and no task is started.
                                                if (result != 0)
                                                    startMixdownTask (*enginePtr, settings, file);
                                            }));
    }
} // namespace

namespace ui
{
    // The notification argument is ignored. An unchanged text costs no repaint.
    void InfoText::setText (const juce::String& newText, juce::NotificationType)
    {
        if (newText != text)
        {
            text = newText;
            repaint();
        }
    }

    // Built anew for each paint from the current width and label colour, so a resize or a colour
    // change needs no cached layout to be thrown away.
    juce::TextLayout InfoText::layoutFor (float width) const
    {
        juce::AttributedString attributed;
        attributed.append (text, juce::Font (12.0f), findColour (juce::Label::textColourId));
        attributed.setJustification (juce::Justification::topLeft);
        attributed.setWordWrap (juce::AttributedString::byWord);
        juce::TextLayout layout;
        layout.createLayout (attributed, width);
        return layout;
    }

    void InfoText::paint (juce::Graphics& g)
    {
        layoutFor ((float) getWidth()).draw (g, getLocalBounds().toFloat());
    }

    // Starts from the settings of the last export. Selections are set without notification here,
    // so the handlers run for the user's choices and not while the rows are being filled.
    MixdownOptions::MixdownOptions (AudioEngine& e) : engine (e), settings (lastMixdownSettings())
    {
        // The remembered format may be one that this build cannot write; format 0 takes its place.
        if (! audioexport::isFormatAvailable (settings.format))
            settings.format = 0;

        formatLabel.setText ("Format", juce::dontSendNotification);
        sampleRateLabel.setText ("Sample rate", juce::dontSendNotification);
        rangeLabel.setText ("Range", juce::dontSendNotification);

        for (int format = 0; format < 3; ++format)
        {
            const auto available = audioexport::isFormatAvailable (format);
            // A ComboBox reserves id 0 for "nothing selected", so item ids are the format number
            // plus one, and onChange subtracts it again: format 2 is id 3. An unavailable format
            // stays in the list, marked and disabled.
            formatBox.addItem (audioexport::formatName (format) + (available ? "" : " (not in this build)"), format + 1);
            formatBox.setItemEnabled (format + 1, available);
        }
        formatBox.setSelectedId (audioexport::isFormatAvailable (settings.format) ? settings.format + 1 : 0,
                                 juce::dontSendNotification);
        formatBox.onChange = [this] {
            settings.format = formatBox.getSelectedId() - 1;
            refreshRows();
        };

        // Parses the number at the start of the item's text: "48000 Hz" gives 48000.
        sampleRateBox.onChange = [this] { settings.sampleRate = sampleRateBox.getText().getDoubleValue(); };
        optionBox.onChange = [this] { readOptionRow(); };

        rangeBox.addItem ("Whole song", 1);
        rangeBox.addItem ("Loop region", 2);
        // Range 1 is the loop region with id 2; any other value selects the whole song with id 1,
        // which onChange stores as 0.
        rangeBox.setSelectedId (settings.range == 1 ? 2 : 1, juce::dontSendNotification);
        rangeBox.onChange = [this] {
            settings.range = rangeBox.getSelectedId() == 2 ? 1 : 0;
            refreshInfo();
        };

        tailToggle.setButtonText ("Let reverbs, delays and note releases ring out after the end");
        tailToggle.setToggleState (settings.includeTail, juce::dontSendNotification);
        tailToggle.onClick = [this] { settings.includeTail = tailToggle.getToggleState(); };

        exportButton.setButtonText ("Export...");
        exportButton.onClick = [this] { chooseFileAndExport(); };
        cancelButton.setButtonText ("Cancel");
        cancelButton.onClick = [this] { closeDialog(); };

        for (auto* child : std::initializer_list<juce::Component*> { &formatLabel, &formatBox, &sampleRateLabel,
                                                                     &sampleRateBox, &optionLabel, &optionBox,
                                                                     &rangeLabel, &rangeBox, &tailToggle, &infoLabel,
                                                                     &exportButton, &cancelButton })
            addAndMakeVisible (child);

        // Fills the rows that depend on the format, and the info text. setSize comes last because
        // it triggers resized, which places the children added above.
        refreshRows();
        setSize (460, 290);
    }

    // Rebuilds the sample rate and option rows for the current format, then reads the selections
    // back into the settings. A value the new format does not offer is thereby replaced in the
    // settings too, not just on screen. It runs in the constructor and whenever the format
    // changes.
    void MixdownOptions::refreshRows()
    {
        sampleRateBox.clear (juce::dontSendNotification);
        const auto rates = audioexport::sampleRatesFor (settings.format);
        int selected = 0, fallback = 0;
        for (int i = 0; i < rates.size(); ++i)
        {
            sampleRateBox.addItem (juce::String (rates[i]) + " Hz", i + 1);
            // The first rate within 1 Hz wins, so a stored value that is slightly off still finds
            // its entry.
            if (selected == 0 && std::abs (rates[i] - settings.sampleRate) <= 1.0)
                selected = i + 1;
            if (rates[i] == 44100)
                fallback = i + 1;
        }
        // If the list lacks the stored rate, 44100 is chosen where it is offered. With 96000
        // stored and a list that ends at 48000, the box shows 44100 and the next line stores
        // 44100.
        sampleRateBox.setSelectedId (selected != 0 ? selected : fallback, juce::dontSendNotification);
        settings.sampleRate = sampleRateBox.getText().getDoubleValue();

        optionBox.clear (juce::dontSendNotification);
        if (settings.format == 1)
        {
            optionLabel.setText ("Quality", juce::dontSendNotification);
            const auto options = audioexport::oggQualityOptions();
            for (int i = 0; i < options.size(); ++i)
                optionBox.addItem (options[i], i + 1);
            // Quality is an index and the id is one higher. The limit keeps an outlying value on
            // the list: with five options, a stored 9 becomes index 4 and id 5.
            optionBox.setSelectedId (juce::jlimit (0, options.size() - 1, settings.oggQuality) + 1,
                                     juce::dontSendNotification);
        }
        else if (settings.format == 2)
        {
            optionLabel.setText ("Bit rate", juce::dontSendNotification);
            const auto rates = audioexport::mp3BitRates();
            // Constant rates use the rate itself as the id, which stays apart from the VBR ids as
            // long as the rates are below 1000.
            for (auto kbps : rates)
                optionBox.addItem (juce::String (kbps) + " kbps (constant)", kbps);
            // A VBR id is 1000 plus the quality number, where the lower number is the better
            // quality.
            optionBox.addItem ("VBR, high quality (~190 kbps)", 1002);
            optionBox.addItem ("VBR, best quality (~245 kbps)", 1000);
            // There are entries for qualities 0 and 2 only. A stored 1 selects id 1000, and
            // readOptionRow then turns it into 0; 2 and above select 1002.
            if (settings.mp3Vbr)
                optionBox.setSelectedId (juce::jlimit (0, 2, settings.mp3VbrQuality) < 2 ? 1000 : 1002,
                                         juce::dontSendNotification);
            else
                optionBox.setSelectedId (rates.contains (settings.mp3BitRate) ? settings.mp3BitRate : 320,
                                         juce::dontSendNotification);
        }
        else
        {
            optionLabel.setText ("Bit depth", juce::dontSendNotification);
            optionBox.addItem ("16-bit (dithered)", 16);
            optionBox.addItem ("24-bit", 24);
            optionBox.addItem ("32-bit float", 32);
            // Any depth other than 16 or 32 selects 24.
            optionBox.setSelectedId (settings.wavBitDepth == 16 || settings.wavBitDepth == 32 ? settings.wavBitDepth : 24,
                                     juce::dontSendNotification);
        }

        // The selections above were made without notification, so optionBox.onChange has not run
        // and the settings have to be read from the row here.
        readOptionRow();
        refreshInfo();
    }

    // Undoes the id scheme that refreshRows used for the same format, so the two have to change
    // together. Only the current format's fields are written: going from WAV to MP3 and back finds
    // the bit depth as it was.
    void MixdownOptions::readOptionRow()
    {
        const auto id = optionBox.getSelectedId();
        if (settings.format == 1)
            settings.oggQuality = id - 1;
        else if (settings.format == 2)
        {
            // 1002 gives VBR with quality 2, 320 gives a constant 320 kbps. Choosing VBR leaves
            // the stored constant rate untouched.
            if (id >= 1000)
            {
                settings.mp3Vbr = true;
                settings.mp3VbrQuality = id - 1000;
            }
            else
            {
                settings.mp3Vbr = false;
                settings.mp3BitRate = id;
            }
        }
        else
            settings.wavBitDepth = id;
    }

    // Shows what would be exported and decides whether the Export button works. It has to run
    // after each change of range or format, as both enter the text.
    void MixdownOptions::refreshInfo()
    {
        std::pair<double, double> range;
        // Only the two positions leave the callback; the project itself is not held on to.
        engine.readProject ([&] (const Project& song) { range = MixdownJob::rangeFor (song, settings.range); });
        const auto [start, end] = range;

        juce::String text;
        // Positions are in beats, four to a bar, and bars count from 1: beats 8 to 24 read "Bars
        // 3.00 to 7.00 (16.00 beats)". A start that is not before the end counts as empty.
        if (start < end)
            text = "Bars " + twoDecimals (start * 0.25 + 1.0) + " to " + twoDecimals (end * 0.25 + 1.0) + " ("
                   + twoDecimals (end - start)
                   + " beats). The whole mixer is rendered: track effects, sends, Global FX and the master chain, as "
                     "you hear it. Frozen patterns use their frozen audio.";
        else
            text = settings.range == 1 ? "The loop region is empty." : "The arrangement is empty.";
        if (settings.format == 2)
            text << "\nMP3 is encoded with LAME (LGPL).";

        infoLabel.setText (text, juce::dontSendNotification);
        // Both messages for an empty range begin with "The " and the normal text begins with
        // "Bars", which is what the button's state hangs on. Rewording any of them has to keep
        // that difference.
        exportButton.setEnabled (! text.startsWith ("The "));
    }

    // Remembers the settings before the chooser opens, so they are kept even if the user then
    // cancels it. The suggested name comes from the song's file, or from the song's name if it has
    // not been saved.
    void MixdownOptions::chooseFileAndExport()
    {
        lastMixdownSettings() = settings;

        juce::String base;
        juce::File folder;
        engine.readProject ([&] (const Project& song) {
            if (song.filePath.isNotEmpty())
            {
                const juce::File songFile (song.filePath);
                base = songFile.getFileNameWithoutExtension();
                folder = songFile.getParentDirectory();
            }
            else
                base = song.name;
        });
        // Still empty when the song has no file path; the projects folder is suggested then.
        if (folder == juce::File())
            folder = FolderSettings::instance().getFolder (FolderSettings::projects);
        if (base.isEmpty())
            base = "Mixdown";
        // A song's name can hold characters that a file name must not: "A/B" becomes "AB".
        base = juce::File::createLegalFileName (base);

        const auto ext = audioexport::fileExtension (settings.format);
        // The chooser has to live until it is answered, so its own callback keeps it. The callback
        // is stored in a std::function, which needs a copyable lambda; the shared_ptr makes it so
        // where a captured unique_ptr would not.
        auto shared = std::make_shared<std::unique_ptr<juce::FileChooser>> (
            std::make_unique<juce::FileChooser> ("Export Mixdown", folder.getChildFile (base + ext), "*" + ext, true));

        closeDialog();

        // The chooser does not ask about overwriting: the name it returns may
        // still get the format's extension, and the question must be about
        // the file that will really be replaced.
        auto* enginePtr = &engine;
        // The window has already been told to close, so the callback captures copies and the
        // engine's address, never this.
        const auto chosenSettings = settings;
        auto* fileChooser = shared->get();
        fileChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles,
                                  [shared, enginePtr, chosenSettings, ext] (const juce::FileChooser& chooserDone) {
                                      const auto result = chooserDone.getResult();
                                      // An empty result means the user cancelled the chooser.
                                      if (result == juce::File())
                                          return;
                                      startExportOrAsk (*enginePtr, chosenSettings, withExportExtension (result, ext));
                                  });
    }

    // Looks for the window by walking up the parents, and does nothing when the component is not
    // inside a DialogWindow.
    void MixdownOptions::closeDialog()
    {
        if (auto* dialog = findParentComponentOfClass<juce::DialogWindow>())
            dialog->exitModalState (0);
    }

    // Cuts rows from the top and buttons from the bottom; the info text gets what is left. At 460
    // by 290 the reduced area is 428 by 258: the four rows take 144, the toggle 24, the buttons 30
    // and the gaps 8, which leaves 52 for the text. The jmin calls let parts shrink to nothing in
    // a smaller area.
    void MixdownOptions::resized()
    {
        auto area = getLocalBounds().reduced (16);
        for (auto [label, box] : { std::pair<juce::Label*, juce::ComboBox*> { &formatLabel, &formatBox },
                                   { &sampleRateLabel, &sampleRateBox },
                                   { &optionLabel, &optionBox },
                                   { &rangeLabel, &rangeBox } })
        {
            auto row = area.removeFromTop (juce::jmin (28, area.getHeight()));
            label->setBounds (row.removeFromLeft (juce::jmin (110, row.getWidth())));
            box->setBounds (row);
            area.removeFromTop (juce::jmin (8, area.getHeight()));
        }
        tailToggle.setBounds (area.removeFromTop (juce::jmin (24, area.getHeight())));

        // Taken before the info text so that the buttons keep their height. Cancel is cut off
        // first and so sits at the far right.
        auto buttons = area.removeFromBottom (juce::jmin (30, area.getHeight()));
        cancelButton.setBounds (buttons.removeFromRight (juce::jmin (90, buttons.getWidth())));
        buttons.removeFromRight (juce::jmin (8, buttons.getWidth()));
        exportButton.setBounds (buttons.removeFromRight (juce::jmin (110, buttons.getWidth())));

        area.removeFromTop (juce::jmin (4, area.getHeight()));
        area.removeFromBottom (juce::jmin (4, area.getHeight()));
        infoLabel.setBounds (area);
    }

    // --- tasks -----------------------------------------------------------------
    FreezeTask::FreezeTask (AudioEngine& e, int pattern, int trackIndex, std::unique_ptr<OfflineRenderJob> renderJob,
                            std::function<void (bool)> done)
        : juce::ThreadWithProgressWindow ("Freezing pattern...", true, true, 10000),
          engine (e),
          patternId (pattern),
          track (trackIndex),
          job (std::move (renderJob)),
          onDone (std::move (done))
    {
    }

    // Works on the task's own thread and leaves its results in audio and succeeded for
    // threadComplete to use. The progress callback doubles as the cancel check: it turns the
    // thread's exit request into the cancelled flag, whose address the job was given.
    void FreezeTask::run()
    {
        setStatusMessage (kStatusText);
        succeeded = job->runToBuffer (audio, [this] (double progress) {
            setProgress (progress);
            if (threadShouldExit())
                cancelled = true;
        }, &cancelled);
    }

    // Called on the message thread once rendering has ended, so it may change the project and open
    // message boxes. A cancelled render is dropped without a message; onDone hears true only if
    // the commit succeeded.
    void FreezeTask::threadComplete (bool userPressedCancel)
    {
        bool frozen = false;
        if (! userPressedCancel && succeeded)
        {
            // The commit still reads the job, which is why it is released further down and not
            // right after the render. It can fail even after a good render and then supplies its
            // own error text.
            const auto outcome = engine.commitPatternFreeze (patternId, track, audio, *job);
            frozen = outcome.ok;
            if (! outcome.ok)
                juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Freeze Pattern",
                                                        outcome.error);
        }
        else if (! userPressedCancel)
        {
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Freeze Pattern",
                                                    job->error.isNotEmpty() ? job->error : juce::String ("The render failed."));
        }

        // The job goes before onDone is called, so whatever the callback starts does not find it
        // still alive.
        job.reset();
        if (onDone)
            onDone (frozen);
        // The task was made with new and has no other owner. Nothing may touch a member after
        // this, so onDone has to come first.
        delete this;
    }

    // The two flags ask for a progress bar and a Cancel button; after Cancel the thread is given
    // up to 10000 ms to stop.
    MixdownTask::MixdownTask (std::unique_ptr<MixdownJob> mixdownJob)
        : juce::ThreadWithProgressWindow ("Exporting mixdown...", true, true, 10000), job (std::move (mixdownJob))
    {
    }

    // Cancelling works as in FreezeTask::run, through the progress callback and the shared flag.
    // The outcome is only stored here, since the message windows belong to the message thread.
    void MixdownTask::run()
    {
        setStatusMessage ("Rendering " + job->target.getFileName() + "...");
        succeeded = job->run ([this] (double progress) {
            setProgress (progress);
            if (threadShouldExit())
                cancelled = true;
        }, &cancelled);
    }

    // Everything the message needs is read from the job before the job is released at the end. A
    // cancelled export closes without a message.
    void MixdownTask::threadComplete (bool userPressedCancel)
    {
        if (! userPressedCancel && succeeded)
        {
            // Copied because the alert's callbacks run after the job and this task are gone.
            const auto target = job->target;
            auto alert = createExportedAlert (exportedMessage (job->lengthSeconds(), job->peak, target,
                                                               job->render != nullptr ? job->render->silentInstruments
                                                                                      : std::vector<SilentInstrument>()));
            // The last argument, true, has the alert deleted when it is dismissed. The call
            // returns at once, so the unique_ptr must let go of it before the end of this block.
            alert->enterModalState (true, juce::ModalCallbackFunction::create ([target] (int result) {
                                        if (result != kShowInFolder)
                                            return;
                                        showInFolder (target, [target] (const juce::String& failure) {
                                            if (failure.isNotEmpty())
                                                juce::AlertWindow::showMessageBoxAsync (
                                                    juce::MessageBoxIconType::WarningIcon, "Show in Folder",
                                                    failure + "\n\nThe file is in\n" + target.getParentDirectory().getFullPathName());
                                        });
                                    }),
                                    true);
            alert.release(); // deleted when its modal state ends
        }
        else if (! userPressedCancel)
        {
            // A job that failed without giving a reason gets a general message.
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Export Mixdown",
                                                    job->error.isNotEmpty() ? job->error : juce::String ("The export failed."));
        }

        job.reset(); // a failed or cancelled export removes its temporary file
        delete this;
    }
} // namespace ui

// Makes the window without showing it. The window owns the options component, which in turn finds
// the window as its parent when it wants to close.
std::unique_ptr<juce::DialogWindow> createMixdownDialog (AudioEngine& engine, juce::Component* centreAround)
{
    juce::DialogWindow::LaunchOptions options;
    options.content.setOwned (new ui::MixdownOptions (engine));
    options.dialogTitle = "Export Mixdown";
    options.dialogBackgroundColour = dialogBackgroundColour();
    options.componentToCentreAround = centreAround;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;
    return std::unique_ptr<juce::DialogWindow> (options.create());
}

void showMixdownDialog (AudioEngine& engine, juce::Component* centreAround)
{
    launchDialogWindow (createMixdownDialog (engine, centreAround));
}

// Builds the job from a snapshot of the project taken here, so the render does not read the live
// project. The call returns as soon as the thread is launched; the task then owns the job and
// deletes itself when done.
void startMixdownTask (AudioEngine& engine, const MixdownSettings& settings, const juce::File& target)
{
    const auto song = engine.captureProjectSnapshot();
    juce::String error;
    auto job = MixdownJob::create (song, settings, target, error);
    // No job means that error holds the reason, and no thread is started.
    if (job == nullptr)
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Export Mixdown", error);
        return;
    }
    (new ui::MixdownTask (std::move (job)))->launchThread();
}

// onDone is called once on each path: with false here if no job could be made, otherwise from
// FreezeTask::threadComplete. It may be empty.
void showFreezePatternDialog (AudioEngine& engine, int patternId, int track, std::function<void (bool)> onDone)
{
    // A negative track leaves the choice to the engine. It has to be settled before the job is
    // made, as the job and the later commit must use the same track.
    if (track < 0)
        track = engine.findFreezeTrack (patternId, -1);
    juce::String error;
    auto job = engine.createPatternFreezeJob (patternId, track, error);
    if (job == nullptr)
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Freeze Pattern", error);
        if (onDone)
            onDone (false);
        return;
    }
    (new ui::FreezeTask (engine, patternId, track, std::move (job), std::move (onDone)))->launchThread();
}
} // namespace velmora
