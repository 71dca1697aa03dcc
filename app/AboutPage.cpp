/*
 * Builds the About window's content, a component with a title, a credits text and a scrolling
 * read-only box of notices, and opens it in a dialog. showAboutWindow() gets the component from
 * createAboutComponent() and hands its ownership to the dialog. Both are filled with the same
 * background colour, so they blend at the edges.
 */
#include "app/AboutPage.h"

namespace velmora
{
namespace
{
const juce::Colour kBackground { 0xff17191d };

juce::String descriptionText()
{
    return "Hybrid Tracker DAW & Retro Synth Suite\n"
           "Made by the Velmora developers.\n"
           "\n"
           "Built with JUCE, the VST3 SDK, FLAC, Ogg Vorbis, zlib, libpng, libjpeg-turbo, FreeType, Fontconfig, "
           "ALSA, JACK, libcurl, LAME, the Rubber Band Library and libsodium; their notices and licences follow "
           "below. VST is a trademark of Steinberg Media Technologies GmbH, registered in Europe and other "
           "countries. Velmora is not affiliated with the makers of the retro computers and sound chips it "
           "emulates.";
}

class AboutComponent : public juce::Component
{
public:
    explicit AboutComponent (const juce::String& version)
    {
        title.setText ("Velmora " + version, juce::dontSendNotification);
        title.setFont (juce::Font (22.0f, juce::Font::bold));
        title.setJustificationType (juce::Justification::centred);
        title.setColour (juce::Label::textColourId, juce::Colours::white);
        addAndMakeVisible (title);

        description.setText (descriptionText(), juce::dontSendNotification);
        description.setFont (juce::Font (13.0f));
        description.setJustificationType (juce::Justification::topLeft);
        description.setColour (juce::Label::textColourId, juce::Colour (0xffc9ced6));
        addAndMakeVisible (description);

        notices.setMultiLine (true, false);
        notices.setReadOnly (true);
        notices.setScrollbarsShown (true);
        notices.setCaretVisible (false);
        notices.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 11.5f, juce::Font::plain));
        notices.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff0f1114));
        notices.setColour (juce::TextEditor::textColourId, juce::Colour (0xffb5bcc6));
        notices.setColour (juce::TextEditor::outlineColourId, juce::Colour (0xff2a2e35));
        // The bytes are decoded as UTF-8, so accented letters in the texts come out right. The
        // false argument suppresses the text-change message.
        notices.setText (juce::String::fromUTF8 (aboutNoticesText()), false);
        notices.setCaretPosition (0);
        addAndMakeVisible (notices);

        // Setting the size triggers resized(), so it comes last, when the three children are set
        // up and added.
        setSize (640, 560);
    }

    void paint (juce::Graphics& g) override { g.fillAll (kBackground); }

    void resized() override
    {
        // Slices are cut from the top and the notices take what is left. At 640 x 560 the inner
        // area is 612 x 532; the title, gaps and description use 32 + 14 + 150 + 4 = 200, which
        // leaves 332 px for the notices.
        auto area = getLocalBounds().reduced (14);
        title.setBounds (area.removeFromTop (32));
        area.removeFromTop (14);
        description.setBounds (area.removeFromTop (150));
        area.removeFromTop (4);
        notices.setBounds (area);
    }

private:
    juce::Label title, description;
    juce::TextEditor notices;
};
} // namespace

std::unique_ptr<juce::Component> createAboutComponent (const juce::String& version)
{
    return std::make_unique<AboutComponent> (version);
}

void showAboutWindow (const juce::String& version)
{
    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = "About Velmora";
    options.dialogBackgroundColour = kBackground;
    // setOwned() takes a raw pointer, so the unique_ptr gives up ownership here and the dialog
    // deletes the component.
    options.content.setOwned (createAboutComponent (version).release());
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = true;
    // Returns at once instead of waiting for the dialog to close.
    options.launchAsync();
}
} // namespace velmora
