#pragma once

#include "engine/MixdownExport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>

namespace velmora
{
class AudioEngine;

// The choices of the last export in this run of the program (not saved).
MixdownSettings& lastMixdownSettings();

// Opens the "Export Mixdown" options dialog, centred on the component.
void showMixdownDialog (AudioEngine& engine, juce::Component* centreAround);
// That dialog's window, made but not yet shown.
std::unique_ptr<juce::DialogWindow> createMixdownDialog (AudioEngine& engine, juce::Component* centreAround);

// Starts a freeze of the pattern with a progress window; onDone gets true
// only when the pattern ended up frozen. A negative track lets the engine choose.
void showFreezePatternDialog (AudioEngine& engine, int patternId, int track, std::function<void (bool)> onDone);

// Starts an export with a progress window.
void startMixdownTask (AudioEngine& engine, const MixdownSettings& settings, const juce::File& target);

// The chosen file with the format's extension in place of any other.
juce::File withExportExtension (const juce::File& chosen, const juce::String& extension);

// "Exported 1:05 to\n..." and the note about the soft clipper.
// The text after an export; `silent` names the instruments it played without sound.
juce::String exportedMessage (double seconds, float peak, const juce::File& target,
                              const std::vector<SilentInstrument>& silent = {});

// The "Export Mixdown" alert after an export: "Show in Folder" gives
// kShowInFolder, "OK" 0; OK is the one Enter (and Escape) presses.
inline constexpr int kShowInFolder = 1;
std::unique_ptr<juce::AlertWindow> createExportedAlert (const juce::String& message);

// Opens the desktop's file manager on the folder of `file`, from a worker
// thread; `done` then gets, on the message thread, why it could not (empty
// when a file manager took it).
void showInFolder (const juce::File& file, std::function<void (const juce::String& failure)> done);

namespace ui
{
    // Text laid out across its whole width, wrapping only where a line is
    // full or the text breaks it; a Label instead balances its lines and so
    // wraps a long sentence at about half the width.
    class InfoText : public juce::Component
    {
    public:
        void setText (const juce::String& newText, juce::NotificationType = juce::dontSendNotification);
        const juce::String& getText() const noexcept { return text; }
        juce::TextLayout layoutFor (float width) const;
        void paint (juce::Graphics& g) override;

    private:
        juce::String text;
    };

    class MixdownOptions : public juce::Component
    {
    public:
        explicit MixdownOptions (AudioEngine& engine);

        void refreshRows();
        void readOptionRow();
        void refreshInfo();
        void chooseFileAndExport();
        void closeDialog();
        void resized() override;

        AudioEngine& engine;
        MixdownSettings settings;
        juce::Label formatLabel, sampleRateLabel, optionLabel, rangeLabel;
        InfoText infoLabel;
        juce::ComboBox formatBox, sampleRateBox, optionBox, rangeBox;
        juce::ToggleButton tailToggle;
        juce::TextButton exportButton, cancelButton;

    private:
        std::unique_ptr<juce::FileChooser> chooser;
    };

    class FreezeTask : public juce::ThreadWithProgressWindow
    {
    public:
        FreezeTask (AudioEngine& engine, int patternId, int track, std::unique_ptr<OfflineRenderJob> job,
                    std::function<void (bool)> onDone);

        void run() override;
        void threadComplete (bool userPressedCancel) override;

        static constexpr const char* kStatusText = "Rendering the pattern's instruments...";

        AudioEngine& engine;
        int patternId;
        int track;
        std::unique_ptr<OfflineRenderJob> job;
        std::function<void (bool)> onDone;
        juce::AudioBuffer<float> audio;
        std::atomic<bool> cancelled { false };
        bool succeeded = false;
    };

    class MixdownTask : public juce::ThreadWithProgressWindow
    {
    public:
        explicit MixdownTask (std::unique_ptr<MixdownJob> job);

        void run() override;
        void threadComplete (bool userPressedCancel) override;

        std::unique_ptr<MixdownJob> job;
        std::atomic<bool> cancelled { false };
        bool succeeded = false;
    };
} // namespace ui
} // namespace velmora
