/*
 * Drives a SoundFontPlayer through its public calls and checks the voices it starts, the audio it
 * renders and the data it holds. Most tests build constant-level sample data in memory, wrap it in
 * a player running at 48 kHz, start notes and then either read the voice slots directly or render
 * and look at single frames. A constant sample makes an output frame a plain product of gains, so
 * expected levels can be worked out by hand. Slot order matters: many checks name a slot by its
 * index, so adding or reordering note-ons in a test changes what those checks look at.
 */
#include "instruments/soundfont/SoundFontPlayer.h"
#include "tests/instruments/SoundFontTestBank.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace velmora;
using velmora::test::sf2Gen;
using velmora::test::TestSf2;

namespace
{
using Player = SoundFontPlayer;

// Data with one preset whose zones are given; pcm is a constant 0.5 over `points`.
Player::DataPtr dataWithZones (std::vector<SoundFontZone> zones, size_t points = 48000)
{
    // The sample level is the same at every point, so neither playback position nor interpolation
    // changes the output, and a level read from a render shows only the gains and the envelope.
    auto data = std::make_shared<SoundFontData>();
    data->name = "Test";
    data->pcm = std::make_shared<const SamplePoints> (points, 0.5f);
    SoundFontPreset preset { 0, 7, "Piano", std::move (zones) };
    data->banks.push_back ({ 0, soundFontBankName (0), { preset } });
    return data;
}

// The zone's rate equals the rate playerWith sets, so a note at key 60 moves one sample point per
// output frame. Tests count on this when they turn frames into positions, such as 1000 points
// lasting 1000 frames.
SoundFontZone zoneOver (unsigned int start, unsigned int end)
{
    SoundFontZone z;
    z.start = start;
    z.end = end;
    z.loopStart = start;
    z.loopEnd = end;
    z.sampleRate = 48000.0;
    return z;
}

// A failed load is reported with EXPECT_TRUE because the ASSERT macros return without a value and
// cannot be used in a function that returns the player.
std::unique_ptr<Player> playerWith (Player::DataPtr data)
{
    auto player = std::make_unique<Player>();
    player->setSampleRate (48000.0);
    EXPECT_TRUE (player->loadData (std::move (data)));
    return player;
}

// Renders in blocks of at most 256 frames, as a host would, so voice state has to carry over from
// block to block; 2000 frames become seven full blocks and one of 208. The buffer is cleared first
// because a new AudioBuffer's contents are undefined. The default track of -1 leaves no track out.
juce::AudioBuffer<float> render (Player& player, int samples, int track = -1)
{
    juce::AudioBuffer<float> out (2, samples);
    out.clear();
    for (int pos = 0; pos < samples; pos += 256)
        player.renderNextBlock (out, pos, std::min (256, samples - pos), track);
    return out;
}

// Counts voice slots, not notes: a note that matches two zones adds two.
int activeCount (const Player& p)
{
    int n = 0;
    for (const auto& v : p.getVoices())
        n += v.active ? 1 : 0;
    return n;
}

// Frequency of a clean periodic signal from interpolated upward zero crossings.
double zeroCrossingFrequency (const float* x, int from, int to, double rate)
{
    // Negative means no crossing found yet, which no real crossing time can be, since times start
    // at `from`.
    double first = -1, last = -1;
    int crossings = 0;
    for (int i = from + 1; i < to; ++i)
        if (x[i - 1] < 0 && x[i] >= 0)
        {
            // The straight line between the two points gives the crossing's fraction of a frame:
            // from -0.25 to 0.75 it is -0.25 / -1.0 = 0.25, a quarter of the way. Whole frames
            // would be too coarse at 880 Hz, where a period is only about 54.5 frames.
            const double t = (i - 1) + x[i - 1] / (x[i - 1] - x[i]);
            if (first < 0)
                first = t;
            last = t;
            ++crossings;
        }
    // N crossings enclose N - 1 periods: three crossings spread over 109.09 frames at 48 kHz give
    // 2 * 48000 / 109.09 = 880 Hz. With fewer than two there is no period to measure, and
    // returning 0 avoids dividing by a zero span.
    return crossings > 1 ? (crossings - 1) * rate / (last - first) : 0.0;
}
} // namespace

// Values out of range are pulled to the nearest limit, not refused, and getModifiers returns the
// limited value. Each field set here is pushed past one end of its range only.
TEST (SoundFontPlayer, SetModifiersClampsEveryField)
{
    Player player;
    Player::Modifiers m;
    m.maxPolyphony = 100;
    m.filterCutoffHz = 10;
    m.gainDb = 40;
    m.coarseTune = -99;
    m.envAttackSec = 0;
    m.loopOverride = 9;
    player.setModifiers (m);
    EXPECT_EQ (player.getModifiers().maxPolyphony, 48);
    EXPECT_FLOAT_EQ (player.getModifiers().filterCutoffHz, 40.0f);
    EXPECT_FLOAT_EQ (player.getModifiers().gainDb, 12.0f);
    EXPECT_EQ (player.getModifiers().coarseTune, -24);
    EXPECT_FLOAT_EQ (player.getModifiers().envAttackSec, 0.001f);
    EXPECT_EQ (player.getModifiers().loopOverride, 3);
}

// Selection works with positions in the sorted bank and preset lists, not with the MIDI bank and
// program numbers, and a position outside a list falls to its nearest end.
TEST (SoundFontPlayer, NamesAndSelection)
{
    Player empty;
    EXPECT_EQ (empty.currentBankName(), "No SF2");
    EXPECT_EQ (empty.currentPresetName(), "Empty");
    EXPECT_TRUE (empty.presetNamesForBank (0).isEmpty());
    // The arguments are channel, note, velocity, pan and track. With no data loaded the call has
    // to return without taking a voice.
    empty.noteOn (0, 60, 1.0f, 0, 0);
    EXPECT_EQ (activeCount (empty), 0);

    auto bank = TestSf2::sine();
    // These three presets sort into two banks: bank 0 with Piano, and bank 128 with Kit and Kit 2.
    bank.presets = { { "Piano", 7, 0, { { sf2Gen (41, 0) } } },
                     { "Kit", 0, 128, { { sf2Gen (41, 0) } } },
                     { "Kit 2", 1, 128, { { sf2Gen (41, 0) } } } };
    const auto bytes = bank.build();
    Player player;
    ASSERT_TRUE (player.loadFromMemory (bytes.data(), bytes.size(), "n", "p"));
    EXPECT_EQ (player.presetNamesForBank (0), juce::StringArray ({ "007 Piano" }));
    // Bank position 5 is limited to 1, the last bank, and preset position 2 to 1, the last preset
    // of that bank. The preset limit therefore depends on the bank having been settled first.
    player.setBankAndPreset (5, 2);
    EXPECT_EQ (player.getBankIndex(), 1);
    EXPECT_EQ (player.getPresetIndex(), 1);
    EXPECT_EQ (player.currentBankName(), "Bank 128 (Drums)");
    EXPECT_EQ (player.currentPresetName(), "Kit 2");
    player.setBankAndPreset (-3, -1);
    EXPECT_EQ (player.currentPresetName(), "Piano");
}

// Key 81 is 12 semitones above the root, a ratio of 2, and the 44.1 kHz sample plays at 48 kHz, so
// the voice moves 2 * 44100 / 48000 = 1.8375 points per frame. The 24000 frames rendered use up
// exactly the sample's 44100 points; a longer render would measure silence at its end.
TEST (SoundFontPlayer, PlaysTheRightPitchAndPan)
{
    const auto bytes = TestSf2::sine().build();
    Player player;
    player.setSampleRate (48000.0);
    ASSERT_TRUE (player.loadFromMemory (bytes.data(), bytes.size(), "n", "p"));

    player.noteOn (0, 81, 1.0f, 0.0f, 0); // an octave above the root key 69
    auto out = render (player, 24000);
    // Measuring starts 50 ms in, after the attack, and allows 0.2 percent, or 1.76 Hz.
    EXPECT_NEAR (zeroCrossingFrequency (out.getReadPointer (0), 2400, 24000, 48000.0), 880.0, 880.0 * 0.002);
    EXPECT_NEAR (out.getMagnitude (0, 2400, 20000), out.getMagnitude (1, 2400, 20000), 1e-4);

    // Pan 0 gives 0.707 on both sides; pan 1 gives the right side only.
    auto flat = playerWith (dataWithZones ({ zoneOver (0, 48000) }));
    flat->noteOn (0, 60, 1.0f, 0.0f, 0);
    auto centre = render (*flat, 2000);
    // The expected level is 0.5 * 0.68 * 0.707, about 0.240. Frame 1000 is some 21 ms in, when the
    // envelope has reached its full level.
    EXPECT_NEAR (centre.getSample (0, 1000), 0.5f * 0.68f * std::cos (juce::MathConstants<float>::pi / 4), 1e-4);
    // Without this the centred note would still sound and add to both sides of the next render.
    flat->killAllVoices();
    flat->noteOn (0, 60, 1.0f, 1.0f, 0);
    auto hardRight = render (*flat, 2000);
    EXPECT_NEAR (hardRight.getSample (0, 1000), 0.0f, 1e-6);
    EXPECT_NEAR (hardRight.getSample (1, 1000), 0.5f * 0.68f, 1e-4);
}

// The gain is the velocity raised to 1.5, with velocities under 0.05 treated as 0.05. So 64/127
// gives 0.358, while 0 and 6/127 (0.047) both give 0.0112 and stay faintly audible. A sensitivity
// of 0 makes the gain 1 for a soft note too.
TEST (SoundFontPlayer, VelocityCurve)
{
    auto player = playerWith (dataWithZones ({ zoneOver (0, 48000) }));
    // Voices are ended first so that the only active slot belongs to the new note. A result of -1
    // means no voice started, and it cannot be mistaken for a gain.
    auto gainFor = [&] (float velocity) {
        player->killAllVoices();
        player->noteOn (0, 60, velocity, 0, 0);
        for (const auto& v : player->getVoices())
            if (v.active)
                return v.velocityGain;
        return -1.0f;
    };
    EXPECT_NEAR (gainFor (64.0f / 127.0f), std::pow (64.0f / 127.0f, 1.5f), 1e-5);
    EXPECT_NEAR (gainFor (64.0f / 127.0f), 0.358f, 1e-3);
    EXPECT_NEAR (gainFor (0.0f), std::pow (0.05f, 1.5f), 1e-6);
    EXPECT_NEAR (gainFor (6.0f / 127.0f), std::pow (0.05f, 1.5f), 1e-6);
    EXPECT_NEAR (gainFor (1.0f), 1.0f, 1e-6);

    auto mods = player->getModifiers();
    mods.velocitySens = 0;
    player->setModifiers (mods);
    EXPECT_NEAR (gainFor (0.1f), 1.0f, 1e-6);
}

TEST (SoundFontPlayer, MonoModeReleasesEveryVoiceFast)
{
    auto player = playerWith (dataWithZones ({ zoneOver (0, 48000) }));
    player->noteOn (1, 60, 1.0f, 0, 0);
    player->noteOn (2, 61, 1.0f, 0, 5);
    Player::Modifiers m;
    m.maxPolyphony = 1;
    // The limit drops to one after both notes have started, so the third note-on finds more voices
    // than are allowed. The three notes use different channels and tracks, which rules out the
    // same-channel rule as the cause.
    player->setModifiers (m);
    player->noteOn (3, 62, 1.0f, 0, 3);

    // Both older voices were sent into a fast release, whatever their track;
    // the oldest releasing one made room for the new note at once.
    const auto& voices = player->getVoices();
    EXPECT_EQ (voices[0].note, 62);
    EXPECT_NE (voices[0].stage, Player::releaseStage);
    EXPECT_EQ (voices[1].stage, Player::releaseStage);
    EXPECT_TRUE (voices[1].fastRelease);
    // 25 ms of a release that falls by e^-5 every 12 ms leaves e^-10.4, about 0.00003 of the
    // starting level.
    render (*player, 48 * 25); // e^-5 per 12 ms down to the silence threshold
    EXPECT_FALSE (voices[1].active);
}

// When the limit is reached, a releasing voice gives way before a sounding one, and among equals
// the oldest goes. The notes are listed in slot order, so a newcomer shows up in the place of the
// voice it replaced.
TEST (SoundFontPlayer, StealsTheOldestReleasingVoiceFirst)
{
    auto player = playerWith (dataWithZones ({ zoneOver (0, 48000) }));
    Player::Modifiers m;
    m.maxPolyphony = 3;
    player->setModifiers (m);
    for (int ch = 0; ch < 3; ++ch)
        player->noteOn (ch, 60 + ch, 1.0f, 0, 0);
    player->noteOn (3, 70, 1.0f, 0, 0);
    auto notes = [&] {
        std::vector<int> n;
        for (const auto& v : player->getVoices())
            if (v.active)
                n.push_back (v.note);
        return n;
    };
    EXPECT_EQ (notes(), (std::vector<int> { 70, 61, 62 })); // the oldest went at once

    player->noteOff (2, 0); // note 62 releases although note 61 is older
    player->noteOn (4, 72, 1.0f, 0, 0);
    EXPECT_EQ (notes(), (std::vector<int> { 70, 61, 72 }));
}

// noteOff takes a channel and a track and gives no key, so it ends what that channel holds on that
// track; a track of -1 matches every track. A one-shot zone ignores it.
TEST (SoundFontPlayer, NoteOffAndSameChannelNotes)
{
    auto oneShot = zoneOver (0, 48000);
    oneShot.oneShot = true;
    oneShot.keyLo = oneShot.keyHi = 40;
    auto normal = zoneOver (0, 48000);
    normal.keyLo = 41;
    auto player = playerWith (dataWithZones ({ oneShot, normal }));
    // Key 40 matches only the one-shot zone and key 50 only the normal one, so the three notes
    // fill slots 0, 1 and 2 in this order.
    player->noteOn (5, 40, 1.0f, 0, 1);
    player->noteOn (6, 50, 1.0f, 0, 1);
    player->noteOn (6, 50, 1.0f, 0, 2);
    const auto& v = player->getVoices();
    player->noteOff (5, 1);
    EXPECT_NE (v[0].stage, Player::releaseStage); // one-shot
    player->noteOff (6, 1);
    EXPECT_EQ (v[1].stage, Player::releaseStage);
    // An ordinary note-off uses the normal release; the fast one belongs to voices that are cut to
    // make way.
    EXPECT_FALSE (v[1].fastRelease);
    EXPECT_NE (v[2].stage, Player::releaseStage); // other track
    player->noteOff (6, -1);
    EXPECT_EQ (v[2].stage, Player::releaseStage);

    // A new note on the same channel and track ends the previous one.
    player->killAllVoices();
    player->noteOn (7, 50, 1.0f, 0, 0);
    player->noteOn (7, 52, 1.0f, 0, 0);
    EXPECT_EQ (v[0].stage, Player::releaseStage);
    EXPECT_NE (v[1].stage, Player::releaseStage);
}

// A zone with length 3 and position 2 plays on the second of every three matching notes, giving 2,
// 5 and 8 out of 8. The count has to advance on notes that stay silent too, and ending all voices
// must not reset it.
TEST (SoundFontPlayer, RoundRobinRandomAndRangeSelection)
{
    auto seq = zoneOver (0, 48000);
    seq.seqLength = 3;
    seq.seqPosition = 2;
    seq.keyLo = seq.keyHi = 60;
    auto upper = zoneOver (0, 48000);
    upper.loRand = 0.0f;
    upper.hiRand = 1.0f;
    upper.keyLo = upper.keyHi = 61;
    upper.velLo = 100;
    auto player = playerWith (dataWithZones ({ seq, upper }));

    std::vector<int> sounding;
    for (int i = 1; i <= 8; ++i)
    {
        player->killAllVoices();
        player->noteOn (0, 60, 1.0f, 0, 0);
        if (activeCount (*player) > 0)
            sounding.push_back (i);
    }
    EXPECT_EQ (sounding, (std::vector<int> { 2, 5, 8 }));

    // Velocity 99/127 is just below the zone's lowest of 100 and 127/127 is inside, so only the
    // second note sounds. Its full random range of 0 to 1 must not keep it out.
    player->noteOn (1, 61, 99.0f / 127.0f, 0, 0);
    player->noteOn (2, 61, 1.0f, 0, 0);
    int upperVoices = 0;
    for (const auto& v : player->getVoices())
        upperVoices += (v.active && v.note == 61) ? 1 : 0;
    EXPECT_EQ (upperVoices, 1);
}

// Cuts apply to voices of earlier notes only. If a starting voice could also cut its own note's
// voices, the right half of the pair would silence the left.
TEST (SoundFontPlayer, GroupAndExclusiveCutsSpareTheirOwnNote)
{
    // A stereo pair sharing a class and a self-muting group, as hi-hats are built.
    auto left = zoneOver (0, 24000);
    left.exclusiveClass = 1;
    left.group = 2;
    left.offBy = 2;
    auto right = left;
    right.start = 24000;
    right.end = right.loopEnd = 48000;
    right.loopStart = 24000;
    auto player = playerWith (dataWithZones ({ left, right }));

    player->noteOn (0, 42, 1.0f, 0, 0);
    const auto& v = player->getVoices();
    EXPECT_TRUE (v[0].active && v[1].active);
    EXPECT_NE (v[0].stage, Player::releaseStage);
    EXPECT_NE (v[1].stage, Player::releaseStage);

    // The second note uses another channel, so it is the group and class that end slots 0 and 1,
    // not the same-channel rule. The new pair lands in slots 2 and 3.
    player->noteOn (1, 42, 1.0f, 0, 0);
    EXPECT_EQ (v[0].stage, Player::releaseStage);
    EXPECT_TRUE (v[0].fastRelease);
    EXPECT_EQ (v[1].stage, Player::releaseStage);
    EXPECT_NE (v[2].stage, Player::releaseStage);
    EXPECT_NE (v[3].stage, Player::releaseStage);

    // Another track is not cut.
    player->noteOn (1, 42, 1.0f, 0, 4);
    EXPECT_NE (v[2].stage, Player::releaseStage);
}

TEST (SoundFontPlayer, LoopsAndEnds)
{
    // Loop mode 3 repeats the loop while the note is held and then plays on to the zone's end. At
    // release the position is between 1000 and 2000, so at most 3800 points remain and 4000 frames
    // reach the end. The 5 s release keeps the fade from ending the voice first.
    auto sustainLoop = zoneOver (0, 4800);
    sustainLoop.loopMode = 3;
    sustainLoop.loopStart = 1000;
    sustainLoop.loopEnd = 2000;
    sustainLoop.releaseSec = 5.0f;
    auto player = playerWith (dataWithZones ({ sustainLoop }));
    player->noteOn (0, 60, 1.0f, 0, 0);
    render (*player, 48000); // ten times the sample's length
    ASSERT_TRUE (player->getVoices()[0].active);
    EXPECT_LT (player->getVoices()[0].position, 2000.0);
    player->noteOff (0, 0);
    render (*player, 4000); // plays on past the loop to its end
    EXPECT_FALSE (player->getVoices()[0].active);

    // A zone whose end lies past the data plays up to the data's end.
    auto pastEnd = playerWith (dataWithZones ({ zoneOver (0, 100000) }, 1000));
    pastEnd->noteOn (0, 60, 1.0f, 0, 0);
    const auto out = render (*pastEnd, 2000);
    EXPECT_FALSE (pastEnd->getVoices()[0].active);
    EXPECT_GT (std::abs (out.getSample (0, 990)), 0.1f);
    EXPECT_EQ (out.getSample (0, 1005), 0.0f);

    // Releases fade to silence and free the voice.
    auto released = playerWith (dataWithZones ({ zoneOver (0, 48000) }));
    released->noteOn (0, 60, 1.0f, 0, 0);
    released->noteOff (0, 0);
    render (*released, 4800);
    EXPECT_FALSE (released->getVoices()[0].active);
}

TEST (SoundFontPlayer, EnvelopeStagesAndOverrides)
{
    // At 48 kHz the delay covers frames 0 to 480, the attack 480 to 960, the hold 960 to 1440 and
    // the decay 2400 frames more, to 3840. Frames 400, 720, 1200 and 9000 therefore fall in the
    // delay, mid-attack, the hold and the sustain.
    auto z = zoneOver (0, 48000);
    z.delaySec = 0.01f;
    z.attackSec = 0.01f;
    z.holdSec = 0.01f;
    z.decaySec = 0.05f;
    z.sustainLevel = 0.5f;
    auto player = playerWith (dataWithZones ({ z }));
    player->noteOn (0, 60, 1.0f, 0, 0);
    const auto out = render (*player, 9600);
    const float full = 0.5f * 0.68f * std::cos (juce::MathConstants<float>::pi / 4);
    EXPECT_EQ (out.getSample (0, 400), 0.0f); // delay
    EXPECT_NEAR (out.getSample (0, 720), full * 0.5f, full * 0.05f); // half-way up the attack
    EXPECT_NEAR (out.getSample (0, 1200), full, 1e-4); // hold
    EXPECT_NEAR (out.getSample (0, 9000), full * 0.5f, 1e-3); // sustain

    Player::Modifiers m;
    m.overrideEnv = true;
    m.envAttackSec = 0.001f;
    m.envSustain = 0.25f;
    m.envDecaySec = 0.01f;
    m.loopOverride = 2;
    player->setModifiers (m);
    player->killAllVoices();
    player->noteOn (0, 60, 1.0f, 0, 0);
    // No block is rendered before these checks: noteOn itself puts the overrides into the voice's
    // own zone and picks the first stage. A loopOverride of 2 comes out as loop mode 1.
    const auto& v = player->getVoices()[0];
    EXPECT_FLOAT_EQ (v.zone.delaySec, 0.0f);
    EXPECT_FLOAT_EQ (v.zone.sustainLevel, 0.25f);
    EXPECT_EQ (v.zone.loopMode, 1);
    EXPECT_EQ (v.stage, Player::decayStage); // an attack of 2 ms or less is skipped
}

TEST (SoundFontPlayer, FilterRunsOnlyWhenItWouldBeHeard)
{
    auto z = zoneOver (0, 48000);
    auto player = playerWith (dataWithZones ({ z }));
    // Returns the very first frame of a fresh note, where a filter starting from rest differs from
    // an unfiltered signal even on a constant sample.
    auto steady = [&] {
        player->killAllVoices();
        player->noteOn (0, 60, 1.0f, 0, 0);
        return render (*player, 200).getSample (0, 0);
    };
    const float open = steady();
    Player::Modifiers m;
    m.filterResonance = 0.05f;
    player->setModifiers (m);
    EXPECT_NE (steady(), open); // the filter starts from rest, so the first output differs
    // Resonance goes back to 0 so that the lowered cutoff alone has to switch the filter on.
    m.filterResonance = 0.0f;
    m.filterCutoffHz = 1000.0f;
    player->setModifiers (m);
    EXPECT_NE (steady(), open);
}

TEST (SoundFontPlayer, ZoneOverridesShareTheSampleData)
{
    auto player = playerWith (dataWithZones ({ zoneOver (0, 1000), zoneOver (0, 48000) }));
    const auto loaded = player->getLoadedData();
    // Each pair of limits is given upside down and has its upper end raised to the lower: loop 100
    // to 50 becomes 100 to 100, keys 70 to 10 become 70 to 70. The gain of -100 dB stops at -36
    // dB, a factor of about 0.016.
    Player::ZoneOverride o;
    o.zoneIndex = 0;
    o.loopStartRel = 100;
    o.loopEndRel = 50;
    o.sampleMode = 5;
    o.keyLo = 70;
    o.keyHi = 10;
    o.gainDb = -100;
    o.muted = true;
    Player::ZoneOverride outside = o;
    outside.zoneIndex = 9;
    // The preset has two zones, so the override for index 9 matches none and must be skipped
    // without spoiling the other.
    player->applyZoneOverrides ({ o, outside });

    const auto playing = player->getPlayingData();
    // Overrides go into a new data object, while the loaded one stays as it was for later edits to
    // start from. Only the zone tables are duplicated; the sample points are shared by pointer.
    ASSERT_NE (playing, loaded);
    EXPECT_EQ (playing->pcm, loaded->pcm);
    const auto& edited = playing->banks[0].presets[0].zones[0];
    EXPECT_EQ (edited.loopStart, 100u);
    EXPECT_EQ (edited.loopEnd, 100u);
    EXPECT_EQ (edited.loopMode, 1);
    EXPECT_EQ (edited.keyLo, 70);
    EXPECT_EQ (edited.keyHi, 70);
    EXPECT_NEAR (edited.gain, std::pow (10.0f, -36.0f / 20.0f), 1e-7);
    EXPECT_TRUE (edited.muted);
    EXPECT_EQ (loaded->banks[0].presets[0].zones[0].keyLo, 0);

    // An empty list brings back the loaded object itself, not an equal copy.
    player->applyZoneOverrides ({});
    EXPECT_EQ (player->getPlayingData(), loaded);
}

TEST (SoundFontPlayer, CopiesZoneAudioAndState)
{
    auto player = playerWith (dataWithZones ({ zoneOver (10, 110), zoneOver (5, 5) }));
    juce::AudioBuffer<float> audio;
    double rate = 0;
    SoundFontZone zone;
    ASSERT_TRUE (player->copyZoneAudio (0, 0, 0, audio, rate, zone));
    EXPECT_EQ (audio.getNumSamples(), 100);
    EXPECT_DOUBLE_EQ (rate, 48000.0);
    EXPECT_EQ (zone.start, 10u);
    // Zone 1 runs from 5 to 5 and has no audio; the next two calls name a preset and a bank that
    // do not exist. Each is answered with false.
    EXPECT_FALSE (player->copyZoneAudio (0, 0, 1, audio, rate, zone));
    EXPECT_FALSE (player->copyZoneAudio (0, 1, 0, audio, rate, zone));
    EXPECT_FALSE (player->copyZoneAudio (-1, 0, 0, audio, rate, zone));

    Player::Modifiers m;
    m.gainDb = -6;
    player->setModifiers (m);
    Player copy;
    copy.noteOn (0, 60, 1, 0, 0);
    copy.copyStateFrom (*player);
    // The two players end up sharing one data object, compared here by pointer.
    EXPECT_EQ (copy.getPlayingData(), player->getPlayingData());
    EXPECT_FLOAT_EQ (copy.getModifiers().gainDb, -6.0f);
    EXPECT_EQ (activeCount (copy), 0);
}

TEST (SoundFontPlayer, RendersOnlyTheAskedTrackAndStaysInBounds)
{
    auto player = playerWith (dataWithZones ({ zoneOver (0, 48000) }));
    player->noteOn (0, 60, 1.0f, 0, 2);
    EXPECT_EQ (render (*player, 512, 1).getMagnitude (0, 512), 0.0f);
    EXPECT_GT (render (*player, 512, 2).getMagnitude (0, 512), 0.0f);

    juce::AudioBuffer<float> mono (1, 64), small (2, 64);
    mono.clear();
    small.clear();
    player->renderNextBlock (mono, 0, 64, -1);
    // A buffer with fewer than two channels is left untouched.
    EXPECT_EQ (mono.getMagnitude (0, 64), 0.0f);
    // Of the 1000 frames asked for from frame 32, only 32 fit in the 64-frame buffer. The frames
    // before the start must stay silent.
    player->renderNextBlock (small, 32, 1000, -1); // clipped to the buffer
    EXPECT_EQ (small.getMagnitude (0, 32), 0.0f);
    EXPECT_GT (small.getMagnitude (32, 32), 0.0f);
}

class SoundFontPlayerFiles : public test::TempHomeTest
{
};

// The new data replaces the old only once a load has succeeded. The file path of the playing data
// shows after each failure that the first good file is still in use.
TEST_F (SoundFontPlayerFiles, LoadingReportsWhyItFailedAndKeepsWhatItHad)
{
    scratch().createDirectory();
    Player player;
    EXPECT_FALSE (player.loadFile (scratch().getChildFile ("none.sf2")));

    auto good = scratch().getChildFile ("good.sf2");
    const auto bytes = TestSf2::sine().build();
    good.replaceWithData (bytes.data(), bytes.size());
    ASSERT_TRUE (player.loadFile (good));
    EXPECT_EQ (player.getPlayingData()->filePath, good.getFullPathName());

    auto compressed = TestSf2::sine();
    // This sample type marks compressed audio, so the load fails with a message naming SF3.
    compressed.samples[0].type = 0x11;
    auto sf3 = scratch().getChildFile ("bank.sf3");
    const auto sf3Bytes = compressed.build();
    sf3.replaceWithData (sf3Bytes.data(), sf3Bytes.size());
    EXPECT_FALSE (player.loadFile (sf3));
    EXPECT_TRUE (player.lastLoadError().contains ("SF3"));
    EXPECT_EQ (player.getPlayingData()->filePath, good.getFullPathName());

    auto sfz = scratch().getChildFile ("empty.sfz");
    sfz.replaceWithText ("<region> sample=missing.wav");
    // The region's missing sample adds one warning, and as no other region is left to play, the
    // load fails as well.
    juce::StringArray warnings;
    EXPECT_FALSE (player.loadFile (sfz, &warnings));
    EXPECT_EQ (warnings.size(), 1);
    EXPECT_EQ (player.getPlayingData()->filePath, good.getFullPathName());
}
