// Writes the seeds of the module fuzz targets: a small four-channel MOD with
// notes, effects, a break, a jump and two samples, and a ZIP archive of it.
#include "tests/import/ModFixture.h"

int main (int argc, char** argv)
{
    if (argc != 3)
        return 2;
    velmora::test::ModFixture fixture;
    fixture.songLength = 3;
    fixture.orderTable[1] = 1;
    fixture.orderTable[2] = 0;
    fixture.samples[0].data = velmora::test::rampSample (64);
    fixture.samples[0].loopStartBytes = 16;
    fixture.samples[0].loopLengthBytes = 32;
    fixture.samples[1].data = velmora::test::rampSample (30);
    fixture.setCell (0, 0, 0, 428, 1, 0xF, 0x04);
    fixture.setCell (0, 1, 1, 214, 2, 0xE, 0xD2);
    fixture.setCell (0, 2, 2, 856, 1, 0xA, 0x0F);
    fixture.setCell (0, 3, 3, 0, 0, 0xF, 0x90);
    fixture.setCell (0, 9, 0, 0, 0, 0xD, 0x12);
    fixture.setCell (1, 4, 1, 300, 2, 0x3, 0x10);
    fixture.setCell (1, 12, 2, 0, 0, 0xB, 0x00);
    const auto mod = fixture.build();
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    if (! cwd.getChildFile (argv[1]).replaceWithData (mod.getData(), mod.getSize()))
        return 1;

    juce::ZipFile::Builder zip;
    zip.addEntry (new juce::MemoryInputStream (mod, true), 9, "song.mod", juce::Time());
    zip.addEntry (new juce::MemoryInputStream ("release notes, not a module", 27, false), 0, "readme.txt", juce::Time());
    juce::FileOutputStream out (cwd.getChildFile (argv[2]));
    out.setPosition (0);
    out.truncate();
    return out.openedOk() && zip.writeToStream (out, nullptr) ? 0 : 1;
}
