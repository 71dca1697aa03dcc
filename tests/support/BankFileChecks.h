#pragma once

#include "support/SmallDisk.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <functional>

// The bank files Kestrin and Chirpel write are alike but for their types and
// extensions, so each plug-in's tests run these checks over its own.
namespace velmora::test
{
// What a plug-in's bank files are: its processor, preset, bank and library
// types, the bank extension without its dot (the patch file's extension is
// "PATCH" and that) and one preset field that shows the bank is its own.
template <typename Processor, typename Preset, typename Bank, typename Library>
struct BankFileKind
{
    const char* extension;
    const char* presetField;

    juce::String fileName (const juce::String& stem) const { return stem + "." + extension; }
    juce::String bankText (const juce::String& name) const
    {
        return R"({"name": ")" + name + R"(", "presets": [{"name": "Old", )" + presetField + "}]}";
    }

    // A user bank folder on a disk too small for what the writer writes (the
    // folder a link into it): the old file keeps its bytes and nothing is left.
    void expectEveryWriterKeepsTheOldFileOnASmallDisk (const juce::File& scratch, const juce::File& bankFolder) const
    {
        const auto oldBank = bankText ("MyBank");
        const struct
        {
            const char* writer;
            juce::String fileName;
            std::function<bool (const juce::File& target)> write;
        } cases[] = {
            { "store to bank", fileName ("MyBank"), [] (const juce::File&) { Processor p; return p.storePatchToUserBank ("MyBank", "Lead"); } },
            { "bank export", fileName ("Export"), [] (const juce::File& target) { Processor p; return p.exportBankFile (target); } },
            { "patch file", "Lead.PATCH" + juce::String (extension),
              [] (const juce::File& target) { Preset preset; preset.name = "Lead"; return Library::writePatchFile (preset, target); } },
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.writer);
            onSmallDisks (
                scratch.getChildFile (juce::File::createLegalFileName (c.writer)), 512,
                [&] (const juce::File& folder)
                {
                    ASSERT_TRUE (folder.getChildFile (c.fileName).replaceWithText (oldBank));
                    ASSERT_TRUE (bankFolder.deleteRecursively());
                    ASSERT_TRUE (folder.createSymbolicLink (bankFolder, true));
                },
                [&] (const SmallDisk& disk)
                {
                    const auto target = disk.folder.getChildFile (c.fileName);
                    EXPECT_FALSE (c.write (target)) << disk.name;
                    EXPECT_EQ (target.loadFileAsString(), oldBank) << disk.name;
                    EXPECT_EQ (namesIn (disk.folder), juce::StringArray (c.fileName)) << disk.name << ": nothing left";
                });
            bankFolder.deleteFile(); // the link
        }
    }

    // Temporaries a killed store left are never listed as banks, and the
    // next store removes the stale ones; a user's banks named like
    // temporaries are banks like any other.
    void expectScansSkipTemporariesAndAStoreSweepsTheStaleOnes (const juce::File& bankFolder) const
    {
        const auto bank = bankText ("MyBank");
        ASSERT_TRUE (bankFolder.getChildFile (fileName ("MyBank")).replaceWithText (bank));
        const auto longAgo = juce::RelativeTime::minutes (30);
        const juce::File stale[] = {
            plantFile (temporaryOf (bankFolder.getChildFile (fileName ("MyBank"))), longAgo, bank.toRawUTF8()),
            plantFile (temporaryOf (bankFolder.getChildFile (fileName ("Other")), "00009f2e"), longAgo, bank.toRawUTF8()),
        };
        const auto running = plantFile (temporaryOf (bankFolder.getChildFile (fileName ("Other")), "00005e6f"),
                                        juce::RelativeTime::seconds (5), bank.toRawUTF8());
        const auto usersOwn = plantFile (bankFolder.getChildFile (fileName ("Lead_tempfade")), longAgo,
                                         bankText ("Lead").toRawUTF8());
        const auto usersDated = plantFile (bankFolder.getChildFile (fileName ("Bass_temp202401")),
                                           juce::RelativeTime::minutes (10), bankText ("Bass").toRawUTF8());

        const auto banks = Library::scanUserBanks();
        ASSERT_EQ (banks.size(), 3u);
        EXPECT_EQ (banks[0].file.getFileName(), fileName ("Bass_temp202401"));
        EXPECT_EQ (banks[1].file.getFileName(), fileName ("Lead_tempfade"));
        EXPECT_EQ (banks[2].file.getFileName(), fileName ("MyBank"));

        Processor p;
        ASSERT_TRUE (p.storePatchToUserBank ("MyBank", "Lead"));
        for (const auto& file : stale)
            EXPECT_FALSE (file.exists()) << file.getFileName();
        EXPECT_TRUE (running.exists());
        EXPECT_TRUE (usersOwn.exists());
        EXPECT_TRUE (usersDated.exists());
        Bank stored;
        ASSERT_TRUE (Library::readBankFile (bankFolder.getChildFile (fileName ("MyBank")), stored));
        EXPECT_EQ (stored.presets.size(), 2u);
    }
};
} // namespace velmora::test
