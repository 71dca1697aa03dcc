#pragma once

#include "document/SampleSlot.h"
#include "engine/SamplerTypes.h"
#include "views/sampler/TransientAnalysis.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <vector>

namespace velmora
{
class AudioEngine;

// What the sample editor edits, without a window: a working copy of one
// sample (an instrument's own, a pad's or an audio clip's), its undo history,
// selection, view, loop and tuning settings and slice markers. Every change
// is written back at once through the engine into the project's copy of the
// file, never into the file the user imported.
class SampleEditModel
{
public:
    enum class Op
    {
        trim,
        cut,
        silence,
        autoTrim,
        snapZero,
        normalize,
        fadeIn,
        fadeOut,
        gainUp,
        gainDown,
        reverse,
        invert,
        dcOffset,
        loopSel
    };

    static constexpr int kMaxUndoSteps = 24;
    // Undo and redo together keep no more sample data than this, so steps
    // over a long clip cannot run the program out of memory.
    static constexpr int64_t kMaxUndoBytes = (int64_t) 1 << 30;

    explicit SampleEditModel (AudioEngine& engine);
    void setUndoByteLimit (int64_t bytes) { undoByteLimit = bytes; }

    // Points the editor at another sample; both stacks are emptied.
    void showInstrumentSample (int instrumentIndex, int padIndex);
    void showAudioClip (int clipId);

    // Fetches a fresh working copy from the engine.
    void reloadSample();

    // Runs a tool-strip operation; false when it needs what is not there (a
    // sample, a selection) or was refused, with the reason in the status.
    bool perform (Op op);
    static bool opFromName (const juce::String& name, Op& op);

    void undo();
    void redo();

    // Settings: committed without an undo step.
    void setLoopMode (int mode);
    void setOneShot (bool oneShot);
    void setRootNote (int note);
    void setFineCents (float cents);
    // Commits the loop markers after they were dragged.
    void commitLoopMarkers() { commitEdit ("Updated Loop markers"); }

    // --- selection and view ---
    bool hasSample() const;
    bool hasSelection() const;
    int frames() const { return working.buffer.getNumSamples(); }
    void setSelection (int start, int end);
    void clampView();
    void zoomIn();
    void zoomOut();
    void zoomToSelection();
    void zoomToFit();
    // Wheel zoom keeping the frame under `anchor` (0..1 of the width) in place.
    void zoomWheel (float deltaY, double anchor);
    void setViewStart (double start);

    // --- playback ---
    void play();             // from the selection start (or 0) to the end
    void playSelection();    // the selection, or everything
    void togglePlayback();   // Space
    void stop();

    // --- slices ---
    void setSliceMode (bool on);
    bool isSliceMode() const { return sliceMode; }
    const SliceSettings& getSliceSettings() const { return slices; }
    void setSliceModeCombo (int comboId); // 1 transient, 2..6 grid 4..64
    void setSensitivity (float value);
    void setMinGapMs (float ms);
    void setZeroCross (bool on);
    void setChoke (bool on) { chokeAll = on; }
    bool getChoke() const { return chokeAll; }
    const std::vector<SliceMarker>& getMarkers() const { return slices.markers; }
    const TransientAnalysis& getAnalysis() const { return analysis; }
    uint64_t getAnalysisGeneration() const { return analysisGeneration; }
    bool isAnalysisStale() const { return analysisStale; }

    void startAnalysis();
    // Takes a finished analysis; one for an older generation is dropped (false).
    bool acceptAnalysis (TransientAnalysis result);
    void repickSlices();
    // Replaces the markers as the user set them (all user-edited).
    void setUserMarkers (const std::vector<int64_t>& positions);
    bool removeMarker (int id);
    // Moves a marker, held between its neighbours; snapped when Zero-X is on.
    void moveMarker (int id, int64_t position);
    // Adds a marker at a double-click; false when one lies within 32 frames.
    bool addMarkerAt (int64_t position);
    // Selects (and auditions) the slice that holds the frame.
    bool selectSliceAt (int64_t position);
    juce::String exportButtonText() const;
    bool exportEnabled() const;
    // Builds a pad instrument from the slices; the result is in the status.
    bool exportSlices (bool withPattern);
    int lastExportedInstrument() const { return exportedInstrument; }

    // --- texts ---
    juce::String titleText() const;
    juce::String infoText() const;
    const juce::String& getStatus() const { return status; }
    void setStatus (const juce::String& text) { status = text; }

    int undoDepth() const { return (int) undoStack.size(); }
    int redoDepth() const { return (int) redoStack.size(); }

    AudioEngine& engine;
    int instrumentIndex = -1, padIndex = -1, clipId = -1;
    SampleSlot working;
    juce::File sourceFile;
    double viewStart = 0.0, viewLength = 1.0;
    int selStart = 0, selEnd = 0;

    std::function<void()> onSampleCommitted, onSlicesExported;
    // Called after each change the view shows (texts, controls, markers).
    std::function<void()> onChanged;
    // Runs an analysis job; when empty the curve is computed at once on the
    // calling thread. The runner must hand its result to `acceptAnalysis` on
    // the message thread.
    std::function<void (std::shared_ptr<const std::vector<float>> mono, double rate, uint64_t generation)> runAnalysis;

private:
    bool fetch (SampleSlot& slot, juce::File& file) const;
    void pushUndoState();
    void invalidateAnalysis();
    void trimUndoMemory();
    void commitEdit (const juce::String& message);
    void changed() const;
    int64_t snapIfZeroCross (int64_t position) const;

    std::vector<SampleSlot> undoStack, redoStack;
    bool sliceMode = false, analysisStale = false, chokeAll = true;
    uint64_t analysisGeneration = 0;
    SliceSettings slices;
    TransientAnalysis analysis;
    juce::String status;
    int exportedInstrument = -1;
    int64_t undoByteLimit = kMaxUndoBytes;
};
} // namespace velmora
