#!/usr/bin/env python3
"""The flag check (scripts/check_compile_flags.py) on small projects configured for real.

Each case configures a project of two units, one of the program and one of test code, with the
project's own CMakePresets.json and then a layer that may change the preset's flags, and runs the
check on the build folder: every preset of the project is held by its own flags, and a build type's
flags, a toolchain file or a folder's options that contradict them make the check fail and say how.
Configured by the check itself (--configure, --compile-sample), every preset configures and compiles
a sample of the units, and a preset that no longer configures or whose flags a unit of the sample
cannot take fails the check with what CMake or the compiler said.
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CHECK = os.path.join(ROOT, "scripts", "check_compile_flags.py")

PROJECT = """cmake_minimum_required(VERSION 3.25)
project(FlagProbe LANGUAGES C CXX)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
set(ORV_TEST_CODE_OPTIONS "" CACHE STRING "")
add_library(program OBJECT program.cpp)
add_library(tested OBJECT tested.cpp)
target_compile_options(tested PRIVATE ${ORV_TEST_CODE_OPTIONS} @TESTED_OPTIONS@)
add_library(own OBJECT own.c)
target_compile_options(own PRIVATE -O0 -fno-sanitize=all)
add_subdirectory(folder)
file(WRITE ${PROJECT_BINARY_DIR}/compile_flag_roles.json
     "{\\"test_code\\": [\\"tested\\"], \\"own_flags\\": {\\"own\\": \\"made apart\\"}}")
"""


class CompileFlagCheck(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="orv-flags-")
        self.addCleanup(shutil.rmtree, self.dir)
        shutil.copy(os.path.join(ROOT, "CMakePresets.json"), self.dir)

    def project(self, tested_options="", folder_options="", tested_text="int Probe() { return 1; }\n"):
        with open(os.path.join(self.dir, "CMakeLists.txt"), "w") as f:
            f.write(PROJECT.replace("@TESTED_OPTIONS@", tested_options))
        os.makedirs(os.path.join(self.dir, "folder"), exist_ok=True)
        with open(os.path.join(self.dir, "folder", "CMakeLists.txt"), "w") as f:
            if folder_options:
                f.write(f"add_compile_options({folder_options})\n")
            f.write("add_library(folder_unit OBJECT unit.cpp)\n")
        for name in ("program.cpp", "tested.cpp", "own.c", os.path.join("folder", "unit.cpp")):
            with open(os.path.join(self.dir, name), "w") as f:
                f.write(tested_text if name == "tested.cpp" else "int Probe() { return 1; }\n")

    def configure(self, preset, *extra):
        run = subprocess.run(["cmake", "--preset", preset, *extra], cwd=self.dir, capture_output=True, text=True)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)

    def check(self, preset):
        run = subprocess.run([sys.executable, CHECK, preset, "--build-dir", os.path.join(self.dir, "build", preset),
                              "--presets", os.path.join(self.dir, "CMakePresets.json")],
                             capture_output=True, text=True)
        return run.returncode, run.stdout + run.stderr

    def check_presets(self, *presets, sample=("program.cpp", "tested.cpp")):
        """The check as test.sh runs it on the presets it does not build: configured, a sample compiled."""
        run = subprocess.run([sys.executable, CHECK, *presets, "--configure", "--compile-sample", "--jobs", "2",
                              "--presets", os.path.join(self.dir, "CMakePresets.json"), "--sample", *sample],
                             capture_output=True, text=True)
        return run.returncode, run.stdout + run.stderr

    def test_every_preset_compiles_with_its_own_flags(self):
        self.project()
        status, output = self.check_presets("release", "test", "tsan", "bench")
        self.assertEqual(status, 0, output)
        for preset in ("release", "test", "tsan", "bench"):
            with self.subTest(preset=preset):
                self.assertIn(f"compile with the flags of preset {preset}", output)
                self.assertIn(f"the sample of preset {preset} compiles (program.cpp, tested.cpp)", output)

    def test_a_preset_that_no_longer_configures_or_compiles_fails_the_check(self):
        def flags_refused(presets):
            for preset in presets["configurePresets"]:
                if preset["name"] == "tsan":
                    preset["cacheVariables"]["CMAKE_CXX_FLAGS"] += " -fsanitize=thraed"

        def renamed(presets):
            for preset in presets["configurePresets"]:
                if preset["name"] == "tsan":
                    preset["name"] = "threads"
            presets["buildPresets"] = [p for p in presets["buildPresets"] if p["configurePreset"] != "tsan"]
            presets["testPresets"] = [p for p in presets["testPresets"] if p["configurePreset"] != "tsan"]

        refused = '#ifdef __SANITIZE_THREAD__\n#error "no test code for the thread checker"\n#endif\n'
        cases = [
            # What broke, the edit of the presets, the test code's text, what the check must say.
            ("flags the compiler refuses", flags_refused, None, "preset tsan does not configure"),
            ("a preset gone", renamed, None, "No such preset"),
            ("test code that the preset's flags make fail", None, refused, "no test code for the thread checker"),
        ]
        original = os.path.join(ROOT, "CMakePresets.json")
        for what, edit, tested_text, said in cases:
            with self.subTest(case=what):
                shutil.rmtree(os.path.join(self.dir, "build"), ignore_errors=True)
                with open(original, encoding="utf-8") as f:
                    presets = json.load(f)
                if edit:
                    edit(presets)
                with open(os.path.join(self.dir, "CMakePresets.json"), "w", encoding="utf-8") as f:
                    json.dump(presets, f)
                self.project(**({"tested_text": tested_text} if tested_text else {}))
                status, output = self.check_presets("test", "tsan", "bench")
                self.assertEqual(status, 1, output)
                self.assertIn(said, output)
                # The presets that still build are passed as before.
                self.assertIn("the sample of preset test compiles", output)
                self.assertIn("the sample of preset bench compiles", output)

    def test_a_later_layer_that_contradicts_the_preset_fails_the_check(self):
        toolchain = os.path.join(self.dir, "toolchain.cmake")
        with open(toolchain, "w") as f:
            f.write('string(APPEND CMAKE_CXX_FLAGS_INIT " -O0")\nadd_compile_options(-O0)\n')
        cases = [
            # A build type whose own flags come after the preset's.
            ("build type's -g", {}, ["-DCMAKE_CXX_FLAGS_DEBUG=-g"], "debug information level 2, the preset says 1"),
            ("a toolchain file", {}, [f"-DCMAKE_TOOLCHAIN_FILE={toolchain}"], "optimisation -O0, the preset says -O1"),
            ("a folder's options", {"folder_options": "-fno-sanitize=undefined"}, [],
             "sanitizers address, the preset says address,undefined"),
            ("test code without its options", {"tested_options": "-O2"}, [], "optimisation -O2, the preset says -Og"),
        ]
        for name, project, extra, said in cases:
            with self.subTest(case=name):
                shutil.rmtree(os.path.join(self.dir, "build"), ignore_errors=True)
                self.project(**project)
                self.configure("test", *extra)
                status, output = self.check("test")
                self.assertEqual(status, 1, output)
                self.assertIn(said, output)

    def test_a_sample_unit_that_no_build_has_is_no_pass(self):
        self.project()
        status, output = self.check_presets("release", "bench", sample=("program.cpp", "renamed.cpp"))
        self.assertEqual(status, 2, output)
        self.assertIn("no build of release, bench has the sample's renamed.cpp", output)

    def test_a_build_folder_without_units_or_roles_is_no_pass(self):
        os.makedirs(os.path.join(self.dir, "build", "test"))
        status, output = self.check("test")
        self.assertEqual(status, 2, output)


if __name__ == "__main__":
    unittest.main()
