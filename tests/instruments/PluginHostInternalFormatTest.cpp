/*
 * Drives the format that offers built-in processors as if they were plug-ins, and the wrapper
 * instance it creates around each one. Most fixture tests use a small table of fake processors,
 * while others take the real table of built-in synths or go through the whole host. A request runs
 * from an identifier to a description, then to a factory in the table, and ends in a wrapper that
 * passes parameters, state, latency and editor between its caller and the inner processor. The
 * tests change one side and look at the other, reaching the inner processor through innerOf.
 */
#include "support/StubProcessor.h"
#include "PluginHostTestSupport.h"

#include "instruments/InternalPluginFormat.h"
#include "instruments/PluginPresetFiles.h"
#include "instruments/ProcessorPluginInstance.h"

using namespace velmora;

namespace
{
// A parameter of the old kind, without an ID of its own.
class IndexOnlyParameter : public juce::AudioProcessorParameter
{
public:
    float getValue() const override { return value; }
    void setValue (float v) override { value = v; }
    float getDefaultValue() const override { return 0.0f; }
    juce::String getName (int) const override { return "Legacy"; }
    juce::String getLabel() const override { return {}; }
    float getValueForText (const juce::String& t) const override { return t.getFloatValue(); }

private:
    // Holds the value as given, with no range or rounding, so what goes in comes out.
    float value = 0.0f;
};

class SmallEditor : public juce::AudioProcessorEditor
{
public:
    explicit SmallEditor (juce::AudioProcessor& p) : AudioProcessorEditor (p) { setSize (120, 80); }
};

// Counts its calls and reports a latency only once prepared.
class ProbeProcessor : public test::StubProcessor<>
{
public:
    // The input bus starts disabled and the output enabled, so a wrapper that copied only the
    // channel counts, or switched every bus on, would be noticed.
    ProbeProcessor()
        : StubProcessor (BusesProperties()
                              .withInput ("Side", juce::AudioChannelSet::mono(), false)
                              .withOutput ("Main", juce::AudioChannelSet::stereo(), true))
    {
        // The processor owns its parameters after addParameter, so cutoff is a plain pointer that
        // stays valid as long as the processor. The range 0 to 1 makes the real value equal to the
        // normalised one, which lets tests compare both sides directly.
        addParameter (cutoff = new juce::AudioParameterFloat ({ "cutoff", 1 }, "Cutoff", 0.0f, 1.0f, 0.5f));
        addParameter (new IndexOnlyParameter());
    }

    const juce::String getName() const override { return "Probe Inner"; }
    // Before this call the latency is 0, so a wrapper that reads it only at construction would
    // miss the 17.
    void prepareToPlay (double, int) override { setLatencySamples (17); }
    // Writes 0.5 to each sample, a mark that shows whether the inner processor ran; processCalls
    // tells how often.
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        ++processCalls;
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.5f, buffer.getNumSamples());
    }
    double getTailLengthSeconds() const override { return 1.5; }
    bool acceptsMidi() const override { return true; }
    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override { return new SmallEditor (*this); }
    const juce::String getProgramName (int) override { return "Only"; }
    void getStateInformation (juce::MemoryBlock& data) override
    {
        // The state is one bare float of four bytes, with no header. Passing false replaces what
        // the block held, and the block gets its final size when the temporary stream is destroyed
        // at the end of the statement.
        juce::MemoryOutputStream (data, false).writeFloat (cutoff->get());
    }
    void setStateInformation (const void* data, int size) override
    {
        *cutoff = juce::MemoryInputStream (data, (size_t) size, false).readFloat();
    }

    juce::AudioParameterFloat* cutoff = nullptr;
    int processCalls = 0;
};

// Keeps each report in order and not just a count, so a doubled or swapped call shows up in the
// comparison.
struct CountingListener : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float v) override { values.push_back (v); }
    void parameterGestureChanged (int, bool starting) override { gestures.push_back (starting); }
    std::vector<float> values;
    std::vector<bool> gestures;
};

std::vector<BundledSynthInfo> probeTable()
{
    // One row for each outcome of a factory: it makes a processor, it runs but returns null, or
    // there is no function to call.
    return {
        { "Probe", { "Probe Alias" }, "Prb1", [] { return std::make_unique<ProbeProcessor>(); } },
        { "Empty", {}, "Emp1", [] { return std::unique_ptr<juce::AudioProcessor>(); } },
        { "Nothing", {}, "Non1", nullptr },
    };
}

class InternalFormatTest : public test::PluginHostTest
{
protected:
    // Asks the format for an instance by its code. A code from the table uses the format's own
    // description; any other code gets a handmade one named Stranger, so that the error for an
    // unknown plug-in can be tested too. On failure the result is null and error holds the text.
    std::unique_ptr<juce::AudioPluginInstance> create (const juce::String& code, juce::String& error)
    {
        // A negative index means that the code is not in the table; otherwise the index also
        // selects the matching description.
        const auto index = format.findBundledSynth (juce::String (InternalPluginFormat::kIdentifierPrefix) + code);
        juce::PluginDescription d;
        if (index >= 0)
            d = *format.getDescriptions()[index];
        else
            d.name = "Stranger", d.fileOrIdentifier = "velmora.bundled." + code, d.pluginFormatName = InternalPluginFormat::kFormatName;
        return format.createInstanceFromDescription (d, 48000.0, 64, error);
    }

    std::unique_ptr<ProcessorPluginInstance> createProbe()
    {
        juce::String error;
        auto instance = create ("Prb1", error);
        EXPECT_EQ (error, "");
        // Ownership moves from the general plug-in pointer to one of the wrapper's own type,
        // because getInnerProcessor is needed by innerOf. Callers check the result for null.
        return std::unique_ptr<ProcessorPluginInstance> (dynamic_cast<ProcessorPluginInstance*> (instance.release()));
    }

    static ProbeProcessor& innerOf (ProcessorPluginInstance& wrapper)
    {
        // Casting to a reference throws if the inner processor is of another type, so a wrong
        // set-up cannot go on unnoticed.
        return dynamic_cast<ProbeProcessor&> (wrapper.getInnerProcessor());
    }

    InternalPluginFormat format { probeTable() };
};
} // namespace

TEST (BuiltInSynths, DrumMachineDescription)
{
    InternalPluginFormat format (builtInSynths());
    // Must stop the test on failure, since the next line reads the first entry.
    ASSERT_EQ (format.getDescriptions().size(), 1);
    const auto& d = *format.getDescriptions()[0];
    EXPECT_EQ (d.name, "Drum Synth");
    EXPECT_EQ (d.descriptiveName, "Drum Synth");
    EXPECT_EQ (d.pluginFormatName, "Velmora Bundled");
    EXPECT_EQ (d.category, "Synth");
    EXPECT_EQ (d.manufacturerName, "Orlenby");
    EXPECT_EQ (d.version, "1.0");
    EXPECT_EQ (d.fileOrIdentifier, "velmora.bundled.VDrB");
    // The number is derived from the four-letter code alone, so it stays the same as long as the
    // code does, whatever happens to the display name.
    EXPECT_EQ (d.uniqueId, juce::String ("VDrB").hashCode());
    EXPECT_EQ (d.deprecatedUid, d.uniqueId);
    EXPECT_TRUE (d.isInstrument);
    EXPECT_EQ (d.numInputChannels, 0);
    EXPECT_EQ (d.numOutputChannels, 2);
}

TEST (BuiltInSynths, IdentifiersAreRecognisedFoundAndResolved)
{
    InternalPluginFormat format (builtInSynths());
    // A copy, because the loop below changes its identifier for each case.
    const auto drums = *format.getDescriptions()[0];

    // mightContain asks only whether the text has the form of a bundled identifier, found whether
    // a table row stands behind it. The XXXX case separates the two: right prefix, unknown code.
    struct Lookup
    {
        juce::String text;
        bool mightContain, found;
    } lookups[] = {
        { "velmora.bundled.VDrB", true, true },
        { "velmora.bundled.XXXX", true, false },
        { "VST3-Drum Synth-1-2", false, false },
    };
    for (const auto& l : lookups)
    {
        EXPECT_EQ (format.fileMightContainThisPluginType (l.text), l.mightContain) << l.text;
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, l.text);
        EXPECT_EQ (types.size(), l.found ? 1 : 0) << l.text;
        auto probe = drums;
        probe.fileOrIdentifier = l.text;
        EXPECT_EQ (format.doesPluginStillExist (probe), l.found) << l.text;
        // An identifier with no match comes back unchanged as its own name.
        EXPECT_EQ (format.getNameOfPluginFromIdentifier (l.text), l.found ? "Drum Synth" : l.text) << l.text;
    }
    // No folders are given, and the search still lists the built-in identifier: it comes from the
    // table, not from disk.
    EXPECT_EQ (format.searchPathsForPlugins ({}, true, false), juce::StringArray ("velmora.bundled.VDrB"));

    // Besides the bundled identifier itself, identifiers of the form format-name-hex-hex resolve
    // when the name is a present or former name of the drum machine. Letter case and spaces around
    // the name do not matter, and neither do the values of the two hex fields. For example
    // dead-BEEF passes, while xyz is not hex, a missing or empty field fails, and so does an empty
    // format before the first dash.
    struct Resolve
    {
        juce::String identifier;
        bool resolves;
    } resolves[] = {
        { drums.createIdentifierString(), true },
        { "velmora.bundled.VDrB", true },
        { "VST3-velmora drums-1a2b3c-ff", true },
        { "VST3-VELMORA DRUMS (BUILT-IN)-0-0", true },
        { "VST3-Drum Synth-dead-BEEF", true },
        { "VST3-  Velmora Drums  -12-34", true },
        { "VST3-Velmora Drums-1a2b3c-xyz", false },
        { "VST3-Velmora Drums-1a2b3c", false },
        { "VST3-Velmora Drums--12", false },
        { "-Velmora Drums-1-2", false },
        { "Velmora Drums", false },
        { "VST3-Some Synth-1-2", false },
    };
    for (const auto& r : resolves)
    {
        const auto d = format.describeIdentifier (r.identifier);
        EXPECT_EQ (d.has_value(), r.resolves) << r.identifier;
        if (d)
        {
            EXPECT_EQ (d->fileOrIdentifier, "velmora.bundled.VDrB") << r.identifier;
        }
    }
}

TEST_F (InternalFormatTest, CreationErrorsNameThePlugin)
{
    // In order: a factory that returns null, a row without a factory, and a code that is not in
    // the table. The last two give the same wording, with the name taken from the description that
    // was passed in.
    const struct
    {
        juce::String code, error;
    } cases[] = {
        { "Emp1", "Could not create Empty" },
        { "Non1", "No built-in processor called Nothing" },
        { "Zzz9", "No built-in processor called Stranger" },
    };
    for (const auto& c : cases)
    {
        juce::String error;
        EXPECT_EQ (create (c.code, error), nullptr) << c.code;
        EXPECT_EQ (error, c.error);
    }
}

TEST_F (InternalFormatTest, WrapperMirrorsTheInnerProcessor)
{
    auto wrapper = createProbe();
    ASSERT_NE (wrapper, nullptr);
    // The inner processor calls itself Probe Inner, so this name must come from the table.
    EXPECT_EQ (wrapper->getName(), "Probe");
    EXPECT_EQ (wrapper->getSampleRate(), 48000.0);
    EXPECT_EQ (wrapper->getBusCount (true), 1);
    EXPECT_EQ (wrapper->getBus (true, 0)->getName(), "Side");
    // The disabled input bus is mirrored as disabled, not left out.
    EXPECT_FALSE (wrapper->getBus (true, 0)->isEnabled());
    EXPECT_EQ (wrapper->getTotalNumOutputChannels(), 2);
    EXPECT_DOUBLE_EQ (wrapper->getTailLengthSeconds(), 1.5);
    EXPECT_TRUE (wrapper->acceptsMidi());
    EXPECT_FALSE (wrapper->canAddBus (false));

    juce::PluginDescription d;
    wrapper->fillInPluginDescription (d);
    EXPECT_EQ (d.fileOrIdentifier, "velmora.bundled.Prb1");

    ASSERT_EQ (wrapper->getParameters().size(), 2);
    auto* ids = dynamic_cast<juce::HostedAudioProcessorParameter*> (wrapper->getParameters()[0]);
    auto* legacy = dynamic_cast<juce::HostedAudioProcessorParameter*> (wrapper->getParameters()[1]);
    ASSERT_TRUE (ids != nullptr && legacy != nullptr);
    EXPECT_EQ (ids->getParameterID(), "cutoff");
    // A parameter without an ID is given its index as text. It is the second parameter, so index 1
    // becomes "1".
    EXPECT_EQ (legacy->getParameterID(), "1");
    EXPECT_EQ (legacy->getName (10), "Legacy");

    EXPECT_EQ (wrapper->getLatencySamples(), 0);
    // The inner processor sets its latency during this call, and the wrapper has to pick it up
    // afterwards: 0 before, 17 after.
    wrapper->prepareToPlay (48000.0, 64);
    EXPECT_EQ (wrapper->getLatencySamples(), 17);
}

TEST_F (InternalFormatTest, ParameterChangesAreReportedOnceFromEitherSide)
{
    auto wrapper = createProbe();
    ASSERT_NE (wrapper, nullptr);
    auto& inner = innerOf (*wrapper);
    auto* outer = wrapper->getParameters()[0];
    CountingListener listener;
    outer->addListener (&listener);

    // The change goes through the wrapper to the inner parameter, which reports it back in turn.
    // That echo must not reach the listener as a second 0.8.
    outer->setValueNotifyingHost (0.8f);
    EXPECT_FLOAT_EQ (inner.cutoff->get(), 0.8f);
    EXPECT_EQ (listener.values, std::vector<float> { 0.8f });

    // The other direction, as when the inner editor moves a control: the outer parameter follows
    // and reports once.
    inner.cutoff->setValueNotifyingHost (0.3f);
    EXPECT_FLOAT_EQ (outer->getValue(), 0.3f);
    EXPECT_EQ (listener.values, (std::vector<float> { 0.8f, 0.3f }));

    // Gestures start inside and must arrive outside in the same order, begin and then end.
    inner.cutoff->beginChangeGesture();
    inner.cutoff->endChangeGesture();
    EXPECT_EQ (listener.gestures, (std::vector<bool> { true, false }));
    // The listener is destroyed before the wrapper, being declared later, so it has to be taken
    // off first.
    outer->removeListener (&listener);
}

TEST_F (InternalFormatTest, SuspendedWrapperIsSilentWithoutCallingInside)
{
    auto wrapper = createProbe();
    ASSERT_NE (wrapper, nullptr);
    wrapper->prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;

    // Leaves 0.5 in the whole buffer, so the silence checked after the next block can only come
    // from the wrapper clearing it.
    wrapper->processBlock (buffer, midi);
    EXPECT_FLOAT_EQ (buffer.getSample (1, 5), 0.5f);

    wrapper->suspendProcessing (true);
    wrapper->processBlock (buffer, midi);
    EXPECT_EQ (buffer.getMagnitude (0, 64), 0.0f);
    // Still the one call from before the suspension.
    EXPECT_EQ (innerOf (*wrapper).processCalls, 1);
}

TEST_F (InternalFormatTest, StateRestoresIntoWrapperAndBareProcessorAlike)
{
    auto wrapper = createProbe();
    ASSERT_NE (wrapper, nullptr);
    // 0.25 is exact in a float, so writing and reading it loses nothing.
    innerOf (*wrapper).cutoff->setValueNotifyingHost (0.25f);
    juce::MemoryBlock state;
    wrapper->getStateInformation (state);

    juce::MemoryBlock innerState;
    innerOf (*wrapper).getStateInformation (innerState);
    // Byte for byte the same, so the wrapper may add no header of its own. That is what lets the
    // same data be loaded with or without a wrapper below.
    EXPECT_EQ (state, innerState) << "the wrapper's state is the inner processor's";

    auto another = createProbe();
    another->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_FLOAT_EQ (another->getParameters()[0]->getValue(), 0.25f);

    // A processor without a wrapper reads the state saved through one.
    ProbeProcessor bare;
    bare.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_FLOAT_EQ (bare.cutoff->get(), 0.25f);
}

TEST_F (InternalFormatTest, EditorWrapsTheInnerEditorAndFollowsItsSize)
{
    auto wrapper = createProbe();
    ASSERT_NE (wrapper, nullptr);
    std::unique_ptr<juce::AudioProcessorEditor> editor (wrapper->createEditor());
    ASSERT_NE (editor, nullptr);
    // The size is that of SmallEditor, taken over by the outer editor.
    EXPECT_EQ (editor->getWidth(), 120);
    EXPECT_EQ (editor->getHeight(), 80);
    ASSERT_EQ (editor->getNumChildComponents(), 1);
    auto* innerEditor = editor->getChildComponent (0);
    // The inner processor has to know the child as its active editor, since the last check relies
    // on that being cleared.
    EXPECT_EQ (innerOf (*wrapper).getActiveEditor(), innerEditor);

    // The inner editor resizes itself and the outer one must follow, or the content would be cut
    // off or leave a gap.
    innerEditor->setSize (200, 90);
    EXPECT_EQ (editor->getWidth(), 200);
    EXPECT_EQ (editor->getHeight(), 90);

    // Deleting the outer editor must delete the inner one as well, and with it the inner
    // processor's record of an active editor.
    editor.reset();
    EXPECT_EQ (innerOf (*wrapper).getActiveEditor(), nullptr);
}

TEST_F (InternalFormatTest, HostCreatesTheDrumMachineEvenWhenUnlisted)
{
    PluginHost host (locations());
    // One identifier in the bundled form and one in the VST3 form with a former name. Neither
    // needs a scan first, and both lead to the same instrument.
    for (const juce::String id : { "velmora.bundled.VDrB", "VST3-Velmora Drums-12ab-34cd" })
    {
        juce::String error;
        auto drums = host.createPluginInstance (id, 44100.0, 512, error);
        ASSERT_NE (drums, nullptr) << id << ": " << error;
        EXPECT_EQ (drums->getName(), "Drum Synth");
        EXPECT_EQ (drums->getTotalNumOutputChannels(), 2);
    }

    juce::String error;
    // A bundled prefix with an unknown code ends in the host's own message, not in the format's
    // text about built-in processors.
    EXPECT_EQ (host.createPluginInstance ("velmora.bundled.Nope", 44100.0, 512, error), nullptr);
    EXPECT_EQ (error, "Plugin not found in scanned library: velmora.bundled.Nope");
}

TEST_F (InternalFormatTest, PresetFilesNotInTheDrumMachinesOwnFormAreRefused)
{
    PluginHost host (locations());
    juce::String error;
    auto drums = host.createPluginInstance ("velmora.bundled.VDrB", 44100.0, 512, error);
    ASSERT_NE (drums, nullptr) << error;
    const auto folder = scratch().getChildFile ("presets");
    ASSERT_TRUE (folder.createDirectory());

    juce::MemoryBlock saved;
    // Taken before the refused files are tried; it serves both as the valid preset and as the
    // measure for an untouched state.
    drums->getStateInformation (saved);
    const auto own = folder.getChildFile ("Own.velmorapreset");
    ASSERT_TRUE (own.replaceWithData (saved.getData(), saved.getSize()));

    // JSON nested a million deep: 2 MB that the drum machine would ignore.
    const auto deep = folder.getChildFile ("deep.json");
    // 1 << 20 is 1,048,576, so the file holds that many opening brackets and as many closing ones,
    // 2,097,152 characters in all.
    ASSERT_TRUE (deep.replaceWithText (juce::String::repeatedString ("[", 1 << 20) + juce::String::repeatedString ("]", 1 << 20)));
    juce::MemoryBlock otherXml;
    // Packed the way JUCE packs XML state, so the container is valid and only the root tag is
    // foreign.
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("SomeOtherSynth"), otherXml);
    const auto other = folder.getChildFile ("Other.velmorapreset");
    ASSERT_TRUE (other.replaceWithData (otherXml.getData(), otherXml.getSize()));

    for (const auto& refused : { deep, other })
    {
        // Cleared each time, so the text of the previous file cannot pass for this one's.
        error = {};
        EXPECT_FALSE (loadPluginPresetFile (drums.get(), refused, &error)) << refused.getFileName();
        EXPECT_EQ (error, "The plug-in rejected the preset state in " + refused.getFileName() + ".");
    }
    juce::MemoryBlock after;
    // A refused file must leave the instrument as it was, with nothing half loaded.
    drums->getStateInformation (after);
    EXPECT_EQ (after, saved);
    // The instrument's own state still loads afterwards, which shows that the others were refused
    // for their content.
    EXPECT_TRUE (loadPluginPresetFile (drums.get(), own, &error)) << error;
}

