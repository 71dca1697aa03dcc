/*
 * Matches incoming MIDI against the controller profile that serves its port and carries out the
 * matched action on the engine. handleIncoming does the matching on the MIDI thread and leaves the
 * result in a queue; handleAsyncUpdate empties that queue on the message thread, finishes a caught
 * learn first and then runs each action. profilesLock guards the profile list and the learn texts,
 * pendingLock the queue and the caught control, and no method holds both at once. Each saved
 * change goes to a JSON file first, and the list is then rebuilt from the built-in profiles and
 * the folder.
 */
#include "control/MidiMapper.h"

#include "document/AtomicFile.h"
#include "engine/AudioEngine.h"

#include <cmath>

namespace velmora
{
namespace
{
    // Reserved for both buffers that take turns as the queue, so that appending on the MIDI thread
    // does not normally allocate.
    constexpr size_t kPendingCapacity = 256;

    // Scales a message to 0..1 by the full range of its kind. A note release falls through to 0,
    // so a button binding sees it as not pressed.
    float normalisedValue (const juce::MidiMessage& m)
    {
        if (m.isController())
            return (float) m.getControllerValue() / 127.0f;
        if (m.isPitchWheel())
            return (float) m.getPitchWheelValue() / 16383.0f;
        if (m.isNoteOn())
            return (float) m.getVelocity() / 127.0f;
        return 0.0f;
    }

    // A binding without a control or an action matches nothing. Channel 0 in a binding accepts
    // every channel, while 1 and up must equal the message's channel. Note releases match as well
    // as presses, so a release is recognised as belonging to its binding.
    bool messageWorks (const ControllerBinding& b, const juce::MidiMessage& m)
    {
        if (b.control.type == MidiControl::none || b.action == mapperaction::none)
            return false;
        if (b.control.channel >= 1 && m.getChannel() != b.control.channel)
            return false;
        switch (b.control.type)
        {
            case MidiControl::controller: return m.isController() && m.getControllerNumber() == b.control.number;
            case MidiControl::note: return m.isNoteOnOrOff() && m.getNoteNumber() == b.control.number;
            case MidiControl::pitchBend: return m.isPitchWheel();
            default: return false;
        }
    }

    // Indices count from 0 inside and from 1 on screen: index 2 shows as 3.
    juce::String withIndex (const MapperAction& action, int index)
    {
        return juce::String (action.label) + (action.indexed ? " " + juce::String (index + 1) : juce::String());
    }
} // namespace

// Only the built-in profiles are there at first; user profiles come in with the first
// reloadProfiles.
MidiMapper::MidiMapper (AudioEngine& owner) : engine (owner), profiles (builtInProfiles())
{
    // The MIDI thread appends here; coalescing keeps the list short, so it
    // never grows past this in practice.
    pending.reserve (kPendingCapacity);
}

MidiMapper::~MidiMapper()
{
    // An update still posted must not reach a destroyed mapper.
    cancelPendingUpdate();
}

// --- learn -----------------------------------------------------------------------
void MidiMapper::startLearn (int action, int index)
{
    {
        // The target is written before learnArmed is set, so a control caught right after arming
        // finds the action and index it is meant for.
        const juce::ScopedLock lock (profilesLock);
        learnAction = action;
        learnIndex = index;
        learnStatus = "Move or press the control on your controller...";
    }
    learnArmed.store (true);
    notifyChanged();
}

void MidiMapper::cancelLearn()
{
    // Disarming comes first, then the caught control is taken back. An update already posted for
    // it then finds learnCaptured false and binds nothing.
    const auto wasArmed = learnArmed.exchange (false);
    bool caught = false;
    {
        const juce::ScopedLock lock (pendingLock);
        std::swap (caught, learnCaptured);
    }
    // With nothing to cancel the text stays, so the result of a finished learn remains readable.
    if (! wasArmed && ! caught)
        return;
    // "Move or press the control..." would promise a learn that no longer comes.
    const juce::ScopedLock lock (profilesLock);
    learnStatus = {};
}

juce::String MidiMapper::getLearnStatus() const
{
    const juce::ScopedLock lock (profilesLock);
    return learnStatus;
}

juce::String MidiMapper::getLastControlText() const
{
    // The MIDI thread writes this text, so even a plain read needs the lock.
    const juce::ScopedLock lock (profilesLock);
    return lastControlText;
}

juce::String MidiMapper::describeControl (const Control& control)
{
    juce::String text;
    switch (control.type)
    {
        case Control::controller: text = "CC " + juce::String (control.number); break;
        // Middle C reads C3 here, as controllers label it, unlike the tracker's C-4.
        case Control::note: text = "Note " + juce::MidiMessage::getMidiNoteName (control.number, true, true, 3); break;
        case Control::pitchBend: text = "Pitch bend"; break;
        default: return "-";
    }
    if (control.channel > 0)
        text << " (ch " << control.channel << ")";
    return text;
}

// Edits a copy and writes it to disk outside the lock. Changing a built-in profile saves a user
// profile of the same name, which takes its place at the reload. An unknown name does nothing.
void MidiMapper::assignBinding (const juce::String& profileName, const Control& control, int action, int index)
{
    ControllerProfile copy;
    bool found = false;
    {
        const juce::ScopedLock lock (profilesLock);
        // A user profile of that name is the one that serves, so it is the one changed.
        for (const auto& p : profiles)
        {
            // The first match is taken, and a later one replaces it only when the one held is
            // built in and the later one is not.
            if (p.name == profileName && (! found || (copy.builtIn && ! p.builtIn)))
            {
                copy = p;
                found = true;
            }
        }
    }
    if (! found)
        return;
    copy.assign (control, action, index);
    saveProfile (copy);
}

// Binds the caught control to the target startLearn stored. The profile serving the port gets the
// binding; a port without one gets a new profile that carries the port's name and serves it.
void MidiMapper::completeLearn (const juce::String& portName, const Control& control)
{
    int action = 0, index = 0;
    ControllerProfile profile;
    {
        const juce::ScopedLock lock (profilesLock);
        action = learnAction;
        index = learnIndex;
        const auto found = profileIndexForDeviceLocked (portName);
        if (found >= 0)
        {
            profile = profiles[(size_t) found];
        }
        else
        {
            profile.name = portName;
            profile.deviceNames = { portName };
        }
    }

    profile.assign (control, action, index);
    // saveProfile writes a file, so it is called with the lock released; the MIDI thread would
    // otherwise wait for the disk.
    const auto saved = saveProfile (profile);

    {
        const juce::ScopedLock lock (profilesLock);
        if (! saved)
        {
            // Unsaved, the binding still works until the next reload.
            profile.builtIn = false;
            const auto found = profileIndexForDeviceLocked (portName);
            if (found >= 0 && profiles[(size_t) found].name == profile.name)
                profiles[(size_t) found] = profile;
            else
                profiles.push_back (profile);
        }
        // A successful save has already reloaded the list and notified, but with the old status.
        // The text set here needs the second notification below to be seen.
        learnStatus = juce::String (saved ? "Learned " : "Learned (could not save the file) ")
                      + withIndex (mapperAction (action), index) + " = " + describeControl (control) + " on " + portName;
    }
    notifyChanged();
}

// --- profiles --------------------------------------------------------------------
void MidiMapper::reloadProfiles()
{
    // The new list is built without the lock, since reading files is slow; only the swap at the
    // end holds up the MIDI thread.
    auto list = builtInProfiles();
    const auto folder = controllerProfileFolder();
    if (folder.isDirectory())
    {
        auto files = folder.findChildFiles (juce::File::findFiles, false, "*.json");
        // Listing order differs between file systems; name order keeps the
        // same one of two same-named profiles serving everywhere.
        std::sort (files.begin(), files.end(),
                   [] (const juce::File& a, const juce::File& b) { return a.getFileName().compare (b.getFileName()) < 0; });
        for (const auto& file : files)
        {
            ControllerProfile p;
            juce::String error;
            // An unreadable file is skipped and its error text dropped, so one bad file does not
            // keep the others from loading.
            if (! readProfileFile (file, p, error))
                continue;
            // A user profile removes the built-in one of its name. Two user profiles of one name
            // both stay in the list.
            list.erase (std::remove_if (list.begin(), list.end(),
                                        [&p] (const ControllerProfile& q) { return q.builtIn && q.name == p.name; }),
                        list.end());
            list.push_back (std::move (p));
        }
    }
    {
        const juce::ScopedLock lock (profilesLock);
        profiles.swap (list);
    }
    notifyChanged(); // the old list goes outside the lock, with `list`
}

std::vector<ControllerProfile> MidiMapper::getProfiles() const
{
    const juce::ScopedLock lock (profilesLock);
    return profiles;
}

// The index holds only until the list is next reloaded.
int MidiMapper::profileIndexForDevice (const juce::String& portName) const
{
    const juce::ScopedLock lock (profilesLock);
    return profileIndexForDeviceLocked (portName);
}

// The caller must hold profilesLock, also for as long as it uses the index. The first user profile
// that serves the port wins even when a built-in one stands before it; -1 means none does.
int MidiMapper::profileIndexForDeviceLocked (const juce::String& portName) const
{
    const auto port = portName.toLowerCase();
    int firstBuiltIn = -1;
    for (int i = 0; i < (int) profiles.size(); ++i)
    {
        const auto& p = profiles[(size_t) i];
        if (! p.servesPort (port))
            continue;
        if (! p.builtIn)
            return i;
        if (firstBuiltIn < 0)
            firstBuiltIn = i;
    }
    return firstBuiltIn;
}

// The file name comes from the profile name, so saving under the same name replaces the earlier
// file. On failure the list in memory stays as it was.
bool MidiMapper::saveProfile (const ControllerProfile& profile)
{
    auto copy = profile;
    copy.builtIn = false;
    const auto folder = controllerProfileFolder();
    if (! folder.createDirectory())
        return false;
    if (! replaceFileAtomically (folder.getChildFile (profileFileNameFor (copy.name)), profileFileText (copy)))
        return false;
    reloadProfiles();
    return true;
}

// Only a file can be deleted: for a built-in profile without one this returns false. Deleting a
// user profile that replaced a built-in one brings the built-in back through the reload.
bool MidiMapper::deleteProfile (const juce::String& name)
{
    const auto file = controllerProfileFolder().getChildFile (profileFileNameFor (name));
    const auto deleted = file.existsAsFile() && file.deleteFile();
    reloadProfiles();
    return deleted;
}

// The profile is copied into the profile folder, so the imported file is not needed afterwards.
bool MidiMapper::importProfile (const juce::File& file, juce::String& error)
{
    ControllerProfile p;
    if (! readProfileFile (file, p, error))
        return false;
    if (! saveProfile (p))
    {
        error = "Could not save the profile into " + controllerProfileFolder().getFullPathName();
        return false;
    }
    return true;
}

bool MidiMapper::exportProfile (const ControllerProfile& profile, const juce::File& file, juce::String* error)
{
    return replaceFileAtomically (file, profileFileText (profile), error);
}

// --- incoming (MIDI thread) ---------------------------------------------------------
int MidiMapper::decodeRelative (int v) noexcept
{
    if (v == 0 || v == 64)
        return 0;
    // Two's complement in seven bits: 127 gives -1 and 125 gives -3, while 3 stays 3.
    return v >= 65 ? v - 128 : v;
}

// The first binding that matches wins, so their order in the profile matters. `out` is left alone
// when none does, and strips and knobs are for the caller to fill in.
bool MidiMapper::matchBinding (const ControllerProfile& profile, const juce::MidiMessage& m, Pending& out)
{
    for (const auto& b : profile.bindings)
    {
        if (! messageWorks (b, m))
            continue;

        const auto& action = mapperAction (b.action);
        out.control = b.control;
        out.action = b.action;
        out.index = b.index;
        out.invert = b.invert;
        // Only an encoder's controller sends steps; anything else on a
        // relative binding is an absolute value.
        out.relative = b.relative && m.isController() && action.continuous;
        if (action.continuous)
        {
            if (b.control.type == Control::note)
            {
                out.value = m.isNoteOn() ? (float) m.getVelocity() / 127.0f : 0.0f;
                out.fire = m.isNoteOn();
            }
            else if (out.relative)
            {
                out.value = (float) decodeRelative (m.getControllerValue());
                out.fire = true;
            }
            else
            {
                // An inverted control runs backwards: controller value 127 gives 0 and value 0
                // gives 1.
                const auto v = normalisedValue (m);
                out.value = b.invert ? 1.0f - v : v;
                out.fire = true;
            }
        }
        else
        {
            out.value = normalisedValue (m);
            // A button counts as pressed from controller value 64, on any note press, or with the
            // wheel above three quarters of its range. A wheel at rest, at 8192, therefore does
            // not fire.
            out.fire = (m.isController() && m.getControllerValue() > 63) || m.isNoteOn()
                       || (m.isPitchWheel() && m.getPitchWheelValue() > 12287);
        }
        return true;
    }
    return false;
}

bool MidiMapper::handleIncoming (const juce::String& portName, const juce::MidiMessage& m)
{
    // A note-on with velocity 0 counts as a release here, as the MIDI standard has it.
    const auto controller = m.isController();
    const auto noteOn = m.isNoteOn();
    if (! (controller || noteOn || m.isNoteOff (true) || m.isPitchWheel()))
        return false;

    if (learnArmed.load())
    {
        // Pitch bend and releases cannot be learned: learn stays armed for the next control.
        if (controller || noteOn)
        {
            // Disarmed before the capture is handed over, so the next message is handled as usual
            // and one learn takes one control.
            learnArmed.store (false);
            {
                const juce::ScopedLock lock (pendingLock);
                learnCaptured = true;
                learnDevice = portName;
                learnControl = { controller ? Control::controller : Control::note,
                                 controller ? m.getControllerNumber() : m.getNoteNumber(), m.getChannel() };
            }
            triggerAsyncUpdate();
            return true;
        }
        return false;
    }

    Pending p;
    {
        const juce::ScopedLock lock (profilesLock);
        // Recorded before the profile lookup, so the text also shows controls of ports no profile
        // serves.
        if (controller || noteOn)
            lastControlText = portName + ": "
                              + (controller ? "CC " + juce::String (m.getControllerNumber()) + " = "
                                                  + juce::String (m.getControllerValue())
                                            : "Note " + juce::String (m.getNoteNumber()))
                              + "  (ch " + juce::String (m.getChannel()) + ")";
        const auto index = profileIndexForDeviceLocked (portName);
        if (index < 0)
            return false;
        const auto& profile = profiles[(size_t) index];
        if (! matchBinding (profile, m, p))
            return false;
        // Copied into the queued action, so run can work out track and parameter numbers without
        // looking up the profile again.
        p.strips = profile.strips;
        p.knobs = profile.knobs;
    }

    const auto continuous = mapperAction (p.action).continuous;
    {
        const juce::ScopedLock lock (pendingLock);
        if (continuous)
        {
            // A fast fader leaves one entry per action and index instead of one per message. Steps
            // add up, so 1, 1 and -1 end as 1; for absolute values the latest one stands. The
            // entry keeps its place in the queue.
            for (auto& q : pending)
            {
                if (q.action == p.action && q.index == p.index)
                {
                    if (p.relative && q.relative)
                        q.value += p.value;
                    else
                        q = p;
                    triggerAsyncUpdate();
                    return true;
                }
            }
        }
        else if (! p.fire)
        {
            return true; // a button's release
        }
        // Button presses are not merged: two presses of mute must toggle twice.
        pending.push_back (p);
    }
    triggerAsyncUpdate();
    return true;
}

// --- message thread --------------------------------------------------------------
void MidiMapper::handleAsyncUpdate()
{
    std::vector<Pending> taken;
    // The new buffer is allocated before the lock is taken, so the MIDI thread waits only for the
    // swap.
    taken.reserve (kPendingCapacity);
    bool captured = false;
    juce::String device;
    Control control;
    {
        const juce::ScopedLock lock (pendingLock);
        std::swap (captured, learnCaptured);
        device = learnDevice;
        control = learnControl;
        // The emptied list keeps a reserved buffer for the MIDI thread.
        taken.swap (pending);
    }
    if (captured)
        completeLearn (device, control);
    // Runs after the lock is released, so the MIDI thread can go on queueing during slow edits.
    // These actions were matched on arrival; a learn completed just above does not change them.
    for (const auto& p : taken)
        run (p);
}

void MidiMapper::status (const juce::String& text)
{
    if (onStatus)
        onStatus (text);
}

void MidiMapper::run (const Pending& p)
{
    using namespace mapperaction;
    // Counted from 0: bank 1 with 8 strips and index 2 gives track 10. A bank can reach past the
    // last track, so editTrack checks the number against the song inside the edit and otherwise
    // changes nothing.
    const auto track = trackBank * p.strips + p.index;
    const auto editTrack = [this, track] (const std::function<void (Track&)>& edit) {
        engine.mutateProject ([&] (Project& song) {
            if (track >= 0 && track < (int) song.tracks.size())
                edit (song.tracks[(size_t) track]);
        });
    };
    // A step moves the fader position by a hundredth, not the gain by a fixed amount: one step up
    // from 0 dB goes from 0.75 to 0.76, which is 0.24 dB.
    const auto gainFrom = [&p] (float current) {
        return p.relative ? faderToDb (dbToFader (current) + p.value / 100.0f) : faderToDb (p.value);
    };
    const auto instrument = engine.getSelectedInstrument();

    switch (p.action)
    {
        case trackVolume: editTrack ([&] (Track& t) { t.gainDb = gainFrom (t.gainDb); }); break;
        case trackPan:
            editTrack ([&] (Track& t) {
                // An absolute 0..1 is spread over -1..1, with 0.5 as the centre. Fifty relative
                // steps lead from the centre to one side.
                t.pan = juce::jlimit (-1.0f, 1.0f, p.relative ? t.pan + p.value / 50.0f : p.value * 2.0f - 1.0f);
            });
            break;
        case masterVolume: engine.mutateProject ([&] (Project& song) { song.masterGainDb = gainFrom (song.masterGainDb); }); break;
        case instrumentParam:
        {
            // Pages work as track banks do: page 1 with 8 knobs and index 0 gives parameter 8.
            const auto parameter = knobPage * p.knobs + p.index;
            // A missing parameter reads -1, so a relative step lands on 0.
            const auto value = p.relative ? engine.pluginParameterValue (instrument, parameter) + p.value / 100.0f : p.value;
            engine.setInstrumentParameter (instrument, parameter, juce::jlimit (0.0f, 1.0f, value));
            break;
        }
        case trackMute: editTrack ([] (Track& t) { t.muted = ! t.muted; }); break;
        case trackSolo: editTrack ([] (Track& t) { t.solo = ! t.solo; }); break;
        case play:
            // togglePlay would stop a running song, so play calls it only while stopped.
            if (! engine.isPlaying())
                engine.togglePlay();
            status ("Play");
            break;
        case stop:
            // The first press stops, and a press while already stopped rewinds.
            if (engine.isPlaying())
                engine.stop();
            else
                engine.stopAndRewind();
            status ("Stop");
            break;
        case togglePlay: engine.togglePlay(); break;
        case rewind:
            engine.setPositionBeats (0.0);
            status ("Rewind");
            break;
        case record:
            if (onRecordToggle)
                onRecordToggle();
            break;
        case presetNext:
        case presetPrev: engine.stepInstrumentProgram (instrument, p.action == presetNext ? 1 : -1); break;
        case bankNext:
        case bankPrev:
        {
            const auto delta = p.action == bankNext ? 1 : -1;
            // When the engine reports that it took no bank step, the button steps one program in
            // the same direction instead.
            if (! engine.stepInstrumentBank (instrument, delta))
                engine.stepInstrumentProgram (instrument, delta);
            break;
        }
        case trackBankNext:
        case trackBankPrev:
            // The bank stops at 0 but has no upper limit. The status counts from 1, so bank 1 with
            // 8 strips reads "Faders: tracks 9+".
            trackBank = p.action == trackBankNext ? trackBank + 1 : juce::jmax (0, trackBank - 1);
            status ("Faders: tracks " + juce::String (trackBank * p.strips + 1) + "+");
            break;
        case paramPageNext:
        case paramPagePrev:
            knobPage = p.action == paramPageNext ? knobPage + 1 : juce::jmax (0, knobPage - 1);
            status ("Knobs: parameters " + juce::String (knobPage * p.knobs + 1) + "+");
            break;
        default: break;
    }
}

void MidiMapper::notifyChanged()
{
    if (! onChange)
        return;
    // On the message thread the listener runs before this returns; from any other thread the call
    // is posted, so onChange runs only there.
    if (juce::MessageManager::existsAndIsCurrentThread())
        onChange();
    else
        changePoster.triggerAsyncUpdate();
}

// --- fader law -------------------------------------------------------------------
float MidiMapper::faderToDb (float position) noexcept
{
    const auto x = juce::jlimit (0.0f, 1.0f, position);
    // The top quarter is linear, 0 to +6 dB.
    if (x >= 0.75f)
        return (x - 0.75f) * 4.0f * 6.0f;
    // Below 0.75 the curve is a square that flattens towards 0 dB, giving finer control there:
    // position 0.375 gives t = 0.5 and so -15 dB.
    const auto t = 1.0f - x / 0.75f;
    return -60.0f * t * t;
}

// The inverse of faderToDb, which relative steps rely on to start from the current gain: -15 dB
// gives 0.375 again. Gains outside -60..+6 dB are limited first, which also keeps the square root
// within 0..1.
float MidiMapper::dbToFader (float gainDb) noexcept
{
    const auto g = juce::jlimit (-60.0f, 6.0f, gainDb);
    if (g >= 0.0f)
        return 0.75f + g / 6.0f * 0.25f;
    return 0.75f * (1.0f - std::sqrt (-g / 60.0f));
}
} // namespace velmora
