#!/usr/bin/env python3
"""Writes app/AboutNotices.cpp: the About window's notices, assembled from the
licence texts Debian ships with the libraries this Linux build links. Run it
again after adding or upgrading a linked library."""
import pathlib
import textwrap
import subprocess

DOC = pathlib.Path("/usr/share/doc")
COMMON = pathlib.Path("/usr/share/common-licenses")
VST3_LICENSE = pathlib.Path("/usr/share/juce/modules/juce_audio_processors/format_types/VST3_SDK/LICENSE.txt")
OUT = pathlib.Path(__file__).resolve().parent.parent / "app" / "AboutNotices.cpp"


def version(package):
    out = subprocess.run(["dpkg-query", "-W", "-f=${Version}", package], capture_output=True, text=True).stdout
    return out.split(":")[-1].split("-")[0].split("+")[0].split("~")[0].replace(".dfsg", "")


def licence_paragraph(package, name):
    """The body of the stand-alone "License: name" paragraph of a machine-readable copyright file."""
    lines = (DOC / package / "copyright").read_text(encoding="utf-8", errors="replace").splitlines()
    for i, line in enumerate(lines):
        if line.strip().lower() == ("license: " + name).lower() and i + 1 < len(lines) and lines[i + 1].startswith(" "):
            body = []
            for text in lines[i + 1:]:
                if not text.startswith(" "):
                    break
                text = text[1:]
                body.append("" if text.strip() == "." else text)
            return "\n".join(body).strip()
    raise SystemExit(f"{package}: no licence paragraph {name!r}")


# name, Debian package, copyright lines, licence name, licence text (or the
# name of a full text at the end).
LIBRARIES = [
    ("JUCE", "juce-modules-source", ["Copyright (c) 2015-2023 Raw Material Software Ltd"],
     "GNU General Public License version 3 (modules juce_core, juce_events, juce_audio_basics and "
     "juce_audio_devices: ISC licence)", ("isc", "juce-modules-source", "ISC")),
    ("VST3 SDK (inside JUCE's plug-in hosting and plug-in client)", None,
     ["(c) 2021, Steinberg Media Technologies GmbH, All Rights Reserved"],
     "Steinberg VST3 License or GNU General Public License version 3", ("file", VST3_LICENSE)),
    ("FLAC (libFLAC)", "libflac12", ["Copyright (C) 2000-2009 Josh Coalson", "Copyright (C) 2011-2022 Xiph.Org Foundation"],
     "BSD 3-clause licence", ("debian", "libflac12", "BSD-3-clause")),
    ("Ogg (libogg)", "libogg0", ["Copyright (c) 1994-2020 Xiph.Org Foundation"],
     "BSD 3-clause licence", ("debian", "libogg0", "BSD-3-clause")),
    ("Vorbis (libvorbis, libvorbisenc, libvorbisfile)", "libvorbis0a", ["Copyright (c) 2002-2020 Xiph.org Foundation"],
     "BSD 3-clause licence", ("debian", "libvorbis0a", "BSD-3-Clause")),
    ("zlib", "zlib1g", ["Copyright (C) 1995-2022 Jean-loup Gailly and Mark Adler"],
     "zlib licence", ("debian", "zlib1g", "Zlib")),
    ("libpng", "libpng16-16", ["Copyright (c) 1995-2022 The PNG Reference Library Authors",
                               "Copyright (c) 2018-2022 Cosmin Truta", "Copyright (c) 1998-2018 Glenn Randers-Pehrson",
                               "Copyright (c) 1996-1997 Andreas Dilger", "Copyright (c) 1995-1996 Guy Eric Schalnat, Group 42, Inc."],
     "PNG Reference Library License version 2", ("debian", "libpng16-16", "libpng")),
    ("libjpeg-turbo", "libjpeg62-turbo",
     ["Copyright (C) 2009-2023 D. R. Commander", "Copyright (C) 1991-2020 Thomas G. Lane, Guido Vollbeding",
      "This software is based in part on the work of the Independent JPEG Group."],
     "Independent JPEG Group licence and BSD 3-clause licence", ("debian", "libjpeg62-turbo", "BSD-3-clause")),
    ("FreeType", "libfreetype6",
     ["Portions of this software are copyright (c) 1996-2022 The FreeType Project (www.freetype.org). All rights reserved."],
     "FreeType License", ("debian", "libfreetype6", "FTL")),
    ("Fontconfig", "libfontconfig1", ["Copyright (c) 2000-2007 Keith Packard and others"],
     "MIT-style licence", ("mit-fontconfig",)),
    ("ALSA library (libasound)", "libasound2", ["Copyright (c) 1998-2022 Jaroslav Kysela and others"],
     "GNU Lesser General Public License version 2.1 or later (full text below)", None),
    ("JACK audio connection kit library (libjack, loaded at run time)", "libjack-jackd2-0",
     ["Copyright (c) 2001-2022 Paul Davis, Stephane Letz, Jack O'Quin, Grame and others"],
     "GNU Lesser General Public License version 2.1 or later (full text below)", None),
    ("libcurl", "libcurl4", ["Copyright (c) 1996-2022 Daniel Stenberg, <daniel@haxx.se>, and many contributors"],
     "curl licence", ("debian", "libcurl4", "curl")),
    ("LAME (libmp3lame)", "libmp3lame0", ["Copyright (c) 1999-2017 The LAME Project"],
     "GNU Lesser General Public License version 2 or later; linked as a shared library (full text of version 2.1 below)", None),
    ("Rubber Band Library", "librubberband2", ["Copyright (c) 2007-2022 Particular Programs Ltd"],
     "GNU General Public License version 2 or later (full text below)", None),
    ("libsodium", "libsodium23", ["Copyright (c) 2013-2023 Frank Denis <j at pureftpd dot org>"],
     "ISC licence", ("debian", "libsodium23", "ISC")),
]

FONTCONFIG_MIT = """Permission to use, copy, modify, distribute, and sell this software and its
documentation for any purpose is hereby granted without fee, provided that
the above copyright notice appear in all copies and that both that
copyright notice and this permission notice appear in supporting
documentation, and that the name of the author(s) not be used in
advertising or publicity pertaining to distribution of the software without
specific, written prior permission.  The authors make no
representations about the suitability of this software for any purpose.  It
is provided "as is" without express or implied warranty.

THE AUTHOR(S) DISCLAIMS ALL WARRANTIES WITH REGARD TO THIS SOFTWARE,
INCLUDING ALL IMPLIED WARRANTIES OF MERCHANTABILITY AND FITNESS, IN NO
EVENT SHALL THE AUTHOR(S) BE LIABLE FOR ANY SPECIAL, INDIRECT OR
CONSEQUENTIAL DAMAGES OR ANY DAMAGES WHATSOEVER RESULTING FROM LOSS OF USE,
DATA OR PROFITS, WHETHER IN AN ACTION OF CONTRACT, NEGLIGENCE OR OTHER
TORTIOUS ACTION, ARISING OUT OF OR IN CONNECTION WITH THE USE OR
PERFORMANCE OF THIS SOFTWARE."""


def licence_text(source):
    if source is None:
        return None
    kind = source[0]
    if kind == "debian" or kind == "isc":
        return licence_paragraph(source[1], source[2])
    if kind == "file":
        return source[1].read_text(encoding="utf-8").strip()
    if kind == "mit-fontconfig":
        return FONTCONFIG_MIT
    raise SystemExit(kind)


def build_text():
    parts = [
        "THIRD-PARTY NOTICES",
        "",
        textwrap.fill("Velmora is built with the libraries below. Each is the copyright of its authors and is used "
                      "under the licence named with it. The full texts of the GNU licences follow at the end.", 72),
        "",
        textwrap.fill("VST is a trademark of Steinberg Media Technologies GmbH, registered in Europe and other "
                      "countries.", 72),
    ]
    for name, package, holders, licence, source in LIBRARIES:
        title = name + (f" {version(package)}" if package else "")
        parts += ["", "", "=" * 72, title, "=" * 72, ""] + holders + ["", textwrap.fill("Licence: " + licence, 72)]
        text = licence_text(source)
        if text:
            parts += ["", text]
    for title, file in [("GNU GENERAL PUBLIC LICENSE, VERSION 3", "GPL-3"),
                        ("GNU LESSER GENERAL PUBLIC LICENSE, VERSION 2.1", "LGPL-2.1"),
                        ("GNU GENERAL PUBLIC LICENSE, VERSION 2", "GPL-2")]:
        parts += ["", "", "=" * 72, title, "=" * 72, "", (COMMON / file).read_text(encoding="utf-8").strip()]
    return "\n".join(parts) + "\n"


def main():
    text = build_text().replace("\t", "    ")
    if ")notice\"" in text:
        raise SystemExit("text holds the raw-string delimiter")
    # Several literals, each well under the compilers' literal limits.
    chunks, chunk = [], []
    for line in text.splitlines(keepends=True):
        chunk.append(line)
        if sum(len(c) for c in chunk) > 12000:
            chunks.append("".join(chunk))
            chunk = []
    chunks.append("".join(chunk))
    body = "\n".join(f'    R"notice({c})notice"' for c in chunks)
    OUT.write_text(
        "// Generated by scripts/make-about-notices.py from the licence texts of the\n"
        "// libraries this build links; edit the script, not this file.\n"
        '#include "app/AboutPage.h"\n\n'
        "namespace velmora\n{\n"
        "const char* aboutNoticesText()\n{\n    return\n" + body + ";\n}\n"
        "} // namespace velmora\n",
        encoding="utf-8")
    print(f"{OUT}: {len(text)} characters")


main()
