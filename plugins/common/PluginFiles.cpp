#include "plugins/common/PluginFiles.h"

#include <algorithm>

namespace plugincommon
{
bool readJsonFile (const juce::File& file, juce::var& value, json::HugeNumbers huge)
{
    if (! file.existsAsFile() || file.getSize() > kMaxPresetFileBytes)
        return false;
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return false;
    return json::parse (bytes.getData(), bytes.getSize(), value, huge);
}

bool replaceFileWithText (const juce::File& file, const juce::String& text)
{
    juce::TemporaryFile temp (file);
    {
        juce::FileOutputStream out (temp.getFile());
        if (! out.openedOk() || ! out.write (text.toRawUTF8(), text.getNumBytesAsUTF8()))
            return false;
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return temp.overwriteTargetFileWithTemporary();
}

juce::File userBankFolder (const char* vendor, const char* plugin)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                            .getChildFile (vendor)
                            .getChildFile (plugin)
                            .getChildFile ("Banks");
    folder.createDirectory();
    return folder;
}

juce::Array<juce::File> bankFilesIn (const juce::File& folder, const juce::String& pattern)
{
    if (! folder.isDirectory())
        return {};
    auto files = folder.findChildFiles (juce::File::findFiles, false, pattern);
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
               { return a.getFullPathName().compareIgnoreCase (b.getFullPathName()) < 0; });
    return files;
}
} // namespace plugincommon
