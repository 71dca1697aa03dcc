/*
 * Checks how effect names are shortened for display and how a searchable picker lists, filters and
 * hands back effects. The scan test runs fixture plug-ins through a plug-in host, builds a picker
 * over the result, then types queries into its editor and chooses rows, while two callbacks record
 * what comes out.
 */
#include "MixerTestSupport.h"

#include "../../instruments/PluginHostTestSupport.h"
#include "effects/NativeFxRegistry.h"
#include "views/mixer/SearchableFxPicker.h"

using namespace velmora;
using namespace velmora::ui;

TEST (EffectPicker, StripsTheProductWordOnly)
{
    // The word goes only when a space and more text follow it, and the rest is trimmed, so both
    // the run of spaces and the trailing one vanish. A bare product word stays rather than turning
    // into an empty label.
    const std::pair<const char*, const char*> cases[] = {
        { "Velmora Compressor", "Compressor" },
        { "Velmora    Tape Delay ", "Tape Delay" },
        { "Velmora", "Velmora" },
        { "VelmoraX", "VelmoraX" },
        { "Other Velmora Thing", "Other Velmora Thing" },
        { "", "" },
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ (stripVelmoraPrefix (in), out) << in;
}

namespace
{
class EffectPickerScan : public test::PluginHostTest
{
protected:
    // The editor tells of a change through the message loop, as typing does.
    static void setQuery (SearchableFxPicker& picker, const juce::String& text)
    {
        picker.getSearchEditor().setText (text, true);
        // A failed ASSERT returns from this helper only; the calling test runs on.
        ASSERT_TRUE (test::pumpPostedMessages());
    }

    juce::ScopedJuceInitialiser_GUI gui;
};
} // namespace

TEST_F (EffectPickerScan, ListsBuiltInsInRegistryOrderThenScannedPlugInsAndFilters)
{
    PluginHost host (locations());
    ASSERT_GT (scanAndWait (host, juce::FileSearchPath (fixtureFolder().getFullPathName())), 0)
        << "fixture plug-ins are not built";
    const auto vst = host.getEffectDescriptions();
    ASSERT_EQ (vst.size(), 1u);

    std::vector<juce::String> chosen;
    int scans = 0;
    SearchableFxPicker picker (vst, [&] (const juce::String& id) { chosen.push_back (id); }, [&] { ++scans; });
    const auto natives = fx::getNativeFxList();
    // This is a reference to the picker's list, so the checks through it come before the first
    // query.
    const auto& all = picker.getFiltered();
    ASSERT_EQ (all.size(), natives.size() + 1);
    for (size_t i = 0; i < natives.size(); ++i)
    {
        EXPECT_EQ (all[i].fileOrIdentifier, natives[i].first);
        EXPECT_EQ (all[i].name, stripVelmoraPrefix (natives[i].second));
        EXPECT_EQ (all[i].manufacturerName, "Velmora Native");
    }
    EXPECT_EQ (all.back().name, "Velmora Test Fx");

    // Blanks alone filter nothing, and upper case still matches.
    const std::pair<const char*, size_t> queries[] = { { "native", natives.size() }, { "   ", natives.size() + 1 },
                                                       { "TESTS", 1 }, { "zzz", 0 } };
    for (const auto& [query, count] : queries)
    {
        setQuery (picker, query);
        EXPECT_EQ (picker.getFiltered().size(), count) << query;
    }

    // Row 0 follows the filter: first it is the scanned plug-in, then, with the query cleared, the
    // first built-in. Row 99 must add no third entry.
    setQuery (picker, "test fx");
    picker.chooseRow (0);
    setQuery (picker, "");
    picker.chooseRow (0);
    picker.chooseRow (99); // outside the list: nothing
    ASSERT_EQ (chosen.size(), 2u);
    EXPECT_EQ (chosen[0], vst[0].createIdentifierString());
    EXPECT_EQ (chosen[1], natives[0].first) << "a built-in effect is handed back by its own identifier";
    picker.pressScan();
    EXPECT_EQ (scans, 1);

    SearchableFxPicker bare ({}, {}, {});
    EXPECT_EQ (bare.getFiltered().size(), natives.size());
}
