/*
 * Turns skin JSON into Skin values, keeps the list the user picks from, and remembers the pick
 * between runs. Built-in texts and user files meet in skinFromJson, which starts from the complete
 * fallback skin and overwrites what it can read, so a partial file still gives a usable skin.
 * Skins are matched by id: addOrReplace swaps or appends an entry and hands back its index, and
 * currentIndex selects the one views see. A change through setCurrentSkin is saved and then
 * announced to listeners, while loadPrefs sets the index silently. The constructor must fill the
 * list before it restores the choice, because restoring searches that list.
 */
#include "ui/SkinManager.h"
#include "ui/Theme.h"

#include "document/FolderSettings.h"
#include "document/JsonText.h"

namespace velmora
{
// skinFromJson walks this table to fill the colours, so a Skin colour without a row here cannot be
// set from a file. Too many rows fail to compile, but too few compile and leave entries with a
// null key and a null member at the end; change kNumSkinColours together with the rows.
const std::array<SkinColourKey, kNumSkinColours> kSkinColourKeys { {
    SkinColourKey { "bgDeep", &Skin::bgDeep },
    SkinColourKey { "bgBase", &Skin::bgBase },
    SkinColourKey { "bgSurface", &Skin::bgSurface },
    SkinColourKey { "bgElevated", &Skin::bgElevated },
    SkinColourKey { "bgHover", &Skin::bgHover },
    SkinColourKey { "borderSubtle", &Skin::borderSubtle },
    SkinColourKey { "borderStrong", &Skin::borderStrong },
    SkinColourKey { "textPrimary", &Skin::textPrimary },
    SkinColourKey { "textSecondary", &Skin::textSecondary },
    SkinColourKey { "textMuted", &Skin::textMuted },
    SkinColourKey { "accentPrimary", &Skin::accentPrimary },
    SkinColourKey { "accentSecondary", &Skin::accentSecondary },
    SkinColourKey { "accentSuccess", &Skin::accentSuccess },
    SkinColourKey { "accentWarning", &Skin::accentWarning },
    SkinColourKey { "accentDanger", &Skin::accentDanger },
    SkinColourKey { "playhead", &Skin::playhead },
    SkinColourKey { "loopRegion", &Skin::loopRegion },
    SkinColourKey { "selection", &Skin::selection },
    SkinColourKey { "trackerBg", &Skin::trackerBg },
    SkinColourKey { "trackerRowAlt", &Skin::trackerRowAlt },
    SkinColourKey { "trackerRowBeat", &Skin::trackerRowBeat },
    SkinColourKey { "trackerRowBar", &Skin::trackerRowBar },
    SkinColourKey { "trackerCursor", &Skin::trackerCursor },
    SkinColourKey { "trackerPlayRow", &Skin::trackerPlayRow },
    SkinColourKey { "trackerNote", &Skin::trackerNote },
    SkinColourKey { "trackerInst", &Skin::trackerInst },
    SkinColourKey { "trackerVol", &Skin::trackerVol },
    SkinColourKey { "trackerPan", &Skin::trackerPan },
    SkinColourKey { "trackerDelay", &Skin::trackerDelay },
    SkinColourKey { "trackerFx", &Skin::trackerFx },
    SkinColourKey { "meterLow", &Skin::meterLow },
    SkinColourKey { "meterMid", &Skin::meterMid },
    SkinColourKey { "meterHigh", &Skin::meterHigh },
    SkinColourKey { "eqCurve", &Skin::eqCurve },
    SkinColourKey { "eqFill", &Skin::eqFill }
} };

namespace
{
// The built-in skins exactly as a user would write a skin file (alpha last),
// so they go through the same reader as loaded files.
const char* const kBuiltInSkinTexts[] = {
    R"json({
  "name": "Velmora (Slate Blue)",
  "id": "velmora_slate_blue",
  "dark": true,
  "metrics": { "cornerRadius": 6, "panelGap": 4, "trackerRowHeight": 22, "headerHeight": 30 },
  "colors": {
    "bgDeep": "#0F1114",
    "bgBase": "#16181C",
    "bgSurface": "#181A1F",
    "bgElevated": "#24272D",
    "bgHover": "#2B2D31",
    "borderSubtle": "#2B2F37",
    "borderStrong": "#3A3E47",
    "textPrimary": "#EAECEF",
    "textSecondary": "#9AA2AE",
    "textMuted": "#6E7681",
    "accentPrimary": "#64829E",
    "accentSecondary": "#B89552",
    "accentSuccess": "#3FA882",
    "accentWarning": "#D1A345",
    "accentDanger": "#B84B52",
    "playhead": "#64829E",
    "loopRegion": "#64829E30",
    "selection": "#64829E44",
    "trackerBg": "#121418",
    "trackerRowAlt": "#16181C",
    "trackerRowBeat": "#1E2127",
    "trackerRowBar": "#262A32",
    "trackerCursor": "#64829E52",
    "trackerPlayRow": "#3FA8822E",
    "trackerNote": "#EAECEF",
    "trackerInst": "#7F9DB8",
    "trackerVol": "#4CB38D",
    "trackerPan": "#9AA2AE",
    "trackerDelay": "#6E7681",
    "trackerFx": "#B89552",
    "meterLow": "#2E9E5B",
    "meterMid": "#D1A345",
    "meterHigh": "#B84B52",
    "eqCurve": "#64829E",
    "eqFill": "#64829E2E"
  },
  "trackPalette": [ "#64829E", "#506578", "#B89552", "#3FA882", "#9AA2AE", "#7F9DB8", "#46515C", "#7C8594" ]
})json",
    R"json({
  "name": "Velmora",
  "id": "velmora",
  "dark": true,
  "metrics": { "cornerRadius": 6, "panelGap": 4, "trackerRowHeight": 22, "headerHeight": 30 },
  "colors": {
    "bgDeep": "#0F1114",
    "bgBase": "#16181C",
    "bgSurface": "#181A1F",
    "bgElevated": "#24272D",
    "bgHover": "#2B2D31",
    "borderSubtle": "#2B2F37",
    "borderStrong": "#3A3E47",
    "textPrimary": "#EAECEF",
    "textSecondary": "#9AA2AE",
    "textMuted": "#6E7681",
    "accentPrimary": "#B83B48",
    "accentSecondary": "#D69E46",
    "accentSuccess": "#34D399",
    "accentWarning": "#EAB308",
    "accentDanger": "#C9444D",
    "playhead": "#B83B48",
    "loopRegion": "#B83B482E",
    "selection": "#B83B4842",
    "trackerBg": "#121418",
    "trackerRowAlt": "#16181C",
    "trackerRowBeat": "#1E2127",
    "trackerRowBar": "#262A32",
    "trackerCursor": "#B83B4850",
    "trackerPlayRow": "#34D3992E",
    "trackerNote": "#EAECEF",
    "trackerInst": "#CF6670",
    "trackerVol": "#34D399",
    "trackerPan": "#9AA2AE",
    "trackerDelay": "#6E7681",
    "trackerFx": "#D69E46",
    "meterLow": "#22C55E",
    "meterMid": "#EAB308",
    "meterHigh": "#C9444D",
    "eqCurve": "#B83B48",
    "eqFill": "#B83B482E"
  },
  "trackPalette": [ "#B83B48", "#5C7080", "#D69E46", "#34D399", "#9AA2AE", "#A65D66", "#46515C", "#7C8594" ]
})json",
    R"json({
  "name": "Velmora (Dull Red)",
  "id": "velmora_dull_red",
  "dark": true,
  "metrics": { "cornerRadius": 6, "panelGap": 4, "trackerRowHeight": 22, "headerHeight": 30 },
  "colors": {
    "bgDeep": "#0F1114",
    "bgBase": "#16181C",
    "bgSurface": "#181A1F",
    "bgElevated": "#24272D",
    "bgHover": "#2B2D31",
    "borderSubtle": "#2B2F37",
    "borderStrong": "#3A3E47",
    "textPrimary": "#EAECEF",
    "textSecondary": "#9AA2AE",
    "textMuted": "#6E7681",
    "accentPrimary": "#9E3B3B",
    "accentSecondary": "#C48E49",
    "accentSuccess": "#3B9E75",
    "accentWarning": "#C99A3B",
    "accentDanger": "#B04646",
    "playhead": "#9E3B3B",
    "loopRegion": "#9E3B3B2E",
    "selection": "#9E3B3B42",
    "trackerBg": "#121418",
    "trackerRowAlt": "#16181C",
    "trackerRowBeat": "#1E2127",
    "trackerRowBar": "#262A32",
    "trackerCursor": "#9E3B3B50",
    "trackerPlayRow": "#3B9E752E",
    "trackerNote": "#EAECEF",
    "trackerInst": "#B86060",
    "trackerVol": "#4BAE86",
    "trackerPan": "#9AA2AE",
    "trackerDelay": "#6E7681",
    "trackerFx": "#C48E49",
    "meterLow": "#2E9E5B",
    "meterMid": "#C99A3B",
    "meterHigh": "#B04646",
    "eqCurve": "#9E3B3B",
    "eqFill": "#9E3B3B2E"
  },
  "trackPalette": [ "#9E3B3B", "#5C7080", "#C48E49", "#3B9E75", "#9AA2AE", "#8A5252", "#46515C", "#7C8594" ]
})json",
    R"json({
  "name": "Obsidian Studio",
  "id": "obsidian_studio",
  "dark": true,
  "metrics": { "cornerRadius": 6, "panelGap": 4, "trackerRowHeight": 22, "headerHeight": 30 },
  "colors": {
    "bgDeep": "#101216",
    "bgBase": "#161920",
    "bgSurface": "#1E222B",
    "bgElevated": "#262B36",
    "bgHover": "#2E3442",
    "borderSubtle": "#2C3240",
    "borderStrong": "#3F475A",
    "textPrimary": "#E8ECF4",
    "textSecondary": "#9BA4B8",
    "textMuted": "#626B80",
    "accentPrimary": "#38BDF8",
    "accentSecondary": "#F59E0B",
    "accentSuccess": "#34D399",
    "accentWarning": "#FBBF24",
    "accentDanger": "#F43F5E",
    "playhead": "#38BDF8",
    "loopRegion": "#38BDF830",
    "selection": "#38BDF848",
    "trackerBg": "#12151B",
    "trackerRowAlt": "#161A22",
    "trackerRowBeat": "#1F2633",
    "trackerRowBar": "#263042",
    "trackerCursor": "#38BDF855",
    "trackerPlayRow": "#34D39933",
    "trackerNote": "#E2E8F0",
    "trackerInst": "#38BDF8",
    "trackerVol": "#34D399",
    "trackerPan": "#A78BFA",
    "trackerDelay": "#94A3B8",
    "trackerFx": "#F59E0B",
    "meterLow": "#22C55E",
    "meterMid": "#EAB308",
    "meterHigh": "#EF4444",
    "eqCurve": "#38BDF8",
    "eqFill": "#38BDF82E"
  },
  "trackPalette": [ "#38BDF8", "#A78BFA", "#34D399", "#F59E0B", "#FB7185", "#2DD4BF", "#F472B6", "#60A5FA" ]
})json",
    R"json({
  "name": "Retro Cyber",
  "id": "retro_cyber",
  "dark": true,
  "metrics": { "cornerRadius": 3, "panelGap": 3, "trackerRowHeight": 21, "headerHeight": 28 },
  "colors": {
    "bgDeep": "#090B14",
    "bgBase": "#0F1324",
    "bgSurface": "#161C33",
    "bgElevated": "#1E2645",
    "bgHover": "#273157",
    "borderSubtle": "#28355E",
    "borderStrong": "#435899",
    "textPrimary": "#E0F2FE",
    "textSecondary": "#8FA6D9",
    "textMuted": "#526594",
    "accentPrimary": "#00F5D4",
    "accentSecondary": "#FF2E97",
    "accentSuccess": "#39FF14",
    "accentWarning": "#FFD60A",
    "accentDanger": "#FF3B5C",
    "playhead": "#00F5D4",
    "loopRegion": "#FF2E9735",
    "selection": "#00F5D450",
    "trackerBg": "#0A0E1B",
    "trackerRowAlt": "#0E1325",
    "trackerRowBeat": "#18213D",
    "trackerRowBar": "#233059",
    "trackerCursor": "#FF2E9760",
    "trackerPlayRow": "#00F5D438",
    "trackerNote": "#FFFFFF",
    "trackerInst": "#00F5D4",
    "trackerVol": "#39FF14",
    "trackerPan": "#C084FC",
    "trackerDelay": "#64748B",
    "trackerFx": "#FF2E97",
    "meterLow": "#00F5D4",
    "meterMid": "#FFD60A",
    "meterHigh": "#FF2E97",
    "eqCurve": "#00F5D4",
    "eqFill": "#00F5D430"
  },
  "trackPalette": [ "#00F5D4", "#FF2E97", "#FFD60A", "#7B61FF", "#39FF14", "#00BBF9", "#FF7B00", "#F15BB5" ]
})json",
    R"json({
  "name": "Tungsten Light",
  "id": "tungsten_light",
  "dark": false,
  "metrics": { "cornerRadius": 6, "panelGap": 4, "trackerRowHeight": 22, "headerHeight": 30 },
  "colors": {
    "bgDeep": "#D4D8E0",
    "bgBase": "#E3E6EC",
    "bgSurface": "#F1F3F6",
    "bgElevated": "#FFFFFF",
    "bgHover": "#E6EAF2",
    "borderSubtle": "#CBD2DF",
    "borderStrong": "#9FA9BD",
    "textPrimary": "#171C26",
    "textSecondary": "#4D576B",
    "textMuted": "#7D889E",
    "accentPrimary": "#0284C7",
    "accentSecondary": "#D97706",
    "accentSuccess": "#059669",
    "accentWarning": "#D97706",
    "accentDanger": "#DC2626",
    "playhead": "#0284C7",
    "loopRegion": "#0284C728",
    "selection": "#0284C740",
    "trackerBg": "#F8FAFC",
    "trackerRowAlt": "#F1F5F9",
    "trackerRowBeat": "#E2E8F0",
    "trackerRowBar": "#CBD5E1",
    "trackerCursor": "#0284C744",
    "trackerPlayRow": "#0596692B",
    "trackerNote": "#0F172A",
    "trackerInst": "#0284C7",
    "trackerVol": "#059669",
    "trackerPan": "#7C3AED",
    "trackerDelay": "#64748B",
    "trackerFx": "#B45309",
    "meterLow": "#16A34A",
    "meterMid": "#CA8A04",
    "meterHigh": "#DC2626",
    "eqCurve": "#0284C7",
    "eqFill": "#0284C724"
  },
  "trackPalette": [ "#0284C7", "#7C3AED", "#059669", "#D97706", "#E11D48", "#0D9488", "#C026D3", "#2563EB" ]
})json",
};

// Skin files are small; anything far larger is not one.
constexpr juce::int64 kMaxSkinFileBytes = 4 * 1024 * 1024;

// A metric from a file is a length in pixels; keep absurd values from
// reaching layout and path code.
constexpr double kMaxMetric = 512.0;

// JUCE counts arrays as objects too; a skin file wants named members.
bool isJsonObject (const juce::var& v)
{
    return v.getDynamicObject() != nullptr && ! v.isArray();
}

// The size is checked before the text is loaded, so an oversized file is turned away without being
// read into memory; one of exactly 4 MiB still passes. The parser's error text is dropped, so
// callers learn just that the file was unusable. Use `result` only after a true return.
bool readJsonObjectFile (const juce::File& file, juce::var& result)
{
    if (! file.existsAsFile() || file.getSize() > kMaxSkinFileBytes)
        return false;

    juce::String error;
    return json::parse (file.loadFileAsString(), result, error) && isJsonObject (result);
}

// A var converts other types to double without complaint: true would become 1 and the text "6"
// would become 6. Testing the stored type first means such values are skipped and the fallback
// metric stays.
bool isNumber (const juce::var& v)
{
    return v.isInt() || v.isInt64() || v.isDouble();
}

// Files without a name or id are known by their file name (see
// nameAfterFile), so for them the fallback's name and id do not apply.
Skin skinFromJson (const juce::var& root, bool namedByFile)
{
    // Starting from a full skin means each early exit or skipped member below leaves a valid value
    // behind. A root that is not an object gives back the fallback whole, name and id included.
    auto skin = makeFallbackSkin();
    if (! isJsonObject (root))
        return skin;

    if (namedByFile)
    {
        // Cleared before the reads below, so that an empty string afterwards marks a missing or
        // non-text member, which nameAfterFile then fills in. Left alone, each unnamed file would
        // take the fallback's id and replace that skin in the list.
        skin.name = {};
        skin.id = {};
    }

    // Looking up a missing member gives a void var, which fails the type test, so absent and
    // wrongly typed members take the same path and keep what is there.
    if (const auto& v = root["name"]; v.isString())
        skin.name = v.toString();
    if (const auto& v = root["id"]; v.isString())
        skin.id = v.toString();
    // Only a JSON true or false counts here. A file with "dark": 0 or "dark": "false" keeps the
    // fallback's true.
    if (const auto& v = root["dark"]; v.isBool())
        skin.dark = (bool) v;

    if (const auto& metrics = root["metrics"]; isJsonObject (metrics))
    {
        // Clamps to 0..512 while the value is still a double, so a huge number is cut down before
        // it is narrowed to float. A trackerRowHeight of 900 becomes 512, -3 becomes 0, and "22"
        // in quotes is skipped, which leaves 22 from the fallback.
        const auto read = [&metrics] (const char* key, float& target)
        {
            if (const auto& v = metrics[key]; isNumber (v))
                target = (float) juce::jlimit (0.0, kMaxMetric, (double) v);
        };
        read ("cornerRadius", skin.metrics.cornerRadius);
        read ("panelGap", skin.metrics.panelGap);
        read ("trackerRowHeight", skin.metrics.trackerRowHeight);
        read ("headerHeight", skin.metrics.headerHeight);
    }

    // Each colour is passed as its own fallback, so an unreadable entry leaves the fallback skin's
    // colour in place and does not affect the others. Keys that are not in the table are ignored.
    if (const auto& colours = root["colors"]; isJsonObject (colours))
        for (const auto& key : kSkinColourKeys)
            if (colours.hasProperty (key.key))
                skin.*key.member = parseSkinColour (colours[key.key].toString(), skin.*key.member);

    // After the colours: unreadable palette entries take this file's accent.
    if (const auto* palette = root["trackPalette"].getArray(); palette != nullptr && ! palette->isEmpty())
    {
        // The file's palette replaces the fallback's instead of overlaying it: eight entries give
        // eight colours, not eight followed by the other 24. A missing or empty array skips this
        // block and keeps all 32.
        skin.trackPalette.clear();
        // A bad entry still takes up its slot, so the entries after it keep their positions and
        // tracks do not shift to a neighbour's colour.
        for (const auto& entry : *palette)
            skin.trackPalette.push_back (parseSkinColour (entry.toString(), skin.accentPrimary));
    }
    return skin;
}

// Files without a name or id are known by their file name.
void nameAfterFile (Skin& skin, const juce::File& file)
{
    // Runs after skinFromJson was called with namedByFile set, which leaves these two empty when
    // the file does not supply them. "MySkin.json" without either gets the name "MySkin" and the
    // id "myskin". Two unnamed files with the same file name in different folders therefore share
    // an id, and the later one replaces the earlier.
    if (skin.name.isEmpty())
        skin.name = file.getFileNameWithoutExtension();
    if (skin.id.isEmpty())
        skin.id = file.getFileNameWithoutExtension().toLowerCase();
}
} // namespace

juce::Colour Skin::behindLists() const
{
    // The id decides here, not the colours. A skin with the gradient ignores its own bgBase for
    // this purpose, so text over a list must be judged against the gradient tone.
    return usesGradientBackground() ? kSoftGradientLightest : bgBase;
}

// Tries ever larger mixes of `wanted` with textPrimary and returns the first that passes, so the
// result stays as close to the wanted hue as the 5% steps allow. The work is at most 20 mixes
// against 5 backgrounds, 100 contrast checks a call.
juce::Colour Skin::readable (juce::Colour wanted) const
{
    // One failing background rejects the colour, because the caller does not say which of the five
    // the text will sit on.
    const auto reads = [this] (juce::Colour c) {
        for (const auto& background : { bgDeep, bgBase, bgSurface, bgElevated, bgHover })
            if (contrastRatio (c, background) < 4.5)
                return false;
        return true;
    };
    // Step 0 is the wanted colour unchanged, step 3 is 15% of the way to textPrimary, and step 19
    // is 95%.
    for (int step = 0; step < 20; ++step)
        if (const auto c = wanted.interpolatedWith (textPrimary, (float) step / 20.0f); reads (c))
            return c;
    // Reached when even the 95% mix fails. textPrimary is the end of the scale and is returned
    // without a check of its own.
    return textPrimary;
}

juce::Colour Skin::trackColour (int colorIndex) const
{
    // Besides giving a colour, this guard keeps the modulo below from dividing by zero.
    if (trackPalette.empty())
        return accentPrimary;

    const auto n = (int) trackPalette.size();
    // In C++ the remainder takes the sign of the left operand, so n is added before the second
    // modulo. With 8 colours, index -1 gives -1, then 7, then entry 7; index 10 gives 2, then 10,
    // then entry 2.
    return trackPalette[(size_t) ((n + colorIndex % n) % n)];
}

// Works on the bare digits: blanks go first, then at most one "#", and whatever is left must be
// exactly six or eight hex digits. Short forms such as "#FFF" are not expanded and give the
// fallback.
juce::Colour parseSkinColour (const juce::String& text, juce::Colour fallback)
{
    auto digits = text.trim();
    if (digits.startsWithChar ('#'))
        digits = digits.substring (1);

    // Both tests must pass before byteAt runs, since it takes fixed positions and does not check
    // the characters it converts.
    if ((digits.length() != 6 && digits.length() != 8) || ! digits.containsOnly ("0123456789abcdefABCDEF"))
        return fallback;

    // Two hex digits are at most 255, so the cast to a byte loses nothing. For "#38BDF830" the
    // pairs at 0, 2 and 4 give 0x38, 0xBD and 0xF8, and the pair at 6 gives alpha 0x30, or 48 of
    // 255.
    const auto byteAt = [&digits] (int i) { return (juce::uint8) digits.substring (i, i + 2).getHexValue32(); };
    const auto alpha = digits.length() == 8 ? byteAt (6) : (juce::uint8) 0xff;
    return juce::Colour (byteAt (0), byteAt (2), byteAt (4), alpha);
}

juce::String formatSkinColour (juce::Colour colour)
{
    // The channels are widened to unsigned before the shift, because a byte would be promoted to a
    // signed int and a red of 0x80 or more would shift into its sign bit.
    const auto rgba = ((juce::uint32) colour.getRed() << 24) | ((juce::uint32) colour.getGreen() << 16)
                      | ((juce::uint32) colour.getBlue() << 8) | colour.getAlpha();
    // The hex conversion drops leading zeros, so the padding is what keeps the length right. An
    // opaque 0F1114 packs to 0x0F1114FF, converts to "f1114ff", and is padded and upper-cased to
    // "#0F1114FF", which parseSkinColour reads back as the same colour.
    return "#" + juce::String::toHexString ((juce::int64) rgba).paddedLeft ('0', 8).toUpperCase();
}

Skin makeFallbackSkin()
{
    // A juce::Colour starts out as transparent black, so a colour added to Skin must also be set
    // here, or files that omit it would draw it invisibly.
    Skin skin;
    skin.name = "Obsidian Studio";
    skin.id = "obsidian_studio";
    skin.dark = true;
    skin.metrics = SkinMetrics { 6.0f, 4.0f, 22.0f, 30.0f };

    skin.bgDeep = juce::Colour (0xff101216);
    skin.bgBase = juce::Colour (0xff161920);
    skin.bgSurface = juce::Colour (0xff1e222b);
    skin.bgElevated = juce::Colour (0xff262b36);
    skin.bgHover = juce::Colour (0xff2e3442);
    skin.borderSubtle = juce::Colour (0xff2c3240);
    skin.borderStrong = juce::Colour (0xff3f475a);
    skin.textPrimary = juce::Colour (0xffe8ecf4);
    skin.textSecondary = juce::Colour (0xff9ba4b8);
    skin.textMuted = juce::Colour (0xff626b80);
    skin.accentPrimary = juce::Colour (0xff38bdf8);
    skin.accentSecondary = juce::Colour (0xfff59e0b);
    skin.accentSuccess = juce::Colour (0xff34d399);
    skin.accentWarning = juce::Colour (0xfffbbf24);
    skin.accentDanger = juce::Colour (0xfff43f5e);
    skin.playhead = juce::Colour (0xff38bdf8);
    // These literals are ARGB with alpha first, so this value is what a skin file writes as
    // "#38BDF830". Copying digits from a file without moving the last pair gives a wrong colour.
    skin.loopRegion = juce::Colour (0x3038bdf8);
    skin.selection = juce::Colour (0x4838bdf8);
    skin.trackerBg = juce::Colour (0xff12151b);
    skin.trackerRowAlt = juce::Colour (0xff161a22);
    skin.trackerRowBeat = juce::Colour (0xff1f2633);
    skin.trackerRowBar = juce::Colour (0xff263042);
    skin.trackerCursor = juce::Colour (0x5538bdf8);
    skin.trackerPlayRow = juce::Colour (0x3334d399);
    skin.trackerNote = juce::Colour (0xffe2e8f0);
    skin.trackerInst = juce::Colour (0xff38bdf8);
    skin.trackerVol = juce::Colour (0xff34d399);
    skin.trackerPan = juce::Colour (0xffa78bfa);
    skin.trackerDelay = juce::Colour (0xff94a3b8);
    skin.trackerFx = juce::Colour (0xfff59e0b);
    skin.meterLow = juce::Colour (0xff22c55e);
    skin.meterMid = juce::Colour (0xffeab308);
    skin.meterHigh = juce::Colour (0xffef4444);
    skin.eqCurve = juce::Colour (0xff38bdf8);
    skin.eqFill = juce::Colour (0x2e38bdf8);

    // The first eight match the palette of the built-in skin with the same id. That skin's text
    // brings its own eight, so the longer list appears just in skins that give no usable
    // trackPalette.
    static constexpr juce::uint32 kPalette[] = {
        0xff38bdf8u, 0xffa78bfau, 0xff34d399u, 0xfff59e0bu, 0xfffb7185u, 0xff2dd4bfu,
        0xfff472b6u, 0xff60a5fau, 0xffef4444u, 0xfff97316u, 0xfffacc15u, 0xffa3e635u,
        0xff22c55eu, 0xff10b981u, 0xff06b6d4u, 0xff0ea5e9u, 0xff3b82f6u, 0xff6366f1u,
        0xff8b5cf6u, 0xffa855f7u, 0xffd946efu, 0xffec4899u, 0xfff43f5eu, 0xffb91c1cu,
        0xffc2410cu, 0xffa16207u, 0xff4d7c0fu, 0xff0f766eu, 0xff1d4ed8u, 0xff6d28d9u,
        0xff94a3b8u, 0xffe2e8f0u
    };
    for (auto argb : kPalette)
        skin.trackPalette.push_back (juce::Colour (argb));
    return skin;
}

Skin parseSkinJson (const juce::String& text)
{
    juce::var root;
    juce::String error;
    if (! json::parse (text, root, error))
        return makeFallbackSkin();
    // There is no file to name the skin after, so a text without a name or id keeps the
    // fallback's. A new built-in text must therefore carry its own id, or it would share
    // "obsidian_studio".
    return skinFromJson (root, false);
}

SkinManager::SkinManager (const juce::File& prefsFile)
    : preferencesFile (prefsFile)
{
    // Appends directly, without comparing ids, so the order of the texts is the order of the
    // indices. The first text is index 0, which is what currentIndex holds until a remembered
    // choice replaces it.
    for (const auto* text : kBuiltInSkinTexts)
        skins.push_back (parseSkinJson (juce::String::fromUTF8 (text)));
    // Must follow the loop: it looks for the remembered id among the skins just added, and may
    // replace one of them with the user's file of the same id.
    loadPrefs();
}

juce::File SkinManager::prefsFile()
{
    return getSettingsFolder().getChildFile ("skin_prefs.json");
}

void SkinManager::setCurrentSkin (int index)
{
    if (index < 0 || index >= (int) skins.size())
        return;

    // The index has to change first, because saving and notifying both go through getCurrentSkin.
    // Saving comes next, so the choice has been written, if it could be, before any listener runs.
    currentIndex = index;
    savePrefs();
    notifyListeners();
}

bool SkinManager::loadSkinFile (const juce::File& file)
{
    juce::var root;
    if (! readJsonObjectFile (file, root))
        return false;

    // Built in a local value, so nothing in the manager changes until the file has been read
    // successfully.
    auto skin = skinFromJson (root, true);
    nameAfterFile (skin, file);
    // Needs the final id, so it comes after nameAfterFile, and it must come before setCurrentSkin,
    // whose savePrefs looks up this path. Recorded later, the path would be missing from the
    // preferences and the next start could not find the file.
    customPaths[skin.id] = file.getFullPathName();
    setCurrentSkin (addOrReplace (skin));
    return true;
}

juce::String SkinManager::getCustomSkinPath (const juce::String& skinId) const
{
    // Uses find because indexing a map would insert an empty entry, which a const method cannot
    // do. A built-in id also has a path once a file with that id has replaced it.
    const auto found = customPaths.find (skinId);
    return found != customPaths.end() ? found->second : juce::String();
}

void SkinManager::savePrefs()
{
    if (preferencesFile == juce::File())
        return;

    // The var takes shared ownership of the new object through its reference count, so there is no
    // delete, and the raw pointer stays valid as long as `prefs` is in scope.
    auto* object = new juce::DynamicObject();
    juce::var prefs (object);
    const auto& current = getCurrentSkin();
    object->setProperty ("skinId", current.id);
    // Left out when no file is known for the skin, which sends loadPrefs straight to its search by
    // id.
    if (const auto path = getCustomSkinPath (current.id); path.isNotEmpty())
        object->setProperty ("customSkinPath", path);

    json::WriteOptions options;
    options.blankAfterSeparators = true;
    // A failed write keeps the old choice on disk; nothing to tell the user.
    replaceFileWithText (preferencesFile, json::toString (prefs, options));
}

// Tries the remembered file first and falls back to a search by id. When neither gives a match,
// currentIndex keeps its value, which during construction is 0.
void SkinManager::loadPrefs()
{
    juce::var prefs;
    if (! readJsonObjectFile (preferencesFile, prefs))
        return;

    const auto customPath = prefs["customSkinPath"].toString().trim();
    // A juce::File should be built from an absolute path, so a blank or relative entry is passed
    // over here and the id search decides.
    if (customPath.isNotEmpty() && juce::File::isAbsolutePath (customPath))
    {
        // A remembered file that has since broken counts as gone, so it is
        // neither shown as a skin nor remembered again.
        const juce::File file (customPath);
        juce::var root;
        if (readJsonObjectFile (file, root))
        {
            const auto wantedId = prefs["skinId"].toString();
            auto skin = skinFromJson (root, true);
            nameAfterFile (skin, file);
            // The file may have changed since it was remembered. If "foo" was saved and the file
            // now says "bar", it is not added, and the search below looks for "foo" among the
            // skins in the list. Without a saved id, the file is accepted as it is.
            if (wantedId.isEmpty() || wantedId == skin.id)
            {
                // Recorded again because the map starts empty on each run; without it, the next
                // savePrefs would drop the path.
                customPaths[skin.id] = file.getFullPathName();
                // Sets the index directly, because setCurrentSkin would rewrite the preferences
                // being read and notify listeners.
                currentIndex = addOrReplace (skin);
                return;
            }
        }
    }

    const auto wantedId = prefs["skinId"].toString().trim();
    if (wantedId.isEmpty())
        return;

    for (size_t i = 0; i < skins.size(); ++i)
        if (skins[i].id == wantedId)
        {
            currentIndex = (int) i;
            return;
        }
}

// Ids must match exactly, including case. Replacing in place keeps the indices of all other skins,
// and so currentIndex, valid.
int SkinManager::addOrReplace (const Skin& skin)
{
    for (size_t i = 0; i < skins.size(); ++i)
        if (skins[i].id == skin.id)
        {
            skins[i] = skin;
            return (int) i;
        }

    // Appending can move the whole vector, so a reference obtained earlier from getCurrentSkin or
    // getSkins()[i] must not be used after a new skin was added.
    skins.push_back (skin);
    return (int) skins.size() - 1;
}

void SkinManager::notifyListeners()
{
    // Refers into the skins vector, so listeners should read the skin during the call and must not
    // add one from inside it.
    const auto& current = getCurrentSkin();
    // GCC 12 mistakes the list's on-stack iterator bookkeeping for a dangling
    // pointer; the list unhooks the iterator before returning.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"
    listeners.call ([&current] (Listener& l) { l.skinChanged (current); });
#pragma GCC diagnostic pop
}
} // namespace velmora
