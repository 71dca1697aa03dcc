/*
 * Checks the mixdown options panel and the helpers for export file names and the closing message.
 * The panel takes its start values from lastMixdownSettings(), which is shared by the whole
 * program, so SetUp() resets it and a test that needs other values sets them before building the
 * panel. Choices are then made through the combo boxes with synchronous notifications, and the
 * tests read back the settings, labels and buttons. Layout and drawing are checked by painting
 * into an image, without a window.
 */
#include "views/export/MixdownDialogs.h"
#include "engine/AudioEngine.h"
#include "support/TestSupport.h"
#include "../engine/ExportTestSongs.h"

#include <gtest/gtest.h>

using namespace velmora;

class MixdownDialogs : public velmora::test::TempHomeTest
{
protected:
    void SetUp() override
    {
        lastMixdownSettings() = MixdownSettings {};
        // 32 beats are eight bars of four, which is why the texts below run from bar 1.00 to 9.00.
        auto song = velmora::test::exportSong (1, 120.0, 32.0);
        engine.loadProject (song);
    }

    juce::ScopedJuceInitialiser_GUI gui;
    AudioEngine engine { AudioEngine::Role::offline };
};

TEST_F (MixdownDialogs, SwitchingToMp3PicksRatesItOffers)
{
    // Neither value is offered for MP3. Set before the panel exists, they show how a switch of
    // format replaces what it cannot use.
    lastMixdownSettings().sampleRate = 96000.0;
    lastMixdownSettings().mp3BitRate = 100;
    ui::MixdownOptions options (engine);
    EXPECT_EQ (options.sampleRateBox.getText(), "96000 Hz");
    EXPECT_EQ (options.optionLabel.getText(), "Bit depth");
    EXPECT_EQ (options.optionBox.getSelectedId(), 24);

    // The ids of the box are one above the stored format, so id 3 is stored as 2.
    options.formatBox.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (options.settings.format, 2);
    // 96000 Hz is not among the three MP3 rates, so the setting itself falls back to 44100, not
    // just the text in the box. The bit rate of 100 becomes 320 in the same way.
    EXPECT_EQ (options.settings.sampleRate, 44100.0);
    EXPECT_EQ (options.sampleRateBox.getNumItems(), 3);
    EXPECT_EQ (options.optionLabel.getText(), "Bit rate");
    EXPECT_EQ (options.optionBox.getSelectedId(), 320);
    EXPECT_EQ (options.settings.mp3BitRate, 320);
    EXPECT_TRUE (options.infoLabel.getText().endsWith ("\nMP3 is encoded with LAME (LGPL)."));

    // A bit rate has its own value as id, such as 320. Id 1000 is no bit rate: it turns on
    // variable bit rate at quality 0.
    options.optionBox.setSelectedId (1000, juce::sendNotificationSync);
    EXPECT_TRUE (options.settings.mp3Vbr);
    EXPECT_EQ (options.settings.mp3VbrQuality, 0);

    options.formatBox.setSelectedId (2, juce::sendNotificationSync);
    // One box serves bit depth, bit rate and quality. A change of format has to replace its label,
    // its items and its selection together.
    EXPECT_EQ (options.optionLabel.getText(), "Quality");
    EXPECT_EQ (options.optionBox.getNumItems(), 11);
    EXPECT_EQ (options.optionBox.getText(), "192 kbps");
}

TEST_F (MixdownDialogs, TheInfoTextFollowsTheRange)
{
    ui::MixdownOptions options (engine);
    EXPECT_TRUE (options.infoLabel.getText().startsWith ("Bars 1.00 to 9.00 (32.00 beats). The whole mixer is rendered"))
        << options.infoLabel.getText();
    EXPECT_TRUE (options.exportButton.isEnabled());

    // Start and end at the same beat make an empty loop. While the song has clips, the text falls
    // back to the whole song.
    engine.mutateProject ([] (Project& p) { p.loopStartBeat = p.loopEndBeat = 4.0; });
    options.rangeBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (options.settings.range, 1);
    EXPECT_TRUE (options.infoLabel.getText().startsWith ("Bars 1.00 to 9.00")) << "an empty loop shows the whole song";

    engine.mutateProject ([] (Project& p) { p.clips.clear(); });
    // The project was changed behind the panel's back, so the text is refreshed by hand before it
    // is read.
    options.refreshInfo();
    EXPECT_EQ (options.infoLabel.getText(), "The loop region is empty.");
    EXPECT_FALSE (options.exportButton.isEnabled());

    // With no clips left both ranges are empty, but each has its own message, and the export
    // button stays disabled.
    options.rangeBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (options.infoLabel.getText(), "The arrangement is empty.");
    EXPECT_FALSE (options.exportButton.isEnabled());

    // Laid out and painted without a window.
    options.setSize (460, 290);
    juce::Image image (juce::Image::ARGB, 460, 290, true);
    juce::Graphics g (image);
    options.paintEntireComponent (g, false);
    // Positions are counted from the panel's margins of 16: Cancel ends at 460 - 16 = 444, Export
    // ends 8 pixels left of Cancel, and the boxes start at 126, after a label of 110.
    EXPECT_EQ (options.exportButton.getRight(), options.cancelButton.getX() - 8);
    EXPECT_EQ (options.cancelButton.getRight(), 460 - 16);
    EXPECT_EQ (options.formatBox.getX(), 16 + 110);
}

// The information line is a long sentence: it must use the dialog's width
// rather than wrap at half of it.
TEST_F (MixdownDialogs, TheInfoLineRunsAcrossTheDialog)
{
    ui::MixdownOptions options (engine);
    options.setSize (460, 290);
    const auto bounds = options.infoLabel.getBounds();
    ASSERT_GT (bounds.getWidth(), 400);

    const auto layout = options.infoLabel.layoutFor ((float) bounds.getWidth());
    ASSERT_GE (layout.getNumLines(), 2);
    // The first line must reach past 85 percent of the label. For a label 428 pixels wide that is
    // about 364, well beyond the half where the text must not wrap.
    EXPECT_GT (layout.getLine (0).getLineBoundsX().getEnd(), 0.85f * (float) bounds.getWidth());
    EXPECT_LE (layout.getHeight(), (float) bounds.getHeight());

    juce::Image image (juce::Image::ARGB, 460, 290, true);
    {
        // The Graphics object ends with this block, so the drawing is finished before pixels are
        // read from the image.
        juce::Graphics g (image);
        options.paintEntireComponent (g, false);
    }
    int rightmost = -1;
    // Looks at the top 14 pixel rows of the label, where the first line is, and keeps the
    // rightmost painted column. This confirms on the drawn text what the layout promised.
    for (int y = bounds.getY(); y < bounds.getY() + 14; ++y)
        for (int x = bounds.getX(); x < bounds.getRight(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 0)
                rightmost = juce::jmax (rightmost, x);
    EXPECT_GT (rightmost, bounds.getX() + (int) (0.85f * (float) bounds.getWidth()));
}

TEST_F (MixdownDialogs, ChosenNamesGetTheFormatsExtension)
{
    const auto folder = scratch();
    EXPECT_EQ (withExportExtension (folder.getChildFile ("song"), ".mp3"), folder.getChildFile ("song.mp3"));
    EXPECT_EQ (withExportExtension (folder.getChildFile ("song.wav"), ".mp3"), folder.getChildFile ("song.mp3"));
    // The extension is compared without regard to case, so "song.MP3" keeps its spelling. An empty
    // file, as after a cancelled chooser, stays empty.
    EXPECT_EQ (withExportExtension (folder.getChildFile ("song.MP3"), ".mp3"), folder.getChildFile ("song.MP3"));
    EXPECT_EQ (withExportExtension (juce::File(), ".ogg"), juce::File());
}

TEST_F (MixdownDialogs, TheDoneMessageGivesMinutesAndSeconds)
{
    const auto target = scratch().getChildFile ("a.wav");
    // 65.4 seconds are one minute and 5.4 seconds, shown as 1:05. The fraction is dropped, and
    // seconds below ten get a leading zero.
    EXPECT_EQ (exportedMessage (65.4, 0.5f, target), "Exported 1:05 to\n" + target.getFullPathName());
    EXPECT_TRUE (exportedMessage (3.0, 0.999f, target).endsWith ("kept it from clipping."));
    EXPECT_TRUE (exportedMessage (3.0, 0.5f, target, { { 2, "Lead", "Kestrin", "not found among the scanned plug-ins" } })
                     .endsWith ("These instruments are silent in the mix, their plug-ins could not be loaded:\n"
                                "02 Lead - Kestrin: not found among the scanned plug-ins"));
}
