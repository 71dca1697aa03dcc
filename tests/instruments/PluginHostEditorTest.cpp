/*
 * Opens, reopens and closes plug-in editor windows through the host on a real display, and checks
 * what a user would see. Each test passes a small fake processor to the host, asks for its window
 * back and looks at title, size and visibility. Closing by the button happens in two steps, a hide
 * at once and a removal when a posted message is handled, so the tests pump messages between the
 * two. Windows must be gone before the processors whose editors they hold, which sets the order of
 * clean-up.
 */
#include "support/Polling.h"
#include "support/StubProcessor.h"
#include "PluginHostTestSupport.h"

#include <cstdlib>

using namespace velmora;

namespace
{
// Offers a 100 by 50 editor, smaller than the host's smallest window, and can be told through
// withEditor to claim it has none.
class TinyEditorProcessor : public test::StubProcessor<>
{
public:
    TinyEditorProcessor() : StubProcessor (BusesProperties().withOutput ("Out", juce::AudioChannelSet::stereo(), true)) {}

    const juce::String getName() const override { return "Tiny"; }
    bool hasEditor() const override { return withEditor; }
    juce::AudioProcessorEditor* createEditor() override
    {
        struct Tiny : juce::AudioProcessorEditor
        {
            explicit Tiny (juce::AudioProcessor& p) : AudioProcessorEditor (p) { setSize (100, 50); }
        };
        return new Tiny (*this);
    }

    bool withEditor = true;
};

// Editor windows need an X display; run the tests under xvfb-run.
class PluginHostEditorTest : public test::PluginHostTest
{
protected:
    void SetUp() override
    {
        const char* display = std::getenv ("DISPLAY");
        // An empty DISPLAY counts as no display. Skipping here leaves host null and the test body
        // does not run.
        if (display == nullptr || *display == 0)
            GTEST_SKIP() << "no DISPLAY; run under xvfb-run to test editor windows";
        host = std::make_unique<PluginHost> (locations());
    }

    void TearDown() override
    {
        // TearDown runs after a skip too, when there is no host. Otherwise the windows are closed
        // here, while processor is still alive, because their editors refer to it.
        if (host != nullptr)
            host->closeAllPluginEditors();
    }

    // Until the host's posted close message has been handled.
    static void pumpMessages() { ASSERT_TRUE (test::pumpPostedMessages()); }

    std::unique_ptr<PluginHost> host;
    TinyEditorProcessor processor;
};
} // namespace

TEST_F (PluginHostEditorTest, OneWindowPerInstanceAtLeast300By200)
{
    host->openPluginEditor (&processor, "Tiny - Instrument 1");
    auto* window = host->getEditorWindow (&processor);
    ASSERT_NE (window, nullptr);
    EXPECT_TRUE (window->isVisible());
    EXPECT_EQ (window->getName(), "Tiny - Instrument 1");
    // The editor asked for 100 by 50, so both numbers come from the window's minimum and not from
    // the content.
    EXPECT_EQ (window->getWidth(), 300);
    EXPECT_EQ (window->getHeight(), 200);
    EXPECT_TRUE (window->isResizable());
    EXPECT_EQ (window->getBackgroundColour(), juce::Colour (0xff1e222b));

    // A second open for the same processor gives back the first window, and the new title is
    // ignored.
    host->openPluginEditor (&processor, "Another title");
    EXPECT_EQ (host->getEditorWindow (&processor), window);
    EXPECT_EQ (window->getName(), "Tiny - Instrument 1");

    // A null processor must be tolerated; getting past the call is the whole check.
    host->openPluginEditor (nullptr, "nothing");
    host->closePluginEditor (&processor);
    EXPECT_EQ (host->getEditorWindow (&processor), nullptr);
    EXPECT_EQ (processor.getActiveEditor(), nullptr) << "the editor was deleted with its window";
}

TEST_F (PluginHostEditorTest, ClosedWindowGoesOnlyIfStillHiddenWhenTheMessageArrives)
{
    host->openPluginEditor (&processor, "Tiny");
    auto* window = host->getEditorWindow (&processor);
    ASSERT_NE (window, nullptr);

    // The button hides the window at once and posts a message for its removal. Opening again
    // before that message is handled shows the same window, so the late message must find it
    // visible and leave it alone.
    window->closeButtonPressed();
    EXPECT_FALSE (window->isVisible());
    host->openPluginEditor (&processor, "Tiny");
    pumpMessages();
    EXPECT_EQ (host->getEditorWindow (&processor), window);
    EXPECT_TRUE (window->isVisible());

    // This time nothing reopens the window, so the same message removes it.
    window->closeButtonPressed();
    EXPECT_EQ (host->getEditorWindow (&processor), window) << "removed only when the posted message is handled";
    pumpMessages();
    EXPECT_EQ (host->getEditorWindow (&processor), nullptr);
}

TEST_F (PluginHostEditorTest, ProcessorWithoutEditorGetsTheGenericOne)
{
    processor.withEditor = false;
    host->openPluginEditor (&processor, "Generic");
    auto* window = host->getEditorWindow (&processor);
    ASSERT_NE (window, nullptr);
    EXPECT_NE (dynamic_cast<juce::GenericAudioProcessorEditor*> (window->getContentComponent()), nullptr);
    // Only lower bounds are checked, since the generic editor picks its own size.
    EXPECT_GE (window->getWidth(), 300);
    EXPECT_GE (window->getHeight(), 200);
}

TEST_F (PluginHostEditorTest, KeyListenerReachesOpenAndNewWindows)
{
    struct Keys : juce::KeyListener
    {
        // Returning true marks the key as used, which ends its way up the components, so one press
        // is counted once.
        bool keyPressed (const juce::KeyPress&, juce::Component*) override
        {
            ++presses;
            return true;
        }
        int presses = 0;
    } keys;

    // This processor dies at the end of the test body, before TearDown, so the test has to close
    // its window itself.
    TinyEditorProcessor second;
    host->openPluginEditor (&processor, "First");
    // Set between the two opens on purpose: the first window must get the listener now, the second
    // when it is created.
    host->setEditorKeyListener (&keys);
    host->openPluginEditor (&second, "Second");

    // A key pressed in either window reaches the listener through the window's peer.
    for (auto* p : { (juce::AudioProcessor*) &processor, (juce::AudioProcessor*) &second })
    {
        auto* window = host->getEditorWindow (p);
        ASSERT_NE (window->getPeer(), nullptr);
        // The peer offers a key to the focused component first and then to its parents, so focus
        // has to be inside the window under test.
        window->getContentComponent()->grabKeyboardFocus();
        window->getPeer()->handleKeyPress (juce::KeyPress ('a'));
    }
    // One press from each of the two windows.
    EXPECT_EQ (keys.presses, 2);

    host->setEditorKeyListener (nullptr);
    host->getEditorWindow (&processor)->getPeer()->handleKeyPress (juce::KeyPress ('a'));
    EXPECT_EQ (keys.presses, 2) << "the old listener was taken off";

    // Clearing a listener that is already cleared must do no harm.
    host->setEditorKeyListener (nullptr);
    host->closeAllPluginEditors();
    EXPECT_EQ (host->getEditorWindow (&second), nullptr);
}
