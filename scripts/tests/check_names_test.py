#!/usr/bin/env python3
"""The naming check (scripts/check_names.sh) on a small repository of its own.

The repository holds the check, the checked-in .clang-tidy and a project built as the test build is:
g++ compiles its test unit with a precompiled header, and the header under check is nearest to that
unit, so clang-tidy reads the header with the test unit's command. A header or a source with a field
against the house rules fails the check, which names the field; good names pass, a file of test code
is not checked, and with --all every file of the tree is checked whatever changed.
"""

import os
import shutil
import subprocess
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

PROJECT = """cmake_minimum_required(VERSION 3.25)
project(NameProbe LANGUAGES CXX)
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
add_library(probe OBJECT probe/Counter.cpp)
target_include_directories(probe PUBLIC ${PROJECT_SOURCE_DIR})
add_executable(probe_tests probe/tests/Gauge_test.cpp)
target_include_directories(probe_tests PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_options(probe_tests PRIVATE -Winvalid-pch)
target_precompile_headers(probe_tests PRIVATE <string> <vector>)
"""

# A class whose private field is Field.
CLASS = """#pragma once
#include <string>
namespace probe {{
class {name} {{
 public:
  const std::string& Text() const {{ return {field}; }}

 private:
  std::string {field};
}};
}}  // namespace probe
"""

GOOD_FILES = {
    "probe/Gauge.h": CLASS.format(name="TGauge", field="FText"),
    "probe/Counter.h": CLASS.format(name="TCounter", field="FText"),
    "probe/Counter.cpp": '#include "probe/Counter.h"\n',
    "probe/tests/Gauge_test.cpp": '#include "probe/Gauge.h"\nint main() { return int(probe::TGauge().Text().size()); }\n',
}


def run(args, cwd, env=None):
    return subprocess.run(args, cwd=cwd, capture_output=True, text=True, env=env)


class NamingCheck(unittest.TestCase):
    def setUp(self):
        missing = [tool for tool in ("clang-tidy", "cmake", "ninja", "g++", "git") if shutil.which(tool) is None]
        self.assertEqual(missing, [], "not installed; scripts/deps.sh installs them")
        self.dir = tempfile.mkdtemp(prefix="orv-names-")
        self.addCleanup(shutil.rmtree, self.dir)
        os.makedirs(os.path.join(self.dir, "scripts"))
        shutil.copy(os.path.join(ROOT, "scripts", "check_names.sh"), os.path.join(self.dir, "scripts"))
        shutil.copy(os.path.join(ROOT, ".clang-tidy"), self.dir)
        self.write("CMakeLists.txt", PROJECT)
        self.write(".gitignore", "/build/\n")
        for path, text in GOOD_FILES.items():
            self.write(path, text)
        build = run(["cmake", "-S", ".", "-B", "build/test", "-G", "Ninja"], self.dir)
        self.assertEqual(build.returncode, 0, build.stdout + build.stderr)
        # The precompiled header g++ makes, which clang must not be handed.
        build = run(["cmake", "--build", "build/test"], self.dir)
        self.assertEqual(build.returncode, 0, build.stdout + build.stderr)
        self.env = dict(os.environ, GIT_AUTHOR_NAME="probe", GIT_AUTHOR_EMAIL="probe@invalid",
                        GIT_COMMITTER_NAME="probe", GIT_COMMITTER_EMAIL="probe@invalid", JOBS="2")
        for command in (["git", "init", "-q"], ["git", "add", "-A"], ["git", "commit", "-q", "-m", "base"]):
            step = run(command, self.dir, self.env)
            self.assertEqual(step.returncode, 0, step.stdout + step.stderr)

    def write(self, path, text):
        full = os.path.join(self.dir, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write(text)

    def check(self, *args):
        result = run([os.path.join(self.dir, "scripts", "check_names.sh"), *args], self.dir, self.env)
        return result.returncode, result.stdout + result.stderr

    def test_changed_files_are_held_to_the_house_rules(self):
        cases = [
            # What changed, its new text, whether the check passes, what its report must name.
            ("a header read with the command of a unit built with g++'s precompiled header", "probe/Gauge.h",
             CLASS.format(name="TGauge", field="FLabel"), True, "1 C++ file(s) changed against HEAD, nothing reported"),
            ("a field of that header against the rules", "probe/Gauge.h", CLASS.format(name="TGauge", field="text_"),
             False, "probe/Gauge.h:9:15: error: invalid case style for private member 'text_'"),
            ("a field of a header a source includes", "probe/Counter.h", CLASS.format(name="TCounter", field="count"),
             False, "invalid case style for private member 'count'"),
            ("a field of test code", "probe/tests/Gauge_test.cpp",
             GOOD_FILES["probe/tests/Gauge_test.cpp"] + "class TFixture {\n  int count_ = 0;\n};\n", True,
             "no C++ file changed against HEAD"),
        ]
        for what, path, text, passes, said in cases:
            with self.subTest(case=what):
                self.write(path, text)
                status, output = self.check()
                self.write(path, GOOD_FILES[path])
                self.assertEqual(status, 0 if passes else 1, output)
                self.assertIn(said, output)
                self.assertNotIn("PCH", output)

    def test_a_committed_change_counts_against_the_base_named(self):
        self.write("probe/Counter.h", CLASS.format(name="TCounter", field="m_count"))
        step = run(["git", "commit", "-q", "-am", "a bad name"], self.dir, self.env)
        self.assertEqual(step.returncode, 0, step.stdout + step.stderr)
        status, output = self.check()
        self.assertEqual(status, 0, output)
        status, output = self.check("HEAD~1")
        self.assertEqual(status, 1, output)
        self.assertIn("invalid case style for private member 'm_count'", output)
        status, output = self.check("--all")
        self.assertEqual(status, 1, output)
        self.assertIn("invalid case style for private member 'm_count'", output)


if __name__ == "__main__":
    unittest.main()
