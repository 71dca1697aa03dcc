/*
 * Builds the drum kits that ship with the program, by laying a Style of small changes over one
 * shared set of base voices. A hand-written table holds a name and a Style per kit, grouped by
 * bank; each pad of a new patch is loaded with its base voice, shifted by the style's fields for
 * that pad, then by the kit-wide fields, and the master section comes after the pads. The finished
 * patches are built once, on first use, and kept in one flat list in table order. The functions at
 * the end translate between a position in that list and a bank, and rely on the bank ranges
 * matching the table.
 */
#include "drums/FactoryKits.h"

#include <algorithm>
#include <cmath>

namespace veldrum
{
namespace
{
// The order is part of the data: each value selects the entry in baseVoices and the pad inside a
// DrumPatch, so moving a name would give that pad another pad's sound.
enum Pad { kick, snare, clap, hatClosed, hatOpen, tomLow, tomHigh, rimshot, cowbell, shaker, perc1, perc2, ride, crash, subDrop, glitch };

// Each entry gives a bank's name, the flat index of its first kit and its number of kits. The
// first indices must be the running sum of the counts (0, 5, 9, up to 29 + 3 = 32 kits) and must
// agree with the groups in makeKitTable, because kitBankIndex looks only at these numbers. Adding
// a kit to a bank therefore shifts the start of every later bank.
const std::array<BankInfo, numBanks> banks { {
    { "Classic Analog", 0, 5 },
    { "Techno & House", 5, 4 },
    { "Trance & Synthwave", 9, 4 },
    { "Industrial & Heavy", 13, 4 },
    { "Bass & Breaks", 17, 4 },
    { "Hip-Hop & Trap", 21, 4 },
    { "Retro & Chiptune", 25, 4 },
    { "IDM, Glitch & Modal", 29, 3 },
} };

// Decides which of the two timbre columns setEngine uses. The percussion and rimshot pads count as
// not metallic.
bool isMetallic (int pad)
{
    return pad == hatClosed || pad == hatOpen || pad == cowbell || pad == shaker || pad == ride || pad == crash;
}

// Edits one pad of a patch, which it holds by reference, so the patch must outlive the editor.
// Writes go through set and are clamped to the parameter's range one at a time. A step that hits a
// limit loses the excess, so the order of adds and scales can change the result.
class PadEditor
{
public:
    PadEditor (DrumPatch& p, int padIndex) : patch (p), pad (padIndex) {}

    void set (int row, float value) { patch.pad (pad, row) = clampToRange (index (row), value); }
    void add (int row, float delta) { set (row, patch.pad (pad, row) + delta); }
    void scale (int row, float factor) { set (row, patch.pad (pad, row) * factor); }

    // Switches the pad's engine and replaces its timbre with a starting value suited to that
    // engine. Timbre offsets must be added afterwards, or this call would wipe them out.
    void setEngine (int engine)
    {
        // A negative engine means the style has no preference: the base voice keeps both its
        // engine and its timbre.
        if (engine < 0)
            return;
        engine = std::clamp (engine, 0, 3);
        set (rowEngine, (float) engine);
        // Indexed by engine number. Engine 2 gives a closed hat a timbre of 0.9 but a kick 0.0; a
        // request for engine 7 is clamped to 3 first, giving 0.85 or 0.1, so the lookup stays
        // inside the arrays.
        static constexpr float metallic[4] = { 0.9f, 0.9f, 0.9f, 0.85f };
        static constexpr float other[4] = { 0.3f, 0.25f, 0.0f, 0.1f };
        set (rowTimbre, isMetallic (pad) ? metallic[engine] : other[engine]);
    }

    // Scales both decay rows by the same factor, so their proportion holds unless one of them
    // reaches its limit.
    void scaleDecays (float factor)
    {
        scale (rowDecay, factor);
        scale (rowAmpDecay, factor);
    }

    // Must run before any other edit, since it overwrites the rows it lists. Rows missing from the
    // list keep the value the DrumPatch was created with.
    void loadBaseVoice()
    {
        const auto& b = baseVoices[(size_t) pad];
        // Row numbers share a float array with their values and are cast back to int below; small
        // whole numbers survive that round trip exactly.
        const float row[][2] = {
            { rowEngine, (float) b.engine }, { rowTune, b.tune }, { rowDecay, b.decay }, { rowPunch, b.punch },
            { rowSweepTime, b.sweepTime }, { rowSweepDepth, b.sweepDepth }, { rowSnap, b.snap }, { rowFold, b.fold },
            { rowDrive, b.drive }, { rowTimbre, b.timbre }, { rowFilterType, (float) b.filterType }, { rowCutoff, b.cutoff },
            { rowResonance, b.resonance }, { rowEnvMod, b.envMod }, { rowAmpDecay, b.ampDecay }, { rowHold, b.hold },
            { rowRelease, b.release }, { rowLevel, b.level }, { rowPan, b.pan }, { rowChoke, (float) b.choke },
        };
        for (const auto& [r, value] : row)
            set ((int) r, value);
        // These two rows are not taken from the base voice table, so the one pad that needs them
        // gets them here. The crunch of 2 lasts only if the style's own crunch is 0.
        if (pad == glitch)
        {
            set (rowCrunch, 2.0f);
            set (rowVelToPitch, 8.0f);
        }
    }

    float get (int row) const { return patch.pad (pad, row); }

private:
    // Position of a row in the flat list of all parameters, pads one after another, which is how
    // clampToRange finds the range. Row 3 of pad 2 is 2 * numPadParams + 3.
    int index (int row) const { return pad * numPadParams + row; }

    DrumPatch& patch;
    int pad;
};

// Applies the style fields that belong to one pad. Tunes, punch, drive and the like are offsets
// added to the base voice, while decays and cutoffs are factors, so 0 and 1 respectively leave the
// voice alone.
void applyPadStep (PadEditor& e, int pad, const Style& s)
{
    switch (pad)
    {
        case kick:
            e.setEngine (s.kickEngine);
            e.add (rowTune, s.kickTune);
            e.scaleDecays (s.kickDecayScale);
            e.add (rowPunch, s.kickPunch);
            e.add (rowSweepDepth, s.kickSweep);
            e.add (rowDrive, s.kickDrive);
            e.add (rowSnap, s.kickSnap);
            break;
        case snare:
            e.setEngine (s.snareEngine);
            e.add (rowTune, s.snareTune);
            e.scaleDecays (s.snareDecayScale);
            e.add (rowSnap, s.snareSnap);
            e.add (rowHold, s.snareHold);
            e.add (rowFold, s.snareFold);
            break;
        case clap:
            e.scaleDecays (s.clapDecayScale);
            // The clap follows the snare's hold at half strength: a snareHold of 0.12 lengthens
            // the clap's hold by 0.06.
            e.add (rowHold, 0.5f * s.snareHold);
            break;
        case hatClosed:
        case hatOpen:
            // The engine has to come first, because it resets the timbre that hatTimbre is added
            // to at the end of this case.
            e.setEngine (s.hatEngine);
            e.scaleDecays (s.hatDecayScale);
            e.scale (rowCutoff, s.hatCutoffScale);
            e.add (rowTimbre, s.hatTimbre);
            break;
        case tomLow:
        case tomHigh:
            e.setEngine (s.tomEngine);
            e.add (rowTune, s.tomTune);
            e.scaleDecays (s.tomDecayScale);
            e.add (rowSweepDepth, s.tomSweep);
            break;
        case rimshot:
            // Shares the tuning of the two percussion pads but keeps its own engine, which
            // percEngine does not touch.
            e.add (rowTune, s.percTune);
            break;
        case cowbell:
        case shaker:
            // The square root gives these pads a milder version of the cymbal filter change: a
            // scale of 0.5 halves the cutoff of ride and crash, but here only multiplies it by
            // about 0.71.
            e.scale (rowCutoff, std::sqrt (s.cymbalCutoffScale));
            break;
        case perc1:
        case perc2:
            e.setEngine (s.percEngine);
            e.add (rowTune, s.percTune);
            break;
        case ride:
        case crash:
            e.scaleDecays (s.cymbalDecayScale);
            e.scale (rowCutoff, s.cymbalCutoffScale);
            break;
        case subDrop:
            e.add (rowTune, s.subTune);
            break;
        // Of the named pads only glitch lands here; it still receives the kit-wide changes made in
        // buildFactoryKit.
        default:
            break;
    }
}

// One vector per bank, in the same order as banks. A kit writes only the fields that differ, and
// the rest keep the values a fresh Style starts with. The order of kits inside a bank fixes their
// flat index, so inserting one renumbers those behind it.
std::array<std::vector<KitDef>, numBanks> makeKitTable()
{
    using Edit = void (*) (Style&);
    // Takes a plain function pointer, so the lambdas in the table cannot capture anything. Each
    // edits the Style of a new KitDef in place.
    const auto kit = [] (const char* name, Edit edit)
    {
        KitDef def { name, {} };
        edit (def.style);
        return def;
    };

    // clang-format off
    return { {
        { kit ("Deep 808", [] (Style& s) { s.kickTune = -2; s.kickDecayScale = 2.2f; s.kickPunch = 0.15f; s.kickSweep = 6; s.clapDecayScale = 1.2f; s.hatDecayScale = 1.2f; s.tomDecayScale = 1.3f; s.glue = 0.2f; }),
          kit ("Punchy 909", [] (Style& s) { s.kickTune = 4; s.kickDecayScale = 0.8f; s.kickPunch = 0.8f; s.kickSweep = 14; s.kickDrive = 0.25f; s.snareTune = 2; s.snareSnap = 0.1f; s.hatCutoffScale = 1.1f; s.cymbalDecayScale = 1.2f; s.glue = 0.3f; }),
          kit ("Tight Box", [] (Style& s) { s.kickTune = 7; s.kickDecayScale = 0.45f; s.kickPunch = 0.5f; s.kickSweep = -8; s.snareTune = 4; s.snareDecayScale = 0.6f; s.hatDecayScale = 0.7f; s.hatCutoffScale = 1.2f; s.tomTune = 4; s.tomDecayScale = 0.6f; s.cymbalDecayScale = 0.6f; }),
          kit ("Dusty Rhythm", [] (Style& s) { s.kickTune = 5; s.kickDecayScale = 0.5f; s.kickSweep = -10; s.snareTune = -2; s.hatDecayScale = 1.4f; s.hatCutoffScale = 0.6f; s.cymbalCutoffScale = 0.55f; s.crunch = 1; s.lpCutoffScale = 0.6f; s.percEngine = engineModal; }),
          kit ("Disco Toms", [] (Style& s) { s.kickTune = 2; s.kickDecayScale = 0.9f; s.kickSweep = 10; s.snareDecayScale = 0.7f; s.snareHold = 0.06f; s.tomDecayScale = 1.5f; s.tomSweep = 26; s.tomEngine = engineAnalog; s.glue = 0.3f; s.masterDrive = 0.15f; }) },
        { kit ("Warehouse", [] (Style& s) { s.kickTune = -3; s.kickDecayScale = 1.2f; s.kickPunch = 0.5f; s.kickSweep = 8; s.kickDrive = 0.6f; s.snareDecayScale = 0.8f; s.hatDecayScale = 0.8f; s.hatCutoffScale = 0.8f; s.cymbalDecayScale = 1.3f; s.cymbalCutoffScale = 0.5f; s.lpCutoffScale = 0.8f; s.glue = 0.4f; s.masterDrive = 0.35f; }),
          kit ("Minimal Click", [] (Style& s) { s.kickTune = 8; s.kickDecayScale = 0.35f; s.kickPunch = 0.6f; s.kickSweep = 4; s.snareDecayScale = 0.4f; s.hatDecayScale = 0.5f; s.tomDecayScale = 0.4f; s.percTune = 7; s.cymbalDecayScale = 0.4f; s.percEngine = engineFm; s.glue = 0.15f; }),
          kit ("Acid House", [] (Style& s) { s.kickTune = 3; s.kickDecayScale = 0.7f; s.kickSweep = 12; s.kickDrive = 0.3f; s.hatDecayScale = 0.8f; s.hatCutoffScale = 1.15f; s.tomTune = 2; s.lpCutoffScale = 0.7f; s.lpResonanceAdd = 0.25f; s.lpEnvModAdd = 0.2f; s.masterDrive = 0.2f; }),
          kit ("Garage Shuffle", [] (Style& s) { s.kickTune = 5; s.kickDecayScale = 0.55f; s.kickPunch = 0.5f; s.kickSweep = 10; s.snareTune = 5; s.snareDecayScale = 0.55f; s.snareSnap = 0.15f; s.clapDecayScale = 0.7f; s.hatDecayScale = 0.6f; s.hatCutoffScale = 1.1f; s.percTune = 5; s.percEngine = engineAnalog; }) },
        { kit ("Uplifter", [] (Style& s) { s.kickTune = 3; s.kickDecayScale = 0.85f; s.kickPunch = 0.8f; s.kickSweep = 12; s.kickDrive = 0.2f; s.snareDecayScale = 1.1f; s.hatDecayScale = 1.3f; s.hatCutoffScale = 1.15f; s.cymbalDecayScale = 1.3f; s.glue = 0.35f; }),
          kit ("FM Laser", [] (Style& s) { s.kickTune = -1; s.kickDecayScale = 0.6f; s.kickPunch = 0.7f; s.kickSweep = 30; s.kickSnap = 0.3f; s.hatDecayScale = 0.5f; s.percTune = 12; s.lpResonanceAdd = 0.3f; s.lpEnvModAdd = 0.15f; s.kickEngine = engineFm; s.tomEngine = engineFm; s.percEngine = engineFm; s.glue = 0.3f; s.masterDrive = 0.2f; }),
          kit ("Neon Drive", [] (Style& s) { s.kickTune = 2; s.kickDecayScale = 0.6f; s.kickSweep = 6; s.snareTune = -2; s.snareDecayScale = 1.2f; s.hatDecayScale = 0.9f; s.tomSweep = 14; s.cymbalCutoffScale = 0.7f; s.crunch = 1; }),
          kit ("Gated Eighties", [] (Style& s) { s.kickTune = -2; s.kickDecayScale = 1; s.kickPunch = 0.3f; s.snareTune = -3; s.snareDecayScale = 1.8f; s.snareHold = 0.12f; s.hatCutoffScale = 0.7f; s.tomTune = -5; s.tomDecayScale = 1.4f; s.cymbalCutoffScale = 0.6f; s.lpCutoffScale = 0.8f; s.glue = 0.3f; }) },
        { kit ("Factory Floor", [] (Style& s) { s.kickDecayScale = 0.7f; s.kickPunch = 0.8f; s.kickSweep = 8; s.kickDrive = 0.7f; s.snareSnap = 0.2f; s.snareHold = 0.05f; s.snareFold = 0.3f; s.percTune = -6; s.cymbalCutoffScale = 0.8f; s.driveAdd = 0.2f; s.percEngine = engineFm; s.glue = 0.4f; s.masterDrive = 0.3f; }),
          kit ("Distorted Hit", [] (Style& s) { s.kickTune = 2; s.kickDecayScale = 0.6f; s.kickPunch = 1; s.kickDrive = 0.9f; s.snareDecayScale = 0.6f; s.snareSnap = 0.2f; s.clapDecayScale = 0.6f; s.hatCutoffScale = 1.3f; s.crunch = 1; s.timbreAdd = 0.2f; s.glue = 0.5f; s.masterDrive = 0.5f; }),
          kit ("Doom Hall", [] (Style& s) { s.kickTune = -6; s.kickDecayScale = 2; s.kickSweep = -4; s.kickDrive = 0.7f; s.snareTune = -6; s.snareDecayScale = 1.6f; s.tomTune = -8; s.cymbalDecayScale = 1.4f; s.subTune = -3; s.lpCutoffScale = 0.7f; s.glue = 0.4f; s.masterDrive = 0.45f; }),
          kit ("Metal Press", [] (Style& s) {
              s.kickTune = 2; s.kickDecayScale = 1.4f; s.kickPunch = 0.7f; s.kickSweep = 18; s.kickDrive = 1; s.hatCutoffScale = 1.2f; s.glue = 0.6f; s.masterDrive = 0.7f;
              // Sets absolute values that no offset or factor in Style can express. It writes to
              // the patch directly, without PadEditor's clamping, so the numbers here must already
              // lie within their ranges.
              s.finishPatch = [] (DrumPatch& p) { p.pad (kick, rowFold) = 0.4f; p.pad (kick, rowTimbre) = 0.0f; p.pad (kick, rowCutoff) = 2400.0f; p.pad (kick, rowResonance) = 0.55f; };
          }) },
        { kit ("Jungle Break", [] (Style& s) { s.kickTune = 7; s.kickDecayScale = 0.35f; s.kickPunch = 0.9f; s.kickSweep = 10; s.snareTune = 3; s.snareDecayScale = 0.5f; s.snareSnap = 0.2f; s.hatDecayScale = 0.6f; s.hatCutoffScale = 1.2f; s.cymbalDecayScale = 0.8f; s.glue = 0.3f; }),
          kit ("Neuro Step", [] (Style& s) { s.kickTune = 5; s.kickDecayScale = 0.3f; s.kickPunch = 1; s.kickDrive = 0.4f; s.snareDecayScale = 0.6f; s.snareSnap = 0.1f; s.snareFold = 0.4f; s.timbreAdd = 0.1f; s.snareEngine = engineFm; s.percEngine = engineFm; s.glue = 0.35f; s.masterDrive = 0.3f; }),
          kit ("Lofi Breaks", [] (Style& s) { s.kickTune = 2; s.kickDecayScale = 0.6f; s.snareTune = 6; s.snareDecayScale = 0.5f; s.snareSnap = 0.1f; s.hatDecayScale = 0.7f; s.percTune = 3; s.subTune = -2; s.crunch = 1; s.percEngine = engineAnalog; }),
          kit ("Dub Pressure", [] (Style& s) { s.kickTune = -4; s.kickDecayScale = 1.6f; s.kickSweep = 8; s.snareDecayScale = 1; s.snareSnap = 0.5f; s.snareFold = 0.2f; s.subTune = -2; s.snareEngine = engineModal; s.glue = 0.4f; s.masterDrive = 0.35f; }) },
        { kit ("Trap Boom", [] (Style& s) { s.kickTune = -6; s.kickDecayScale = 2.4f; s.kickSweep = 4; s.kickDrive = 0.45f; s.snareTune = 2; s.snareDecayScale = 0.7f; s.clapDecayScale = 0.6f; s.hatDecayScale = 0.5f; s.hatCutoffScale = 1.25f; s.hatTimbre = 0.05f; s.subTune = -4; }),
          kit ("Drill Slide", [] (Style& s) { s.kickTune = -4; s.kickDecayScale = 1.7f; s.kickSweep = -10; s.kickDrive = 0.5f; s.snareTune = 4; s.snareDecayScale = 0.8f; s.hatDecayScale = 0.55f; s.hatCutoffScale = 1.2f; s.tomDecayScale = 1.2f; s.percEngine = engineModal; }),
          kit ("Boom Bap", [] (Style& s) { s.kickTune = 1; s.kickDecayScale = 0.7f; s.kickPunch = 0.5f; s.snareDecayScale = 1; s.snareSnap = 0.3f; s.hatDecayScale = 1; s.hatCutoffScale = 0.7f; s.crunch = 1; s.lpCutoffScale = 0.55f; s.glue = 0.35f; s.masterDrive = 0.2f; }),
          kit ("Dusty Vinyl", [] (Style& s) { s.kickDecayScale = 1; s.kickPunch = 0.2f; s.snareDecayScale = 1.2f; s.snareSnap = 0.1f; s.hatCutoffScale = 0.5f; s.cymbalCutoffScale = 0.5f; s.crunch = 1; s.lpCutoffScale = 0.4f; s.glue = 0.3f; s.masterDrive = 0.3f; }) },
        { kit ("Chip Tune", [] (Style& s) { s.kickTune = 5; s.kickDecayScale = 0.4f; s.kickSweep = 16; s.snareDecayScale = 0.5f; s.snareSnap = 0; s.tomSweep = 20; s.crunch = 2; s.analogBright = true; s.snareEngine = engineNoise; s.hatEngine = engineNoise; s.tomEngine = engineAnalog; s.glue = 0.15f; }),
          kit ("FM Console", [] (Style& s) { s.kickTune = 4; s.kickDecayScale = 0.5f; s.kickPunch = 0.6f; s.crunch = 1; s.kickEngine = engineFm; s.snareEngine = engineFm; s.tomEngine = engineFm; s.percEngine = engineFm; }),
          kit ("Arcade Crush", [] (Style& s) { s.kickTune = 3; s.kickDecayScale = 0.8f; s.kickPunch = 0.9f; s.kickSweep = 12; s.kickDrive = 0.3f; s.snareSnap = 0.2f; s.cymbalDecayScale = 1.2f; s.crunch = 2; s.masterDrive = 0.3f; }),
          kit ("Squelch Box", [] (Style& s) { s.kickTune = 2; s.kickSweep = 10; s.crunch = 1; s.lpCutoffScale = 0.35f; s.lpResonanceAdd = 0.5f; s.lpEnvModAdd = 0.6f; s.snareEngine = engineNoise; s.tomEngine = engineAnalog; s.percEngine = engineNoise; }) },
        { kit ("Glitch Garden", [] (Style& s) { s.kickTune = 6; s.kickDecayScale = 0.25f; s.kickPunch = 0.7f; s.snareDecayScale = 0.3f; s.snareSnap = 0.1f; s.hatDecayScale = 0.4f; s.percTune = 12; s.crunch = 1; s.timbreAdd = 0.15f; s.lpResonanceAdd = 0.4f; s.lpEnvModAdd = 0.3f; s.kickEngine = engineFm; s.snareEngine = engineFm; s.hatEngine = engineFm; s.percEngine = engineFm; s.glue = 0.2f; }),
          kit ("Modal Bells", [] (Style& s) { s.kickDecayScale = 1; s.tomDecayScale = 1.2f; s.kickEngine = engineModal; s.snareEngine = engineModal; s.hatEngine = engineModal; s.tomEngine = engineModal; s.percEngine = engineModal; s.glue = 0.15f; s.masterDrive = 0.05f; }),
          kit ("Slow Motion", [] (Style& s) { s.kickTune = -10; s.kickDecayScale = 3; s.kickSweep = -6; s.kickDrive = 0.5f; s.snareTune = -8; s.snareDecayScale = 3; s.snareHold = 0.2f; s.hatCutoffScale = 0.6f; s.tomTune = -12; s.tomDecayScale = 2.5f; s.cymbalDecayScale = 2.5f; s.cymbalCutoffScale = 0.5f; s.subTune = -6; s.glue = 0.3f; s.masterDrive = 0.35f; }) },
    } };
    // clang-format on
}
} // namespace

const std::array<std::vector<KitDef>, numBanks>& kitTable()
{
    // Built on the first call and kept, so references to the table and its kits stay valid
    // afterwards.
    static const auto table = makeKitTable();
    return table;
}

// Turns one style into a complete patch. The order of steps matters: base voice, pad-specific
// changes, kit-wide changes, master section, then the kit's own finishing function, with each
// later step seeing or replacing what came before.
DrumPatch buildFactoryKit (const juce::String& bankName, const juce::String& kitName, const Style& style)
{
    DrumPatch patch;
    patch.name = kitName;
    patch.bank = bankName;

    for (int pad = 0; pad < numPads; ++pad)
    {
        PadEditor e (patch, pad);
        e.loadBaseVoice();
        applyPadStep (e, pad, style);
        // Replaces the crunch instead of adding to it, so a style value of 1 also lowers the
        // glitch pad from 2 to 1. Zero leaves each pad as loaded, and subDrop is left out in every
        // case.
        if (style.crunch > 0 && pad != subDrop)
            e.set (rowCrunch, (float) std::clamp (style.crunch, 0, 3));
        // Shaker, ride and crash keep their timbre; the hats and the cowbell do take the shift.
        if (pad != shaker && pad != ride && pad != crash)
            e.add (rowTimbre, style.timbreAdd);
        e.add (rowDrive, style.driveAdd);
        // The filter type is stored as a float, hence the rounding before the comparison. Pads
        // with another filter type skip these changes. The cutoff factor multiplies whatever the
        // pad step left: a low-pass pad already scaled by 0.8 and scaled by 0.8 again ends at 0.64
        // of its base cutoff.
        if (nearestInt (e.get (rowFilterType)) == filterLowPass)
        {
            e.scale (rowCutoff, style.lpCutoffScale);
            e.add (rowResonance, style.lpResonanceAdd);
            e.add (rowEnvMod, style.lpEnvModAdd);
        }
        // Reads the engine now in the patch, so it also catches pads that were switched to analog
        // by the pad step. It comes after timbreAdd because it sets the timbre outright.
        if (style.analogBright && nearestInt (e.get (rowEngine)) == engineAnalog)
            e.set (rowTimbre, 1.0f);
    }

    // clampToRange wants the flat parameter index, so masterBase is added there, while
    // patch.master takes the bare offset.
    patch.master (masterGlue) = clampToRange (masterBase + masterGlue, style.glue);
    patch.master (masterDrive) = clampToRange (masterBase + masterDrive, style.masterDrive);
    patch.master (masterLimiter) = 1.0f;
    patch.master (masterOut) = 0.0f;

    // Runs last so that its values win over everything above, the master settings included. Kits
    // without such a function skip it.
    if (style.finishPatch)
        style.finishPatch (patch);
    return patch;
}

// The first call builds every kit and allocates memory; later calls return the same list, so
// references to its patches remain valid.
const std::vector<DrumPatch>& factoryPatches()
{
    static const std::vector<DrumPatch> patches = []
    {
        std::vector<DrumPatch> list;
        const auto& table = kitTable();
        // Walking bank by bank makes a kit's flat index equal its bank's first index plus its
        // place in the bank, which the lookups below depend on.
        for (int b = 0; b < numBanks; ++b)
            for (const auto& kit : table[(size_t) b])
                list.push_back (buildFactoryKit (banks[(size_t) b].name, kit.name, kit.style));
        return list;
    }();
    return patches;
}

const DrumPatch& factoryKit (int index)
{
    const auto& list = factoryPatches();
    // Out-of-range indices go to the nearest end: with 32 kits, -1 gives the first kit and 40 the
    // last.
    return list[(size_t) std::clamp (index, 0, (int) list.size() - 1)];
}

int numFactoryKits()
{
    return (int) factoryPatches().size();
}

int kitBankIndex (int kitIndex)
{
    // Searches from the last bank down, so the first start that is not above the index belongs to
    // the right bank: index 8 fails 9 and passes 5, giving bank 1. Bank 0 needs no test and also
    // takes negative indices, while an index past the last kit gives the last bank.
    for (int b = numBanks - 1; b > 0; --b)
        if (kitIndex >= banks[(size_t) b].firstKit)
            return b;
    return 0;
}

int kitIndexInBank (int kitIndex)
{
    // Index 15 falls in the bank starting at 13 and gives 2. The index is not clamped here, so
    // only a valid kit index yields a valid position within the bank.
    return kitIndex - banks[(size_t) kitBankIndex (kitIndex)].firstKit;
}

const BankInfo& bankInfo (int bank)
{
    return banks[(size_t) std::clamp (bank, 0, numBanks - 1)];
}
} // namespace veldrum
