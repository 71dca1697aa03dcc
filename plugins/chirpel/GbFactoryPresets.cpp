// The three factory banks. Every row gives, in order: CH1 duty, level, sweep
// semitones, sweep ms; CH2 duty, level, octave, detune; CH3 wave, level,
// octave; CH4 level, 7-bit, key track, clock, decay; attack, decay, sustain,
// release; quantise; arp mode, arp speed; vibrato rate, depth; output mode,
// stereo width, mono, glide ms, master gain.
#include "plugins/chirpel/GbPresetLibrary.h"

namespace gameboy
{
namespace
{
// One preset as written in the tables below. The two strings are literals, which live as long as
// the program, so plain pointers are enough here.
struct Row
{
    const char* name;
    const char* category;
    // The numbers carry no ids, so position alone says what each one sets, and a value put in or
    // left out shifts the meaning of those after it. The array would quietly fill a short row with
    // zeros; only a row that is too long stops the build. The order isn't that of the parameter
    // table in GbParameters.cpp either: here output mode and stereo width come before mono and
    // glide, there mono and glide come first, and retro mode has no place in a row.
    std::array<float, kNumFactoryValues> values;
};

// Turns a table of rows into a bank, keeping the rows' order as the presets' order. The list is
// only read during the call, so the temporary rows may vanish once it returns.
GbBank makeBank (const char* name, std::initializer_list<Row> rows)
{
    // Name and flag are set here and the remaining members start empty; the flag is true for each
    // bank built in this file.
    GbBank bank { name, true, {}, {} };
    for (const auto& row : rows)
        bank.presets.push_back (GbPresetLibrary::makeFactoryPreset (row.name, row.category, row.values));
    return bank;
}
} // namespace

// Builds all the banks anew on each call and hands them over by value, so a caller may change its
// copy without touching another's.
std::vector<GbBank> GbPresetLibrary::createFactoryBanks()
{
    std::vector<GbBank> banks;
    // The Init row holds the same values as the defaults in GbParameters.cpp, so a changed default
    // needs the same change here to keep the two alike. As a reading example, Falling Laser has
    // CH1 at duty 1 and level 0.9, sweeping -24 semitones with a time of 120 ms; CH2 and CH3 are
    // at level 0; CH4 is at 0.3 in 7-bit mode with clock 0.8 and decay 0.025.
    banks.push_back (makeBank ("DMG Classics", {
        { "Init", "Lead", { 2, 0.86f, 0, 60, 1, 0.44f, 0, 5, 2, 0.18f, -1, 0, 0, 0, 0.5f, 0.1f, 0.003f, 0.22f, 0.68f, 0.11f, 1, 0, 60, 6.2f, 0.08f, 1, 0.35f, 0, 0, 0.8f } },
        { "Square Hero Lead", "Lead", { 2, 0.9f, 0, 60, 2, 0.35f, 0, 8, 2, 0.15f, -1, 0, 0, 0, 0.5f, 0.1f, 0.004f, 0.3f, 0.75f, 0.15f, 1, 0, 60, 5.5f, 0.15f, 1, 0.4f, 1, 24, 0.8f } },
        { "Thin Pulse Lead", "Lead", { 0, 0.9f, 0, 60, 1, 0.3f, 1, -6, 0, 0.1f, 0, 0, 0, 0, 0.5f, 0.1f, 0.002f, 0.2f, 0.7f, 0.12f, 1, 0, 60, 6.5f, 0.1f, 1, 0.5f, 0, 0, 0.8f } },
        { "Wide Detune Lead", "Lead", { 1, 0.8f, 0, 60, 3, 0.6f, 0, 14, 2, 0.2f, -1, 0, 0, 0, 0.5f, 0.1f, 0.01f, 0.35f, 0.7f, 0.2f, 1, 0, 60, 4.8f, 0.12f, 1, 0.85f, 0, 0, 0.8f } },
        { "Hollow Organ", "Keys", { 1, 0.55f, 0, 60, 2, 0.45f, 1, 0, 3, 0.5f, -1, 0, 0, 0, 0.5f, 0.1f, 0.006f, 0.5f, 0.85f, 0.12f, 1, 0, 60, 6, 0, 1, 0.3f, 0, 0, 0.8f } },
        { "Soft Sine Keys", "Keys", { 2, 0.35f, 0, 60, 1, 0.25f, 0, 4, 0, 0.85f, 0, 0, 0, 0, 0.5f, 0.1f, 0.005f, 0.6f, 0.5f, 0.3f, 1, 0, 60, 5, 0.04f, 0, 0.35f, 0, 0, 0.8f } },
        { "Staccato Pluck", "Pluck", { 2, 0.85f, -2, 40, 1, 0.4f, 0, 5, 11, 0.4f, -1, 0, 0, 0, 0.5f, 0.1f, 0.002f, 0.15f, 0, 0.08f, 1, 0, 60, 6, 0, 1, 0.4f, 0, 0, 0.8f } },
        { "Harp Pluck", "Pluck", { 1, 0.7f, 0, 60, 0, 0.35f, 1, 7, 11, 0.6f, 0, 0, 0, 0, 0.5f, 0.1f, 0.002f, 0.45f, 0.05f, 0.35f, 1, 0, 60, 6, 0, 1, 0.5f, 0, 0, 0.8f } },
        { "Glass Bell", "Bell", { 0, 0.6f, 0, 60, 1, 0.35f, 1, 10, 5, 0.7f, 1, 0, 0, 0, 0.5f, 0.1f, 0.002f, 0.9f, 0.1f, 0.9f, 1, 0, 60, 4, 0.03f, 0, 0.6f, 0, 0, 0.8f } },
        { "Chapel Chime", "Bell", { 2, 0.45f, 0, 60, 2, 0.3f, 1, -12, 5, 0.8f, 0, 0, 0, 0, 0.5f, 0.1f, 0.002f, 1.2f, 0.15f, 1.2f, 1, 0, 60, 3.6f, 0.02f, 1, 0.7f, 0, 0, 0.8f } },
        { "Round Pulse Bass", "Bass", { 2, 0.7f, 0, 60, 1, 0.3f, -1, 2, 1, 0.7f, -2, 0, 0, 0, 0.5f, 0.1f, 0.002f, 0.3f, 0.6f, 0.08f, 1, 0, 60, 6, 0, 1, 0, 1, 10, 0.8f } },
        { "Ramp Wave Bass", "Bass", { 0, 0.3f, 0, 60, 0, 0.2f, -1, 0, 4, 0.95f, -2, 0, 0, 0, 0.5f, 0.1f, 0.002f, 0.25f, 0.7f, 0.1f, 1, 0, 60, 6, 0, 2, 0, 1, 0, 0.8f } },
        { "Breathy Pipe Flute", "Woodwind", { 2, 0.25f, 0, 60, 2, 0.15f, 1, 2, 10, 0.85f, 0, 0.08f, 0, 0, 0.9f, 1.5f, 0.06f, 0.4f, 0.8f, 0.2f, 1, 0, 60, 5.5f, 0.18f, 1, 0.3f, 1, 48, 0.8f } },
        { "Major Chord Arp", "Arp", { 2, 0.8f, 0, 60, 1, 0.4f, 0, 5, 2, 0.2f, -1, 0, 0, 0, 0.5f, 0.1f, 0.002f, 0.3f, 0.7f, 0.15f, 1, 1, 30, 6, 0, 1, 0.4f, 0, 0, 0.8f } },
        { "Falling Laser", "SFX", { 1, 0.9f, -24, 120, 1, 0, 0, 0, 0, 0, 0, 0.3f, 1, 0, 0.8f, 0.025f, 0.002f, 0.2f, 0, 0.1f, 1, 0, 60, 6, 0, 1, 0.2f, 1, 0, 0.8f } },
        { "Square Brass", "Brass", { 2, 0.6f, 0, 60, 3, 0.45f, 0, 9, 6, 0.6f, -1, 0, 0, 0, 0.5f, 0.1f, 0.04f, 0.35f, 0.75f, 0.15f, 1, 0, 60, 5, 0.1f, 1, 0.45f, 0, 0, 0.8f } },
    }));
    // Arp mode is an index into the arp names in GbParameters.cpp, so reordering those would
    // change these presets. This bank uses modes 2 to 7 once each: Suspended Chime Arp has mode 5,
    // "Sus4 0-5-7", at speed 36, and Major Seventh Keys has mode 7. Its other rows have mode 0,
    // "Off", and their arp speed of 60 is just the default.
    banks.push_back (makeBank ("Chip Bass & Arps", {
        { "Mono Wave Bass", "Bass", { 2, 0.42f, 0, 50, 2, 0.22f, -1, 3, 1, 0.96f, -1, 0, 0, 0, 0.4f, 0.06f, 0.002f, 0.26f, 0.68f, 0.1f, 1, 0, 60, 5, 0, 0, 0.1f, 1, 16, 0.8f } },
        { "Pulse Sub Bass", "Bass", { 2, 0.75f, 0, 60, 2, 0.4f, -1, 0, 0, 0.5f, -2, 0, 0, 0, 0.5f, 0.1f, 0.002f, 0.2f, 0.8f, 0.06f, 1, 0, 60, 6, 0, 0, 0, 1, 8, 0.8f } },
        { "Minor Triad Arp", "Arp", { 1, 0.8f, 0, 60, 0, 0.35f, 1, 4, 2, 0.2f, -1, 0, 0, 0, 0.5f, 0.1f, 0.002f, 0.25f, 0.6f, 0.12f, 1, 2, 40, 6, 0, 1, 0.5f, 0, 0, 0.8f } },
        { "Octave Bounce Arp", "Arp", { 2, 0.85f, 0, 60, 1, 0.3f, 0, 6, 8, 0.3f, -1, 0, 0, 0, 0.5f, 0.1f, 0.002f, 0.2f, 0.7f, 0.1f, 1, 3, 22, 6, 0, 1, 0.3f, 0, 0, 0.8f } },
        { "Power Fifth Arp", "Arp", { 0, 0.8f, 0, 60, 2, 0.4f, 0, 3, 7, 0.3f, -1, 0, 0, 0, 0.5f, 0.1f, 0.002f, 0.3f, 0.65f, 0.12f, 1, 4, 50, 6, 0, 1, 0.35f, 0, 0, 0.8f } },
        { "Suspended Chime Arp", "Arp", { 2, 0.6f, 0, 60, 1, 0.3f, 1, 5, 5, 0.5f, 0, 0, 0, 0, 0.5f, 0.1f, 0.002f, 0.4f, 0.3f, 0.2f, 1, 5, 36, 6, 0, 0, 0.6f, 0, 0, 0.8f } },
        { "Diminished Tension Arp", "Arp", { 1, 0.75f, 0, 60, 3, 0.4f, 0, 8, 9, 0.3f, -1, 0, 0, 0, 0.5f, 0.1f, 0.002f, 0.3f, 0.6f, 0.15f, 1, 6, 45, 6, 0, 1, 0.4f, 0, 0, 0.8f } },
        { "Vibrato Square Lead", "Lead", { 2, 0.9f, 0, 60, 1, 0.4f, 0, 7, 2, 0.15f, -1, 0, 0, 0, 0.5f, 0.1f, 0.01f, 0.3f, 0.8f, 0.18f, 1, 0, 60, 10.5f, 0.3f, 1, 0.35f, 1, 30, 0.8f } },
        { "Rising Sweep Lead", "Lead", { 1, 0.85f, 14, 320, 2, 0.3f, 0, 5, 2, 0.15f, -1, 0, 0, 0, 0.5f, 0.1f, 0.002f, 0.4f, 0.8f, 0.2f, 1, 0, 60, 6, 0.1f, 1, 0.4f, 0, 0, 0.8f } },
        { "Major Seventh Keys", "Keys", { 2, 0.6f, 0, 60, 1, 0.35f, 1, 5, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0.1f, 0.002f, 0.5f, 0.4f, 0.3f, 1, 7, 60, 6, 0, 1, 0.6f, 0, 0, 0.8f } },
    }));
    // The drum rows have sustain 0, so their length rests on the decay times. Closed Hi-Hat has
    // all three tone channels at level 0 and leaves only CH4, at 0.7 in 7-bit mode, with a noise
    // decay of 0.025 and an envelope decay of 0.05. Rumbling Explosion is built the same way from
    // CH4 at level 1, but with long decays of 0.9 and 1. Wave numbers in this bank, such as 5 in
    // Coin Pickup, index the wave names in GbParameters.cpp, here "Block Bell".
    banks.push_back (makeBank ("Wave RAM & SFX", {
        { "Coin Pickup", "SFX", { 2, 0.85f, 12, 95, 1, 0.42f, 1, 4, 5, 0.72f, 0, 0, 0, 0, 0.5f, 0.05f, 0.002f, 0.42f, 0.04f, 0.32f, 1, 0, 60, 6, 0.05f, 1, 0.4f, 0, 0, 0.8f } },
        { "Power-Up Rise", "SFX", { 2, 0.8f, 12, 240, 1, 0.3f, 1, 0, 2, 0.3f, 0, 0, 0, 0, 0.5f, 0.1f, 0.002f, 0.5f, 0.3f, 0.2f, 1, 1, 60, 6, 0, 1, 0.3f, 0, 0, 0.8f } },
        { "Jump Blip", "SFX", { 1, 0.85f, 7, 24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.5f, 0.1f, 0.002f, 0.12f, 0, 0.06f, 1, 0, 60, 6, 0, 1, 0.2f, 1, 0, 0.8f } },
        { "Rumbling Explosion", "SFX", { 2, 0, 0, 60, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0.15f, 0.9f, 0.002f, 1, 0, 0.5f, 1, 0, 60, 6, 0, 1, 0.3f, 1, 0, 0.8f } },
        { "Metal Hit Crunch", "SFX", { 0, 0.5f, -12, 40, 1, 0, 0, 0, 0, 0, 0, 0.6f, 1, 0, 0.7f, 0.2f, 0.002f, 0.25f, 0, 0.15f, 1, 0, 60, 6, 0, 1, 0.3f, 1, 0, 0.8f } },
        { "Kick Drum", "Drum", { 2, 0.9f, -24, 50, 1, 0, 0, 0, 1, 0.6f, -2, 0.2f, 0, 0, 0.3f, 0.04f, 0.002f, 0.12f, 0, 0.05f, 1, 0, 60, 6, 0, 1, 0, 0, 0, 0.8f } },
        { "Snare Drum", "Drum", { 2, 0.4f, -12, 30, 1, 0, 0, 0, 0, 0, 0, 0.9f, 0, 0, 0.75f, 0.12f, 0.002f, 0.15f, 0, 0.08f, 1, 0, 60, 6, 0, 1, 0.1f, 0, 0, 0.8f } },
        { "Closed Hi-Hat", "Drum", { 2, 0, 0, 60, 1, 0, 0, 0, 0, 0, 0, 0.7f, 1, 0, 0.95f, 0.025f, 0.002f, 0.05f, 0, 0.03f, 1, 0, 60, 6, 0, 2, 0.2f, 0, 0, 0.8f } },
        { "Hollow Pipe Pad", "Pad", { 2, 0.2f, 0, 60, 2, 0.15f, 1, 9, 10, 0.8f, 0, 0, 0, 0, 0.5f, 0.1f, 0.18f, 1.2f, 0.8f, 1.5f, 1, 0, 60, 3.6f, 0.1f, 0, 0.7f, 0, 0, 0.8f } },
        { "Fuzzy Wave Keys", "Keys", { 2, 0.3f, 0, 60, 1, 0.2f, 0, 5, 9, 0.8f, -1, 0, 0, 0, 0.5f, 0.1f, 0.003f, 0.6f, 0.5f, 0.25f, 1, 0, 60, 6, 0, 1, 0.35f, 0, 0, 0.8f } },
    }));
    return banks;
}
} // namespace gameboy
