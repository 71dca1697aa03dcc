#include "tests/kestrin/KestrinTestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kestrin::test
{
namespace
{
// The processor posts program changes to the message thread: the test thread
// is it. JUCE stays initialised for the whole program, so an editor test's own
// initialiser going out of scope cannot shut the timers down under later tests.
class MessageThreadEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { gui.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
};

[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment (new MessageThreadEnvironment);
} // namespace
} // namespace kestrin::test
