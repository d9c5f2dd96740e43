#!/usr/bin/env python3
"""Checks that every unit of a configured build compiles with the flags its preset names.

The flags of a preset (CMakePresets.json: CMAKE_C_FLAGS, CMAKE_CXX_FLAGS, and ORV_TEST_CODE_OPTIONS
for the code of the tests and benchmarks) reach a unit's command line among flags that other layers
add: the build type's own flags, a toolchain file, a folder's or a target's options. The compiler
takes the last of two contradicting flags, so a layer after the preset's can undo it unseen (a Debug
build type's -g after the preset's -g1 did so once). This script reads the command of every unit in
the build's compile_commands.json, works out what the compiler will do on each point the preset's
flags decide (optimisation level, debug-information level, sanitizers and their recovery, frame
pointers, macros defined or undefined, and any other flag the preset names must be present), and
compares it with what the preset's flags alone give. A unit of a target that CMake lists as test
code (compile_flag_roles.json, written by the configure step) is held to the preset's flags followed
by ORV_TEST_CODE_OPTIONS; a target listed with flags of its own, with the reason, is left out.

With --configure the preset is configured first (cmake --preset PRESET, in the folder of the presets
file), and a preset that no longer configures fails the check with what CMake said. With
--compile-sample a sample of the build's units is compiled as the build compiles them (their object
files built by the build's own tool, with what they need first, such as the precompiled header of the
test code): a preset whose flags make a unit fail to compile fails the check with the compiler's
errors. Only the test preset is built whole by test.sh; the others would otherwise break unseen, as
the thread checker's preset did when g++ 12 refused test code at its optimisation level. SAMPLE names
the units and why each is there; a preset compiles those of them its build has.

Usage: check_compile_flags.py PRESET... [--configure] [--compile-sample] [--sample FILE...] [--jobs N]
                              [--build-dir DIR] [--presets FILE]
Exit status 0 when every unit agrees (and every preset configures and its sample compiles), 1 when
one does not (each difference is named), 2 when the inputs cannot be read.
"""

import argparse
import json
import os
import re
import shlex
import subprocess
import sys

DEBUG_LEVEL_FLAG = re.compile(r"^-g(gdb)?([0-3])?$")
OPT_FLAG = re.compile(r"^-O(0|1|2|3|s|g|z|fast)?$")

# The units --compile-sample compiles (paths from the source root), each of one kind of command line.
SAMPLE = {
    "foundation/tests/qxByteString_test.cpp":
        "test code with the precompiled header of testsupport/; g++ 12 refused its string building "
        "(-Warray-bounds) at the thread checker's -O1 once",
    "foundation/qxByteString.cpp": "program code, the same strings at the preset's own optimisation",
    "bench/BenchMain.cpp": "benchmark code, test code without the precompiled header (a unit whose target needs no "
                           "generated resources first)",
}


def load_preset(presets_file, name):
    with open(presets_file, encoding="utf-8") as f:
        presets = {p["name"]: p for p in json.load(f).get("configurePresets", [])}
    if name not in presets:
        raise KeyError(f"no configure preset named {name!r} in {presets_file}")

    def cache_of(preset_name, seen):
        if preset_name in seen:
            raise ValueError(f"preset {preset_name!r} inherits from itself")
        preset = presets[preset_name]
        inherits = preset.get("inherits", [])
        if isinstance(inherits, str):
            inherits = [inherits]
        values = {}
        # The first preset named in inherits wins over the later ones; the preset's own values win
        # over all of them.
        for parent in reversed(inherits):
            values.update(cache_of(parent, seen | {preset_name}))
        for key, value in preset.get("cacheVariables", {}).items():
            if isinstance(value, dict):
                value = value.get("value", "")
            values[key] = str(value)
        return values

    return cache_of(name, frozenset())


class Effect:
    """What a list of flags makes the compiler do on the points the check looks at."""

    def __init__(self):
        self.opt = "0"
        self.debug = 0
        self.sanitize = set()
        self.recover = None  # None: the sanitizers' own default
        self.frame_pointer = None
        self.macros = {}
        self.present = set()

    def apply(self, args):
        i = 0
        while i < len(args):
            a = args[i]
            m = OPT_FLAG.match(a)
            dm = DEBUG_LEVEL_FLAG.match(a)
            if m:
                self.opt = m.group(1) or "1"
            elif dm:
                self.debug = int(dm.group(2)) if dm.group(2) is not None else 2
            elif a.startswith("-gdwarf") and self.debug == 0:
                self.debug = 2
            elif a.startswith("-fsanitize="):
                self.sanitize |= set(a.split("=", 1)[1].split(","))
            elif a.startswith("-fno-sanitize="):
                off = set(a.split("=", 1)[1].split(","))
                self.sanitize = set() if "all" in off else self.sanitize - off
            elif a.startswith("-fsanitize-recover=") or a.startswith("-fno-sanitize-recover="):
                self.recover = self.recover or {}
                on = a.startswith("-fsanitize-recover=")
                for kind in a.split("=", 1)[1].split(","):
                    self.recover[kind] = on
            elif a in ("-fomit-frame-pointer", "-fno-omit-frame-pointer"):
                self.frame_pointer = a
            elif a in ("-D", "-U") and i + 1 < len(args):
                self._macro(a + args[i + 1])
                i += 1
            elif a.startswith("-D") or a.startswith("-U"):
                self._macro(a)
            else:
                self.present.add(a)
            i += 1
        return self

    def _macro(self, flag):
        name, _, value = flag[2:].partition("=")
        self.macros[name] = None if flag.startswith("-U") else (value or "1")

    def differences(self, wanted, wanted_flags):
        """How this falls short of Wanted, on the points Wanted's flags decide."""
        out = []
        if self.opt != wanted.opt:
            out.append(f"optimisation -O{self.opt}, the preset says -O{wanted.opt}")
        if self.debug != wanted.debug:
            out.append(f"debug information level {self.debug}, the preset says {wanted.debug}")
        if self.sanitize != wanted.sanitize:
            got = ",".join(sorted(self.sanitize)) or "none"
            want = ",".join(sorted(wanted.sanitize)) or "none"
            out.append(f"sanitizers {got}, the preset says {want}")
        if wanted.recover is not None:
            for kind, on in wanted.recover.items():
                if (self.recover or {}).get(kind) != on:
                    out.append(f"recovery of {kind} sanitizer reports not as the preset says")
        if wanted.frame_pointer is not None and self.frame_pointer != wanted.frame_pointer:
            out.append(f"frame pointers: {self.frame_pointer or 'the default'}, the preset says {wanted.frame_pointer}")
        for name, value in wanted.macros.items():
            if self.macros.get(name) != value:
                out.append(f"macro {name}: {self.macros.get(name)!r}, the preset says {value!r}")
        for flag in wanted_flags:
            if not (OPT_FLAG.match(flag) or DEBUG_LEVEL_FLAG.match(flag) or flag.startswith(("-D", "-U", "-fsanitize",
                    "-fno-sanitize", "-fomit-frame-pointer", "-fno-omit-frame-pointer", "-gdwarf"))):
                if flag not in self.present:
                    out.append(f"{flag} is missing")
        return out


def unit_target(command_args):
    """The CMake target a unit belongs to, from its object file's path (CMakeFiles/<target>.dir/)."""
    if "-o" in command_args:
        out = command_args[command_args.index("-o") + 1]
        m = re.search(r"CMakeFiles/([^/]+)\.dir/", out)
        if m:
            return m.group(1)
    return None


def compiler_flags(command_args):
    """The flags of a compile command: its words after the compiler, without the launcher."""
    args = list(command_args)
    while args and (os.path.basename(args[0]) in ("ccache", "env") or "=" in args[0]):
        args.pop(0)
    return args[1:]


def check(preset_name, build_dir, presets_file):
    cache = load_preset(presets_file, preset_name)
    roles_path = os.path.join(build_dir, "compile_flag_roles.json")
    commands_path = os.path.join(build_dir, "compile_commands.json")
    with open(roles_path, encoding="utf-8") as f:
        roles = json.load(f)
    with open(commands_path, encoding="utf-8") as f:
        commands = json.load(f)
    test_code = set(roles.get("test_code", []))
    own_flags = roles.get("own_flags", {})
    test_options = [o for o in cache.get("ORV_TEST_CODE_OPTIONS", "").split(";") if o]

    problems = {}
    checked = 0
    for entry in commands:
        args = shlex.split(entry["command"]) if "command" in entry else entry["arguments"]
        target = unit_target(args)
        if target in own_flags:
            continue
        lang = "C" if entry["file"].endswith(".c") else "CXX"
        wanted_flags = shlex.split(cache.get(f"CMAKE_{lang}_FLAGS", ""))
        if target in test_code:
            wanted_flags += test_options
        wanted = Effect().apply(wanted_flags)
        got = Effect().apply(compiler_flags(args))
        checked += 1
        for difference in got.differences(wanted, wanted_flags):
            problems.setdefault((target, difference), []).append(entry["file"])
    if checked == 0:
        print(f"check_compile_flags: {commands_path} holds no unit to check", file=sys.stderr)
        return 2
    if not problems:
        print(f"check_compile_flags: the {checked} units of {build_dir} compile with the flags of preset {preset_name}")
        return 0
    by_difference = {}
    for (target, difference), files in problems.items():
        by_difference.setdefault(difference, []).append((target or "an unknown target", files))
    for difference, targets in sorted(by_difference.items()):
        targets.sort()
        units = sum(len(files) for _, files in targets)
        names = ", ".join(t for t, _ in targets[:4]) + (f" and {len(targets) - 4} more" if len(targets) > 4 else "")
        print(f"check_compile_flags: {difference}: {units} unit(s) of {names} (first: {targets[0][1][0]})",
              file=sys.stderr)
    print(f"check_compile_flags: the units of {build_dir} do not compile with the flags of preset {preset_name}: "
          "a later layer (a build type's flags, a toolchain file, a folder's or target's options) changed them",
          file=sys.stderr)
    return 1


def configure(preset_name, source_dir):
    """Configures the preset; 0 when it configured, else 1 with what CMake said."""
    run = subprocess.run(["cmake", "--preset", preset_name], cwd=source_dir, capture_output=True, text=True)
    if run.returncode == 0:
        return 0
    said = (run.stdout + run.stderr).strip().splitlines()
    print(f"check_compile_flags: preset {preset_name} does not configure (cmake --preset {preset_name} in "
          f"{source_dir}):", file=sys.stderr)
    for line in said[-25:]:
        print(f"  {line}", file=sys.stderr)
    return 1


def compile_sample(preset_name, build_dir, source_dir, sample, jobs, found):
    """Builds the object files of the sample's units that the build has (added to Found); 0 when they
    compiled."""
    commands_path = os.path.join(build_dir, "compile_commands.json")
    with open(commands_path, encoding="utf-8") as f:
        commands = json.load(f)
    wanted = {os.path.normpath(os.path.join(source_dir, path)) for path in sample}
    objects, units = [], []
    for entry in commands:
        source = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
        if source not in wanted:
            continue
        args = shlex.split(entry["command"]) if "command" in entry else entry["arguments"]
        if "-o" not in args:
            continue
        objects.append(args[args.index("-o") + 1])
        units.append(os.path.relpath(source, source_dir))
    found.update(units)
    if not objects:
        print(f"check_compile_flags: {commands_path} holds none of the sample's units ({', '.join(sorted(sample))})",
              file=sys.stderr)
        return 2
    run = subprocess.run(["cmake", "--build", build_dir, "-j", str(jobs), "--target", *objects],
                         capture_output=True, text=True)
    if run.returncode == 0:
        print(f"check_compile_flags: the sample of preset {preset_name} compiles ({', '.join(sorted(units))})")
        return 0
    said = (run.stdout + run.stderr).splitlines()
    # The failed steps, the errors, and the lines that place them in a sampled unit (a warning inside
    # a library header names the unit's line it was inlined from).
    errors = [line for line in said if line.startswith("FAILED:") or "error:" in line
              or any(f"{unit}:" in line for unit in units)]
    print(f"check_compile_flags: the sample of preset {preset_name} does not compile in {build_dir}:", file=sys.stderr)
    for line in (errors or said[-25:])[:40]:
        print(f"  {line}", file=sys.stderr)
    return 1


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("preset", nargs="+")
    parser.add_argument("--build-dir")
    parser.add_argument("--presets")
    parser.add_argument("--configure", action="store_true", help="configure each preset first")
    parser.add_argument("--compile-sample", action="store_true", help="compile the sample's units of each build")
    parser.add_argument("--sample", nargs="+", help="the units to compile (paths from the source root)")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    args = parser.parse_args()
    if args.build_dir and len(args.preset) > 1:
        parser.error("--build-dir names the build of one preset")
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    presets_file = os.path.abspath(args.presets or os.path.join(root, "CMakePresets.json"))
    source_dir = os.path.dirname(presets_file)
    sample = args.sample or list(SAMPLE)
    worst = 0
    found = set()
    for preset in args.preset:
        build_dir = args.build_dir or os.path.join(source_dir, "build", preset)
        try:
            status = configure(preset, source_dir) if args.configure else 0
            if status == 0:
                status = check(preset, build_dir, presets_file)
            if status == 0 and args.compile_sample:
                status = compile_sample(preset, build_dir, source_dir, sample, args.jobs, found)
        except (OSError, KeyError, ValueError, json.JSONDecodeError) as e:
            print(f"check_compile_flags: {e}", file=sys.stderr)
            status = 2
        worst = max(worst, status)
    # A unit of the sample that no build has (renamed, moved) would leave its kind of command unchecked.
    missing = sorted(set(os.path.normpath(path) for path in sample) - found)
    if args.compile_sample and worst == 0 and missing:
        print(f"check_compile_flags: no build of {', '.join(args.preset)} has the sample's {', '.join(missing)}: "
              "name units that exist in SAMPLE", file=sys.stderr)
        worst = 2
    return worst


if __name__ == "__main__":
    sys.exit(main())
