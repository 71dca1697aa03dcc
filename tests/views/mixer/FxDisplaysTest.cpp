/*
 * The tests feed audio through a built-in effect, paint the display made for it into an off-screen
 * image, and judge the result by counting or probing pixels. Other cases check the plain functions
 * behind the displays: spectrum bands, stereo correlation and file-name matching. A display
 * follows the effect it was made from, so the effect is declared first and destroyed last. The
 * drag and drop case drives the display through JUCE's target interfaces and reads the outcome
 * from the effect's state tree.
 */
#include "views/mixer/FxDisplays.h"

#include "effects/NativeFxRegistry.h"
#include "ui/FxLookAndFeel.h"
#include "views/mixer/NativeFxEditor.h"
#include "support/TestSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

using namespace velmora::fx;
namespace colours = velmora::fx::ui::fxColours;

namespace
{
// An effect the display table does not know.
class UnlistedFx : public NativeFxProcessor
{
public:
    // The identifier has no row in the display, category or meter tables, so lookups for this
    // effect must take their fallback.
    UnlistedFx() : NativeFxProcessor (makeStereoBuses(), layout(), "velmora.fx.unlisted", "Velmora Unlisted") {}

    static juce::AudioProcessorValueTreeState::ParameterLayout layout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout parameters;
        parameters.add (makeFloatParameter ("gain", "Gain", 0.0f, 1.0f, 0.5f, "", kLinearSkew));
        return parameters;
    }

    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    // The empty body leaves the buffer as it came, so the input tone passes through unchanged.
    void process (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
};

// Paints a display without a window. The image size matches the bounds, so pixel positions in the
// tests are the display's own coordinates.
juce::Image paintDisplay (juce::Component& display)
{
    display.setBounds (0, 0, 600, 270);
    juce::Image image (juce::Image::ARGB, 600, 270, true);
    juce::Graphics g (image);
    // drawnPixels measures brightness against the panel colour, so the background must be exactly
    // that before the display paints over it.
    g.fillAll (colours::panel);
    display.paintEntireComponent (g, false);
    return image;
}

// Pixels clearly brighter than the panel: curves, bars, blocks, spectra and
// scopes, but not the faint grid.
int drawnPixels (const juce::Image& image)
{
    // Looks at every second pixel both ways: a 600 by 270 image gives 300 * 135 = 40500 samples,
    // so the tests' limit of 400 is about one per cent of them.
    int count = 0;
    for (int y = 0; y < image.getHeight(); y += 2)
        for (int x = 0; x < image.getWidth(); x += 2)
        {
            const auto c = image.getPixelAt (x, y);
            // The channel bytes are promoted to int, so a darker pixel gives a negative difference
            // and does not count. One channel is enough: a pixel 36 above the panel in blue alone
            // counts, one 35 above does not.
            if (juce::jmax (c.getRed() - colours::panel.getRed(), c.getGreen() - colours::panel.getGreen(),
                            c.getBlue() - colours::panel.getBlue())
                > 35)
                ++count;
        }
    return count;
}

// Writes stereo noise that fades exponentially, like a small room's response. The factor is exp
// (-6 * seconds), so a half-second file ends near exp (-3), about 0.05.
void writeImpulse (const juce::File& file, double seconds)
{
    juce::AudioBuffer<float> audio (2, (int) (44100 * seconds));
    // The fixed seed gives the same samples on each run.
    juce::Random random (7);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (c, i, (random.nextFloat() * 2.0f - 1.0f) * std::exp (-6.0f * (float) i / 44100.0f));
    // A FileOutputStream on an existing file starts at its end, so the old content has to go
    // first. The convolution test relies on this when it rewrites a file that holds text.
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), 44100.0, 2, 24, {}, 0));
    // ASSERT returns from this helper alone; the calling test is marked as failed but runs on.
    ASSERT_NE (writer, nullptr);
    // The writer is destroyed on return, which completes the file before the caller reads it.
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

class FxDisplaysTest : public velmora::test::TempHomeTest
{
protected:
    // As a fixture member this outlives the locals of a test body, so displays and effects are
    // gone before JUCE shuts down.
    juce::ScopedJuceInitialiser_GUI gui;
};
} // namespace

// Checks four lookups for each registered effect, then the fallbacks. Display, category and meter
// are separate facts: the maximizer shares the limiter's display, and the multiband and transient
// effects are dynamics processors without a gain reduction meter.
TEST_F (FxDisplaysTest, EachEffectGetsItsDisplayCategoryAndMeter)
{
    struct Row
    {
        const char* id;
        const char* display;
        bool spectrum;
        const char* category;
        bool gainReduction;
    };
    const Row rows[] = {
        { "velmora.fx.compressor", "CompressorDisp", true, "DYNAMICS PROCESSOR", true },
        { "velmora.fx.limiter", "LimiterDisp", false, "DYNAMICS PROCESSOR", true },
        { "velmora.fx.clipper", "ClipperDisp", false, "DISTORTION PROCESSOR", false },
        { "velmora.fx.utility", "UtilityDisp", true, "UTILITY PROCESSOR", false },
        { "velmora.fx.repeater", "RepeaterDisp", false, "TIME & SPACE PROCESSOR", false },
        { "velmora.fx.multiband", "MultibandDisp", true, "DYNAMICS PROCESSOR", false },
        { "velmora.fx.transient", "TransientDisp", false, "DYNAMICS PROCESSOR", false },
        { "velmora.fx.bitcrusher", "BitcrusherDisp", false, "DISTORTION PROCESSOR", false },
        { "velmora.fx.filter", "FilterDisp", true, "MODULATION PROCESSOR", false },
        { "velmora.fx.delay", "DelayDisp", false, "TIME & SPACE PROCESSOR", false },
        { "velmora.fx.shimmer", "ShimmerDisp", true, "TIME & SPACE PROCESSOR", false },
        { "velmora.fx.chorus", "ChorusDisp", false, "MODULATION PROCESSOR", false },
        { "velmora.fx.phaser", "PhaserDisp", true, "MODULATION PROCESSOR", false },
        { "velmora.fx.ringmod", "RingModDisp", true, "DISTORTION PROCESSOR", false },
        { "velmora.fx.convolution", "ConvolutionDisp", true, "TIME & SPACE PROCESSOR", false },
        { "velmora.fx.gate", "GateDisp", false, "DYNAMICS PROCESSOR", true },
        { "velmora.fx.exciter", "ExciterDisp", true, "DISTORTION PROCESSOR", false },
        { "velmora.fx.maximizer", "LimiterDisp", false, "DYNAMICS PROCESSOR", true },
        { "velmora.fx.notch", "NotchDisp", true, "EQ & FILTER PROCESSOR", false },
        { "velmora.fx.stereoexpander", "StereoExpanderDisp", false, "STEREO PROCESSOR", false },
        { "velmora.fx.cabinet", "CabinetDisp", true, "EQ & FILTER PROCESSOR", false },
    };
    // An effect added to the registry without a row here fails at once instead of going unchecked.
    ASSERT_EQ (std::size (rows), getNativeFxList().size());
    for (const auto& row : rows)
    {
        auto fx = createNativeFx (row.id);
        ASSERT_NE (fx, nullptr) << row.id;
        const auto display = ui::createFxDisplay (*fx);
        EXPECT_EQ (ui::getFxDisplayKind (*display), row.display) << row.id;
        EXPECT_EQ (ui::fxDisplayShowsSpectrum (*display), row.spectrum) << row.id;
        EXPECT_EQ (ui::getFxCategoryLabel (row.id), row.category) << row.id;
        EXPECT_EQ (ui::showsGainReduction (row.id), row.gainReduction) << row.id;
    }

    UnlistedFx unlisted;
    const auto fallback = ui::createFxDisplay (unlisted);
    EXPECT_EQ (ui::getFxDisplayKind (*fallback), "ChorusDisp");
    EXPECT_FALSE (ui::fxDisplayShowsSpectrum (*fallback));
    EXPECT_EQ (ui::getFxCategoryLabel ("velmora.fx.unlisted"), "UTILITY PROCESSOR");
    EXPECT_EQ (ui::getFxCategoryLabel ("velmora.fx.compressorx"), "UTILITY PROCESSOR") << "identifiers compare whole";
    EXPECT_FALSE (ui::showsGainReduction ("velmora.fx.unlisted"));
    // getFxDisplayKind takes any component, so it must also cope with one that is no effect
    // display.
    juce::Component other;
    EXPECT_EQ (ui::getFxDisplayKind (other), "");
}

// The display exists before the tone starts and is painted while it plays, so displays that build
// up a history get their frames as they would on screen.
TEST_F (FxDisplaysTest, EveryDisplayPaintsWhatTheEffectJustPlayed)
{
    for (const auto& [id, name] : getNativeFxList())
    {
        auto fx = createNativeFx (id);
        const auto display = ui::createFxDisplay (*fx);
        // The editor's refresh paints the display after each frame of audio.
        playPreviewTone (*fx, 1.0, 48000.0, [&] { paintDisplay (*display); });
        // One more paint after the last frame yields the image that is counted.
        const auto image = paintDisplay (*display);
        EXPECT_GT (drawnPixels (image), 400) << id << " shows next to nothing";
    }

    UnlistedFx unlisted;
    const auto fallback = ui::createFxDisplay (unlisted);
    // No painting happens during this tone, so the fallback has to show something from a single
    // paint afterwards.
    playPreviewTone (unlisted, 0.2);
    EXPECT_GT (drawnPixels (paintDisplay (*fallback)), 400);
}

// Recomputes each band's level independently of the code under test. Bands run logarithmically
// from 20 Hz, a factor of 1000 over 150 bands, and bins are rate / 2048 wide.
TEST_F (FxDisplaysTest, SpectrumBandsPastTheLastBinReadTheFloorPlusTilt)
{
    std::vector<float> bins (1024, 512.0f); // every bin at full scale: 0 dB
    // At 48 kHz a bin is 23.4 Hz wide, so even 20 kHz falls in bin 853 and no band runs out. At 8
    // kHz the bins end at 4 kHz, which makes the upper bands look past the data.
    for (const auto rate : { 48000.0, 8000.0 })
    {
        const auto targets = ui::spectrumBandTargets (bins.data(), rate);
        for (int i = 0; i < ui::kSpectrumBands; ++i)
        {
            // The tilt lifts higher bands: 0 dB at band 0, 3 dB at band 25, 6 dB at band 75.
            const auto tilt = 3.0f * std::log2 (1.0f + 0.04f * (float) i);
            const auto firstBin = (int) (20.0 * std::pow (1000.0, i / 150.0) / (rate / 2048.0));
            // At 8 kHz band 115 starts in bin 1021 and reads the tilt alone. Band 116 would start
            // in bin 1069, past the last index 1023, so it reads -120 plus about 7.5 dB.
            const auto expected = firstBin > 1023 ? -120.0f + tilt : tilt;
            EXPECT_NEAR (targets[(size_t) i], expected, 1.0e-3) << "band " << i << " at " << rate << " Hz";
        }
    }
}

TEST_F (FxDisplaysTest, CorrelationOfSameOppositeAndSilentChannels)
{
    std::vector<float> left (512), right (512), silence (512, 0.0f);
    for (int i = 0; i < 512; ++i)
        left[(size_t) i] = std::sin (0.05f * (float) i);
    for (int i = 0; i < 512; ++i)
        right[(size_t) i] = -left[(size_t) i];
    EXPECT_NEAR (ui::stereoCorrelation (left.data(), left.data(), 512), 1.0f, 1.0e-4f);
    EXPECT_NEAR (ui::stereoCorrelation (left.data(), right.data(), 512), -1.0f, 1.0e-4f);
    // Silence has no energy to divide by, so the result must be an exact 0 and not a NaN; hence EQ
    // instead of a tolerance.
    EXPECT_EQ (ui::stereoCorrelation (silence.data(), silence.data(), 512), 0.0f);
}

TEST_F (FxDisplaysTest, OutOfPhaseOutputFillsTheCorrelationBarLeftOfItsCentre)
{
    auto fx = createNativeFx ("velmora.fx.stereoexpander");
    playPreviewTone (*fx, 0.05);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    // Eight blocks make 4096 samples. The buffer is refilled each time because processBlock works
    // in place.
    for (int block = 0; block < 8; ++block)
    {
        for (int i = 0; i < 512; ++i)
        {
            // Counting samples across blocks keeps the sine continuous: block 1 starts at sample
            // 512, where block 0 stopped.
            const auto s = 0.5f * std::sin (0.03f * (float) (block * 512 + i));
            buffer.setSample (0, i, s);
            // The right channel is the exact inverse of the left, which is a correlation of -1.
            buffer.setSample (1, i, -s);
        }
        fx->processBlock (buffer, midi);
    }
    const auto display = ui::createFxDisplay (*fx);
    const auto image = paintDisplay (*display);
    // Row 251 of the 270-pixel image. The centre is at x = 300, so the two probes lie 100 pixels
    // to either side of it.
    const auto barY = 270 - 16 - 3;
    EXPECT_TRUE (image.getPixelAt (200, barY).getRed() > 200) << "amber left of the centre";
    EXPECT_EQ (image.getPixelAt (400, barY), colours::unlitSegment) << "nothing right of it";
}

TEST_F (FxDisplaysTest, ImpulseResponseFilesAreKnownByTheirExtensionInAnyCase)
{
    // The test creates none of these files: the answer has to come from the name. A bare "wav" has
    // no extension, and "room.wav.txt" counts by its last one.
    for (const auto* name : { "room.wav", "ROOM.WAV", "hall.aif", "hall.AIFF", "plate.flac" })
        EXPECT_TRUE (ui::isImpulseResponseFile (juce::File ("/tmp/" + juce::String (name)))) << name;
    for (const auto* name : { "song.mp3", "room.ogg", "wav", "room.wav.txt" })
        EXPECT_FALSE (ui::isImpulseResponseFile (juce::File ("/tmp/" + juce::String (name)))) << name;
}

TEST_F (FxDisplaysTest, ConvolutionDisplayLoadsDroppedAndDraggedFiles)
{
    auto fx = createNativeFx ("velmora.fx.convolution");
    playPreviewTone (*fx, 0.05);
    const auto display = ui::createFxDisplay (*fx);
    // The display comes back as a component, so both drop interfaces are reached by a cross-cast.
    // The pointers belong to the display and last as long as it does.
    auto* files = dynamic_cast<juce::FileDragAndDropTarget*> (display.get());
    auto* drags = dynamic_cast<juce::DragAndDropTarget*> (display.get());
    ASSERT_NE (files, nullptr);
    ASSERT_NE (drags, nullptr);

    scratch().createDirectory();
    const auto fromDesktop = scratch().getChildFile ("Hall.WAV");
    const auto fromLibrary = scratch().getChildFile ("plate.wav");
    writeImpulse (fromDesktop, 0.5);
    writeImpulse (fromLibrary, 0.25);

    // Without a response the middle of the picture holds only the drop hint.
    const auto overviewShows = [] (const juce::Image& image)
    {
        // Ten pixels across the middle of the 600 by 270 picture; one clearly blue pixel is
        // enough, so a narrow gap in the drawn response does not matter.
        for (int x = 295; x < 305; ++x)
            if (image.getPixelAt (x, 135).getBlue() > 150)
                return true;
        return false;
    };
    EXPECT_FALSE (overviewShows (paintDisplay (*display)));

    EXPECT_TRUE (files->isInterestedInFileDrag ({ fromDesktop.getFullPathName() }));
    EXPECT_FALSE (files->isInterestedInFileDrag ({ scratch().getChildFile ("song.mp3").getFullPathName() }));
    // Enter before drop is the order in which JUCE reports a real drag.
    files->fileDragEnter ({ fromDesktop.getFullPathName() }, 10, 10);
    files->filesDropped ({ fromDesktop.getFullPathName() }, 10, 10);
    // The effect keeps the path as a property of its state tree, which is where the test can see
    // that the load was accepted.
    EXPECT_EQ (fx->apvts.state.getProperty ("irFilePath").toString(), fromDesktop.getFullPathName());
    EXPECT_TRUE (overviewShows (paintDisplay (*display))) << "the response's overview";

    // The overview is read once per path: a file changed on disk under the
    // same path keeps the picture until another path is loaded.
    fromDesktop.replaceWithText ("no longer audio");
    EXPECT_TRUE (overviewShows (paintDisplay (*display))) << "read again although the path did not change";
    // Makes the file a valid response again, since the text above replaced its audio.
    writeImpulse (fromDesktop, 0.5);

    using Source = juce::DragAndDropTarget::SourceDetails;
    const auto source = [] (const juce::String& text) { return Source (text, nullptr, { 5, 5 }); };
    // An internal drag needs both the file prefix and a known extension. The next two lines break
    // one condition each: a wrong extension, then the prefix of an insert drag.
    EXPECT_TRUE (drags->isInterestedInDragSource (source ("VELMORA_FILE:" + fromLibrary.getFullPathName())));
    EXPECT_FALSE (drags->isInterestedInDragSource (source ("VELMORA_FILE:" + scratch().getChildFile ("a.mp3").getFullPathName())));
    EXPECT_FALSE (drags->isInterestedInDragSource (source ("VELMORA_FX:velmora.fx.delay")));
    drags->itemDropped (source ("VELMORA_FILE:" + fromLibrary.getFullPathName()));
    EXPECT_EQ (fx->apvts.state.getProperty ("irFilePath").toString(), fromLibrary.getFullPathName());

    // A file the effect cannot read changes nothing.
    const auto broken = scratch().getChildFile ("broken.wav");
    broken.replaceWithText ("not audio");
    // The name passes the extension test, so the refusal has to come from reading the content, and
    // the path loaded before must survive it.
    files->filesDropped ({ broken.getFullPathName() }, 10, 10);
    EXPECT_EQ (fx->apvts.state.getProperty ("irFilePath").toString(), fromLibrary.getFullPathName());
}
