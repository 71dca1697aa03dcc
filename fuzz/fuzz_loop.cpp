// Feeds arbitrary bytes to the loop reader as a user loop file in a folder
// scan; every loop it accepts must stay inside the limits the converters
// rely on.
#include "document/LoopLibrary.h"
#include "fuzz/FuzzScratch.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto folder = velmora::fuzz::scratchFolder().getChildFile ("Loops");
    velmora::fuzz::writeInput (folder.getChildFile ("in.velmoraloop"), data, size);

    for (const auto& loop : velmora::scanUserLoops (folder))
    {
        if (loop.beats < 1 || loop.beats > 64 || loop.stepsPerBeat < 1 || loop.stepsPerBeat > 16 || loop.columns < 1
            || loop.columns > 8 || loop.notes.empty())
            __builtin_trap();
        for (const auto& note : loop.notes)
            if (note.step < 0 || note.step >= loop.beats * loop.stepsPerBeat || note.col < 0 || note.col >= loop.columns)
                __builtin_trap();
    }
    return 0;
}
