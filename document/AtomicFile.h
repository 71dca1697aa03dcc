#pragma once

#include <juce_core/juce_core.h>

namespace velmora
{
// Replaces `target` whole with `text` as UTF-8 (no byte-order mark): the text goes
// into a hidden temporary file beside the target, is flushed to disk, and only a
// complete file is renamed over the target. On any failure the old file stays as
// it was, the temporary file is removed and `error` (when given) says why.
bool replaceFileAtomically (const juce::File& target, const juce::String& text, juce::String* error = nullptr);
} // namespace velmora
