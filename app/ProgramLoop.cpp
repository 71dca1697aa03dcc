/*
 * Restarts the message loop after an edit is refused, so one failed action only reports its reason
 * and the program runs until the loop returns.
 */
#include "app/ProgramLoop.h"

#include "document/Project.h"

namespace velmora::ui
{
void runRefusingEdits (const std::function<void()>& loop,
                       const std::function<void (const juce::String& reason)>& refused)
{
    for (;;)
    {
        try
        {
            loop();
            return;
        }
        catch (const EditRefused& e)
        {
            if (refused)
                refused (juce::String::fromUTF8 (e.what()));
        }
    }
}
} // namespace velmora::ui
