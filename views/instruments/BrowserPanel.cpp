#include "views/instruments/BrowserPanel.h"

#include "engine/AudioEngine.h"

namespace velmora::ui
{
BrowserPanel::BrowserPanel (AudioEngine& e, SkinManager& s) : engine (e), skins (s)
{
    libraryList.setComponentID (libraryListId);
    libraryList.setWantsKeyboardFocus (true);
    libraryList.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    addAndMakeVisible (libraryList);
}

void BrowserPanel::refreshInstrumentRack()
{
    engine.readProject ([this] (const Project& p) { rackSize = (int) p.instruments.size(); });
    repaint();
}

void BrowserPanel::refreshLibraryList()
{
    libraryList.updateContent();
}

void BrowserPanel::triggerVstScan()
{
}

void BrowserPanel::resized()
{
    libraryList.setBounds (getLocalBounds());
}
} // namespace velmora::ui
