#include "drums/VelmoraDrumsEditor.h"
#include "engine/AudioEngine.h"
#include "engine/InstrumentRuntime.h"
#include "instruments/PluginHost.h"
#include "instruments/ProcessorPluginInstance.h"
#include "ui/XErrorHandlers.h"

#include "support/Polling.h"
#include "support/TestSupport.h"
#include "support/XWindows.h"

#include <gtest/gtest.h>

// The drum machine's window as the engine opens it for an instrument, on a
// real X server, clicked and typed at with xdotool and looked at with import.
namespace
{
bool haveTools()
{
    for (const auto* tool : { "xdotool", "import" })
        if (! juce::File ("/usr/bin").getChildFile (tool).existsAsFile())
            return false;
    return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
}

void runTool (const juce::StringArray& command)
{
    juce::ChildProcess process;
    if (process.start (command, juce::ChildProcess::wantStdOut))
    {
        process.readAllProcessOutput();
        process.waitForProcessToFinish (10000);
    }
}

bool pumpUntil (const std::function<bool()>& done, int timeoutMs = velmora::test::kPatientMs)
{
    return velmora::test::pumpUntil (done, timeoutMs);
}
} // namespace

class DrumEditorWindow : public velmora::test::TempHomeTest
{
protected:
    void SetUp() override
    {
        if (! haveTools())
            GTEST_SKIP() << "needs an X display, xdotool and import";
        velmora::ui::installXErrorHandlers();
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        engine = std::make_unique<velmora::AudioEngine>();
    }

    void TearDown() override
    {
        if (engine != nullptr && engine->getPluginHost() != nullptr)
            engine->getPluginHost()->closeAllPluginEditors();
        engine.reset();
        gui.reset();
    }

    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
    std::unique_ptr<velmora::AudioEngine> engine;
};

TEST_F (DrumEditorWindow, SpeakerButtonOpensTheCardThatEscapeCloses)
{
    juce::String error;
    const int index = engine->addVstInstrument ("velmora.bundled.VDrB", error);
    ASSERT_GE (index, 0) << error;
    juce::AudioProcessor* instance = nullptr;
    engine->withInstrumentRuntime (index, [&] (velmora::Instrument*, velmora::InstrumentRuntime* r) { instance = r->plugin.get(); });
    ASSERT_NE (instance, nullptr);
    engine->openInstrumentEditor (index);

    velmora::PluginEditorWindow* window = nullptr;
    ASSERT_TRUE (pumpUntil ([&] {
        window = engine->getPluginHost()->getEditorWindow (instance);
        return window != nullptr && window->isShowing();
    }));
    // The engine's wrapper forwards to the drum machine's own editor, its child.
    auto* content = window->getContentComponent();
    ASSERT_NE (content, nullptr);
    auto* editor = content->getNumChildComponents() > 0 ? dynamic_cast<VelmoraDrumsEditor*> (content->getChildComponent (0)) : nullptr;
    ASSERT_NE (editor, nullptr) << "the engine shows the drum machine's own editor";
    const auto windowId = juce::String ((juce::pointer_sized_uint) window->getPeer()->getNativeHandle());
    const auto origin = editor->getScreenPosition() - window->getScreenPosition();
    ASSERT_EQ (editor->getWidth(), 1120);
    EXPECT_TRUE (pumpUntil ([&] { return velmora::test::isPlaced (windowId); })) << "the server never showed the window";

    const auto click = [&] (juce::Point<int> at) {
        EXPECT_TRUE (velmora::test::pointAt (windowId, at + origin));
        runTool ({ "xdotool", "click", "1" });
    };

    auto& panel = editor->getSpeaker().panel;
    click (editor->getSpeaker().button.getBounds().getCentre());
    ASSERT_TRUE (pumpUntil ([&] { return panel.isVisible(); })) << "the speaker button did not open the card";

    const auto shot = scratch().getChildFile ("speaker.png");
    scratch().createDirectory();
    // The overlay darkens the window's corner; the card is the lighter panel
    // colour: looked at until the repaint has reached the screen.
    juce::Image image;
    const auto corner = [&] { return image.getPixelAt (origin.x + 5, origin.y + 300); };
    const auto card = [&] { return image.getPixelAt (origin.x + 560, origin.y + 180 + 8); };
    pumpUntil ([&] {
        runTool ({ "import", "-window", windowId, shot.getFullPathName() });
        image = juce::ImageFileFormat::loadFrom (shot);
        return image.isValid() && corner().getBrightness() < card().getBrightness();
    });
    ASSERT_TRUE (image.isValid()) << "no screenshot";
    EXPECT_LT (corner().getBrightness(), card().getBrightness());

    runTool ({ "xdotool", "key", "--window", windowId, "Escape" });
    EXPECT_TRUE (pumpUntil ([&] { return ! panel.isVisible(); })) << "Escape did not close the card";

    // A click high on pad 2 selects it.
    click (veldrum::padBounds (1).getPosition() + juce::Point<int> (43, 10));
    EXPECT_TRUE (pumpUntil ([&] { return editor->getShownPad() == 1; })) << "the click did not select pad 2";
}
