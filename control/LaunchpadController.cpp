/*
 * Drives the LEDs of attached grid controllers and turns their button presses into notes or clip
 * actions. A timer on the message thread builds a 9 by 9 picture of the buttons, compares it with
 * what was sent last and sends a limited number of differences. Presses arrive on the MIDI thread
 * in mapIncoming, which either hands a translated note back to its caller or passes transport work
 * to the message thread through a queue. Both sides use currentMode and padMap, so the lights and
 * the notes follow the same layout. They share the button, note, scroll and flash state through
 * atomics.
 */
#include "control/LaunchpadController.h"

#include "engine/AudioEngine.h"

#include <cmath>

namespace velmora
{
using launchpad::LedChange;
using launchpad::Rgb;

// Gives 1 to 6 for a known model and 0 for a port that is no such device; openOutput uses that 0
// to skip other ports.
LaunchpadModel detectLaunchpadModel (const juce::String& portName)
{
    const auto name = portName.toLowerCase();
    const auto any = [&name] (std::initializer_list<const char*> parts) {
        for (auto* p : parts)
            if (name.contains (p))
                return true;
        return false;
    };

    // More specific names first: "launchpad pro mk3" also contains "launchpad pro".
    if (any ({ "lpminimk3", "launchpad mini mk3", "launchpad mini [mk3]" }))
        return 4;
    if (any ({ "lppromk3", "launchpad pro mk3", "launchpad pro [mk3]" }))
        return 6;
    if (any ({ "lpx", "launchpad x" }))
        return 5;
    if (any ({ "launchpad pro" }))
        return 3;
    if (any ({ "launchpad mk2", "launchpad mini mk2", "launchpad mini [mk2]" }))
        return 2;
    // Comes last because it matches the longer names too; earlier it would turn the newer models
    // into model 1.
    if (any ({ "launchpad" }))
        return 1;
    return 0;
}

juce::String launchpadModelName (LaunchpadModel model)
{
    switch (model)
    {
        case 1: return "Launchpad / Mini / S";
        case 2: return "Launchpad MK2";
        case 3: return "Launchpad Pro";
        case 4: return "Launchpad Mini MK3";
        case 5: return "Launchpad X";
        case 6: return "Launchpad Pro MK3";
        default: return {};
    }
}

namespace
{
    // The timer runs at 20 Hz, so these are 2.5 seconds of splash, half a second of flash and one
    // log line every 5 seconds.
    constexpr int kSplashTicks = 50;
    constexpr int kFlashTicks = 10;
    constexpr int kLogEveryTicks = 100;

    constexpr Rgb black { 0, 0, 0 };
    constexpr Rgb white { 255, 255, 255 };
    constexpr Rgb focusClipOn { 0, 255, 60 }, focusClipOff { 0, 50, 12 };
    constexpr Rgb focusPadsOff { 60, 28, 0 }, focusPadsOn { 255, 120, 0 };
    constexpr Rgb recording { 255, 120, 0 };
    constexpr Rgb arrowOn { 90, 90, 90 };
    constexpr Rgb stopLit { 255, 20, 20 }, stopDim { 50, 5, 5 };
    constexpr Rgb sceneLit { 0, 255, 60 }, sceneIdle { 40, 40, 40 };
    constexpr Rgb keyC { 130, 50, 160 }, keyOther { 20, 20, 30 };
    constexpr Rgb padLoaded { 0, 90, 140 }, padEmpty { 12, 12, 12 };
    constexpr Rgb flash { 255, 140, 0 };

    constexpr std::array<Rgb, 16> drumColours { {
        { 255, 40, 40 }, { 255, 130, 0 }, { 255, 130, 0 }, { 255, 210, 0 },
        { 255, 210, 0 }, { 110, 150, 255 }, { 110, 150, 255 }, { 110, 150, 255 },
        { 0, 190, 170 }, { 0, 190, 170 }, { 0, 190, 170 }, { 0, 190, 170 },
        { 255, 210, 0 }, { 255, 210, 0 }, { 0, 190, 170 }, { 0, 190, 170 },
    } };

    // Fractions are cut off: 255 at 0.35 gives 89. The factor has to lie between 0 and 1 to keep
    // the result a valid colour.
    Rgb scaled (Rgb c, double factor)
    {
        return { (int) (c.r * factor), (int) (c.g * factor), (int) (c.b * factor) };
    }

    // Each index moves the hue by 0.137, and subtracting the floor wraps it into 0 to 1: index 0
    // gives 0.02, index 8 gives 1.116 and so 0.116.
    Rgb colourForIndex (int index)
    {
        auto hue = index * 0.137 + 0.02;
        hue -= std::floor (hue);
        const auto c = juce::Colour::fromHSV ((float) hue, 0.85f, 1.0f, 1.0f);
        return { (int) c.getRed(), (int) c.getGreen(), (int) c.getBlue() };
    }

    int modelByte (LaunchpadModel model)
    {
        switch (model)
        {
            case 2: return 0x18;
            case 3: return 0x10;
            case 4: return 0x0d;
            case 5: return 0x0c;
            case 6: return 0x0e;
            default: return 0;
        }
    }

    // The top row's controller numbers start at 104 on the oldest two models.
    int topRowBase (LaunchpadModel model) { return model <= 2 ? 104 : 91; }

    struct Triangle
    {
        double x1, y1, x2, y2, x3, y3;
        Rgb colour;
    };

    // The corners lie in the square from 46 to 466 that splashPixel samples. Where triangles meet,
    // the earlier entry wins.
    constexpr std::array<Triangle, 5> splashTriangles { {
        { 256, 250.5, 153.5, 72.96, 358.5, 72.96, { 200, 212, 224 } },
        { 251.24, 253.25, 46.24, 253.25, 148.74, 75.71, { 170, 176, 188 } },
        { 251.24, 258.75, 148.74, 436.29, 46.24, 258.75, { 105, 112, 126 } },
        { 256, 261.5, 358.5, 439.04, 153.5, 439.04, { 238, 240, 246 } },
        { 260.76, 258.75, 465.76, 258.75, 363.26, 436.29, { 255, 18, 60 } },
    } };

    // Each edge value tells on which side of an edge the point lies. Equal signs on all three mean
    // inside, and testing both signs lets a triangle list its corners in either direction. A point
    // on an edge counts as inside.
    Rgb splashAt (double x, double y)
    {
        const auto edge = [x, y] (double ax, double ay, double bx, double by) {
            return (bx - ax) * (y - ay) - (by - ay) * (x - ax);
        };
        for (const auto& t : splashTriangles)
        {
            const auto e1 = edge (t.x1, t.y1, t.x2, t.y2);
            const auto e2 = edge (t.x2, t.y2, t.x3, t.y3);
            const auto e3 = edge (t.x3, t.y3, t.x1, t.y1);
            if ((e1 >= 0 && e2 >= 0 && e3 >= 0) || (e1 <= 0 && e2 <= 0 && e3 <= 0))
                return t.colour;
        }
        return black;
    }
} // namespace

// The owner is dereferenced here, so it must not be null, and it has to outlive this object and
// its two posters.
LaunchpadController::LaunchpadController (AudioEngine* owner)
    : engine (owner), clipActions (*owner), focusPoster (*owner)
{
}

LaunchpadController::~LaunchpadController()
{
    closeOutputs();
}

// --- outputs -------------------------------------------------------------------------
std::vector<juce::MidiMessage> LaunchpadController::openingMessages (LaunchpadModel m)
{
    switch (m)
    {
        case 1: return { juce::MidiMessage::controllerEvent (1, 0, 0) };
        case 2: return { makeSysEx (2, { 0x22, 0x00 }) };
        case 3: return { makeSysEx (3, { 0x21, 0x01 }), makeSysEx (3, { 0x2c, 0x03 }) };
        // These three models share one message body; makeSysEx puts in the byte that tells them
        // apart.
        case 4:
        case 5:
        case 6: return { makeSysEx (m, { 0x0e, 0x01 }) };
        default: return {};
    }
}

std::vector<juce::MidiMessage> LaunchpadController::closingMessages (LaunchpadModel m)
{
    switch (m)
    {
        case 1: return { juce::MidiMessage::controllerEvent (1, 0, 0) };
        case 2: return { makeSysEx (2, { 0x22, 0x00 }) };
        case 3: return { makeSysEx (3, { 0x2c, 0x00 }) };
        case 4:
        case 5:
        case 6: return { makeSysEx (m, { 0x0e, 0x00 }) };
        default: return {};
    }
}

// Can be called again for each port scan. It drops outputs whose port is gone, opens new ones and
// leaves the rest alone.
void LaunchpadController::openOutput()
{
    auto* ports = engine->getMidiPortSystem();
    if (ports == nullptr)
        return;

    juce::Array<MidiPortInfo> listed;
    for (const auto& p : ports->outputs())
        if (detectLaunchpadModel (p.name) != 0)
            listed.add (p);
    const auto isListed = [&listed] (const juce::String& id) {
        return std::any_of (listed.begin(), listed.end(), [&id] (const MidiPortInfo& p) { return p.identifier == id; });
    };

    auto changed = false;
    // A device that is gone cannot hear its closing message.
    const auto before = outputs.size();
    outputs.erase (std::remove_if (outputs.begin(), outputs.end(), [&] (const Output& o) { return ! isListed (o.identifier); }),
                   outputs.end());
    changed = outputs.size() != before;

    for (const auto& p : listed)
    {
        // Open ports are recognised by identifier, not by name, so two devices of the same name
        // each get an output.
        const auto open = std::any_of (outputs.begin(), outputs.end(), [&p] (const Output& o) { return o.identifier == p.identifier; });
        if (open)
            continue;
        auto port = ports->openOutput (p.identifier);
        if (port == nullptr)
            continue; // tried again at the next scan
        const auto portModel = detectLaunchpadModel (p.name);
        // Sent before the output joins the list, so the device gets its opening messages ahead of
        // any LED data.
        for (const auto& m : openingMessages (portModel))
            port->sendNow (m);
        engine->logMidi ("Launchpad output opened: \"" + p.name + "\" as " + launchpadModelName (portModel));
        outputs.push_back ({ p.identifier, portModel, std::move (port) });
        changed = true;
    }

    // Without this return each scan would play the splash again and resend all LEDs.
    if (! changed)
        return;
    model = listed.isEmpty() ? 0 : detectLaunchpadModel (listed.getFirst().name);
    // A newly opened device has seen none of the LEDs recorded in lastSent.
    forceRedraw = true;
    if (outputs.empty())
    {
        stopTimer();
        model = 0;
        return;
    }
    splashTicks = kSplashTicks;
    // JUCE timers are served by the message manager, so without one the ports stay open but no
    // ticks are started.
    if (! isTimerRunning() && juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        startTimerHz (20);
}

void LaunchpadController::closeOutputs()
{
    // The timer stops first, so that no later tick sends LEDs after the closing messages.
    stopTimer();
    for (auto& o : outputs)
        for (const auto& m : closingMessages (o.model))
            o.port->sendNow (m);
    outputs.clear();
    model = 0;
}

void LaunchpadController::sendToAll (const std::vector<juce::MidiMessage>& messages)
{
    for (auto& o : outputs)
        for (const auto& m : messages)
            o.port->sendNow (m);
}

// --- frame ---------------------------------------------------------------------------
int LaunchpadController::currentMode() const
{
    if (engine->getPlayMode() == 1 && engine->launchpadFocus.load() == AudioEngine::clipGridFocus)
        return 2;
    PadMap map;
    return padMap (map) ? 1 : 0;
}

// Returns false, with `out` unchanged, when the selected instrument has no pads; the caller then
// shows keys.
bool LaunchpadController::padMap (PadMap& out) const
{
    const auto instrument = engine->getSelectedInstrument();
    auto found = false, sampler = false, drum = false;
    engine->readProject ([&] (const Project& song) {
        if (instrument < 0 || instrument >= (int) song.instruments.size())
            return;
        found = true;
        const auto& inst = song.instruments[(size_t) instrument];
        sampler = inst.kind == InstrumentKind::Sampler;
        // An instrument that is not a sampler counts as a drum machine by its text alone, and the
        // plugin name and the instrument's own name both take part.
        const auto text = (inst.pluginName + " " + inst.name).toLowerCase();
        drum = text.contains ("drum synth") || text.contains ("velmora drums");
    });
    if (! found)
        return false;
    if (! sampler)
    {
        if (! drum)
            return false;
        out = { 4, 4, 36, true };
        return true;
    }
    switch (engine->getSamplerPadLayout (instrument))
    {
        case 0: out = { 4, 2, 36, false }; break;
        case 1: out = { 4, 4, 36, false }; break;
        case 2: out = { 8, 2, 36, false }; break;
        case 3: out = { 8, 8, 36, false }; break;
        default: return false;
    }
    // Replaces the base note set in the switch with the one the sampler really uses.
    out.baseNote = engine->getSamplerBaseNote (instrument);
    return true;
}

void LaunchpadController::drawClipGrid (launchpad::Frame& frame) const
{
    const auto state = engine->liveLaunchState();
    // Five ticks on and five off at 20 Hz make two blinks per second.
    const auto blinkOn = (tickCount / 5) % 2 == 0;
    // Both offsets are read once, so a scroll press on the MIDI thread cannot shift the view
    // halfway through a frame.
    const auto so = sceneOffset.load(), to = trackOffset.load();
    engine->readProject ([&] (const Project& song) {
        const auto scenes = (int) song.liveSceneSlots.size();
        const auto tracks = (int) song.tracks.size();
        for (int y = 0; y < 8; ++y)
        {
            const auto s = so + y;
            if (s >= scenes)
                continue;
            // Row 0 of the frame is the top button row, so the first visible scene is drawn in row
            // 1.
            auto& row = frame[(size_t) y + 1];
            row[8] = state.currentScene == s ? sceneLit : state.queuedScene == s ? (blinkOn ? sceneLit : black) : sceneIdle;
            const auto& slots = song.liveSceneSlots[(size_t) s];
            for (int x = 0; x < 8; ++x)
            {
                const auto t = to + x;
                // A scene can have fewer slots than the song has tracks, and a negative entry
                // marks an empty slot. Both stay dark.
                if (t >= tracks || t >= (int) slots.size() || slots[(size_t) t] < 0)
                    continue;
                const auto id = slots[(size_t) t];
                // The track's colour is used if no pattern with this id is found.
                auto colourIndex = song.tracks[(size_t) t].colorIndex;
                for (const auto& p : song.patterns)
                    if (p.id == id)
                    {
                        colourIndex = p.colorIndex;
                        break;
                    }
                const auto colour = colourForIndex (colourIndex);
                const auto live = t < (int) state.slots.size() ? state.slots[(size_t) t] : LiveSlotState {};
                // The scene is compared as well as the pattern, because one pattern may sit in
                // several scenes and only the cell that was launched should turn white.
                if (live.playingPatternId == id && live.playingScene == s)
                    row[(size_t) x] = white;
                else if (live.pending && live.queuedPatternId == id && live.queuedScene == s)
                    row[(size_t) x] = blinkOn ? colour : scaled (colour, 0.15);
                else
                    row[(size_t) x] = scaled (colour, 0.35);
            }
        }
        auto& top = frame[0];
        // An arrow is lit only when its press would scroll. At offset 0 with 9 scenes the second
        // arrow is lit; with 8 it is dark.
        top[0] = so > 0 ? arrowOn : black;
        top[1] = so + 8 < scenes ? arrowOn : black;
        top[2] = to > 0 ? arrowOn : black;
        top[3] = to + 8 < tracks ? arrowOn : black;
    });
    frame[0][7] = state.anyPlaying ? stopLit : stopDim;
}

void LaunchpadController::drawPads (launchpad::Frame& frame, const PadMap& map) const
{
    PadStates states;
    uint64_t loaded = 0;
    if (! map.drum)
    {
        const auto instrument = engine->getSelectedInstrument();
        states = engine->getPadStates (instrument);
        loaded = engine->loadedPadMask (instrument);
    }
    for (int y = 0; y < 8; ++y)
    {
        // Pads count from the bottom left while frame rows count from the top. With 4 columns, x 1
        // and y 6 give r 1 and pad 5.
        const auto r = 7 - y;
        for (int x = 0; x < 8; ++x)
        {
            if (x >= map.cols || r >= map.rows)
                continue;
            const auto p = x + map.cols * r;
            auto& led = frame[(size_t) y + 1][(size_t) x];
            if (map.drum)
            {
                if (p < (int) drumColours.size())
                    led = scaled (drumColours[(size_t) p], 0.55);
                continue;
            }
            // The mask has 64 bits, and a shift by 64 or more would be undefined.
            if (p >= 64)
                continue;
            const auto level = juce::jlimit (0.0f, 1.0f, states.levels[(size_t) p]);
            const auto hasAudio = ((loaded >> p) & 1u) != 0;
            // Above this threshold the colours start from the resting ones and rise to white: a
            // loaded pad goes from 0, 90, 140 at level 0 through 127, 172, 197 at 0.5 to 255, 255,
            // 255 at 1.
            if (level <= 0.02f)
                led = hasAudio ? padLoaded : padEmpty;
            else if (hasAudio)
                led = { (int) (255 * level), (int) (90 + 165 * level), (int) (140 + 115 * level) };
            else
                led = { (int) (12 + 243 * level), (int) (12 + 243 * level), (int) (12 + 243 * level) };
        }
    }
}

void LaunchpadController::buildFrame (launchpad::Frame& frame) const
{
    for (auto& row : frame)
        row.fill (black);

    const auto clipFocus = engine->launchpadFocus.load() == AudioEngine::clipGridFocus;
    // Drawn in every mode, since mapIncoming accepts these two buttons in every mode as well.
    frame[0][4] = clipFocus ? focusClipOn : focusClipOff;
    frame[0][5] = clipFocus ? focusPadsOff : focusPadsOn;

    const auto gridMode = currentMode();
    if (gridMode == 2)
    {
        drawClipGrid (frame);
        return;
    }

    // Comes after the clip grid has returned, because there this button launches a scene.
    if (engine->isMidiRecording())
        frame[8][8] = recording;

    PadMap map;
    // padMap runs a second time, and the selected instrument may have changed since currentMode.
    // If it now fails, the keyboard below is drawn instead.
    if (gridMode == 1 && padMap (map))
    {
        drawPads (frame, map);
        return;
    }
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
        {
            // The bottom left key is note 36; one step right adds 1 and one row up adds 5. Some
            // notes therefore appear twice: 41 is the sixth key of the bottom row and the first of
            // the row above, and both light up when it is held.
            const auto note = 36 + 5 * (7 - y) + x;
            frame[(size_t) y + 1][(size_t) x] = noteHeld (note) ? white : note % 12 == 0 ? keyC : keyOther;
        }
}

Rgb LaunchpadController::splashPixel (int column, int row)
{
    static constexpr double offsets[] = { 0.125, 0.375, 0.625, 0.875 };
    double r = 0, g = 0, b = 0;
    for (auto oy : offsets)
        for (auto ox : offsets)
        {
            const auto c = splashAt (46.0 + 52.5 * (column + ox), 46.0 + 52.5 * (row + oy));
            r += c.r;
            g += c.g;
            b += c.b;
        }
    return { (int) (r / 16.0), (int) (g / 16.0), (int) (b / 16.0) };
}

// --- encoding ------------------------------------------------------------------------
juce::MidiMessage LaunchpadController::makeSysEx (LaunchpadModel m, const std::vector<int>& body)
{
    std::vector<juce::uint8> data { 0x00, 0x20, 0x29, 0x02, (juce::uint8) modelByte (m) };
    // MIDI data bytes have seven bits; createSysExMessage adds the start and end bytes itself.
    for (auto byte : body)
        data.push_back ((juce::uint8) (byte & 0x7f));
    return juce::MidiMessage::createSysExMessage (data.data(), (int) data.size());
}

juce::MidiMessage LaunchpadController::makeSysEx (LaunchpadModel m, std::initializer_list<int> body)
{
    return makeSysEx (m, std::vector<int> (body));
}

std::vector<juce::MidiMessage> LaunchpadController::frameToMessages (LaunchpadModel m, const std::vector<LedChange>& changes)
{
    std::vector<juce::MidiMessage> messages;
    if (m == 1)
    {
        // Red and green in four levels each; blue cannot be shown.
        for (const auto& c : changes)
        {
            // Rounds to the nearest of four levels: 120 gives 1 and 130 gives 2. The colour 255,
            // 120, 0 becomes red 3 and green 1, so the velocity is 16 + 3 + 12 = 31.
            const auto level = [] (int v) { return juce::jlimit (0, 3, (int) std::lround (v / 255.0 * 3.0)); };
            const auto velocity = level (c.colour.g) * 16 + level (c.colour.r) + 12;
            messages.push_back (c.y < 0 ? juce::MidiMessage::controllerEvent (1, 104 + c.x, velocity)
                                        : juce::MidiMessage::noteOn (1, 16 * c.y + c.x, (juce::uint8) velocity));
        }
        return messages;
    }
    if (m < 2 || m > 6)
        return messages;

    const auto rgbModel = m >= 4;
    const auto scale = rgbModel ? 127 : 63;
    for (size_t start = 0; start < changes.size(); start += launchpad::kMaxChangesPerTick)
    {
        std::vector<int> body { rgbModel ? 0x03 : 0x0b };
        for (size_t i = start; i < std::min (changes.size(), start + launchpad::kMaxChangesPerTick); ++i)
        {
            const auto& c = changes[i];
            if (rgbModel)
                body.push_back (0x03);
            // The first grid button is 81 and each row down subtracts 10, so the last button of
            // the bottom row is 19. mapIncoming undoes this with a division and remainder by 10.
            body.push_back (c.y < 0 ? topRowBase (m) + c.x : 81 + c.x - 10 * c.y);
            // Multiplying before dividing keeps the precision in whole numbers: 120 becomes 59 on
            // the 127 scale, and 255 stays within seven bits.
            body.push_back (c.colour.r * scale / 255);
            body.push_back (c.colour.g * scale / 255);
            body.push_back (c.colour.b * scale / 255);
        }
        messages.push_back (makeSysEx (m, body));
    }
    return messages;
}

// --- tick ----------------------------------------------------------------------------
void LaunchpadController::timerCallback()
{
    if (outputs.empty())
        return;

    ++tickCount;
    const auto gridMode = currentMode();
    // A change of mode redraws everything instead of only the differences.
    if (gridMode != mode)
        forceRedraw = true;
    mode = gridMode;

    launchpad::Frame frame {};
    if (splashTicks > 0)
    {
        // Rises from 0.125 at 50 ticks left to 1 at 43, holds, and falls again from 0.875 at 7 to
        // 0.125 at 1.
        const auto fade = std::min ({ 1.0, (51 - splashTicks) * 0.125, splashTicks * 0.125 });
        for (int row = 0; row < 8; ++row)
            for (int column = 0; column < 8; ++column)
                frame[(size_t) row + 1][(size_t) column] = scaled (splashPixel (column, row), fade);
        if (--splashTicks == 0)
            forceRedraw = true;
    }
    else
    {
        buildFrame (frame);
        // Pressed buttons are painted over the finished frame, so each press shows even where the
        // button has no function. The flash comes later and covers them in the last column.
        for (size_t row = 0; row < 9; ++row)
            for (size_t column = 0; column < 9; ++column)
                if (isPressed ((int) row, (int) column))
                    frame[row][column] = white;
        if (flashTicks.load() > 0)
        {
            --flashTicks;
            for (size_t row = 1; row <= 8; ++row)
                frame[row][8] = flash;
        }
    }

    const auto forced = forceRedraw;
    if (forceRedraw)
    {
        // No frame colour is negative, so every LED now differs and is sent again.
        for (auto& row : lastSent)
            row.fill ({ -1, -1, -1 });
        forceRedraw = false;
    }

    std::vector<LedChange> changes;
    // Stops at the limit for one tick. LEDs not reached keep their old value in lastSent, so they
    // still differ and are picked up by later ticks; this is why `sent` may only be set for a
    // change that is really listed.
    for (int row = 0; row <= 8 && (int) changes.size() < launchpad::kMaxChangesPerTick; ++row)
        for (int column = 0; column <= 8 && (int) changes.size() < launchpad::kMaxChangesPerTick; ++column)
        {
            // The top row has eight buttons, so its ninth cell has no LED.
            if (row == 0 && column == 8)
                continue;
            auto& sent = lastSent[(size_t) row][(size_t) column];
            const auto& now = frame[(size_t) row][(size_t) column];
            if (sent == now)
                continue;
            sent = now;
            // Frame rows run from 0 to 8, LED rows from -1 to 7, with -1 for the top row.
            changes.push_back ({ column, row - 1, now });
        }

    const auto messages = frameToMessages (model, changes);
    sendToAll (messages);

    if (forced || ++logTickCount >= kLogEveryTicks)
    {
        logTickCount = 0;
        engine->logMidi ("Launchpad out: " + juce::String ((int) changes.size()) + " LEDs in " + juce::String ((int) messages.size())
                         + " msgs" + (forced ? " (full redraw)" : "") + ", mode " + juce::String (gridMode));
    }
}

// --- presses (MIDI thread) -----------------------------------------------------------
bool LaunchpadController::noteHeld (int note) const noexcept
{
    // The 128 notes fill two 64-bit words: note 70 is bit 6 of word 1.
    return note >= 0 && note < 128 && ((heldNotes[(size_t) note / 64].load() >> (note % 64)) & 1u) != 0;
}

// Does no range check, so the caller must pass 0 to 127. The atomic or and and keep a change to
// one note from losing another in the same word.
void LaunchpadController::setNoteHeld (int note, bool held) noexcept
{
    const auto bit = uint64_t { 1 } << (note % 64);
    auto& word = heldNotes[(size_t) note / 64];
    if (held)
        word.fetch_or (bit);
    else
        word.fetch_and (~bit);
}

// Returns true only when `translated` holds a note to play. False covers both presses handled here
// and messages that are not understood.
bool LaunchpadController::mapIncoming (const juce::String& portName, const juce::MidiMessage& message, juce::MidiMessage& translated)
{
    const auto portModel = detectLaunchpadModel (portName);
    // y starts at -2 because -1 already stands for the top row.
    auto x = -1, y = -2, velocity = 0;
    auto press = false;
    if (message.isNoteOnOrOff())
    {
        const auto note = message.getNoteNumber();
        if (portModel >= 2)
        {
            // Note 81 gives h 8 and column 1, which is the top left grid button at x 0, y 0.
            // Column 9 is the side button and becomes x 8.
            const auto h = note / 10, column = note % 10;
            if (h >= 1 && h <= 8 && column >= 1 && column <= 9)
            {
                x = column - 1;
                y = 8 - h;
            }
        }
        else if (portModel == 1 && note % 16 < 9)
        {
            x = note % 16;
            y = note / 16;
        }
        press = message.isNoteOn();
        velocity = message.getVelocity();
    }
    else if (message.isController())
    {
        const auto cx = message.getControllerNumber() - topRowBase (portModel);
        if (cx >= 0 && cx <= 7)
        {
            x = cx;
            y = -1;
        }
        press = message.getControllerValue() > 0;
        velocity = message.getControllerValue();
    }

    if (x < 0 || y < -1 || y > 7)
    {
        engine->logMidi ("  Launchpad message not understood for " + launchpadModelName (portModel));
        // Other kinds of message are logged but do not flash.
        if (message.isNoteOnOrOff() || message.isController())
            flashTicks.store (kFlashTicks);
        return false;
    }

    // Stored before any early return below, so releases are recorded in every mode and a button
    // does not stay white.
    pressed[(size_t) y + 1][(size_t) x].store (press ? 1 : 0);

    if (y == -1 && (x == 4 || x == 5))
    {
        if (press)
        {
            engine->launchpadFocus.store (x == 4 ? AudioEngine::clipGridFocus : AudioEngine::padsOrKeysFocus);
            // The listener is called later on the message thread; here only the new focus is
            // stored.
            focusPoster.triggerAsyncUpdate();
        }
        return false;
    }

    const auto gridMode = currentMode();
    if (gridMode != 2)
    {
        if (x == 8 && y == 7)
        {
            if (press)
                engine->queueMidiRecordStepAdvance();
            return false;
        }
        if (y < 0 || x > 7)
            return false;

        int note = -1;
        PadMap map;
        if (gridMode == 1 && padMap (map))
        {
            const auto r = 7 - y;
            // The same numbering as in drawPads, so the pad that lights is the pad that plays.
            // Buttons outside the layout leave the note at -1.
            if (x < map.cols && r < map.rows)
                note = map.cols * r + map.baseNote + x;
        }
        else if (gridMode == 0)
        {
            note = 36 + 5 * (7 - y) + x;
        }
        // A high base note can push the upper pads past 127: base 120 with 4 columns reaches 128
        // in the third row.
        if (note < 0 || note > 127)
            return false;
        // Only the keyboard lights from held notes; pads take their light from the engine's levels
        // or from fixed colours.
        if (gridMode == 0)
            setNoteHeld (note, press);
        // The velocity is kept at 1 or more because a note-on with velocity 0 means note-off in
        // MIDI.
        translated = press ? juce::MidiMessage::noteOn (1, note, (juce::uint8) juce::jlimit (1, 127, velocity))
                           : juce::MidiMessage::noteOff (1, note);
        return true;
    }

    if (! press)
        return false;
    auto scenes = 0, tracks = 0, cell = -1;
    const auto so = sceneOffset.load(), to = trackOffset.load();
    const auto s = y + so, t = x + to;
    engine->readProject ([&] (const Project& song) {
        scenes = (int) song.liveSceneSlots.size();
        tracks = (int) song.tracks.size();
        // The test of y comes first: for the top row s can be -1, which must not be used as an
        // index.
        if (y >= 0 && x < 8 && s < scenes && t < tracks && t < (int) song.liveSceneSlots[(size_t) s].size())
            cell = song.liveSceneSlots[(size_t) s][(size_t) t];
    });

    if (y < 0)
    {
        switch (x)
        {
            case 0: sceneOffset.store (juce::jmax (0, so - 8)); break;
            case 1:
                // The same condition lights the arrow, so a press on a dark arrow changes nothing.
                if (so + 8 < scenes)
                    sceneOffset.store (so + 8);
                break;
            case 2: trackOffset.store (juce::jmax (0, to - 8)); break;
            case 3:
                if (to + 8 < tracks)
                    trackOffset.store (to + 8);
                break;
            case 7: clipActions.push ({ 0, 0, 0 }); break;
            default: break;
        }
        return false;
    }
    if (x < 8)
    {
        // A filled cell launches its clip; an empty one stops whatever that track plays. The first
        // number is the kind that handleAsyncUpdate switches on.
        if (s < scenes && t < tracks)
            clipActions.push (cell >= 0 ? ClipAction { 1, s, t } : ClipAction { 2, s, t });
    }
    else if (s < scenes)
    {
        clipActions.push ({ 3, s, 0 });
    }
    return false;
}

// Launches and stops change the transport, so they run where the engine's
// other transport commands run: on the message thread.
void LaunchpadController::ClipActionQueue::push (const ClipAction& action) noexcept
{
    {
        // The fifo allows one writer at a time, so the lock keeps writers apart; the reader does
        // not need it.
        const juce::SpinLock::ScopedLockType lock (writers);
        const auto scope = fifo.write (1);
        if (scope.blockSize1 > 0)
            actions[(size_t) scope.startIndex1] = action;
        else if (scope.blockSize2 > 0)
            actions[(size_t) scope.startIndex2] = action;
        else
            return; // a full queue drops the press
    }
    // Runs after the inner block has ended, because the write becomes visible to the reader only
    // when its scope object is destroyed.
    triggerAsyncUpdate();
}

void LaunchpadController::ClipActionQueue::handleAsyncUpdate()
{
    // Takes everything that is waiting, since several pushes can be merged into one callback.
    const auto scope = fifo.read (fifo.getNumReady());
    const auto runOne = [this] (const ClipAction& a) {
        switch (a.kind)
        {
            case 0: engine.stop(); break;
            case 1: engine.launchClip (a.scene, a.track); break;
            case 2: engine.stopTrackClip (a.track); break;
            case 3: engine.launchScene (a.scene); break;
            default: break;
        }
    };
    for (int i = 0; i < scope.blockSize1; ++i)
        runOne (actions[(size_t) (scope.startIndex1 + i)]);
    // The second block holds the entries that wrapped to the start of the buffer; running it after
    // the first keeps the order of the presses.
    for (int i = 0; i < scope.blockSize2; ++i)
        runOne (actions[(size_t) (scope.startIndex2 + i)]);
}

void LaunchpadController::FocusPoster::handleAsyncUpdate()
{
    // Reads the focus at the time of the call, so several quick presses can end in one report of
    // the last choice.
    if (engine.onLaunchpadFocus)
        engine.onLaunchpadFocus ((AudioEngine::LaunchpadFocus) engine.launchpadFocus.load());
}
} // namespace velmora
