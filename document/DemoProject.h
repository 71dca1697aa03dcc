#pragma once

#include "document/Project.h"

namespace velmora
{
inline constexpr const char* kDemoProjectFileName = "Neon Pulse (Demo).velmora";

// The factory demo song "Neon Pulse (Demo)".
Project createDemoProject();

// The blank song a new session starts from.
Project createUntitledProject();

// Writes the demo song into the folder unless a file of that name exists there.
// True only when it wrote the file; `targetPath` receives the target's full path
// whatever happens.
bool writeDemoProjectFile (const juce::File& folder, juce::String* targetPath = nullptr);

// Appends one arrangement clip with a fresh identifier.
void addDemoClip (Project& project, int trackIndex, int patternId, double startBeat, double lengthBeats,
                  const juce::String& label);
} // namespace velmora
