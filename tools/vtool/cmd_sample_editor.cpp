// vtool transients, sample-edit and the sample-editor view of snapshot and
// window: the sample editor's analysis, editing model and window over a
// device-less engine.
#include "tools/editorharness/PluginEditorHarness.h"
#include "tools/vtool/Vtool.h"

#include "ui/SkinManager.h"
#include "document/AudioFileFrames.h"
#include "document/NoteText.h"
#include "document/ProjectSerializer.h"
#include "engine/AudioEngine.h"
#include "ui/XErrorHandlers.h"
#include "views/sampler/SampleEditorComponent.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <iostream>

namespace
{
using velmora::SampleEditModel;

// Takes at most nine characters, sign included, so the value always fits an int: "999999999"
// passes and "1234567890" is refused. Negative numbers are accepted, which leaves the lower bound
// to the callers. On refusal the value is left as it was.
bool parseInt (const juce::String& text, int& value)
{
    const auto t = text.trim();
    if (t.isEmpty() || ! t.trimCharactersAtStart ("-").containsOnly ("0123456789") || t.length() > 9)
        return false;
    value = t.getIntValue();
    return true;
}

// The character set keeps out words such as "nan" and "inf", and the final test turns away a
// result that is not finite. In that last case the value has already been written, so callers must
// go by the return value.
bool parseNumber (const juce::String& text, double& value)
{
    const auto t = text.trim();
    if (t.isEmpty() || ! t.containsOnly ("-+.0123456789eE"))
        return false;
    value = t.getDoubleValue();
    return std::isfinite (value);
}

// Keeps the order of the given list. The cast selects juce::var's 64-bit integer constructor, so
// long frame positions are not narrowed to int.
juce::var markersJson (const std::vector<velmora::SliceMarker>& markers)
{
    juce::Array<juce::var> list;
    for (const auto& m : markers)
        list.add (vtool::object ({ { "id", m.id },
                                   { "position", (juce::int64) m.samplePosition },
                                   { "strength", m.strength } }));
    return list;
}

// Opens the reader first, then checks the size and every option, and only then allocates the
// buffer and decodes. A bad option therefore costs no decoding. The samples go through mixToMono,
// computeOnsetCurve and pickSlices, and the markers are printed without writing a file.
int transientsCommand (const juce::StringArray& args)
{
    if (args.isEmpty())
        return vtool::fail ("usage: vtool transients AUDIO [--mode transient|grid] [--sens U] [--gap MS] [--div N] [--zero-x on|off]");
    const auto file = vtool::fileArg (args[0]);
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return vtool::fail ("could not read audio from " + file.getFullPathName());
    // A cut file is read as the frames it holds, not as silence up to its claim.
    const auto frames = velmora::audioFramesHeld (*reader, file);
    // AudioBuffer counts samples in int, so a larger frame count could not survive the cast made
    // when the buffer is allocated.
    if (frames > std::numeric_limits<int>::max() || reader->numChannels < 1)
        return vtool::fail ("audio too long or without channels: " + file.getFullPathName());
    // The estimate covers the decoded channels plus one more for the mono mix, in floats. 48000
    // stereo frames give 48000 * 3 * 4 = 576000 bytes, which is weighed against the size of the
    // file on disk.
    if (const auto refusal = velmora::decodedSizeRefusal (frames * ((int64_t) reader->numChannels + 1) * (int64_t) sizeof (float),
                                                          file.getSize());
        refusal.isNotEmpty())
        return vtool::fail (refusal);

    velmora::SliceSettings settings;
    const auto mode = vtool::optionValue (args, "--mode", "transient");
    if (mode != "transient" && mode != "grid")
        return vtool::fail ("--mode wants transient or grid, not \"" + mode + "\"");
    settings.mode = mode == "grid" ? 1 : 0;
    double number = 0.0;
    // Numeric options are parsed only when present, so a missing one keeps the default that
    // SliceSettings brings along.
    if (args.contains ("--sens"))
    {
        if (! parseNumber (vtool::optionValue (args, "--sens"), number) || number < 0.0 || number > 1.0)
            return vtool::fail ("--sens wants a number from 0 to 1");
        settings.sensitivity = (float) number;
    }
    if (args.contains ("--gap"))
    {
        if (! parseNumber (vtool::optionValue (args, "--gap"), number) || number < 15.0 || number > 250.0)
            return vtool::fail ("--gap wants milliseconds from 15 to 250");
        settings.minGapMs = (float) number;
    }
    if (args.contains ("--div"))
    {
        int div = 0;
        // A failed parse is caught first, so div is compared only when it holds a number from the
        // command line.
        if (! parseInt (vtool::optionValue (args, "--div"), div) || (div != 4 && div != 8 && div != 16 && div != 32 && div != 64))
            return vtool::fail ("--div wants 4, 8, 16, 32 or 64");
        settings.gridDivisions = div;
    }
    const auto zero = vtool::optionValue (args, "--zero-x", "on");
    if (zero != "on" && zero != "off")
        return vtool::fail ("--zero-x wants on or off");
    settings.zeroCross = zero == "on";

    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) frames);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    auto mono = std::make_shared<const std::vector<float>> (velmora::mixToMono (audio));
    // The analysis gets at least 8000 Hz even if the header claims less, or zero. The JSON below
    // still reports the reader's own rate.
    const auto rate = juce::jmax (reader->sampleRate, 8000.0);
    // Fewer than two samples skip the onset curve, and pickSlices then works from an empty
    // analysis.
    const auto analysis = audio.getNumSamples() >= 2 ? velmora::computeOnsetCurve (mono, rate, 1) : velmora::TransientAnalysis {};
    const auto markers = velmora::pickSlices (analysis, settings);
    return vtool::printJson (vtool::object ({ { "frames", audio.getNumSamples() },
                                              { "sample_rate", reader->sampleRate },
                                              { "markers", markersJson (markers) } }));
}

// The editor's target from --instrument I [--pad P] or --clip C.
struct Target
{
    // -1 means not given. After a successful parseTarget exactly one of instrument and clip is
    // zero or more, and pad stays -1 unless --pad was given along with --instrument.
    int instrument = -1, pad = -1, clip = -1;
};

// Checks only the form and lower bounds of the target, plus the pad range. Whether the song really
// has that instrument, pad or clip shows later, when the model or editor looks for it.
bool parseTarget (const juce::StringArray& args, Target& target, juce::String& error)
{
    const auto hasInstrument = args.contains ("--instrument"), hasClip = args.contains ("--clip");
    // Equal flags mean that both or neither were given, and either case leaves the target unclear.
    if (hasInstrument == hasClip)
    {
        error = "name the sample with --instrument I [--pad P] or --clip C";
        return false;
    }
    if (hasClip)
    {
        // The comma expression sets the error text and still returns false, which keeps each
        // refusal in one statement.
        if (! parseInt (vtool::optionValue (args, "--clip"), target.clip) || target.clip < 0)
            return (error = "--clip wants a clip id"), false;
        return true;
    }
    if (! parseInt (vtool::optionValue (args, "--instrument"), target.instrument) || target.instrument < 0)
        return (error = "--instrument wants an instrument index"), false;
    if (args.contains ("--pad") && (! parseInt (vtool::optionValue (args, "--pad"), target.pad) || target.pad < 0 || target.pad > 63))
        return (error = "--pad wants a pad from 0 to 63"), false;
    return true;
}

// Reads the song from one path but tells the engine it lives at savedAs. Callers pass the output
// song or a scratch path there, so files written beside the song stay away from the original.
bool loadSong (velmora::AudioEngine& engine, const juce::File& song, const juce::File& savedAs, juce::String& error)
{
    velmora::Project project;
    if (! velmora::ProjectSerializer::loadFromFile (song, project, &error))
    {
        if (error.isEmpty())
            error = "could not read " + song.getFullPathName();
        return false;
    }
    // Must be set before loadProject, because the project is moved away there and the engine takes
    // its path from it.
    project.filePath = savedAs.getFullPathName();
    engine.loadProject (std::move (project));
    return true;
}

// The reverse of the mapping used by --loop-mode: 0 is off, 1 forward, 2 pingpong. Other values
// also print as off.
juce::String loopModeName (int mode) { return mode == 1 ? "forward" : (mode == 2 ? "pingpong" : "off"); }

// Runs the steps in command line order on one SampleEditModel and records a status for each. A
// step the model refuses is noted and the run goes on, while a malformed or unknown argument ends
// the command. The song is written only after the last step, so such an early end leaves no
// OUT_SONG from this run.
int sampleEditCommand (const juce::StringArray& args)
{
    if (args.isEmpty())
        return vtool::fail ("usage: vtool sample-edit SONG (--instrument I [--pad P] | --clip C) STEP... [--save OUT_SONG]");
    Target target;
    juce::String error;
    if (! parseTarget (args, target, error))
        return vtool::fail (error);

    // Without --save the edits land in a scratch song folder that goes away.
    const auto save = vtool::optionValue (args, "--save");
    // TemporaryFile supplies a unique path in the temp folder and creates nothing yet. Here that
    // path is used as a directory.
    juce::TemporaryFile scratch ("sample-edit");
    const auto scratchFolder = scratch.getFile();
    const auto songFile = save.isNotEmpty() ? vtool::fileArg (save) : scratchFolder.getChildFile ("song.velmora");
    if (save.isEmpty() && ! scratchFolder.createDirectory())
        return vtool::fail ("could not make a scratch folder");
    // Removes the scratch folder on every return path. It is declared before the engine and the
    // model, so it is destroyed after them and the folder outlives both. With --save it holds an
    // empty File, and the output song's folder is left alone.
    struct Cleanup
    {
        juce::File folder;
        ~Cleanup() { folder.deleteRecursively(); }
    } cleanup { save.isEmpty() ? scratchFolder : juce::File() };

    velmora::AudioEngine engine (velmora::AudioEngine::Role::offline);
    if (! loadSong (engine, vtool::fileArg (args[0]), songFile, error))
        return vtool::fail (error);

    // Built on the engine after the song is loaded, and destroyed before the engine because it is
    // declared later.
    SampleEditModel model (engine);
    if (target.clip >= 0)
        model.showAudioClip (target.clip);
    else
        model.showInstrumentSample (target.instrument, target.pad);
    // This is where an index, pad or clip that parsed well but leads to no sample is turned away,
    // before any step runs.
    if (! model.hasSample())
        return vtool::fail ("the song has no sample there");

    juce::Array<juce::var> steps;
    // Must be called straight after the edit, because it reads the model's current status as the
    // outcome of that step.
    const auto step = [&] (const juce::String& name, bool ok) {
        steps.add (vtool::object ({ { "step", name }, { "status", ok ? model.getStatus() : "refused: " + model.getStatus() } }));
    };
    // Starts behind SONG. Each branch moves i past the values it used, and options read elsewhere,
    // such as --save and --pad, are stepped over with their value. Otherwise the value would be
    // taken for an unknown step.
    for (int i = 1; i < args.size(); ++i)
    {
        const auto& a = args[i];
        // Looks k arguments ahead and gives an empty string past the end, so an option with its
        // value missing fails in its own branch with its own message.
        const auto value = [&] (int k) { return i + k < args.size() ? args[i + k] : juce::String(); };
        if (a == "--select")
        {
            int s = 0, e = 0;
            if (! parseInt (value (1), s) || ! parseInt (value (2), e))
                return vtool::fail ("--select wants START END in frames");
            model.setSelection (s, e);
            model.clampView();
            // The step is reported from the model's fields rather than from the typed numbers, so
            // it shows the selection as the model holds it.
            steps.add (vtool::object ({ { "step", "select " + juce::String (model.selStart) + " " + juce::String (model.selEnd) },
                                        { "status", model.infoText() } }));
            i += 2;
        }
        else if (a == "--op")
        {
            // Stays unset until opFromName succeeds, so it must not be used on the failing path.
            SampleEditModel::Op op;
            if (! SampleEditModel::opFromName (value (1), op))
                return vtool::fail ("unknown --op \"" + value (1) + "\"");
            // perform runs before step is called, so the recorded status belongs to this
            // operation.
            const auto ok = model.perform (op);
            step ("op " + value (1), ok);
            ++i;
        }
        else if (a == "--undo" || a == "--redo")
        {
            // Success is judged by the undo depth. Going from 2 to 1 on --undo, or from 1 to 2 on
            // --redo, counts as done; an unchanged depth, as with nothing to undo, is reported as
            // refused.
            const auto before = model.undoDepth();
            a == "--undo" ? model.undo() : model.redo();
            step (a.substring (2), before != model.undoDepth());
        }
        else if (a == "--loop-mode")
        {
            const auto mode = value (1);
            // -1 marks an unknown word, so that it is not mistaken for off, which is 0.
            const int id = mode == "off" ? 0 : (mode == "forward" ? 1 : (mode == "pingpong" ? 2 : -1));
            if (id < 0)
                return vtool::fail ("--loop-mode wants off, forward or pingpong");
            model.setLoopMode (id);
            step ("loop-mode " + mode, true);
            ++i;
        }
        else if (a == "--one-shot")
        {
            if (value (1) != "on" && value (1) != "off")
                return vtool::fail ("--one-shot wants on or off");
            model.setOneShot (value (1) == "on");
            step ("one-shot " + value (1), true);
            ++i;
        }
        else if (a == "--root")
        {
            // The text is tried as a note name first, then a plain number overrides that result,
            // so "60" becomes note 60. The range check covers both ways.
            auto note = velmora::textToNote (value (1));
            int number = 0;
            if (parseInt (value (1), number))
                note = number;
            if (note < 0 || note > 127)
                return vtool::fail ("--root wants a note (C-4 or 60)");
            model.setRootNote (note);
            step ("root " + value (1), true);
            ++i;
        }
        else if (a == "--fine")
        {
            double cents = 0.0;
            if (! parseNumber (value (1), cents) || cents < -100.0 || cents > 100.0)
                return vtool::fail ("--fine wants cents from -100 to 100");
            model.setFineCents ((float) cents);
            step ("fine " + value (1), true);
            ++i;
        }
        else if (a == "--export-slices")
        {
            // --with-pattern and --markers are looked up in the whole argument list, so they may
            // stand before or after --export-slices and apply to each export in the run.
            const auto withPattern = args.contains ("--with-pattern");
            const auto list = vtool::optionValue (args, "--markers");
            // Without a list setUserMarkers is not called, and the export works with whatever
            // markers the model already has.
            if (list.isNotEmpty())
            {
                std::vector<int64_t> positions;
                for (const auto& item : juce::StringArray::fromTokens (list, ",", ""))
                {
                    int p = 0;
                    // An empty item is refused too, so "0,,4800" ends the command instead of being
                    // read as two positions.
                    if (! parseInt (item, p) || p < 0)
                        return vtool::fail ("--markers wants frame positions separated by commas");
                    positions.push_back (p);
                }
                model.setUserMarkers (positions);
            }
            const auto ok = model.exportSlices (withPattern);
            step ("export-slices", ok);
        }
        else if (a == "--save" || a == "--instrument" || a == "--pad" || a == "--clip" || a == "--markers")
            ++i;
        else if (a == "--with-pattern")
            continue;
        else
            return vtool::fail ("unknown step \"" + a + "\"");
    }

    // The snapshot comes from the engine after all steps, and goes to the same path that the
    // engine was given as the song's own when it was loaded.
    if (save.isNotEmpty()
        && ! velmora::ProjectSerializer::saveToFile (engine.captureProjectSnapshot(), songFile, &error))
        return vtool::fail (error.isNotEmpty() ? error : "could not save " + songFile.getFullPathName());

    // Refers to the model's working copy, so the figures below describe the sample after the last
    // step.
    const auto& w = model.working;
    return vtool::printJson (vtool::object ({ { "steps", steps },
                                              { "frames", model.frames() },
                                              { "channels", w.buffer.getNumChannels() },
                                              { "sample_rate", w.sampleRate },
                                              { "undo_depth", model.undoDepth() },
                                              { "redo_depth", model.redoDepth() },
                                              { "loop_mode", loopModeName (w.loopMode) },
                                              { "loop_start", w.loopStart },
                                              { "loop_end", w.loopEnd },
                                              { "root_note", w.rootNote },
                                              { "file", model.sourceFile.getFullPathName() } }));
}

// The editor component over SONG, as the snapshot and the window show it.
struct EditorView
{
    // The editor and the window are given references to the engine and the skins, so an EditorView
    // has to outlive whatever is built on it. Both commands declare it first for that reason.
    velmora::AudioEngine engine { velmora::AudioEngine::Role::offline };
    velmora::SkinManager skins { juce::File() };
    juce::TemporaryFile scratch { "sample-editor" };
    Target target;
    // Used unless --size replaces them.
    int width = 940, height = 520;

    // The folder is emptied and removed here, ahead of the members' own destruction, because
    // TemporaryFile by itself does not delete a folder that has files in it.
    ~EditorView() { scratch.getFile().deleteRecursively(); }

    // Must succeed before makeEditor or the window is used, as it fills the target and size and
    // loads the song. args[0] is the view name here, so the song is args[1].
    bool open (const juce::StringArray& args, juce::String& error)
    {
        if (! parseTarget (args, target, error))
            return false;
        const auto size = vtool::optionValue (args, "--size");
        if (size.isNotEmpty())
        {
            // The split ignores case, so "1200x600" and "1200X600" both give 1200 and 600. Without
            // an x the height part is empty and parseInt refuses it.
            const auto w = size.upToFirstOccurrenceOf ("x", false, true), h = size.fromFirstOccurrenceOf ("x", false, true);
            if (! parseInt (w, width) || ! parseInt (h, height) || width < 100 || height < 100 || width > 8192 || height > 4320)
                return (error = "--size wants WIDTHxHEIGHT from 100x100 to 8192x4320"), false;
        }
        // Edits made in the window go to a scratch song folder, never the song's own.
        scratch.getFile().createDirectory();
        return loadSong (engine, vtool::fileArg (args[1]), scratch.getFile().getChildFile ("song.velmora"), error);
    }

    // Builds the component for a picture without a window. The size is set first, and slice mode
    // is switched on last, once the analysis has been started. The caller owns the result and must
    // drop it before the view.
    std::unique_ptr<velmora::SampleEditorComponent> makeEditor (bool slice)
    {
        auto editor = std::make_unique<velmora::SampleEditorComponent> (engine, skins, target.instrument, nullptr, target.pad,
                                                                         target.clip);
        editor->setSize (width, height);
        // A headless picture computes the analysis at once instead of on the worker.
        editor->getModel().runAnalysis = nullptr;
        editor->getModel().startAnalysis();
        if (slice)
            editor->setSliceMode (true);
        return editor;
    }
};
} // namespace

// Draws the editor off screen into a PNG. The arguments are the view name, SONG and OUT.png,
// followed by the options.
int sampleEditorSnapshotCommand (const juce::StringArray& args)
{
    if (args.size() < 3)
        return vtool::fail ("usage: vtool snapshot sample-editor SONG OUT.png (--instrument I [--pad P] | --clip C) [--slice] [--size WxH]");
    EditorView view;
    juce::String error;
    if (! view.open (args, error))
        return vtool::fail (error);
    auto editor = view.makeEditor (args.contains ("--slice"));
    // Scale 1.0 makes one image pixel per component unit, so the PNG has the size given by --size,
    // or 940 by 520 by default.
    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    const auto out = vtool::fileArg (args[2]);
    // The file is written before the JSON is printed, so a reported picture is one that writePng
    // accepted.
    if (juce::String writeError; ! editorharness::writePng (image, out, writeError))
        return vtool::fail (writeError);
    return vtool::printJson (vtool::object ({ { "view", "sample-editor" },
                                              { "png", out.getFullPathName() },
                                              { "width", image.getWidth() },
                                              { "height", image.getHeight() },
                                              { "status", editor->getModel().getStatus() } }));
}

// Opens the real editor window and blocks until it is closed, then prints what the session left
// behind. The display is checked first, before the song is loaded.
int sampleEditorWindowCommand (const juce::StringArray& args)
{
    if (args.size() < 2)
        return vtool::fail ("usage: vtool window sample-editor SONG (--instrument I [--pad P] | --clip C) [--slice] [--size WxH]");
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        return vtool::fail ("a window needs a display");
    EditorView view;
    juce::String error;
    if (! view.open (args, error))
        return vtool::fail (error);
    velmora::ui::installXErrorHandlers();

    // These live outside the inner block because the window, and the model it shows, are gone by
    // the time the JSON is printed.
    juce::String title;
    int undoDepth = 0, redoDepth = 0;
    juce::String status;
    {
        // The callback ends the dispatch loop started below, which lets the command go on. The
        // window is built from the view's engine and skins, and the inner block makes sure it is
        // destroyed before them.
        velmora::SampleEditorWindow window (view.engine, view.skins, view.target.instrument, nullptr,
                                            [] { juce::MessageManager::getInstance()->stopDispatchLoop(); }, view.target.pad,
                                            view.target.clip);
        window.setSize (view.width, view.height);
        if (auto* editor = window.getEditor(); editor != nullptr && args.contains ("--slice"))
            editor->setSliceMode (true);
        title = window.getName();
        // Blocks here while the user works, until something stops the message loop.
        juce::MessageManager::getInstance()->runDispatchLoop();
        // The depths and status are copied while the window still exists. If there is no editor,
        // the zeros and the empty status set above are printed.
        if (auto* editor = window.getEditor())
        {
            undoDepth = editor->getModel().undoDepth();
            redoDepth = editor->getModel().redoDepth();
            status = editor->getModel().getStatus();
        }
    }
    return vtool::printJson (vtool::object ({ { "title", title },
                                              { "undo_depth", undoDepth },
                                              { "redo_depth", redoDepth },
                                              { "status", status } }));
}

namespace
{
// The registrars stand below the commands because they need the function names declared. Each ties
// a command word to its usage text and function.
const vtool::Registrar transients ("transients", "AUDIO [--mode transient|grid] [--sens U] [--gap MS] [--div N] [--zero-x on|off]",
                                   transientsCommand);
const vtool::Registrar sampleEdit ("sample-edit",
                                   "SONG (--instrument I [--pad P] | --clip C) [--select START END] [--op NAME] [--undo] [--redo] "
                                   "[--loop-mode off|forward|pingpong] [--one-shot on|off] [--root NOTE] [--fine CENTS] "
                                   "[--export-slices [--with-pattern] [--markers LIST]] [--save OUT_SONG]",
                                   sampleEditCommand);
} // namespace

// `vtool snapshot` and `vtool window` hand these views to this file.
namespace
{
// Carries both functions and both usage texts under one view name, so snapshot and window share
// the word "sample-editor" and the same target options.
vtool::ViewCommandsRegistrar viewCommands (vtool::ViewCommands { "sample-editor", sampleEditorSnapshotCommand, sampleEditorWindowCommand,
                                                                 "sample-editor SONG OUT.png (--instrument I [--pad P] | --clip C) [--slice] [--size WxH]",
                                                                 "sample-editor SONG (--instrument I [--pad P] | --clip C) [--slice] [--size WxH]" });
} // namespace
