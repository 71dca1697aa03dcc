#pragma once

#include <juce_core/juce_core.h>

namespace velmora
{
// Replaces `target` whole with `text` as UTF-8 (no byte-order mark): the text goes
// into a hidden temporary file beside the target, is flushed to disk, and only a
// complete file is renamed over the target. On any failure the old file stays as
// it was, the temporary file is removed and `error` (when given) says why.
bool replaceFileAtomically (const juce::File& target, const juce::String& text, juce::String* error = nullptr);

// Copies `source` to `target` the same way: into a hidden temporary beside the
// target, flushed, its size compared with the source's (a full disk can pass
// unnoticed by the stream, never by the sizes), then renamed over the target.
// On any failure nothing is left behind and the old target stays as it was.
bool copyFileAtomically (const juce::File& source, const juce::File& target);

// A writer killed between writing and renaming leaves its complete hidden
// temporary (juce::TemporaryFile's name: "." + the target's name without
// extension + "_temp" + hex digits + the extension) behind. Every writer that
// puts a file in place that way calls this before it writes: it removes the
// temporaries of `target` older than a minute (younger ones may belong to a
// write still running), and nothing else.
void removeStaleTemporaries (const juce::File& target);
} // namespace velmora
