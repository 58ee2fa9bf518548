#!/usr/bin/env python3
"""The compiler and the options that -v shows are the ones the build used.

The command that compiled src/runtime/system.cpp, as the build recorded it in
compile_commands.json, less the compiler, its definitions, include
directories, output and input, must hold the same options as the line that
follows " Compiled on:" in the -v text (the compiler's name and version left
out), each as often. That line begins with the name and version of the
compiler of that command, as the compiler itself tells them (g++ or clang++
by its predefined macros, otherwise the name it was run by; __VERSION__).
Without compile_commands.json (a generator that does not write it) the test
is skipped (77).

    tests/version_flags.py BINARY COMPILE_COMMANDS_JSON
"""
import collections
import json
import os
import shlex
import subprocess
import sys

binary, database = sys.argv[1], sys.argv[2]
if not os.path.exists(database):
    print(f"{database} is missing: this generator records no compile commands")
    sys.exit(77)

with open(database) as f:
    entries = [e for e in json.load(f) if e["file"].endswith("/src/runtime/system.cpp")]
if len(entries) != 1:
    print(f"{len(entries)} commands compile src/runtime/system.cpp in {database}")
    sys.exit(1)
entry = entries[0]
words = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])

# Compared: the options, less definitions and include directories (the -v
# text shows those of the flags, not the ones the build adds for its sources)
# and the options that name a file (whose arguments are words without a dash).
FILEOPTIONS = {"-o", "-c", "-MD", "-MMD", "-MF", "-MT", "-MQ", "-isystem", "-iquote"}


def options(words):
    return [w for w in words if w.startswith("-") and not w.startswith(("-D", "-I")) and w not in FILEOPTIONS]


recorded = options(words[1:])

text = subprocess.run([binary, "-v"], capture_output=True, text=True, timeout=60).stdout.splitlines()
lines = [i for i, line in enumerate(text) if line.startswith(" Compiled on: ")]
if len(lines) != 1 or lines[0] + 1 >= len(text):
    print("no build description in the -v text:\n" + "\n".join(text))
    sys.exit(1)
line = text[lines[0] + 1]
shown = options(line.split())

# The compiler's own account of itself: its predefined macros.
macros = subprocess.run([words[0], "-dM", "-E", "-x", "c++", os.devnull], capture_output=True, text=True,
                        timeout=60).stdout
defined = dict(m.split(" ", 2)[1:] for m in macros.splitlines() if m.startswith("#define ") and m.count(" ") >= 2)
name = "clang++" if "__clang__" in defined else "g++" if "__GNUC__" in defined else os.path.basename(words[0])
compiler = name + " " + defined.get("__VERSION__", "").strip('"')
if not line.startswith(" " + compiler + " "):
    print("the build compiled with:  " + compiler)
    print("-v shows:                " + line)
    sys.exit(1)

missing = collections.Counter(recorded) - collections.Counter(shown)
extra = collections.Counter(shown) - collections.Counter(recorded)
if not recorded or missing or extra:
    print("the build compiled with:  " + " ".join(recorded))
    print("-v shows:                 " + " ".join(shown))
    print("not shown: " + " ".join(sorted(missing.elements())))
    print("shown, not used: " + " ".join(sorted(extra.elements())))
    sys.exit(1)
print("-v shows the compiler and options of the build: " + compiler + " " + " ".join(shown))
