/*
 * Holds the table of loudspeaker characters and limits the values that come from a host. Table
 * entries are filled by position, so a value's place in the row decides its meaning, and a field
 * added in the middle of SpeakerModel would shift the rest. Row 0 is the bypass entry, with zero
 * shelf and peak gains, drive scale and trim. speakerModel and clamped limit the model number to
 * the same range, so both agree on the row.
 */
#include "shared/speaker/SpeakerModels.h"

#include <algorithm>
#include <cmath>

namespace retrospeaker
{
// clang-format off
const std::array<SpeakerModel, numSpeakerModels> speakerModels { {
    { "Off", "OFF", "Bypassed: the synth plays straight out.",
      20.0f, 2, 20000.0f, 2, 100.0f, 0.0f, 8000.0f, 0.0f,
      1000.0f, 0.0f, 1.0f, 1000.0f, 0.0f, 1.0f, 1000.0f, 0.0f, 1.0f,
      0.0f, 0.0f, 0.0f, 0.0f, 0.0f },
    { "Hi-Fi Stack", "HI-FI", "High-end 80s separates: warm lows, silky top, a touch of transformer glow.",
      22.0f, 2, 19000.0f, 2, 90.0f, 2.0f, 9000.0f, 1.5f,
      3000.0f, -1.0f, 0.8f, 300.0f, 0.6f, 0.9f, 1000.0f, 0.0f, 1.0f,
      0.1f, 0.1f, 0.0f, 0.0f, 0.0f },
    { "CRT Television", "CRT TV", "Small oval speaker in a plastic TV cabinet, mono, with flyback whine.",
      170.0f, 4, 6500.0f, 4, 100.0f, 0.0f, 8000.0f, 0.0f,
      450.0f, 4.0f, 1.4f, 2600.0f, 3.0f, 2.0f, 1100.0f, -2.0f, 1.0f,
      0.35f, 0.2f, 1.0f, 0.0f, 0.0012f },
    { "Tape Player Headphones", "TAPE HP", "Foam on-ear headphones on a portable tape player: bass bump, scooped mids.",
      40.0f, 2, 11000.0f, 2, 120.0f, 4.0f, 8000.0f, 0.0f,
      2200.0f, -3.0f, 0.9f, 5000.0f, 3.0f, 2.0f, 1000.0f, 0.0f, 1.0f,
      0.18f, 0.08f, 0.0f, 0.0f, 0.0f },
    { "Boombox", "BOOMBOX", "Shoulder-sized boombox with its bass boost on: big low end, honky mids, gritty amp.",
      70.0f, 4, 9000.0f, 2, 100.0f, 0.0f, 6000.0f, 2.0f,
      110.0f, 6.0f, 1.2f, 1400.0f, 2.5f, 1.2f, 400.0f, -1.5f, 1.0f,
      0.45f, 0.15f, 0.35f, -1.0f, 0.0f },
    { "Transistor Radio", "RADIO", "Pocket transistor radio: narrow, nasal and crunchy, mono.",
      320.0f, 4, 3400.0f, 4, 100.0f, 0.0f, 8000.0f, 0.0f,
      1000.0f, 5.0f, 1.5f, 2200.0f, 3.0f, 2.0f, 600.0f, 0.0f, 1.0f,
      0.7f, 0.35f, 1.0f, 1.0f, 0.0f },
    { "Beige PC Speakers", "PC SPKR", "Cheap 90s multimedia speakers: plastic resonance, no bass, a little crunch.",
      180.0f, 4, 7500.0f, 2, 100.0f, 0.0f, 8000.0f, 0.0f,
      900.0f, 5.0f, 2.5f, 3200.0f, 3.0f, 2.0f, 250.0f, -2.0f, 1.0f,
      0.3f, 0.1f, 0.2f, 1.0f, 0.0f },
    { "Arcade Cabinet", "ARCADE", "8-inch speaker in a wooden arcade cabinet, driven hard, mono.",
      60.0f, 2, 7000.0f, 4, 100.0f, 0.0f, 8000.0f, 0.0f,
      130.0f, 5.0f, 1.5f, 1800.0f, 3.0f, 1.0f, 600.0f, -1.0f, 1.0f,
      0.55f, 0.25f, 1.0f, -1.0f, 0.0f },
    { "Handheld Console", "HANDHELD", "Tiny built-in speaker of a handheld console: all mids, harsh, mono.",
      550.0f, 4, 5000.0f, 2, 100.0f, 0.0f, 8000.0f, 0.0f,
      2500.0f, 7.0f, 2.5f, 1200.0f, 3.0f, 1.5f, 4000.0f, -2.0f, 1.5f,
      0.4f, 0.2f, 1.0f, 2.0f, 0.0f },
    { "Car Cassette Deck", "CAR DECK", "80s car tape deck into door speakers, loudness button pressed.",
      50.0f, 2, 12000.0f, 2, 100.0f, 5.0f, 7000.0f, 3.0f,
      220.0f, 2.0f, 1.2f, 2000.0f, -1.5f, 0.9f, 600.0f, -1.0f, 0.8f,
      0.22f, 0.1f, 0.1f, -1.0f, 0.0f },
} };
// clang-format on

const SpeakerModel& speakerModel (int model)
{
    // -3 gives row 0 and 12 gives row 9. The limit comes before the cast, since a negative number
    // cast to size_t would become huge.
    return speakerModels[(size_t) std::clamp (model, 0, numSpeakerModels - 1)];
}

namespace
{
float limit (float value, float low, float high, float notFinite)
{
    // Tested first because std::clamp hands NaN back unchanged. Infinity takes the replacement
    // too, not the nearest bound: an infinite drive becomes 0.5, not 1.
    if (! std::isfinite (value))
        return notFinite;
    return std::clamp (value, low, high);
}
} // namespace

SpeakerParams clamped (const SpeakerParams& params)
{
    // Works on a copy; hum60 and enabled are carried over as they are.
    auto p = params;
    p.model = std::clamp (p.model, 0, numSpeakerModels - 1);
    // The replacements here and below equal the defaults in SpeakerParams, so a changed default
    // needs the same change here.
    p.mix = limit (p.mix, 0.0f, 1.0f, 1.0f);
    p.drive = limit (p.drive, 0.0f, 1.0f, 0.5f);
    p.tone = limit (p.tone, -1.0f, 1.0f, 0.0f);
    p.levelDb = limit (p.levelDb, -60.0f, 24.0f, 0.0f);
    // The pointers refer to the local copy, so the writes land in p and not in params.
    for (auto* amount : { &p.hum, &p.hiss, &p.cable, &p.wow, &p.room })
        *amount = limit (*amount, 0.0f, 1.0f, 0.0f);
    return p;
}
} // namespace retrospeaker
