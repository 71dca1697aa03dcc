// Every document writer on a disk too small for what it writes: the old file
// keeps its bytes, the error names the cause, and nothing else is left.
#include "document/AtomicFile.h"
#include "document/FolderSettings.h"
#include "document/PatternBundle.h"
#include "document/ProjectSerializer.h"
#include "document/RecentProjects.h"
#include "document/SampleSlot.h"
#include "support/SmallDisk.h"
#include "support/TestSupport.h"

using namespace velmora;

namespace
{
// Larger than the old file but smaller than what the writers given this room produce, so the old
// file fits and the new one does not.
constexpr juce::int64 kRoom = 8192;
const juce::String kOld = "the old file, which must survive";

// One writer under test. The write function performs the save and returns its error, and the
// expected function builds the text that error must equal on a given disk.
struct WriterCase
{
    const char* writer;
    const char* fileName;
    juce::int64 room; // what the disk still takes
    // Writes over `target`; the error it gave, or "(no text)" for writers
    // that report by result only; empty means it reported success.
    std::function<juce::String (const juce::File& target, const juce::File& outside)> write;
    // The error expected for the disk's reason.
    std::function<juce::String (const juce::File& target, const juce::String& reason)> expected;
};
} // namespace

class ShortWriteTest : public test::TempHomeTest
{
protected:
    // A fatal failure here keeps the test body from running without its folder.
    void SetUp() override { ASSERT_TRUE (scratch().createDirectory()); }
};

TEST_F (ShortWriteTest, EveryWriterKeepsTheOldFileAndNamesTheCause)
{
    // Source files live outside the small disk, so they take none of its room and stay readable
    // while it is full.
    const auto outside = scratch().getChildFile ("outside");
    ASSERT_TRUE (outside.createDirectory());
    const auto sample = outside.getChildFile ("noise.raw");
    // Noise does not compress, so 40000 bytes stay well above the 8192 available, in a plain copy
    // and inside a bundle.
    const auto bytes = test::noise (40000, 7);
    ASSERT_TRUE (sample.replaceWithData (bytes.getData(), bytes.getSize()));
    // A long folder path makes a settings file larger than the room left.
    auto deep = outside;
    // Twelve names of 201 or 202 characters add up to 2414, more than twice the 1024 bytes the two
    // settings files get, while each name alone stays under the usual limit of 255.
    for (int i = 0; i < 12; ++i)
        deep = deep.getChildFile (juce::String::repeatedString ("f", 200) + juce::String (i));
    ASSERT_TRUE (deep.createDirectory());
    const auto byResult = [] (bool ok) { return ok ? juce::String() : juce::String ("(no text)"); };
    const auto plainError = [] (const juce::File& target, const juce::String& reason) { return test::writeError (target, reason); };

    const std::vector<WriterCase> cases {
        { "project save (over 16 KB in one write)", "song.velmora", kRoom,
          [] (const juce::File& target, const juce::File&)
          {
              Project song;
              // Twelve characters repeated 4000 times put 48000 bytes into the project text.
              song.name = juce::String::repeatedString ("a long name ", 4000);
              juce::String error;
              return ProjectSerializer::saveToFile (song, target, &error) ? juce::String() : error;
          },
          plainError },
        { "bundle export", "drums.velmorapat", kRoom,
          [&] (const juce::File& target, const juce::File&)
          {
              PatternBundle bundle;
              Pattern pattern;
              pattern.reshape (4, 4, 1, 0);
              // The note plays instrument 0, the sampler added below. Its noise file is what makes
              // the bundle too large; the pattern alone is tiny.
              pattern.rows[0].notes[0] = { 60, 0, -1, -1, 0 };
              bundle.patterns.push_back (pattern);
              Instrument instrument;
              instrument.kind = InstrumentKind::Sampler;
              instrument.sampleFilePath = sample.getFullPathName();
              bundle.instruments.push_back (instrument);
              juce::String error;
              return writePatternBundle (bundle, target, &error) ? juce::String() : error;
          },
          plainError },
        { "copy", "copy.raw", kRoom,
          [&] (const juce::File& target, const juce::File&)
          {
              juce::String error;
              return copyFileAtomically (sample, target, &error) ? juce::String() : error;
          },
          plainError },
        { "sample WAV", "kick.wav", kRoom,
          [&] (const juce::File& target, const juce::File&)
          {
              SampleSlot slot;
              slot.buffer.setSize (2, 20000);
              juce::Random random (3);
              for (int c = 0; c < 2; ++c)
                  for (int i = 0; i < 20000; ++i)
                      slot.buffer.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);
              // Called without an error string, so this case covers the plain result; the message
              // itself is checked in the sample writer's tests.
              return byResult (slot.saveAsWav (target));
          },
          [] (const juce::File&, const juce::String&) { return juce::String ("(no text)"); } },
        { "folders.json", "folders.json", 1024,
          [&] (const juce::File& target, const juce::File&)
          {
              FolderSettings settings (target);
              juce::String error;
              // The setting changes in memory and on disk together: when the write fails, the
              // stored folder must read as unset again. The error puts a sentence of its own
              // before the writer's text.
              const auto ok = settings.setFolder (FolderSettings::patternLibrary, deep, &error);
              EXPECT_EQ (settings.getStoredFolder (FolderSettings::patternLibrary), juce::File())
                  << "a choice that was not saved is not kept";
              return ok ? juce::String() : error;
          },
          [] (const juce::File& target, const juce::String& reason)
          { return "The folder setting could not be saved.\n" + test::writeError (target, reason); } },
        { "recent.json", "recent.json", 1024,
          [&] (const juce::File& target, const juce::File&)
          {
              RecentProjects recent (target);
              juce::String error;
              // The song file itself does not exist; the long path in the list is all that is
              // needed to outgrow the disk.
              const auto ok = recent.add (deep.getChildFile ("song.velmora").getFullPathName(), &error);
              EXPECT_TRUE (recent.getList().isEmpty()) << "an entry that was not saved is not kept";
              return ok ? juce::String() : error;
          },
          plainError },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.writer);
        // The first function plants the old file, the second saves over it and checks. Both run
        // for each kind of small disk the helper offers, and the disk's name in the messages tells
        // them apart.
        test::onSmallDisks (
            scratch().getChildFile (juce::File::createLegalFileName (c.writer)), c.room,
            [&] (const juce::File& folder) { ASSERT_TRUE (folder.getChildFile (c.fileName).replaceWithText (kOld)); },
            [&] (const test::SmallDisk& disk)
            {
                const auto target = disk.folder.getChildFile (c.fileName);
                const auto error = c.write (target, outside);
                // An empty error stands for success, so a save that unexpectedly fits fails here
                // too.
                EXPECT_EQ (error, c.expected (target, disk.reason)) << disk.name;
                EXPECT_EQ (target.loadFileAsString(), kOld) << disk.name;
                // The target must be the only name in the folder, which rules out a forgotten
                // temporary file.
                EXPECT_EQ (test::namesIn (disk.folder), juce::StringArray (c.fileName)) << disk.name << ": nothing left";
            });
    }
}
