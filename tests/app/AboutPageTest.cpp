/*
 * Checks the about page in two ways: that its notices text covers the libraries the built programs
 * really load, and that the component places its parts correctly. The first test asks readelf for
 * the linked libraries and maps each one to the name used in the notices. The second finds the
 * labels and the text editor by type and content, since the component is handed over without
 * access to its parts.
 */
#include "app/AboutPage.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace
{
// Looks at direct children only and returns the first match. An empty accept takes any child of
// the right type.
template <typename Type>
Type* findChild (juce::Component& parent, std::function<bool (Type&)> accept = {})
{
    for (auto* child : parent.getChildren())
        if (auto* typed = dynamic_cast<Type*> (child); typed != nullptr && (! accept || accept (*typed)))
            return typed;
    return nullptr;
}

// The shared libraries a program was linked against, from its dynamic
// section. vtool links the whole core library, as the program does.
juce::StringArray neededLibraries (const juce::File& program)
{
    juce::ChildProcess readelf;
    juce::StringArray names;
    // If readelf can't be started the list stays empty, which the caller's size check catches.
    if (! readelf.start (juce::StringArray { "readelf", "-d", program.getFullPathName() }))
        return names;
    // A line ending in "[libFLAC.so.12]" yields "libFLAC.so.12".
    for (const auto& line : juce::StringArray::fromLines (readelf.readAllProcessOutput()))
        if (line.contains ("(NEEDED)"))
            names.add (line.fromFirstOccurrenceOf ("[", false, false).upToFirstOccurrenceOf ("]", false, false));
    return names;
}
} // namespace

TEST (AboutPage, NoticesNameEveryLinkedLibrary)
{
    const auto notices = juce::String::fromUTF8 (aboutNoticesText());

    // Which name each linked library goes by in the notices.
    const std::pair<const char*, const char*> shownAs[] = {
        { "libFLAC", "FLAC" },          { "libvorbis", "Vorbis" },   { "libogg", "Ogg" },
        { "libpng", "libpng" },         { "libjpeg", "libjpeg-turbo" }, { "libfreetype", "FreeType" },
        { "libfontconfig", "Fontconfig" }, { "libasound", "ALSA" },   { "libjack", "JACK" },
        { "libcurl", "libcurl" },       { "librubberband", "Rubber Band" }, { "libmp3lame", "LAME" },
        { "libsodium", "libsodium" },   { "libz.", "zlib" },
    };
    // The C and C++ runtimes, the test framework and a sanitizer build's
    // runtimes are not part of the program a user gets.
    const juce::StringArray runtime { "libc.", "libm.", "libstdc++", "libgcc_s", "ld-linux", "libgtest", "libgmock",
                                      "libasan", "libubsan", "libtsan" };

    auto needed = neededLibraries (juce::File (VELMORA_VTOOL_PATH));
    needed.addArray (neededLibraries (juce::File::getSpecialLocation (juce::File::currentExecutableFile)));
    // Both programs share many libraries; false makes the comparison case-sensitive.
    needed.removeDuplicates (false);
    // Without this check an empty list would skip the loop below and let the test pass.
    ASSERT_GT (needed.size(), 8) << "readelf gave no answer";
    for (const auto& library : needed)
    {
        // Names are compared as prefixes, so the dot in "libc." and "libm." matters: without it
        // libcurl and libmp3lame would count as runtimes and go unchecked.
        if (std::any_of (runtime.begin(), runtime.end(), [&] (const juce::String& r) { return library.startsWith (r); }))
            continue;
        const auto* entry = std::find_if (std::begin (shownAs), std::end (shownAs),
                                          [&] (const auto& e) { return library.startsWith (e.first); });
        ASSERT_NE (entry, std::end (shownAs)) << library << " is linked but has no notice";
        // The leading newline requires the name to start a line, so a mention inside a sentence is
        // not enough.
        EXPECT_TRUE (notices.contains ("\n" + juce::String (entry->second))) << library;
    }

    // Line breaks become spaces before the search, so a phrase wrapped over two lines is still
    // found.
    for (const char* text : { "JUCE 7.0.5", "VST3 SDK",
                              "VST is a trademark of Steinberg Media Technologies GmbH, registered in Europe and other countries.",
                              "GNU GENERAL PUBLIC LICENSE", "GNU LESSER GENERAL PUBLIC LICENSE" })
        EXPECT_TRUE (notices.replaceCharacter ('\n', ' ').contains (text)) << text;
}

TEST (AboutPage, LaysOutTitleDescriptionAndNotices)
{
    auto about = createAboutComponent ("0.1.0");
    EXPECT_EQ (about->getWidth(), 640);
    EXPECT_EQ (about->getHeight(), 560);

    auto* title = findChild<juce::Label> (*about, [] (juce::Label& l) { return l.getText().startsWith ("Velmora "); });
    auto* description = findChild<juce::Label> (*about, [] (juce::Label& l) { return l.getText().startsWith ("Hybrid"); });
    auto* notices = findChild<juce::TextEditor> (*about);
    ASSERT_TRUE (title != nullptr && description != nullptr && notices != nullptr);

    EXPECT_EQ (title->getText(), "Velmora 0.1.0");
    // A margin of 14 on both sides leaves 640 - 28 = 612 for the width.
    EXPECT_EQ (title->getBounds(), juce::Rectangle<int> (14, 14, 612, 32));
    EXPECT_EQ (description->getBounds(), juce::Rectangle<int> (14, 60, 612, 150));
    EXPECT_EQ (notices->getBounds(), juce::Rectangle<int> (14, 214, 612, 332));
    EXPECT_TRUE (description->getText().contains ("VST is a trademark"));
    EXPECT_TRUE (notices->isReadOnly());
    EXPECT_EQ (notices->getCaretPosition(), 0);
    EXPECT_EQ (notices->getText(), juce::String::fromUTF8 (aboutNoticesText()));

    // Growing the window goes to the notices: 800 - 28 = 772 wide and 700 - 214 - 14 = 472 high,
    // with the top edge unmoved.
    about->setSize (800, 700);
    EXPECT_EQ (notices->getBounds(), juce::Rectangle<int> (14, 214, 772, 472));
}
