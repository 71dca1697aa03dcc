#pragma once

namespace velmora
{
// The program's logo (a 512 by 512 view box with its own drop shadow) and
// wordmark (white paths about seven times as wide as high), as SVG text.
// Headers turn them into drawables and draw their own fallback when parsing
// fails.
extern const char* const logoSvg;
extern const char* const wordmarkSvg;
} // namespace velmora
