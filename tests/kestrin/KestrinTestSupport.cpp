#include "tests/kestrin/KestrinTestSupport.h"

#include <juce_events/juce_events.h>

namespace kestrin::test
{
namespace
{
// The processor posts program changes to the message thread: the test thread is it.
class MessageThreadEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { juce::MessageManager::getInstance(); }
    void TearDown() override { juce::MessageManager::deleteInstance(); }
};

[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment (new MessageThreadEnvironment);
} // namespace
} // namespace kestrin::test
