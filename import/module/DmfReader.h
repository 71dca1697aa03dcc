#pragma once

#include "import/module/ImportedSong.h"
#include "import/module/ModuleBytes.h"

#include <vector>

namespace velmora
{
// One node of a packed sample's decoding tree; a child of -1 is none.
struct DmfHuffmanNode
{
    int16_t left = -1, right = -1;
    uint8_t value = 0; // 7 bits
};

// Decodes `outputBytes` signed bytes of a packed X-Tracker sample: a tree
// stored at the head of the data, then per byte a sign bit and a walk of
// the tree to the delta it adds. False when there is nothing to decode;
// a stream that ends early leaves the rest of the output 0.
bool decodeDmfPackedSample (const uint8_t* packed, size_t packedBytes, std::vector<int8_t>& output, size_t outputBytes);

// Reads an X-Tracker module ("DDMF" at offset 0).
bool parseDmfModule (const ModuleBytes& bytes, ImportedSong& song, juce::String& error);
} // namespace velmora
