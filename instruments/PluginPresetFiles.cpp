/*
 * Moves presets between files on disk and a live plug-in instance, in both directions. Loading
 * reads the whole file into memory, then picks a route from the extension together with the
 * leading magic bytes: raw state, the VST3 client's preset call, or the VST 2 program parser. The
 * parser either sets parameters one by one or wraps an opaque chunk in JUCE's VST3 state
 * container. Saving picks by extension alone, fills one byte block, and passes it to a single
 * atomic write. Content is checked before it reaches the instance, because setting state returns
 * no result.
 */
#include "instruments/PluginPresetFiles.h"

#include "document/AtomicFile.h"

#include <functional>

namespace velmora
{
namespace
{
    // The error pointer is optional throughout, so the text is simply dropped when the caller
    // passed null.
    void setError (juce::String* error, const juce::String& text)
    {
        if (error != nullptr)
            *error = text;
    }

    // The size test runs first, so a short or empty block gives false instead of a read past its
    // end. "FPCh" at offset 8 needs at least 12 bytes.
    bool startsWith (const juce::MemoryBlock& data, const char* magic, size_t offset = 0)
    {
        const auto length = std::strlen (magic);
        return data.getSize() >= offset + length && std::memcmp (static_cast<const char*> (data.getData()) + offset, magic, length) == 0;
    }

    // There is no bounds check here: the caller must know that four bytes exist from offset on.
    // Bytes 00 00 01 02 give 258.
    uint32_t bigEndianAt (const juce::MemoryBlock& data, size_t offset)
    {
        const auto* b = static_cast<const uint8_t*> (data.getData()) + offset;
        return ((uint32_t) b[0] << 24) | ((uint32_t) b[1] << 16) | ((uint32_t) b[2] << 8) | (uint32_t) b[3];
    }

    void appendBigEndian (juce::MemoryOutputStream& out, uint32_t v)
    {
        out.writeIntBigEndian ((int) v);
    }

    // Keeps only a reference to the callable, which must therefore outlive the visitor. JUCE's
    // other visit methods do nothing by default, so found stays false for a plug-in of another
    // format.
    struct Vst3Visitor : juce::ExtensionsVisitor
    {
        const std::function<void (const VST3Client&)>& use;
        bool found = false;
        explicit Vst3Visitor (const std::function<void (const VST3Client&)>& u) : use (u) {}
        void visitVST3Client (const VST3Client& c) override
        {
            found = true;
            use (c);
        }
    };

    // Runs the visit with an empty callback, because only the answer matters; null gives false.
    bool isVst3Instance (juce::AudioProcessor* instance)
    {
        return withVst3Client (instance, [] (const juce::ExtensionsVisitor::VST3Client&) {});
    }

    // JUCE's VST3 host takes state only in its own XML container and quietly
    // ignores anything else, so the container is checked before it is handed over.
    bool isVst3StateContainer (const juce::MemoryBlock& data)
    {
        const auto xml = juce::AudioProcessor::getXmlFromBinary (data.getData(), (int) data.getSize());
        if (xml == nullptr || ! xml->hasTagName ("VST3PluginState"))
            return false;
        // The right root tag is not enough: the component text must also decode, in MemoryBlock's
        // own Base64 form, to at least one byte.
        auto* component = xml->getChildByName ("IComponent");
        juce::MemoryBlock block;
        return component != nullptr && block.fromBase64Encoding (component->getAllSubText()) && block.getSize() > 0;
    }

    // A processor that keeps its state as JUCE's binary XML ignores any other
    // bytes without a word, and setting state reports nothing; so a file is
    // taken only in the form the instance's own state has, with the same root
    // element. A state of another form cannot be judged and is handed over.
    bool hasOwnStateForm (juce::AudioProcessor& instance, const juce::MemoryBlock& data)
    {
        juce::MemoryBlock own;
        instance.getStateInformation (own);
        const auto ownXml = juce::AudioProcessor::getXmlFromBinary (own.getData(), (int) own.getSize());
        if (ownXml == nullptr)
            return true;
        const auto xml = juce::AudioProcessor::getXmlFromBinary (data.getData(), (int) data.getSize());
        return xml != nullptr && xml->getTagName() == ownXml->getTagName();
    }

    // True means that the bytes passed the form check and were handed over, not that the plug-in
    // made use of them.
    bool setRawState (juce::AudioProcessor& instance, const juce::MemoryBlock& data, const juce::File& file,
                      juce::String* error)
    {
        if (isVst3Instance (&instance) ? ! isVst3StateContainer (data) : ! hasOwnStateForm (instance, data))
        {
            setError (error, "The plug-in rejected the preset state in " + file.getFileName() + ".");
            return false;
        }
        instance.setStateInformation (data.getData(), (int) data.getSize());
        return true;
    }

    bool loadFxp (juce::AudioProcessor& instance, const juce::MemoryBlock& data, juce::String* error)
    {
        const auto size = data.getSize();
        const juce::String corrupted ("Unsupported or corrupted FXP preset file.");

        if (size >= 60 && startsWith (data, "FPCh", 8))
        {
            // The data starts at byte 60, after the size field at 56. Since size is at least 60
            // here, the subtraction cannot wrap: a 100-byte file may declare a chunk of at most 40
            // bytes.
            const auto chunkSize = (size_t) bigEndianAt (data, 56);
            if (startsWith (data, "CcnK") && chunkSize != 0 && chunkSize <= size - 60)
            {
                const juce::MemoryBlock chunk (static_cast<const char*> (data.getData()) + 60, chunkSize);
                if (applyVstPresetToState (&instance, chunk))
                    return true;
            }
            setError (error, corrupted);
            return false;
        }

        if (size >= 56 && startsWith (data, "CcnK") && startsWith (data, "FxCk", 8))
        {
            // The count is the smallest of what the header declares, what the file holds and what
            // the instance has. A header saying 10 in a 76-byte file, with 8 parameters in the
            // plug-in, sets (76 - 56) / 4 = 5. Later parameters keep their values.
            const auto& parameters = instance.getParameters();
            const auto n = (int) juce::jmin ((size_t) bigEndianAt (data, 24), (size - 56) / 4, (size_t) parameters.size());
            for (int i = 0; i < n; ++i)
            {
                const auto bits = bigEndianAt (data, 56 + 4 * (size_t) i);
                // The four bytes are the bits of a float, so they are copied rather than
                // converted. NaN has to be replaced before the clamp, whose comparisons would let
                // it through.
                float value;
                std::memcpy (&value, &bits, sizeof (value));
                if (! std::isfinite (value))
                    value = 0.0f;
                parameters[i]->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, value));
            }
            return n > 0;
        }

        setError (error, corrupted);
        return false;
    }
} // namespace

// The visit finishes before this returns, so callers can pass lambdas that capture their locals by
// reference.
bool withVst3Client (juce::AudioProcessor* instance, const std::function<void (const juce::ExtensionsVisitor::VST3Client&)>& use)
{
    auto* plugin = dynamic_cast<juce::AudioPluginInstance*> (instance);
    if (plugin == nullptr)
        return false;
    Vst3Visitor visitor (use);
    plugin->getExtensions (visitor);
    return visitor.found;
}

bool loadPluginPresetFile (juce::AudioProcessor* instance, const juce::File& file, juce::String* error)
{
    if (instance == nullptr)
    {
        setError (error, "No VST3 plugin loaded.");
        return false;
    }
    if (! file.existsAsFile())
    {
        setError (error, "Preset file not found: " + file.getFullPathName());
        return false;
    }

    juce::MemoryBlock data;
    // The size is tested before loading, so an oversized file is not read into memory. The 256 MiB
    // limit also keeps the later casts of the size to int in range.
    if (file.getSize() > (juce::int64) 256 * 1024 * 1024 || ! file.loadFileAsData (data) || data.getSize() == 0)
    {
        setError (error, "Could not read preset file: " + file.getFileName());
        return false;
    }

    const auto extension = file.getFileExtension().toLowerCase();
    const auto looksVst3 = startsWith (data, "VST3");
    const auto looksFxp = data.getSize() >= 12 && startsWith (data, "CcnK");

    if (extension == ".velmorapreset")
    {
        // Caught before the raw-state route so that the message can name what the file really
        // holds.
        if (looksVst3 || looksFxp)
        {
            setError (error, file.getFileName() + " holds a " + (looksVst3 ? "VST3 preset" : "VST 2 program")
                                 + ", not a .velmorapreset state.");
            return false;
        }
        return setRawState (*instance, data, file, error);
    }

    // The magic outranks the extension: content starting with "VST3" takes this route even when
    // the file is named .fxp.
    if (extension == ".vstpreset" || looksVst3)
    {
        if (! looksVst3)
        {
            setError (error, file.getFileName() + " is not a VST3 preset file.");
            return false;
        }
        // Stays false both when the client refuses the data and when the instance has no VST3
        // client.
        bool accepted = false;
        withVst3Client (instance, [&] (const juce::ExtensionsVisitor::VST3Client& client) { accepted = client.setPreset (data); });
        if (accepted)
            return true;
        setError (error, "VST3 plugin rejected .vstpreset file.");
        return false;
    }

    // An unknown extension without a known magic counts as raw state. An .fxp file without the
    // magic still goes to the parser, which reports it as corrupted.
    if (extension != ".fxp" && ! looksFxp)
        return setRawState (*instance, data, file, error);

    return loadFxp (*instance, data, error);
}

bool applyVstPresetToState (juce::AudioProcessor* instance, const juce::MemoryBlock& chunk)
{
    if (instance == nullptr || chunk.getSize() == 0)
        return false;

    juce::MemoryBlock current;
    instance->getStateInformation (current);

    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")->addTextElement (chunk.toBase64Encoding());

    // Without a readable current state or an IEditController element, the new container holds the
    // component alone. The element is copied because state takes ownership of its children, while
    // previous still deletes its own.
    if (current.getSize() > 0)
        if (const auto previous = juce::AudioProcessor::getXmlFromBinary (current.getData(), (int) current.getSize()))
            if (auto* controller = previous->getChildByName ("IEditController"))
                state.addChildElement (new juce::XmlElement (*controller));

    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (state, result);
    if (result.getSize() == 0)
        return false;
    instance->setStateInformation (result.getData(), (int) result.getSize());
    return true;
}

bool writePresetBytes (const juce::File& file, const juce::MemoryBlock& bytes, juce::String* error)
{
    if (! file.getParentDirectory().createDirectory())
    {
        setError (error, "Could not create " + file.getParentDirectory().getFullPathName());
        return false;
    }
    // A killed save of any preset of this folder left its temporary here.
    removeStaleTemporariesIn (file.getParentDirectory(), "*" + file.getFileExtension());
    // If no stream opens, nothing is written; either way commit decides the result and receives
    // the error pointer.
    AtomicFileWriter writer (file);
    if (auto out = writer.openStream())
        out->write (bytes.getData(), bytes.getSize());
    return writer.commit (error);
}

bool savePluginPresetFileAs (juce::AudioProcessor* instance, const juce::File& file, juce::String* error)
{
    if (instance == nullptr)
    {
        setError (error, "No VST3 plugin loaded.");
        return false;
    }

    const auto extension = file.getFileExtension().toLowerCase();
    juce::MemoryBlock bytes;

    if (extension == ".vstpreset")
    {
        if (! withVst3Client (instance, [&] (const juce::ExtensionsVisitor::VST3Client& client) { bytes = client.getPreset(); }))
        {
            setError (error, "Only a VST3 plug-in can export a .vstpreset file.");
            return false;
        }
    }
    else if (extension == ".fxp")
    {
        juce::MemoryBlock state;
        instance->getStateInformation (state);
        // Only a VST3 instance's state is parsed, so XML kept by another kind of plug-in is not
        // mistaken for the container.
        const auto xml = isVst3Instance (instance)
                             ? juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize())
                             : nullptr;
        auto* component = xml != nullptr ? xml->getChildByName ("IComponent") : nullptr;
        juce::MemoryBlock chunk;
        if (component == nullptr || ! chunk.fromBase64Encoding (component->getAllSubText()) || chunk.getSize() == 0)
        {
            setError (error, "Only a VST3 plug-in with a component state can export an .fxp file.");
            return false;
        }

        // An opaque-chunk program: header, 28-byte name, chunk size, chunk.
        juce::MemoryOutputStream out (bytes, false);
        // The stream writes into bytes and trims the block to its final size when it is destroyed,
        // so bytes is ready only after this branch ends.
        out.write ("CcnK", 4);
        // Counts what follows the first 8 bytes: the 60-byte header less 8 is 52, so a 100-byte
        // chunk gives 152.
        appendBigEndian (out, (uint32_t) (52 + chunk.getSize()));
        out.write ("FPCh", 4);
        appendBigEndian (out, 1);
        appendBigEndian (out, 0);
        appendBigEndian (out, 1);
        appendBigEndian (out, 1);
        // Zero-filled and always written whole, so a short name is padded, a long one is cut, and
        // the chunk size lands at offset 56, where loadFxp reads it.
        char name[28] {};
        file.getFileNameWithoutExtension().copyToUTF8 (name, sizeof (name) - 1);
        out.write (name, sizeof (name));
        appendBigEndian (out, (uint32_t) chunk.getSize());
        out.write (chunk.getData(), chunk.getSize());
    }
    else
    {
        instance->getStateInformation (bytes);
    }

    // One check serves all three forms and runs before any disk work, so an existing file survives
    // an empty result.
    if (bytes.getSize() == 0)
    {
        setError (error, "The plug-in returned no state to save.");
        return false;
    }
    return writePresetBytes (file, bytes, error);
}
} // namespace velmora
