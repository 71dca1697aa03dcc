#pragma once

#include <algorithm>
#include <cmath>

namespace kestrin
{
// tanh as a 13/6 rational function, within 4e-7 of the exact value over the
// whole line; the library's tanhf took most of a block's time. Zero maps to
// zero exactly, so silence stays silent through every saturator.
inline float fastTanh (float x)
{
    constexpr float limit = 7.90531110763549805f;
    x = std::clamp (x, -limit, limit);
    if (std::abs (x) < 0.0004f)
        return x;
    const float x2 = x * x;
    float p = x2 * -2.76076847742355e-16f + 2.00018790482477e-13f;
    p = x2 * p + -8.60467152213735e-11f;
    p = x2 * p + 5.12229709037114e-08f;
    p = x2 * p + 1.48572235717979e-05f;
    p = x2 * p + 6.37261928875436e-04f;
    p = x2 * p + 4.89352455891786e-03f;
    p = x * p;
    float q = x2 * 1.19825839466702e-06f + 1.18534705686654e-04f;
    q = x2 * q + 2.26843463243900e-03f;
    q = x2 * q + 4.89352518554385e-03f;
    return p / q;
}
} // namespace kestrin
