#pragma once

#include "ui/SkinManager.h"
#include "document/Pattern.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora::ui
{
// The loop dialog's read-only tracker rows of the pattern it would create.
class LoopPreviewGrid : public juce::Component
{
public:
    static constexpr int kRowHeight = 18;
    static constexpr int kGutter = 44;
    static constexpr int kColumnWidth = 148;

    explicit LoopPreviewGrid (SkinManager& skins);

    void setPreview (const Pattern& pattern, const juce::StringArray& titles);
    const Pattern& getPattern() const { return pattern; }
    const juce::StringArray& getColumnTitles() const { return columnTitles; }
    int getPlayingRow() const { return playingRow; }
    void setPlayingRow (int row);

    void paint (juce::Graphics&) override;

    // "C-4" for 60; "---", "OFF" and "???" for empty, note-off and out of range.
    static juce::String noteText (int note);

private:
    SkinManager& skin;
    Pattern pattern;
    juce::StringArray columnTitles;
    int playingRow = -1;
};
} // namespace velmora::ui
