#pragma once

// What the plug-in bundle tests share: vtool's JSON for a command that must
// succeed, and Ardour's VST3 scanner over a built bundle.
#include "plugins/common/ClientGuards.h"
#include "support/PluginRender.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_core/juce_core.h>

#include <cmath>
#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>

namespace velmora::test
{
// vtool's output as JSON; a failing command fails the test with its error.
inline juce::var vtoolJson (const juce::StringArray& args)
{
    juce::String out, err;
    const int code = runVtool (args, &out, &err);
    EXPECT_EQ (code, 0) << err;
    return juce::JSON::parse (out);
}

// Why Ardour's scanner cannot check a bundle here; empty where it can.
inline juce::String whyArdourScannerCannotRun()
{
    if (! juce::File ("/usr/lib/ardour7/ardour-vst3-scanner").existsAsFile())
        return "Ardour's VST3 scanner is missing (Debian ardour)";
#if defined(__SANITIZE_ADDRESS__)
    // A bundle built with AddressSanitizer loads only into a process that has
    // its runtime; the normal build runs this check.
    return "a sanitizer build's bundle cannot load into the scanner";
#else
    return {};
#endif
}

// Runs the scanner over the bundle: it must finish well and print each text.
inline void expectArdourScannerReports (const juce::String& bundle, std::initializer_list<const char*> expectedTexts)
{
    juce::ChildProcess process;
    ASSERT_TRUE (process.start (juce::StringArray { "/bin/sh", "-c",
                                                    "LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -f -v '"
                                                        + bundle + "' 2>&1" }));
    const auto out = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    EXPECT_EQ (process.getExitCode(), 0u) << out;
    for (const auto* expected : expectedTexts)
        EXPECT_TRUE (out.contains (expected)) << expected << "\n" << out;
}
// Every factory program plays the notes through `vtool vst3 audition` into
// the folder: `count` programs, none with a non-finite sample, each peaking
// above `minimumPeak` and below full scale. The programs as vtool lists them.
inline juce::var expectEveryProgramPlays (const juce::String& bundle, const juce::File& folder, const juce::String& notes,
                                          const juce::String& seconds, int count, double minimumPeak)
{
    const auto result = vtoolJson ({ "vst3", "audition", bundle, folder.getFullPathName(), "--notes", notes, "--seconds", seconds });
    const auto* programs = result["programs"].getArray();
    EXPECT_NE (programs, nullptr);
    if (programs == nullptr)
        return {};
    EXPECT_EQ (programs->size(), count);
    for (const auto& p : *programs)
    {
        SCOPED_TRACE (p["name"].toString());
        EXPECT_EQ ((int) p["nonFinite"], 0);
        EXPECT_GT ((double) p["peak"], minimumPeak);
        EXPECT_LT ((double) p["peak"], 1.0);
    }
    return result["programs"];
}

// The values of the bundle's program-change parameter, as JUCE's VST3 host
// shows them, whose text names another program than the value loads: a
// stepped VST3 parameter of S steps stands for min(S, floor(v (S + 1))), the
// SDK's own conversion and the program the plug-in's client selects. Each as
// "VALUE: SHOWN, loads LOADED"; empty where every value agrees.
inline juce::StringArray programTextsThatDisagree (const juce::String& bundle)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray wrong;
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle);
    if (types.isEmpty())
        return { "no plug-in in " + bundle };
    juce::String error;
    const auto instance = format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
    if (instance == nullptr)
        return { error };
    juce::AudioProcessorParameter* program = nullptr;
    for (auto* p : instance->getParameters())
        if (p->getName (64) == "Program")
            program = p;
    if (program == nullptr)
        return { "no program-change parameter" };
    const int count = instance->getNumPrograms();
    // Several values inside every step, its ends included.
    for (int k = 0; k <= 8 * count; ++k)
    {
        const float v = (float) k / (float) (8 * count);
        const int loads = std::min (count - 1, (int) std::floor ((double) v * count));
        const auto shown = program->getText (v, 1024);
        if (shown != instance->getProgramName (loads))
            wrong.add (juce::String (v, 4) + ": " + shown + ", loads " + instance->getProgramName (loads));
    }
    return wrong;
}

// A bundle loaded by path through JUCE's VST3 hosting, as the host loads it.
struct HostedBundle
{
    explicit HostedBundle (const juce::String& bundle)
    {
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, bundle);
        if (types.isEmpty())
        {
            ADD_FAILURE() << "no plug-in in " << bundle;
            return;
        }
        juce::String error;
        instance = format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
        EXPECT_NE (instance, nullptr) << error;
    }

    juce::VST3PluginFormat format;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};

// The state the plug-in's component hands the host, trailer and all.
inline juce::MemoryBlock componentState (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock host, component;
    instance.getStateInformation (host);
    if (const auto xml = juce::AudioProcessor::getXmlFromBinary (host.getData(), (int) host.getSize()))
        if (const auto* child = xml->getChildByName ("IComponent"))
            component.fromBase64Encoding (child->getAllSubText());
    return component;
}

// Hands the component this state, as a host restoring a song does.
inline void loadComponentState (juce::AudioPluginInstance& instance, const juce::MemoryBlock& component)
{
    juce::XmlElement xml ("VST3PluginState");
    xml.createNewChildElement ("IComponent")->addTextElement (component.toBase64Encoding());
    juce::MemoryBlock host;
    juce::AudioProcessor::copyXmlToBinary (xml, host);
    instance.setStateInformation (host.getData(), (int) host.getSize());
}

// The peak of a render; -1 where a sample is not finite.
inline float finitePeak (const juce::AudioBuffer<float>& audio)
{
    float peak = 0.0f;
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            const float x = audio.getSample (c, i);
            if (! std::isfinite (x))
                return -1.0f;
            peak = std::max (peak, std::abs (x));
        }
    return peak;
}

// A saved component state rebuilt from its parts: the plug-in's data, then
// the client's trailer holding `tree` and claiming `claimedSize` for it.
inline juce::MemoryBlock withTrailer (const juce::MemoryBlock& state, const juce::MemoryBlock& tree, juce::int64 claimedSize)
{
    juce::MemoryOutputStream out;
    out.write (state.getData(), state.getSize());
    out.writeInt64 (0);
    out.write (tree.getData(), tree.getSize());
    out.writeInt64 (claimedSize);
    out << plugincommon::kClientTrailerMark;
    return out.getMemoryBlock();
}

// The plug-in's XML state with every parameter value given this text.
inline juce::MemoryBlock withEveryValue (const juce::MemoryBlock& state, const char* text)
{
    juce::MemoryBlock result;
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize()))
    {
        for (auto* child : xml->getChildIterator())
            if (child->hasAttribute ("value"))
                child->setAttribute ("value", text);
        juce::AudioProcessor::copyXmlToBinary (*xml, result);
    }
    return result;
}

// JUCE's binary XML wrapper around elements nested `depth` deep in `root`,
// written out by hand: JUCE's writer recurses as its parser does.
inline juce::MemoryBlock nestedXmlState (const juce::String& root, int depth)
{
    juce::MemoryOutputStream text;
    text << "<" << root << ">";
    for (int i = 0; i < depth; ++i)
        text << "<a>";
    for (int i = 0; i < depth; ++i)
        text << "</a>";
    text << "</" << root << ">";
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) text.getDataSize() + 1);
    out.write (text.getData(), text.getDataSize());
    out.writeByte (0);
    return out.getMemoryBlock();
}

// Loads into the bundle each of a table of damaged states made from its own
// state as made: trailers claiming sizes too large, too small or negative,
// private trees claiming more children or properties than their bytes can
// hold, XML nested far deeper than any state, values that are no numbers.
// None may crash or hang the host and a note still sounds after each. A
// damaged trailer or tree leaves the instance as it was made; a value that
// is no number gives its parameter the parameter's default.
inline void expectDamagedStatesLoadAsDefaults (const juce::String& bundle, int note)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    HostedBundle fresh (bundle);
    ASSERT_NE (fresh.instance, nullptr);
    std::vector<float> made;
    for (auto* p : fresh.instance->getParameters())
        made.push_back (p->getValue());
    const auto saved = componentState (*fresh.instance);
    const auto parts = plugincommon::splitStateTrailer (saved.getData(), saved.getSize());
    ASSERT_GT (parts.privateSize, 0u);
    const juce::MemoryBlock state (saved.getData(), parts.stateSize);
    const juce::MemoryBlock tree (saved.begin() + parts.privateStart, parts.privateSize);
    const auto size = (juce::int64) tree.getSize();
    const auto rootTag = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize())->getTagName();
    auto bytes = [] (std::initializer_list<unsigned char> b) { return juce::MemoryBlock (b.begin(), b.size()); };

    // The cases from the first whose values are no numbers.
    constexpr size_t firstOfValues = 8;
    const std::vector<std::pair<const char*, juce::MemoryBlock>> cases {
        { "trailer size one byte too large", withTrailer (state, tree, size + 1) },
        { "trailer size the whole data", withTrailer (state, tree, (juce::int64) saved.getSize()) },
        { "trailer size of 2^40", withTrailer (state, tree, (juce::int64) 1 << 40) },
        { "trailer size too small", withTrailer (state, tree, size - 3) },
        { "trailer size negative", withTrailer (state, tree, -5) },
        { "tree of 8 bytes claiming 2^31 - 1 children", withTrailer (state, bytes ({ 'a', 0, 0, 4, 0xff, 0xff, 0xff, 0x7f }), 8) },
        { "tree of 7 bytes claiming 2^31 - 1 properties", withTrailer (state, bytes ({ 'a', 0, 4, 0xff, 0xff, 0xff, 0x7f }), 7) },
        { "XML nested 200,000 deep", withTrailer (nestedXmlState (rootTag, 200000), tree, size) },
        { "values \"abc\"", withTrailer (withEveryValue (state, "abc"), tree, size) },
        { "values \"\"", withTrailer (withEveryValue (state, ""), tree, size) },
        { "values \"nan\"", withTrailer (withEveryValue (state, "nan"), tree, size) },
    };
    for (size_t c = 0; c < cases.size(); ++c)
    {
        SCOPED_TRACE (cases[c].first);
        HostedBundle host (bundle);
        ASSERT_NE (host.instance, nullptr);
        loadComponentState (*host.instance, cases[c].second);
        const auto& parameters = host.instance->getParameters();
        ASSERT_EQ ((size_t) parameters.size(), made.size());
        for (int i = 0; i < parameters.size(); ++i)
            EXPECT_NEAR (parameters[i]->getValue(), c >= firstOfValues ? parameters[i]->getDefaultValue() : made[(size_t) i],
                         1.0e-6f)
                << parameters[i]->getName (64);
        const auto peak = finitePeak (renderNotes (*host.instance, { { note, 0, 12000 } }, 24000, 512));
        EXPECT_GT (peak, 1.0e-3f);
    }
}

// Sets every parameter of the bundle to NaN and to infinity and types "nan"
// into each, through JUCE's VST3 hosting and so the plug-in's edit
// controller and processor: each refuses, the plug-in's state stays as it
// was, and a note renders finite and sounding.
inline void expectNonFiniteValuesAreRefused (const juce::String& bundle, int note)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    HostedBundle host (bundle);
    ASSERT_NE (host.instance, nullptr);
    auto& instance = *host.instance;
    renderNotes (instance, { { note, 0, 4800 } }, 9600, 512);
    const auto before = componentState (instance);
    for (auto* p : instance.getParameters())
    {
        SCOPED_TRACE (p->getName (64).toStdString());
        const float typed = p->getValueForText ("nan");
        EXPECT_TRUE (std::isfinite (typed)) << typed;
        p->setValue (std::numeric_limits<float>::quiet_NaN());
        p->setValue (std::numeric_limits<float>::infinity());
    }
    const auto peak = finitePeak (renderNotes (instance, { { note, 0, 24000 } }, 48000, 512, 48000.0, false));
    EXPECT_GT (peak, 1.0e-3f);
    EXPECT_TRUE (componentState (instance) == before);
}

// Reads through the client's own text check every parameter of `processor`
// given texts that are no value of it: each is refused, where JUCE would
// read "nan" as NaN and "abc" or "boombox" as 0 or the first item. What a
// parameter shows reads back.
inline void expectTextsThatAreNoValueAreRefused (juce::AudioProcessor& processor)
{
    for (auto* p : processor.getParameters())
    {
        SCOPED_TRACE (p->getName (64).toStdString());
        for (const auto* text : { "nan", "inf", "-nan", "abc", "boombox", "", "1e999" })
            EXPECT_FALSE (plugincommon::valueForHostText (*p, text).has_value()) << text;
        const auto shown = p->getText (p->getDefaultValue(), 128);
        const auto read = plugincommon::valueForHostText (*p, shown);
        ASSERT_TRUE (read.has_value()) << shown;
        EXPECT_EQ (p->getText (*read, 128), shown);
    }
}
} // namespace velmora::test

// The bundle tests of damaged and non-numeric input, the same for every
// plug-in: `Fixture` gives the bundle's path as `bundle()`, `Processor` is
// the plug-in's processor and `note` one that sounds with its defaults.
#define VELMORA_BUNDLE_REFUSES_DAMAGED_INPUT(Fixture, Processor, note)                 \
    TEST_F (Fixture, NoDamagedStateCrashesOrHangsTheHostAndEachLoadsAsTheDefaults)     \
    {                                                                                  \
        velmora::test::expectDamagedStatesLoadAsDefaults (bundle(), note);             \
    }                                                                                  \
    TEST_F (Fixture, AValueThatIsNotAFiniteNumberIsRefusedAndNeverPlayed)              \
    {                                                                                  \
        velmora::test::expectNonFiniteValuesAreRefused (bundle(), note);               \
    }                                                                                  \
    TEST_F (Fixture, ATextThatIsNoValueOfAParameterIsRefusedByTheClient)               \
    {                                                                                  \
        Processor processor;                                                           \
        velmora::test::expectTextsThatAreNoValueAreRefused (processor);                \
    }
