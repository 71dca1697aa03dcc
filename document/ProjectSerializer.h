#pragma once

#include "document/Project.h"

#include <juce_core/juce_core.h>

namespace velmora
{
// The project file ("velmora-project-v2"): one JSON object on one line.
// Readers never reject a value: missing members keep their defaults, a few
// values are clamped, and three older shapes of the document are migrated.
class ProjectSerializer
{
public:
    static constexpr const char* kFormat = "velmora-project-v2";
    // Larger files are refused before parsing. Text costs about its own size again
    // once parsed (the containers, which cost far more, are bounded below), and
    // plug-in states that carry audio can make a real song hundreds of megabytes long.
    static constexpr juce::int64 kMaxFileBytes = juce::int64 (1) << 30;
    // Objects and arrays a document may hold; each costs far more in memory than in text.
    static constexpr juce::int64 kMaxContainers = 4 * 1024 * 1024;

    // Writes a copy with paths made relative to the target's folder, through a
    // temporary file beside the target. On failure the old file stays as it was;
    // a song larger than loadFromFile accepts is refused.
    static bool saveToFile (const Project& project, const juce::File& file, juce::String* error = nullptr);
    // Why saveToFile would refuse the song: it holds more than loadFromFile
    // accepts, or too few identifiers are left to open it again. Empty when
    // it can be saved and opened again. Edits that grow the song ask it first.
    static juce::String saveRefusal (const Project& project);
    // Throws `EditRefused` with saveRefusal's reason when there is one.
    static void requireSaveable (const Project& project);

    // Replaces `project` whole on success and sets its filePath; on failure it is
    // left exactly as it was and `error` (when given) holds a ready-to-show sentence.
    // What a song cannot hold (tracks past 32, instruments past 256, ...) is
    // left out whole, with every record that refers to a track, pattern or
    // instrument that is not there; `leftOut` gets one phrase for each kind
    // ("32 of its 64 tracks (a song holds 32)"), empty when nothing was.
    static bool loadFromFile (const juce::File& file, Project& project, juce::String* error = nullptr,
                              juce::StringArray* leftOut = nullptr);

    // The document text with the paths exactly as stored.
    static juce::String projectToJson (const Project& project);
    // The project file's text layout for any value: one line, a blank after every
    // comma and colon. Equal values give equal text, so it also serves as a fingerprint.
    static juce::String toOneLineText (const juce::var& value);
    static juce::var projectToVar (const Project& project);

    // Replaces `project` (filePath empty) when the text reads as a JSON object.
    static bool projectFromJson (const juce::String& text, Project& project, juce::String* error = nullptr,
                                 juce::StringArray* leftOut = nullptr);
    static bool projectFromVar (const juce::var& document, Project& project, juce::String* error = nullptr,
                                juce::StringArray* leftOut = nullptr);
    // Whether the records a document (or a pattern bundle's manifest) asks for
    // fit the memory one song may take, estimated before any is built. A song
    // keeps no more than its 256 instruments; a bundle keeps every one.
    static bool fitsInMemory (const juce::var& document, bool everyInstrument = false);

    static juce::var patternToJson (const Pattern& pattern);
    static bool patternFromJson (const juce::var& value, Pattern& pattern);

    static juce::var eqToJson (const EqSettings& eq);
    static void eqFromJson (const juce::var& value, EqSettings& eq);

    static juce::var insertsToJson (const std::vector<InsertSlotConfig>& inserts);
    static void insertsFromJson (const juce::var& value, std::vector<InsertSlotConfig>& inserts, Project& idSource);

    static juce::var instrumentToJson (const Instrument& instrument);
    static bool instrumentFromJson (const juce::var& value, Instrument& instrument);

    // Path rewrites used on save and load; exposed for the demo writer and the engine's save.
    static juce::String makeRelative (const juce::String& path, const juce::File& folder);
    static juce::String makeAbsolute (const juce::String& path, const juce::File& folder);
};

// The name an instrument read without one gets: its plug-in's name, else its kind's.
juce::String instrumentFallbackName (const Instrument& instrument);

void writeSampleSlotParams (juce::DynamicObject& target, const SampleSlotParams& params);
void readSampleSlotParams (const juce::DynamicObject& source, SampleSlotParams& params);
} // namespace velmora
