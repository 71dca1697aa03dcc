#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace velmora
{
class AudioEngine;
class SkinManager;
}

namespace velmora::ui
{
// The instrument browser panel: the song's instrument rack and the library
// of plug-ins, built-in instruments and files. This first form holds the
// library list (whose arrow keys the computer keyboard leaves alone) and
// answers the main window's calls; the rack and the library's contents come
// with the browser.
class BrowserPanel : public juce::Component
{
public:
    static constexpr const char* libraryListId = "velmora_browser_library_list";

    BrowserPanel (AudioEngine& engine, SkinManager& skins);

    // Rebuilds the rack rows from the song.
    void refreshInstrumentRack();
    // Rebuilds the library list of the current tab.
    void refreshLibraryList();
    // Starts a scan of the system's VST3 folders.
    void triggerVstScan();

    void resized() override;

    int getRackSize() const noexcept { return rackSize; }

    // The track the browser auditions instruments on (0 or more when used).
    int previewTrack = 0;

    std::function<void (int instrument)> onInstrumentSelected;
    std::function<void()> onProjectChanged;

    juce::ListBox libraryList;

private:
    AudioEngine& engine;
    SkinManager& skins;
    int rackSize = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrowserPanel)
};
} // namespace velmora::ui
