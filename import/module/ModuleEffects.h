#pragma once

#include "import/module/ImportedSong.h"

namespace velmora
{
// The note delay of `ticks` ticks at `ticksPerRow` in the song document's
// unit (1/256 row), rounded up so the note never sounds early; at most 255.
uint8_t ticksToRowDelay (int ticks, int ticksPerRow) noexcept;

// The tick (of the player's six per row) at which a note with this
// delay sounds: 0 for no delay, else at least 1.
int playerDelayTick (uint8_t delay) noexcept;

// Writes the translation of one ProTracker command (0..15 with its parameter
// byte) into the cell; fields it does not name stay as they were. A note
// delay (EDx) counts its ticks at the song's initial ticks per row.
void translateModEffect (int command, uint8_t parameter, ImportedCell& cell, int initialSpeed = 6);

// A command's parameter as the players play it: 0 goes on with what the
// channel last gave the command (`memory`), anything else is remembered.
inline uint8_t recallOrRemember (uint8_t& memory, int parameter) noexcept
{
    if (parameter != 0)
        memory = (uint8_t) parameter;
    return memory;
}

// A glide of speed 0 goes on at the channel's last glide speed in the
// players, where the tracker would not glide at all: gives each such glide
// that speed, visiting the patterns in the order the song first plays them.
void rememberGlideSpeeds (ImportedSong& song);

// IT's channel volume slide (N), and its global volume slide (W), which
// reads the same: the change on the row's first tick and on each tick
// after it.
struct ChannelVolumeSlide
{
    int first = 0, later = 0;
};

ChannelVolumeSlide channelVolumeSlideOf (uint8_t parameter) noexcept;

// The divisor an old ModPlug Tracker's pre-amp table sets on the master
// volume of a song with this many channels: 96 up to 7 channels, 188 from
// 30. The players mix the files it wrote at the level it gives.
int oldModPlugPreAmp (int channels) noexcept;

// Beats per minute of a tracker tempo at a speed with this many rows per
// beat, clamped to 30..300. At speed 6 (or none) the tempo is taken as the
// BPM only when the song began at speed 6, as the conversion's initial
// timing does; a song that began at another speed has its rows per beat
// chosen for that speed, so speed 6 must be computed like any other.
double speedTempoToBpm (double tempo, int speed, int rowsPerBeat, bool songBeganAtSpeed6 = true) noexcept;
} // namespace velmora
