/*
 * Checks how controller profiles are read, written, named as files and kept by the MIDI mapper.
 * The plain tests work on JSON text and structs alone. The ProfileRig tests go through the mapper
 * of a real AudioEngine and compare its profile list with the files in the profile folder, so they
 * change that folder and then look at the list again. The order of the list matters throughout:
 * built-in profiles come first, then the user's.
 */
#include "control/MidiMapper.h"
#include "document/JsonText.h"
#include "engine/AudioEngine.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace
{
// Fails either when the text is not JSON or when the reader refuses the parsed value; in the first
// case the reader is not called and `out` stays as it was.
bool readText (const juce::String& text, ControllerProfile& out)
{
    juce::var parsed;
    juce::String error;
    return json::parse (text, parsed, error) && readProfileJson (parsed, out);
}

struct ProfileRig : test::TempHomeTest
{
    void SetUp() override { engine = std::make_unique<AudioEngine> (AudioEngine::Role::main); }

    MidiMapper& mapper() { return engine->getMidiMapper(); }

    // The folder is made first, as the file cannot be written without it. A second call with the
    // same name replaces the text.
    juce::File writeScratch (const juce::String& name, const juce::String& text)
    {
        const auto file = scratch().getChildFile (name);
        EXPECT_TRUE (file.getParentDirectory().createDirectory());
        EXPECT_TRUE (file.replaceWithText (text));
        return file;
    }

    // Lists the profiles in the mapper's order and marks built-in ones with " *". The mark comes
    // from the flag, not the name, so a user copy named "(built-in)" shows without it.
    juce::StringArray names()
    {
        juce::StringArray result;
        for (const auto& p : mapper().getProfiles())
            result.add (p.name + (p.builtIn ? " *" : ""));
        return result;
    }

    // Declared before the engine, so it is destroyed after it: the engine still has JUCE's message
    // system while it shuts down.
    juce::ScopedJuceInitialiser_GUI gui;
    std::unique_ptr<AudioEngine> engine;
};
} // namespace

TEST (ControllerProfileFile, ReaderToleranceClampsAndDroppedBindings)
{
    struct Case
    {
        const char* what;
        const char* json;
        bool reads;
        // Left null for text that must be refused, as there is no profile to look at then.
        std::function<void (const ControllerProfile&)> check;
    };
    const std::vector<Case> cases {
        { "marker 0 still loads", R"({"velmoraControllerProfile": 0})", true,
          [] (const ControllerProfile& p) {
              // The marker's presence counts, not its value. Everything else is missing here, so
              // these are the reader's defaults.
              EXPECT_EQ (p.name, "Controller");
              EXPECT_TRUE (p.deviceNames.isEmpty());
              EXPECT_EQ (p.strips, 8);
              EXPECT_EQ (p.knobs, 8);
              EXPECT_TRUE (p.bindings.empty());
          } },
        { "no marker", R"({"name": "X", "bindings": []})", false, nullptr },
        { "not an object", R"([{"velmoraControllerProfile": 1}])", false, nullptr },
        { "clamps and a single device string",
          R"({"velmoraControllerProfile": 1, "name": "  Desk  ", "device": "Desk MIDI", "strips": 0, "knobs": 100, "notes": "hi"})",
          true,
          [] (const ControllerProfile& p) {
              // Spaces around the name are trimmed, a single device string becomes a list of one,
              // and the counts clamp to 1 to 64: 0 gives 1 and 100 gives 64.
              EXPECT_EQ (p.name, "Desk");
              EXPECT_EQ (p.deviceNames, juce::StringArray ({ "Desk MIDI" }));
              EXPECT_EQ (p.strips, 1);
              EXPECT_EQ (p.knobs, 64);
              EXPECT_EQ (p.notes, "hi");
          } },
        { "huge and odd numbers", R"({"velmoraControllerProfile": 1, "strips": 1e300, "knobs": "12", "device": [1, "A"]})", true,
          [] (const ControllerProfile& p) {
              // 1e300 does not fit an int, so it has to be limited before it is converted. A
              // number given as text is not taken, so "12" leaves the default 8, while a number in
              // the device list does become text.
              EXPECT_EQ (p.strips, 64);
              EXPECT_EQ (p.knobs, 8);
              EXPECT_EQ (p.deviceNames, juce::StringArray ({ "1", "A" }));
          } },
        { "bindings: kept, dropped and clamped",
          R"({"velmoraControllerProfile": 1, "bindings": [
                {"type": "CC", "number": 300, "channel": 40, "action": "track-volume", "index": 0},
                {"type": "cc", "number": 5, "action": "Track-Volume"},
                {"type": "knob", "number": 5, "action": "play"},
                7,
                {"type": "note", "number": -4, "action": "track-pan", "index": 3, "relative": true, "invert": true},
                {"type": "pitchbend", "action": "play", "index": 9},
                {"type": "cc", "number": 2, "action": "track-solo"}
             ]})",
          true,
          [] (const ControllerProfile& p) {
              // Four of seven entries stay. The action "Track-Volume" is dropped because actions
              // match by exact case, "knob" is no known type, and 7 is not an object. The type
              // "CC" stays, as types ignore case.
              ASSERT_EQ (p.bindings.size(), 4u);
              // Number 300 clamps to 127 and channel 40 to 16. The index counts from 1 in the file
              // and from 0 in memory, so 0 clamps to the first track here and the 3 of the next
              // binding becomes 2.
              EXPECT_EQ (p.bindings[0], (ControllerBinding { { 1, 127, 16 }, mapperaction::trackVolume, 0, false, false }));
              EXPECT_EQ (p.bindings[1], (ControllerBinding { { 2, 0, 0 }, mapperaction::trackPan, 2, true, true }));
              // Play acts on no particular track, so its index 9 is read as 0.
              EXPECT_EQ (p.bindings[2], (ControllerBinding { { 3, 0, 0 }, mapperaction::play, 0, false, false }));
              EXPECT_EQ (p.bindings[3], (ControllerBinding { { 1, 2, 0 }, mapperaction::trackSolo, 0, false, false }));
          } },
    };
    for (const auto& c : cases)
    {
        ControllerProfile p;
        // Stops at the first wrong verdict, since the check below would otherwise look at a
        // profile that was not read.
        ASSERT_EQ (readText (c.json, p), c.reads) << c.what;
        if (c.check)
            c.check (p);
    }
}

TEST (ControllerProfileFile, WriterKeepsKeyOrderLayoutAndOmitsDefaults)
{
    ControllerProfile p;
    p.name = "Desk";
    p.deviceNames = { "Desk" };
    p.strips = 4;
    // The bindings cover what the writer may leave out: a full one, one with a type that has no
    // number, and one without an action, which is not written at all.
    p.bindings = { { { MidiControl::controller, 7, 2 }, mapperaction::trackVolume, 1, true, false },
                   { { MidiControl::pitchBend, 0, 0 }, mapperaction::play, 0, false, true },
                   { { MidiControl::note, 3, 0 }, mapperaction::none, 0, false, false } };
    const auto text = profileFileText (p);
    // The text is compared whole, so key order, indentation and CRLF line ends are all fixed.
    // Index 1 is written as 2. Channel 0, false flags and empty notes are omitted, but the knob
    // count is written even at its default of 8.
    const juce::String expected = "{\r\n"
                                  "  \"velmoraControllerProfile\": 1,\r\n"
                                  "  \"name\": \"Desk\",\r\n"
                                  "  \"device\": [\r\n"
                                  "    \"Desk\"\r\n"
                                  "  ],\r\n"
                                  "  \"strips\": 4,\r\n"
                                  "  \"knobs\": 8,\r\n"
                                  "  \"bindings\": [\r\n"
                                  "    {\r\n"
                                  "      \"type\": \"cc\",\r\n"
                                  "      \"number\": 7,\r\n"
                                  "      \"channel\": 2,\r\n"
                                  "      \"action\": \"track-volume\",\r\n"
                                  "      \"index\": 2,\r\n"
                                  "      \"relative\": true\r\n"
                                  "    },\r\n"
                                  "    {\r\n"
                                  "      \"type\": \"pitchbend\",\r\n"
                                  "      \"action\": \"play\",\r\n"
                                  "      \"invert\": true\r\n"
                                  "    }\r\n"
                                  "  ]\r\n"
                                  "}";
    EXPECT_EQ (text, expected);
    EXPECT_TRUE (test::isStrictJson (text));
}

TEST (ControllerProfileFile, FileNamesLoseCharactersFileSystemsOrTheWebChokeOn)
{
    // The characters are removed, not replaced, so the words close up; spaces inside the name
    // stay.
    EXPECT_EQ (profileFileNameFor ("My/Desk: A*B?\"<>|#@,;^\\"), "MyDesk AB.json");
    // The limit of 128 characters applies to the name before the extension is added.
    EXPECT_EQ (profileFileNameFor (juce::String::repeatedString ("a", 200)), juce::String::repeatedString ("a", 128) + ".json");
    // The dots may stay because the slash is gone: without it the name cannot step out of the
    // folder.
    EXPECT_EQ (profileFileNameFor ("../up"), "..up.json");
    // A leading tilde would make the joined path start from a home folder.
    EXPECT_EQ (profileFileNameFor ("~root"), "root.json");
    EXPECT_EQ (profileFileNameFor ("/~/x"), "x.json");
    // Four-byte characters: still one name a file system takes.
    const auto keys = profileFileNameFor (juce::String::repeatedString (juce::String::fromUTF8 ("\xf0\x9f\x8e\xb9"), 100));
    // 100 characters of four bytes would make 400 bytes, beyond the 255 many file systems allow
    // for a name. With five bytes for the extension, at most 62 such characters fit.
    EXPECT_LE (keys.getNumBytesAsUTF8(), 255u);
    // The cut must fall between characters, not inside the bytes of one.
    EXPECT_TRUE (keys.endsWith (juce::String::fromUTF8 ("\xf0\x9f\x8e\xb9") + ".json"));
}

TEST_F (ProfileRig, SaveExportImportDeleteAndTheirMessages)
{
    // A copy of a built-in profile, with its flag still set. Under a new name it is saved as a
    // user profile beside the original, as the list below shows without the mark.
    auto profile = mapper().getProfiles()[1];
    profile.name = "Stage/Desk: 2";
    profile.notes = "Mine";
    ASSERT_TRUE (mapper().saveProfile (profile));
    // Only the file name loses the slash and the colon; the list keeps the name as typed.
    EXPECT_TRUE (controllerProfileFolder().getChildFile ("StageDesk 2.json").existsAsFile());
    EXPECT_EQ (names(), juce::StringArray ({ "Compact Keyboard (built-in) *", "49-Key Keyboard (built-in) *", "Stage/Desk: 2" }));

    // Export then import gives the same profile, not built in.
    const auto exported = scratch().getChildFile ("out.json");
    ASSERT_TRUE (scratch().createDirectory());
    auto builtIn = mapper().getProfiles()[0];
    ASSERT_TRUE (mapper().exportProfile (builtIn, exported));
    ControllerProfile back;
    juce::String error;
    ASSERT_TRUE (readProfileFile (exported, back, error));
    // The file does not carry the flag, so it is cleared here before the two are compared.
    builtIn.builtIn = false;
    EXPECT_EQ (back, builtIn);
    ASSERT_TRUE (mapper().importProfile (exported, error));
    // An imported profile with a built-in one's name takes its place in the list and moves to the
    // user's part, behind the remaining built-in one.
    EXPECT_EQ (names(), juce::StringArray ({ "49-Key Keyboard (built-in) *", "Compact Keyboard (built-in)", "Stage/Desk: 2" }));

    // Deleting the user copy brings the built-in one back.
    EXPECT_TRUE (mapper().deleteProfile ("Compact Keyboard (built-in)"));
    // The second call finds only the built-in profile, which cannot be deleted.
    EXPECT_FALSE (mapper().deleteProfile ("Compact Keyboard (built-in)"));
    EXPECT_EQ (names(), juce::StringArray ({ "Compact Keyboard (built-in) *", "49-Key Keyboard (built-in) *", "Stage/Desk: 2" }));

    // Bad files: clear errors and nothing lost.
    const auto before = names();
    EXPECT_FALSE (mapper().importProfile (scratch().getChildFile ("missing.json"), error));
    EXPECT_EQ (error, "File not found.");
    for (const auto* text : { "{ not json", "{\"name\": \"No marker\"}", "\xff\xfe{}" })
    {
        // Cleared each time, so the message of the round before cannot pass for this one.
        error.clear();
        EXPECT_FALSE (mapper().importProfile (writeScratch ("bad.json", text), error)) << text;
        EXPECT_EQ (error, "That is not a Velmora controller profile (.json).");
    }
    EXPECT_EQ (names(), before);

    // A profile folder that cannot be made.
    const auto good = writeScratch ("good.json", "{\"velmoraControllerProfile\": 1, \"name\": \"Good\"}");
    ASSERT_TRUE (controllerProfileFolder().deleteRecursively());
    // A plain file now sits at the folder's path, so creating the folder has to fail. The profile
    // itself is valid, which leaves the saving as the step that goes wrong.
    ASSERT_TRUE (controllerProfileFolder().replaceWithText ("x"));
    EXPECT_FALSE (mapper().importProfile (good, error));
    EXPECT_EQ (error, "Could not save the profile into " + controllerProfileFolder().getFullPathName());
}

TEST_F (ProfileRig, ReloadReadsFilesInNameOrderSkippingOthers)
{
    const auto folder = controllerProfileFolder();
    ASSERT_TRUE (folder.createDirectory());
    const auto profileText = [] (const char* name, const char* device, int strips) {
        return juce::String ("{\"velmoraControllerProfile\": 1, \"name\": \"") + name + "\", \"device\": [\"" + device
               + "\"], \"strips\": " + juce::String (strips) + "}";
    };
    // Written in the reverse of name order; the first by file name serves.
    ASSERT_TRUE (folder.getChildFile ("b.json").replaceWithText (profileText ("Twin", "Keys", 2)));
    ASSERT_TRUE (folder.getChildFile ("a.json").replaceWithText (profileText ("Twin", "Keys", 1)));
    // Valid JSON but no profile, so it is skipped without stopping the files after it. The next
    // two are complete profiles passed over for their place: one has another extension, the other
    // lies in a subfolder.
    ASSERT_TRUE (folder.getChildFile ("c.json").replaceWithText ("[]"));
    ASSERT_TRUE (folder.getChildFile ("d.txt").replaceWithText (profileText ("Text", "Keys", 3)));
    ASSERT_TRUE (folder.getChildFile ("sub").createDirectory());
    ASSERT_TRUE (folder.getChildFile ("sub/e.json").replaceWithText (profileText ("Deep", "Keys", 3)));
    ASSERT_TRUE (folder.getChildFile ("f.json").replaceWithText (profileText ("Other", "MiniLab 3", 5)));

    // The engine was built before these files existed, so the reload is what brings them in.
    mapper().reloadProfiles();
    // Profiles of the same name are both kept, and the order is that of the file names, not of the
    // profile names: "Other" comes last because it is in f.json.
    EXPECT_EQ (names(), juce::StringArray ({ "Compact Keyboard (built-in) *", "49-Key Keyboard (built-in) *", "Twin", "Twin", "Other" }));
    const auto profiles = mapper().getProfiles();
    // A profile matches when its device text occurs within the port's name, as "Keys" does in "My
    // Keys". Both twins match, and the strip count of 1 shows that a.json was taken.
    EXPECT_EQ (profiles[(size_t) mapper().profileIndexForDevice ("My Keys")].strips, 1);
    // A user profile beats a built-in one that matches too.
    EXPECT_EQ (profiles[(size_t) mapper().profileIndexForDevice ("minilab 3")].name, "Other");
}
