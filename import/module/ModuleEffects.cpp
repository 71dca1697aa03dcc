/*
 * Turns the effect commands, delays and tempos of tracker songs into the values the song document
 * uses. Most functions work on their arguments alone; translateModEffect writes into the one cell
 * it is given. rememberGlideSpeeds is the exception: it rewrites a whole song and needs the cells
 * of all its patterns filled first. The two delay functions are a pair, one rounding up to row
 * fractions and the other flooring back to ticks.
 */
#include "import/module/ModuleEffects.h"

#include <cmath>

namespace velmora
{
namespace
{
// The player runs six ticks per row and turns a note delay into a tick as
// floor (delay x 6 / 256), at least 1.
constexpr int kPlayerTicksPerRow = 6;
} // namespace

uint8_t ticksToRowDelay (int ticks, int ticksPerRow) noexcept
{
    if (ticks <= 0)
        return 0;
    const int speed = ticksPerRow > 0 ? ticksPerRow : 6;
    // Rounding up lets playerDelayTick floor back to the same tick. At speed 6, 2 ticks give 517 /
    // 6 = 86, and 86 x 6 / 256 is 2; the plain quotient 85 would fall back to tick 1.
    const int delay = (ticks * 256 + speed - 1) / speed;
    // A delay as long as the row or longer is held at 255, which still lies inside the row, on the
    // player's tick 5.
    return (uint8_t) std::min (delay, 255);
}

int playerDelayTick (uint8_t delay) noexcept
{
    // A tiny delay such as 1 would floor to tick 0 and count as undelayed, hence the lower bound.
    return delay == 0 ? 0 : std::max (1, delay * kPlayerTicksPerRow / 256);
}

void translateModEffect (int command, uint8_t parameter, ImportedCell& cell, int initialSpeed)
{
    const int x = parameter >> 4, y = parameter & 0x0F;
    const auto letter = [&] (char c) {
        cell.fxCommand = c;
        cell.fxParam = parameter;
    };
    switch (command)
    {
        case 0x0: if (parameter != 0) letter ('0'); break;
        case 0x1: if (parameter != 0) letter ('1'); break;
        case 0x2: if (parameter != 0) letter ('2'); break;
        case 0x3: letter ('3'); break; // 00 goes on at the last speed
        case 0x4: letter ('4'); break;
        case 0x5:
        case 0x6:
            // The glide or the vibrato goes on as its 00 does, and the volume slides as Axy slides it.
            letter (command == 0x5 ? '3' : '4');
            cell.fxParam = 0;
            // The upper digit wins when both are set: 5A3 slides up by 10, 503 down by 3.
            cell.volumeSlide = (int8_t) (x != 0 ? x : -y);
            break;
        case 0x8: cell.pan = (int16_t) (parameter / 2); break;
        case 0x9: letter ('9'); break; // 900 goes on with the channel's last offset
        case 0xA: if (parameter != 0) letter ('A'); break;
        case 0xB:
            cell.hasJump = true;
            cell.jumpOrder = parameter;
            break;
        // ProTracker's volume 0..64 is doubled, so 64 would give 128 and is held at 127.
        case 0xC: cell.volume = (int16_t) std::min (parameter * 2, 127); break;
        case 0xD:
            cell.hasBreak = true;
            // The two digits are read as decimal: D12 breaks to row 12, not 18.
            cell.breakRow = (uint8_t) std::min (x * 10 + y, 255);
            break;
        case 0xE:
            if (x == 0x6)
                cell.patternLoop = (int16_t) y;
            else if (x == 0xE)
                cell.patternDelay = (uint8_t) y;
            else if (x == 0x8)
                cell.pan = (int16_t) (y * 8);
            else if ((x == 0xA || x == 0xB) && y != 0)
                cell.fineVolumeSlide = (int8_t) (x == 0xA ? y : -y);
            else if (x == 0x9 || x == 0xC)
                letter ('E');
            else if (x == 0xD)
            {
                letter ('E');
                cell.delay = ticksToRowDelay (y, initialSpeed);
            }
            break;
        case 0xF:
            // Values from 20 hex up are a tempo and keep their letter; 1 to 31 set just the speed
            // field, and F00 leaves the cell unchanged.
            if (parameter >= 0x20)
            {
                cell.tempo = parameter;
                letter ('F');
            }
            else if (parameter != 0)
                cell.speed = parameter;
            break;
        default: break; // 7: nothing the tracker plays
    }
}

ChannelVolumeSlide channelVolumeSlideOf (uint8_t parameter) noexcept
{
    const int x = parameter >> 4, y = parameter & 0x0F;
    // The fine slides must be tested first. F3 gives -3 on the first tick and 4F gives 4, while F0
    // and 0F fall through to ordinary slides of 15 on the later ticks.
    if (y == 0x0F && x != 0)
        return { x, 0 };
    if (x == 0x0F && y != 0)
        return { -y, 0 };
    if (y == 0)
        return { 0, x };
    return { 0, x == 0 ? -y : 0 }; // both halves named: IT slides neither way
}

int oldModPlugPreAmp (int channels) noexcept
{
    static constexpr int kPreAmp[16] = { 0x60, 0x60, 0x60, 0x70, 0x80, 0x88, 0x90, 0x98,
                                         0xA0, 0xA4, 0xA8, 0xAC, 0xB0, 0xB4, 0xB8, 0xBC };
    // Neighbouring channel counts share an entry: 4 and 5 both read index 2. The clamp keeps the
    // index within 0..15.
    return kPreAmp[juce::jlimit (1, 31, channels) >> 1];
}

void rememberGlideSpeeds (ImportedSong& song)
{
    // One remembered speed per channel, carried from pattern to pattern.
    std::vector<uint8_t> last;
    std::vector<bool> visited (song.patterns.size(), false);
    for (const int p : song.orders)
    {
        // A pattern's cells are rewritten in place, so a repeated pattern keeps the speeds of its
        // first visit. Orders that name no pattern are passed over.
        if (p < 0 || p >= (int) song.patterns.size() || visited[(size_t) p])
            continue;
        visited[(size_t) p] = true;
        for (auto& row : song.patterns[(size_t) p].cells)
        {
            if (last.size() < row.size())
                last.resize (row.size(), 0);
            for (size_t c = 0; c < row.size(); ++c)
            {
                auto& cell = row[c];
                // The 5xy command arrives here too, as a '3' with parameter 0. A glide before any
                // speed was given stays at 0.
                if (cell.fxCommand == '3')
                    cell.fxParam = recallOrRemember (last[c], cell.fxParam);
            }
        }
    }
}

double speedTempoToBpm (double tempo, int speed, int rowsPerBeat, bool songBeganAtSpeed6) noexcept
{
    double bpm = tempo;
    // At 4 rows per beat, tempo 125 at speed 3 gives 125 x 24 / 12 = 250 BPM. Speed 6 at 4 rows
    // gives 125 either way, but at 8 rows the formula gives 62.5.
    if (speed > 0 && ! (speed == 6 && songBeganAtSpeed6))
        // Ticks run at tempo x 2 / 5 a second: 24 x tempo / speed rows a minute.
        bpm = tempo * 24.0 / ((double) speed * std::max (1, rowsPerBeat));
    return juce::jlimit (30.0, 300.0, bpm);
}
} // namespace velmora
