// The program's first start after the main job installed its instruments
// into ~/.vst3: they are listed without the user asking for a scan.
#include "app/MainComponent.h"
#include "support/Polling.h"
#include "support/TestSupport.h"
#include "ui/XErrorHandlers.h"
#include "views/instruments/BrowserPanel.h"

using namespace velmora;
using namespace velmora::ui;

namespace
{
// Holds no main component, because the test has to copy the instruments into the home folder
// before one is built.
class FirstStart : public test::TempHomeTest
{
protected:
    void SetUp() override { installXErrorHandlers(); }

    juce::ScopedJuceInitialiser_GUI gui;
};

juce::StringArray listedNames (const BrowserPanel& browser)
{
    juce::StringArray names;
    for (const auto& e : browser.getLibraryEntries())
        names.add (e.name);
    return names;
}
} // namespace

#ifdef VELMORA_BUILT_VST3_DIR
TEST_F (FirstStart, TheInstrumentsInTheUsersVst3FolderFillTheVstiTabOnceTheStartUpScanEnds)
{
    const juce::File built (VELMORA_BUILT_VST3_DIR);
    const auto userFolder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst3");
    ASSERT_TRUE (userFolder.createDirectory());
    const juce::StringArray names { "Kestrin", "Chirpel", "Ondrel" };
    // A VST3 plug-in is a bundle, that is a folder, so it is copied as a directory.
    for (const auto& name : names)
        ASSERT_TRUE (built.getChildFile (name + ".vst3").copyDirectoryTo (userFolder.getChildFile (name + ".vst3"))) << name;

    {
        // The inner block destroys this main component before the second one is built, so the
        // second start has to rely on what the first one stored.
        MainComponent main (MainComponent::AudioDevice::none, juce::File());
        auto& browser = *main.getBrowserPanel();
        ASSERT_EQ (browser.getCurrentTab(), 1) << "the VSTi tab shows first";
        EXPECT_TRUE (main.getEngine().getPluginHost()->startedWithoutScannedList());
        // Nothing is listed before the scan, so the names found later must come from it.
        EXPECT_FALSE (listedNames (browser).contains ("Kestrin"));

        main.scanPluginsOnFirstStart();
        // The scan may go on after the call returns, so messages are pumped until all three names
        // are listed. If the wait fails, the names found so far are printed.
        EXPECT_TRUE (test::pumpUntil ([&] {
            const auto listed = listedNames (browser);
            return listed.contains ("Kestrin") && listed.contains ("Chirpel") && listed.contains ("Ondrel");
        })) << listedNames (browser).joinIntoString (", ");
    }

    // The next start finds the list the scan left and scans no more.
    MainComponent again (MainComponent::AudioDevice::none, juce::File());
    EXPECT_FALSE (again.getEngine().getPluginHost()->startedWithoutScannedList());
    EXPECT_TRUE (listedNames (*again.getBrowserPanel()).contains ("Kestrin"));
}
#endif
