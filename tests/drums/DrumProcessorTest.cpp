/*
 * Plays notes through the drum processor and checks sample positions, pad hits, voice counts,
 * mixing, programs and saved state. The audio tests build a PreparedDrums, set parameters by id,
 * then call render, which splits the length into blocks and puts the notes at their offsets.
 * Voices and settings carry over from one render to the next on the same object, so the order of
 * calls within a test matters. Parameter ids such as p04_pan count pads from 1, while method
 * arguments and hit counts use indices from 0, so note 39 is pad 3 and its ids start with p04.
 */
#include "DrumTestSupport.h"
#include "support/CorruptStates.h"

#include "drums/FactoryKits.h"

#include <cmath>

using namespace veldrum;
using drumtest::DrumsTest;
using drumtest::PreparedDrums;

namespace
{
// Kit 0 with the master section and the speaker neutral, so the voice sum is heard as is.
void neutralMaster (PreparedDrums& d)
{
    d.set ("glue", 0.0f);
    d.set ("mdrive", 0.0f);
    d.set ("limiter", 0.0f);
    d.set ("master_out", 0.0f);
    d.set ("spkModel", 0.0f);
}

// Compares with exact zero and leaves out the sample at end, so a caller can ask for silence right
// up to a note. The value of end must not exceed the buffer length.
bool silentBefore (const juce::AudioBuffer<float>& b, int end)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < end; ++i)
            if (b.getSample (c, i) != 0.0f)
                return false;
    return true;
}
} // namespace

TEST_F (DrumsTest, ReportsItselfToTheHost)
{
    auto processor = createVelmoraDrumsProcessor();
    ASSERT_NE (processor, nullptr);
    EXPECT_EQ (processor->getName(), "Drum Synth");
    EXPECT_TRUE (processor->acceptsMidi());
    EXPECT_FALSE (processor->producesMidi());
    EXPECT_TRUE (processor->hasEditor());
    EXPECT_EQ (processor->getTailLengthSeconds(), 4.0);
    EXPECT_EQ (processor->getNumPrograms(), 32);
    EXPECT_EQ (processor->getTotalNumOutputChannels(), 2);
    EXPECT_EQ (processor->getTotalNumInputChannels(), 0);

    juce::AudioProcessor::BusesLayout mono, none;
    // One layout offers a mono output and the other has no output bus at all; both must be
    // refused, which leaves the host with stereo.
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    EXPECT_FALSE (processor->checkBusesLayoutSupported (mono));
    EXPECT_FALSE (processor->checkBusesLayoutSupported (none));

    auto& drums = static_cast<VelmoraDrumsProcessor&> (*processor);
    EXPECT_EQ (drums.getPresetName(), factoryKit (0).name);
    EXPECT_EQ (drums.getBankName(), "Classic Analog");
    EXPECT_TRUE (drums.isSpeakerAvailable());
}

TEST_F (DrumsTest, NotesThirtySixToFiftyOneTriggerTheirPads)
{
    PreparedDrums d;
    std::vector<drumtest::Note> notes;
    // Notes 35 and 52 lie just outside the pad range on either side, so they must add no hit. Pad
    // 0 is struck at sample 10 and again at sample 170, which gives its count of 2.
    for (int note = 35; note <= 52; ++note)
        notes.push_back ({ (note - 35) * 10, note, 100 });
    notes.push_back ({ 300, 40, 0 }); // a note-on of velocity 0 is a note-off
    notes.push_back ({ 170, 36, 100 }); // two note-ons at one position both count
    d.render (notes, 512);
    for (int pad = 0; pad < numPads; ++pad)
        EXPECT_EQ (d.processor.getPadHits (pad), pad == 0 ? 2u : 1u) << pad;
    // Seventeen hits leave sixteen voices, so the second strike of pad 0 must not add another
    // voice. The 512 samples are short enough for all sixteen to be sounding still.
    EXPECT_EQ (d.processor.getActiveVoiceCount(), 16);
}

TEST_F (DrumsTest, ANoteIsHeardFromItsSamplePosition)
{
    PreparedDrums d;
    // Exact silence is asked for below, so the master and speaker stages are set neutral before
    // the first render.
    neutralMaster (d);
    const auto out = d.render ({ { 100, 38, 127 } }, 512);
    EXPECT_TRUE (silentBefore (out, 100));
    EXPECT_NE (out.getSample (0, 100), 0.0f);
    EXPECT_EQ (d.processor.getPadHits (2), 1u);
}

TEST_F (DrumsTest, RendersAreBitIdenticalForIdenticalInput)
{
    const std::vector<drumtest::Note> notes { { 0, 36, 127 }, { 0, 38, 90 }, { 700, 42, 64 }, { 1500, 51, 127 }, { 3000, 39, 110 } };
    PreparedDrums a, b;
    for (auto* d : { &a, &b })
    {
        // The program is chosen before the speaker values are set, so that loading the kit cannot
        // replace them.
        d->processor.setCurrentProgram (14);
        d->set ("spkModel", 4.0f);
        d->set ("spkRoom", 0.5f);
        d->set ("spkHiss", 0.3f);
    }
    // 22050 samples make 43 full blocks of 512 and a last one of 34, so a short block is compared
    // as well. With hiss and room turned on, both processors must start their noise and their
    // memory from the same state.
    const auto first = a.render (notes, 22050);
    const auto second = b.render (notes, 22050);
    // A byte compare is stricter than float equality: it tells 0.0 from -0.0, and it would accept
    // NaN if the bits agree.
    for (int c = 0; c < 2; ++c)
        ASSERT_EQ (0, std::memcmp (first.getReadPointer (c), second.getReadPointer (c), sizeof (float) * 22050)) << c;
}

TEST_F (DrumsTest, RetriggersUseFreshNoise)
{
    PreparedDrums d;
    neutralMaster (d);
    d.set ("p04_pan", 0.0f);
    const auto first = d.render ({ { 0, 39, 127 } }, 2048);
    const auto second = d.render ({ { 0, 39, 127 } }, 2048);
    // The pad is centred so that the left channel carries it. Two silent buffers would be equal,
    // so this also fails if the pad makes no sound.
    EXPECT_NE (0, std::memcmp (first.getReadPointer (0), second.getReadPointer (0), sizeof (float) * 2048));
}

TEST_F (DrumsTest, ClosedHatChokesTheOpenHat)
{
    PreparedDrums d;
    neutralMaster (d);
    d.render ({ { 0, 40, 127 } }, 512);
    d.render ({ { 0, 39, 127 } }, 512);
    // The open hat fades with its 20 ms release; the closed one ends by itself
    // after 80 ms; without the choke the open hat would ring for 400 ms.
    d.render ({}, 44100 / 5);
    // Since the closed hat's strike 512 + 8820 samples have passed, about 212 ms. That is longer
    // than the closed hat's 80 ms and well short of the open hat's 400 ms, so a count of 0 needs
    // the choke.
    EXPECT_EQ (d.processor.getActiveVoiceCount(), 0);

    d.render ({ { 0, 40, 127 } }, 512);
    d.render ({ { 0, 40, 127 } }, 512); // retrigger does not choke itself
    EXPECT_EQ (d.processor.getActiveVoiceCount(), 1);
}

TEST_F (DrumsTest, PanLawAndMuteAndSolo)
{
    PreparedDrums d;
    neutralMaster (d);
    // Hard left must leave exactly nothing on the right. The pan stays there for the rest of the
    // test, which is why the later checks read channel 0.
    d.set ("p01_pan", -1.0f);
    auto out = d.render ({ { 0, 36, 127 } }, 1024);
    EXPECT_EQ (out.getMagnitude (1, 0, 1024), 0.0f);
    EXPECT_GT (out.getMagnitude (0, 0, 1024), 0.1f);

    d.set ("p01_mute", 1.0f);
    out = d.render ({ { 0, 36, 127 } }, 1024);
    // The earlier hit was still in the same processor, so an exact zero also means that the mute
    // takes hold from the first sample, without a fade.
    EXPECT_EQ (out.getMagnitude (0, 0, 1024), 0.0f);
    EXPECT_EQ (d.processor.getActiveVoiceCount(), 1); // still runs, unheard

    d.set ("p01_mute", 0.0f);
    // Soloing pad 1, which is not struck, must silence pad 0 although its own mute is off again.
    d.set ("p02_solo", 1.0f);
    out = d.render ({ { 0, 36, 127 } }, 1024);
    EXPECT_EQ (out.getMagnitude (0, 0, 1024), 0.0f);
}

TEST_F (DrumsTest, OutputGainAndLimiter)
{
    PreparedDrums loud, quiet;
    neutralMaster (loud);
    neutralMaster (quiet);
    quiet.set ("master_out", -24.0f);
    const auto a = loud.render ({ { 0, 36, 127 } }, 2048);
    const auto b = quiet.render ({ { 0, 36, 127 } }, 2048);
    // -24 dB is a factor of 10^(-24/20) = 10^-1.2, about 0.063. Both processors render the same
    // hit, so the ratio of their peaks is the output gain alone.
    EXPECT_NEAR (b.getMagnitude (0, 0, 2048) / a.getMagnitude (0, 0, 2048), std::pow (10.0, -1.2), 1e-4);

    PreparedDrums limited;
    neutralMaster (limited);
    limited.set ("limiter", 1.0f);
    limited.set ("master_out", 6.0f);
    // Pad level and master output are both raised by 6 dB and three pads are struck together, so
    // that the sum goes over the ceiling of 0.97.
    limited.set ("p01_level", 6.0f);
    const auto c = limited.render ({ { 0, 36, 127 }, { 0, 41, 127 }, { 0, 49, 127 } }, 8192);
    EXPECT_LE (c.getMagnitude (0, 0, 8192), 0.97f + 1e-6f);
    // A gain below 1 shows that the limiter was at work, not merely that the mix stayed under the
    // ceiling.
    EXPECT_LT (limited.processor.getLimiterGainShown(), 1.0f);
}

TEST_F (DrumsTest, SpeakerModelChangesTheSound)
{
    PreparedDrums plain, radio;
    radio.set ("spkModel", 5.0f);
    const auto a = plain.render ({ { 0, 36, 127 } }, 8192);
    const auto b = radio.render ({ { 0, 36, 127 } }, 8192);
    EXPECT_NE (0, std::memcmp (a.getReadPointer (0), b.getReadPointer (0), sizeof (float) * 8192));
}

TEST_F (DrumsTest, AllPadsAtExtremesStayFinite)
{
    PreparedDrums d (48000.0, 256);
    d.set ("master_out", 6.0f);
    d.set ("mdrive", 1.0f);
    d.set ("glue", 1.0f);
    d.set ("spkModel", 7.0f);
    d.set ("spkDrive", 1.0f);
    for (int pad = 1; pad <= 16; ++pad)
    {
        const auto p = juce::String (pad).paddedLeft ('0', 2);
        // The joined string is a temporary that lives until the end of the full statement, so its
        // raw pointer is valid for the length of the call and must not be kept.
        d.set (("p" + p + "_level").toRawUTF8(), 6.0f);
        d.set (("p" + p + "_reso").toRawUTF8(), 1.0f);
        d.set (("p" + p + "_fold").toRawUTF8(), 1.0f);
    }
    std::vector<drumtest::Note> notes;
    // Sixty-four hits strike each pad four times, the last at sample 63 * 700 = 44100. The rest of
    // the two seconds lets the tails run out at extreme settings.
    for (int i = 0; i < 64; ++i)
        notes.push_back ({ i * 700, 36 + i % 16, 127 });
    const auto out = d.render (notes, 96000);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < out.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (out.getSample (c, i))) << i;
}

TEST_F (DrumsTest, ProgramsNamesStepsAndBanks)
{
    VelmoraDrumsProcessor p;
    EXPECT_EQ (p.getProgramName (5), factoryKit (5).name + " [Techno & House]");
    EXPECT_EQ (p.getProgramName (32), "");
    EXPECT_EQ (p.getProgramName (-1), "");

    // Stepping wraps round at both ends, from 0 back to 31 and on to 0 again, whereas
    // setCurrentProgram(100) further down stops at the last program.
    p.stepProgram (-1);
    EXPECT_EQ (p.getCurrentProgram(), 31);
    p.stepProgram (1);
    EXPECT_EQ (p.getCurrentProgram(), 0);

    // Selecting a bank loads a program from it: bank 6 gives 25. The out-of-range bank 40 is not
    // ignored but ends on program 29.
    p.selectBank (6);
    EXPECT_EQ (p.getCurrentProgram(), 25);
    EXPECT_EQ (p.getCurrentBank(), 6);
    EXPECT_EQ (p.getPresetName(), factoryKit (25).name);
    p.selectBank (40);
    EXPECT_EQ (p.getCurrentProgram(), 29);

    p.setCurrentProgram (100);
    EXPECT_EQ (p.getCurrentProgram(), 31);
    drumtest::expectSameSound (p.currentPatch().values, factoryKit (31).values);
}

TEST_F (DrumsTest, PadParamsByPadAndRow)
{
    VelmoraDrumsProcessor p;
    p.setPadParam (3, rowCutoff, 1234.0f);
    EXPECT_NEAR (p.getPadParam (3, rowCutoff), 1234.0f, 0.5f);
    // Pad index 16 is one past the last pad and reaches the master values through the same pair of
    // methods.
    p.setPadParam (16, masterOut, -6.0f);
    EXPECT_NEAR (p.getPadParam (16, masterOut), -6.0f, 1e-4f);
    // The engine is a stepped value, so 2.4 is stored as 2. The cutoff above moves only by
    // rounding in its normalised form, hence its tolerance.
    p.setPadParam (0, rowEngine, 2.4f);
    EXPECT_EQ (p.getPadParam (0, rowEngine), 2.0f);
}

TEST_F (DrumsTest, AuditionsPlayInTheNextBlock)
{
    const struct
    {
        int pad;
        float velocity;
        int hitPad;
    } cases[] = { { 20, 1.0f, 15 }, { -3, 1.0f, 0 }, { 5, 0.5f, 5 }, { 7, 0.003f, -1 } };
    for (const auto& c : cases)
    {
        // A new processor for each case keeps hits from adding up across cases.
        PreparedDrums d;
        d.processor.auditionPad (c.pad, c.velocity);
        d.render ({}, 64);
        for (int pad = 0; pad < numPads; ++pad)
            EXPECT_EQ (d.processor.getPadHits (pad), pad == c.hitPad ? 1u : 0u) << c.pad << " " << pad;
    }
}

TEST_F (DrumsTest, CompareSlotsSwitchBetweenTwoSounds)
{
    VelmoraDrumsProcessor p;
    p.setCurrentProgram (3);
    const auto a = p.currentPatch().values;

    // The first switch to slot B must start it with the sound of slot A, so switching by itself
    // changes nothing that is heard.
    p.toggleCompareSlot();
    EXPECT_TRUE (p.isCompareSlotB());
    EXPECT_EQ (p.currentPatch().values, a);

    p.setPadParam (0, rowTune, 60.0f);
    // The values are copied here, so later switches cannot change what they are compared with.
    const auto b = p.currentPatch().values;
    p.toggleCompareSlot();
    EXPECT_FALSE (p.isCompareSlotB());
    EXPECT_EQ (p.currentPatch().values, a);
    p.toggleCompareSlot();
    EXPECT_EQ (p.currentPatch().values, b);

    // Loading a program while slot B is active goes back to slot A.
    p.setCurrentProgram (4);
    EXPECT_FALSE (p.isCompareSlotB());
}

TEST_F (DrumsTest, StateRoundTripsParametersAndProperties)
{
    VelmoraDrumsProcessor source;
    // The kit is loaded first and edited afterwards, so the restored state has to bring back both
    // the program number and values that differ from that kit.
    source.setCurrentProgram (22);
    source.setPadParam (9, rowDecay, 1.25f);
    source.setSelectedPad (7);
    auto* model = source.getTree().getParameter ("spkRoom");
    model->setValueNotifyingHost (0.42f);
    juce::MemoryBlock state;
    source.getStateInformation (state);

    VelmoraDrumsProcessor restored;
    restored.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (restored.getCurrentProgram(), 22);
    EXPECT_EQ (restored.getCurrentBank(), source.getCurrentBank());
    EXPECT_EQ (restored.getPresetName(), source.getPresetName());
    EXPECT_EQ (restored.getBankName(), source.getBankName());
    EXPECT_EQ (restored.getSelectedPad(), 7);
    const auto& from = source.getParameters();
    const auto& to = restored.getParameters();
    ASSERT_EQ (from.size(), to.size());
    for (int i = 0; i < from.size(); ++i)
        EXPECT_NEAR (from[i]->getValue(), to[i]->getValue(), 1e-6f) << i;
}

TEST_F (DrumsTest, RestoredPropertiesAreClampedAndJunkIsIgnored)
{
    VelmoraDrumsProcessor source;
    juce::MemoryBlock state;
    source.getStateInformation (state);
    auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (xml, nullptr);
    // Both numbers are beyond their range and must come back as the last valid index, 31 and 15.
    xml->setAttribute ("currentProgram", 99);
    xml->setAttribute ("selectedPad", 20);
    juce::MemoryBlock edited;
    juce::AudioProcessor::copyXmlToBinary (*xml, edited);

    VelmoraDrumsProcessor restored;
    restored.setStateInformation (edited.getData(), (int) edited.getSize());
    EXPECT_EQ (restored.getCurrentProgram(), 31);
    EXPECT_EQ (restored.getSelectedPad(), 15);

    VelmoraDrumsProcessor untouched;
    // Starting from program 9 rather than the first one means that a silent reset to the default
    // would be noticed too.
    untouched.setCurrentProgram (9);
    const char junk[] = "definitely not a state";
    untouched.setStateInformation (junk, (int) sizeof (junk));
    // This one is a well-formed state container with a foreign root tag, so it gets past the
    // binary header and must be turned down by its name.
    juce::XmlElement other ("SOMETHING_ELSE");
    juce::MemoryBlock wrong;
    juce::AudioProcessor::copyXmlToBinary (other, wrong);
    untouched.setStateInformation (wrong.getData(), (int) wrong.getSize());
    untouched.setStateInformation (nullptr, 0);
    EXPECT_EQ (untouched.getCurrentProgram(), 9);
    drumtest::expectSameSound (untouched.currentPatch().values, factoryKit (9).values);
}

TEST_F (DrumsTest, NoCorruptStateCrashesOrSilencesIt)
{
    velmora::test::expectCorruptStatesAreSurvived ([] { return std::make_unique<VelmoraDrumsProcessor>(); },
                                                   { "currentProgram", "currentBank", "selectedPad" }, 36, 4.0f);
}

TEST_F (DrumsTest, EverySpeakerParameterTypedInComesBackAsShown)
{
    VelmoraDrumsProcessor processor;
    juce::Array<juce::AudioProcessorParameter*> speaker;
    for (const auto* id : retrospeaker::parameterIds)
        speaker.add (processor.getTree().getParameter (id));
    // An id that the parameter tree does not know gives a null pointer, so this catches a speaker
    // parameter missing from the processor.
    EXPECT_FALSE (speaker.contains (nullptr));
    EXPECT_EQ (velmora::test::textsThatDoNotRoundTrip (speaker).joinIntoString ("\n"), "");
}
