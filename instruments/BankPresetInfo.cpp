/*
 * Builds a program's display label from its number: the first sixteen have names of their own,
 * later ones take their family of eight and their place in it.
 */
#include "instruments/BankPresetInfo.h"

namespace velmora
{
juce::String gmProgramName (int program)
{
    static const char* const first[16] = { "Acoustic Piano", "Bright Piano", "Electric Piano", "Honky-Tonk",
                                           "EP 1",           "EP 2",         "Harpsichord",    "Clavinet",
                                           "Celesta",        "Glockenspiel", "Music Box",      "Vibraphone",
                                           "Marimba",        "Xylophone",    "Tubular Bells",  "Dulcimer" };
    static const char* const families[16] = { "Piano",   "Chrom Perc", "Organ",      "Guitar",    "Bass",     "Strings",
                                              "Ensemble", "Brass",      "Reed",       "Pipe",      "Synth Lead",
                                              "Synth Pad", "Synth FX",  "Ethnic",     "Percussive", "Sound FX" };
    // The clamp keeps both table lookups in bounds: -1 is labelled as 0, 200 as 127.
    const auto n = juce::jlimit (0, 127, program);
    const auto number = juce::String (n).paddedLeft ('0', 3) + " ";
    if (n < 16)
        return number + first[n];
    // Places count from 1: 127 / 8 is 15 and 127 % 8 + 1 is 8, giving "127 Sound FX 8".
    return number + families[n / 8] + " " + juce::String (n % 8 + 1);
}
} // namespace velmora
