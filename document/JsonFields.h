#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstdint>

// Conversions from parsed JSON values into record fields. They follow juce::var's
// own conversions (a fraction truncates toward zero, a missing value reads as 0,
// false or empty text) but never let NaN, infinities or out-of-range numbers
// through, since JUCE's parser accepts 1e999 and wraps large integers.
namespace velmora::jsonfields
{
int64_t toInt64 (const juce::var& v);
int toInt (const juce::var& v);
double toDouble (const juce::var& v);
float toFloat (const juce::var& v);
bool toBool (const juce::var& v);
juce::String toText (const juce::var& v);

template <typename T>
T as (const juce::var& v);
template <> inline int as<int> (const juce::var& v) { return toInt (v); }
template <> inline int64_t as<int64_t> (const juce::var& v) { return toInt64 (v); }
template <> inline double as<double> (const juce::var& v) { return toDouble (v); }
template <> inline float as<float> (const juce::var& v) { return toFloat (v); }
template <> inline bool as<bool> (const juce::var& v) { return toBool (v); }
template <> inline juce::String as<juce::String> (const juce::var& v) { return toText (v); }

// Read access to one JSON object; a value that is not an object reads as one
// without members.
class Fields
{
public:
    explicit Fields (const juce::var& v) : value (v), object (v.getDynamicObject()) {}
    explicit Fields (const juce::DynamicObject& o) : object (&o) {}

    bool isObject() const noexcept { return object != nullptr; }
    bool has (const char* key) const { return object != nullptr && object->hasProperty (key); }
    juce::var operator[] (const char* key) const { return object != nullptr ? object->getProperty (key) : juce::var(); }

    // "Always": a missing key converts as a missing value (0, false, empty).
    template <typename T>
    T get (const char* key) const { return as<T> ((*this)[key]); }

    template <typename T>
    T get (const char* key, T lo, T hi) const { return std::clamp (get<T> (key), lo, hi); }

    // "If present": the field keeps its value when the key is missing.
    template <typename T>
    void readIfPresent (const char* key, T& field) const
    {
        if (has (key))
            field = get<T> (key);
    }

    template <typename T>
    void readIfPresent (const char* key, T& field, T lo, T hi) const
    {
        readIfPresent (key, field);
        field = std::clamp (field, lo, hi);
    }

    const juce::DynamicObject* dynamicObject() const noexcept { return object; }
    const juce::var& asVar() const noexcept { return value; }

private:
    juce::var value;
    const juce::DynamicObject* object;
};

// Builds an object whose members keep the order in which they are set.
class ObjectBuilder
{
public:
    ObjectBuilder() : owned (new juce::DynamicObject()), object (owned.get()) {}
    // Adds to an object the caller owns.
    explicit ObjectBuilder (juce::DynamicObject& existing) : object (&existing) {}

    ObjectBuilder& set (const char* key, const juce::var& value)
    {
        object->setProperty (key, value);
        return *this;
    }
    // Floats are widened to double; 64-bit integers stay integers.
    ObjectBuilder& set (const char* key, float value) { return set (key, juce::var ((double) value)); }
    ObjectBuilder& set (const char* key, double value) { return set (key, juce::var (value)); }
    ObjectBuilder& set (const char* key, int value) { return set (key, juce::var (value)); }
    ObjectBuilder& set (const char* key, int64_t value) { return set (key, juce::var ((juce::int64) value)); }
    ObjectBuilder& set (const char* key, bool value) { return set (key, juce::var (value)); }
    ObjectBuilder& set (const char* key, const juce::String& value) { return set (key, juce::var (value)); }
    ObjectBuilder& set (const char* key, const juce::Array<juce::var>& value) { return set (key, juce::var (value)); }

    juce::DynamicObject& dynamicObject() { return *object; }
    juce::var toVar() const { return juce::var (object); }

private:
    juce::DynamicObject::Ptr owned;
    juce::DynamicObject* object;
};
} // namespace velmora::jsonfields
