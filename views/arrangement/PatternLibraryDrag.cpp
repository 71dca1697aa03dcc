/*
 * Packs library files into the text a drag carries and reads files or pattern ids back out of such
 * text. The prefix at the start tells the kinds apart, so a reader given another kind returns an
 * empty result.
 */
#include "views/arrangement/PatternLibraryDrag.h"

namespace velmora::ui
{
bool isPatternBundleFile (const juce::File& file)
{
    return file.hasFileExtension ("velmorapat");
}

juce::String patternLibraryDragDescription (const juce::Array<juce::File>& files)
{
    if (files.isEmpty())
        return {};
    juce::StringArray paths;
    for (const auto& file : files)
        paths.add (file.getFullPathName());
    return kPatternLibraryDragPrefix + paths.joinIntoString ("|");
}

juce::Array<juce::File> filesFromPatternLibraryDrag (const juce::String& description)
{
    juce::Array<juce::File> files;
    if (! description.startsWith (kPatternLibraryDragPrefix))
        return files;
    for (const auto& piece : juce::StringArray::fromTokens (description.substring (juce::String (kPatternLibraryDragPrefix).length()), "|", {}))
        if (piece.isNotEmpty())
            files.add (juce::File (piece));
    return files;
}

namespace
{
// Guards getIntValue, which reads text without digits as 0, a number that would pass for an id. A
// lone "-" is refused too, as no digits follow it.
bool isInteger (const juce::String& text)
{
    const auto digits = text.startsWithChar ('-') ? text.substring (1) : text;
    return digits.isNotEmpty() && digits.containsOnly ("0123456789");
}
} // namespace

std::vector<int> patternIdsFromDrag (const juce::String& description)
{
    std::vector<int> ids;
    if (description.startsWith (kPatternListDragPrefix))
    {
        // "VELMORA_PATTERNS:3, 7,x" gives 3 and 7: spaces are trimmed and the piece that is no
        // number is dropped.
        for (const auto& piece : juce::StringArray::fromTokens (description.fromFirstOccurrenceOf (":", false, false), ",", {}))
            if (isInteger (piece.trim()))
                ids.push_back (piece.trim().getIntValue());
        return ids;
    }
    const auto pieces = juce::StringArray::fromTokens (description, ":", {});
    if (description.startsWith ("VELMORA_BLOCK:") && pieces.size() == 3 && pieces[1] == "PALETTE" && isInteger (pieces[2]))
        ids.push_back (pieces[2].getIntValue());
    return ids;
}
} // namespace velmora::ui
