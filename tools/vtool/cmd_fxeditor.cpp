// vtool fx editor and snapshot fx-editor: the built-in effects' own editor as
// the engine's editor window shows it, described as JSON or painted into a PNG
// after a fresh effect has played a second of test tone.
#include "tools/editorharness/PluginEditorHarness.h"
#include "FxCommon.h"
#include "Vtool.h"

#include "ui/SkinManager.h"
#include "document/ProjectSerializer.h"
#include "effects/NativeFxRegistry.h"
#include "views/mixer/NativeFxEditor.h"

namespace vtool::fxcommon
{
namespace
{
juce::var names (const juce::StringArray& list)
{
    juce::Array<juce::var> out;
    for (const auto& name : list)
        out.add (name);
    return out;
}

std::unique_ptr<velmora::fx::NativeFxProcessor> effectFor (const juce::String& id, juce::String& error)
{
    auto fx = velmora::fx::createNativeFx (id);
    if (fx == nullptr)
        error = "unknown built-in effect: " + id;
    return fx;
}
} // namespace

int runFxEditor (const juce::StringArray& args)
{
    if (args.size() != 1)
        return vtool::fail ("usage: vtool fx editor ID");
    juce::String error;
    auto fx = effectFor (args[0], error);
    if (fx == nullptr)
        return vtool::fail (error);

    std::unique_ptr<juce::AudioProcessorEditor> editor (fx->createEditor());
    const auto contents = editor != nullptr ? velmora::fx::describeNativeFxEditor (*editor) : std::nullopt;
    if (! contents)
        return vtool::fail ("the effect did not open its own editor");

    return vtool::printJson (vtool::object ({ { "effect", fx->effectId },
                                              { "name", fx->getName() },
                                              { "width", contents->width },
                                              { "height", contents->height },
                                              { "knobColumns", contents->knobColumns },
                                              { "knobs", names (contents->knobs) },
                                              { "toggles", names (contents->toggles) },
                                              { "combos", names (contents->combos) },
                                              { "display", contents->display },
                                              { "spectrum", contents->spectrum },
                                              { "gainReductionMeter", contents->gainReductionMeter },
                                              { "category", contents->category },
                                              { "presets", names (contents->presets) } }));
}

int snapshotFxEditor (const juce::StringArray& args)
{
    const auto id = vtool::optionValue (args, "--effect");
    if (args.size() < 3 || id.isEmpty())
        return vtool::fail ("usage: vtool snapshot fx-editor SONG OUT.png --effect ID [--skin ID]");

    // The song is read as for every snapshot, so a bad file fails the same
    // way; the editor shows a fresh effect and takes no colours from skins.
    velmora::Project song;
    juce::String error;
    if (! velmora::ProjectSerializer::loadFromFile (vtool::fileArg (args[1]), song, &error))
        return vtool::fail (error.isNotEmpty() ? error : "could not read " + args[1]);

    const auto skinId = vtool::optionValue (args, "--skin");
    if (skinId.isNotEmpty())
    {
        velmora::SkinManager skins ({});
        const auto& list = skins.getSkins();
        if (std::none_of (list.begin(), list.end(), [&] (const auto& skin) { return skin.id == skinId; }))
            return vtool::fail ("unknown skin id \"" + skinId + "\"");
    }

    auto fx = effectFor (id, error);
    if (fx == nullptr)
        return vtool::fail (error);
    std::unique_ptr<juce::AudioProcessorEditor> editor (fx->createEditor());
    if (editor == nullptr || ! velmora::fx::describeNativeFxEditor (*editor))
        return vtool::fail ("the effect did not open its own editor");

    // Painting after every thirtieth of a second is the editor's own refresh,
    // so meters, histories and spectra fill as they would on screen.
    juce::Image scratch (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
    velmora::fx::playPreviewTone (*fx, 1.0, 48000.0, [&]
    {
        juce::Graphics g (scratch);
        editor->paintEntireComponent (g, true);
    });
    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);

    const auto out = vtool::fileArg (args[2]);
    if (juce::String writeError; ! editorharness::writePng (image, out, writeError))
        return vtool::fail (writeError);

    return vtool::printJson (vtool::object ({ { "view", "fx-editor" },
                                              { "effect", fx->effectId },
                                              { "png", out.getFullPathName() },
                                              { "width", image.getWidth() },
                                              { "height", image.getHeight() } }));
}
} // namespace vtool::fxcommon

// `vtool snapshot` and `vtool window` hand these views to this file.
namespace
{
vtool::ViewCommandsRegistrar viewCommands (vtool::ViewCommands { "fx-editor", vtool::fxcommon::snapshotFxEditor, nullptr });
} // namespace
