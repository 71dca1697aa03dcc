#include "ui/BrandArt.h"

namespace velmora
{
// A rounded square in the skin's deep blue and red with a bright wave
// across it, over its own soft shadow.
const char* const logoSvg = R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 512 512" width="512" height="512">
  <defs>
    <linearGradient id="face" x1="0" y1="0" x2="1" y2="1">
      <stop offset="0" stop-color="#64829E"/>
      <stop offset="1" stop-color="#B83B48"/>
    </linearGradient>
  </defs>
  <rect x="40" y="52" width="448" height="448" rx="96" fill="#000000" fill-opacity="0.35"/>
  <rect x="24" y="24" width="448" height="448" rx="96" fill="url(#face)"/>
  <path d="M 112 176 L 248 368 L 384 176" fill="none" stroke="#FFFFFF" stroke-width="44" stroke-linecap="round" stroke-linejoin="round"/>
  <path d="M 96 272 Q 152 232 200 272 T 304 272 T 408 272" fill="none" stroke="#FFFFFF" stroke-opacity="0.55" stroke-width="18" stroke-linecap="round"/>
</svg>)svg";

// VELMORA in straight strokes, white so that recolouring finds it.
const char* const wordmarkSvg = R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 697 100" width="697" height="100">
  <g fill="none" stroke="#FFFFFF" stroke-width="14" stroke-linejoin="miter">
    <path d="M 0 7 L 40 93 L 80 7"/>
    <path d="M 182 7 L 109.8 7 L 109.8 93 L 182 93 M 109.8 50 L 167 50"/>
    <path d="M 212.6 0 L 212.6 93 L 285 93"/>
    <path d="M 315.4 100 L 315.4 7 L 348.4 60 L 381.4 7 L 381.4 100"/>
    <rect x="418.2" y="7" width="66" height="86" rx="30"/>
    <path d="M 521 100 L 521 7 L 564 7 Q 592 7 592 32 Q 592 57 564 57 L 521 57 M 559 57 L 594 100"/>
    <path d="M 617 100 L 657 7 L 697 100 M 635 62 L 679 62"/>
  </g>
</svg>)svg";
} // namespace velmora
