#include "engine/SamplerFiles.h"

namespace velmora::samplerfiles
{
juce::File newSampleFile (const juce::File& folder, const juce::String& base, const juce::String& fallback)
{
    auto legal = juce::File::createLegalFileName (base.trim());
    if (legal.isEmpty())
        legal = fallback;
    return folder.getChildFile (legal + "_" + juce::Uuid().toString().substring (0, 8).toLowerCase() + ".wav");
}

bool isInside (const juce::File& file, const juce::File& folder)
{
    return file != juce::File() && folder != juce::File() && file.isAChildOf (folder);
}

bool hasWavExtension (const juce::File& file)
{
    return file.getFileExtension().equalsIgnoreCase (".wav");
}

juce::File writeNewWav (const SampleSlot& slot, const juce::File& folder, const juce::String& base,
                        const juce::String& fallback)
{
    const auto target = newSampleFile (folder, base, fallback);
    return slot.saveAsWav (target) ? target : juce::File();
}

WrittenFiles::~WrittenFiles()
{
    for (const auto& path : files)
        juce::File (path).deleteFile();
}
} // namespace velmora::samplerfiles
