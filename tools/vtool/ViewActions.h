#pragma once

// What the view commands share in reading their actions: numbers, sizes,
// points with modifier words, and the mouse events a view's own handlers take.
#include "tools/vtool/Vtool.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

namespace vtool
{
// A plain decimal number; false for anything else, so "1e999" or "nan" fail.
inline bool parseNumber (const juce::String& text, double& value)
{
    const auto t = text.trim();
    if (t.isEmpty() || ! t.containsOnly ("0123456789.-+eE"))
        return false;
    value = t.getDoubleValue();
    return std::isfinite (value);
}

// `--size WxH`, left as it is when the option is absent.
inline bool parseSize (const juce::StringArray& args, int& width, int& height, juce::String& error)
{
    const auto text = optionValue (args, "--size");
    if (text.isEmpty())
        return true;
    const auto w = text.upToFirstOccurrenceOf ("x", false, true);
    const auto h = text.fromFirstOccurrenceOf ("x", false, true);
    // The length limit comes first so that no digit run overflows an int.
    if (w.isEmpty() || h.isEmpty() || ! w.containsOnly ("0123456789") || ! h.containsOnly ("0123456789")
        || w.length() > 5 || h.length() > 5 || w.getIntValue() < 1 || h.getIntValue() < 1 || w.getIntValue() > 8192
        || h.getIntValue() > 4320)
    {
        error = "--size wants WIDTHxHEIGHT within 8192x4320, not \"" + text + "\"";
        return false;
    }
    width = w.getIntValue();
    height = h.getIntValue();
    return true;
}

// "X,Y[,WORD...]": the point, and the words after it in `rest`.
inline bool parsePoint (const juce::String& text, juce::Point<float>& p, juce::StringArray& rest)
{
    auto parts = juce::StringArray::fromTokens (text, ",", "");
    double x = 0.0, y = 0.0;
    if (parts.size() < 2 || ! parseNumber (parts[0], x) || ! parseNumber (parts[1], y))
        return false;
    p = { (float) x, (float) y };
    parts.removeRange (0, 2);
    rest = parts;
    return true;
}

// Words such as "shift+ctrl" or "right"; the left button unless the right one is named.
inline bool parseModifiers (const juce::StringArray& words, int& mods)
{
    mods = 0;
    for (const auto& w : words)
        for (const auto& m : juce::StringArray::fromTokens (w, "+", ""))
        {
            if (m == "shift")
                mods |= juce::ModifierKeys::shiftModifier;
            else if (m == "ctrl")
                mods |= juce::ModifierKeys::ctrlModifier;
            else if (m == "alt")
                mods |= juce::ModifierKeys::altModifier;
            else if (m == "right")
                mods |= juce::ModifierKeys::rightButtonModifier;
            else
                return false;
        }
    if ((mods & juce::ModifierKeys::rightButtonModifier) == 0)
        mods |= juce::ModifierKeys::leftButtonModifier;
    return true;
}

// A mouse event on `view` at `at`, pressed at `pressedAt`; it has moved when the two differ.
inline juce::MouseEvent mouseEventOn (juce::Component& view, juce::Point<float> at, juce::Point<float> pressedAt, int mods,
                                      int clicks)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys (mods),
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &view, &view, now,
                             pressedAt, now, clicks, at != pressedAt);
}
} // namespace vtool
