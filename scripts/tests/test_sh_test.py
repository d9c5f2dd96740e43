#!/usr/bin/env python3
"""test.sh's steps, each named before it starts, with every program it runs replaced by a stand-in.

The stand-ins (the scripts of scripts/, cmake, ctest, and a clang++ that cannot build a fuzzer) write
one line naming themselves and end with the status a case gives them. Every step must be announced by
a line of test.sh's own before it starts, the first line of all among them (the first steps take
minutes on a fresh machine); the script ends with the tests' status, or with that of a step that
failed, after which nothing else runs.
"""

import os
import shutil
import stat
import subprocess
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

STAND_IN = """#!/bin/sh
echo "STEP {name} $*" >&2
exit "${{STATUS_{var}:-0}}"
"""

SCRIPTS = ("deps.sh", "check_format.sh", "check_compile_flags.py", "check_names.sh")
PROGRAMS = ("cmake", "ctest", "clang++")


class TestScriptSteps(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="orv-testsh-")
        self.addCleanup(shutil.rmtree, self.dir)
        shutil.copy(os.path.join(ROOT, "test.sh"), self.dir)
        os.makedirs(os.path.join(self.dir, "scripts"))
        os.makedirs(os.path.join(self.dir, "bin"))
        for folder, names in (("scripts", SCRIPTS), ("bin", PROGRAMS)):
            for name in names:
                path = os.path.join(self.dir, folder, name)
                var = name.replace(".", "_").replace("+", "p").replace("-", "_")
                with open(path, "w") as f:
                    f.write(STAND_IN.format(name=name, var=var))
                os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)

    def run_script(self, **statuses):
        env = dict(os.environ, PATH=os.path.join(self.dir, "bin") + os.pathsep + os.environ["PATH"])
        # Outside any git repository: the naming check is asked for the whole tree.
        env["GIT_CEILING_DIRECTORIES"] = os.path.dirname(self.dir)
        statuses.setdefault("clangpp", 1)  # no libFuzzer unless a case has one
        for name, status in statuses.items():
            env["STATUS_" + name] = str(status)
        run = subprocess.run(["bash", os.path.join(self.dir, "test.sh"), "-R", "probe"], env=env,
                             stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        return run.returncode, run.stdout.splitlines()

    @staticmethod
    def sequence(lines):
        """The output as test.sh's own lines ("say") and the programs started, in their order."""
        return ["say" if line.startswith("test.sh: ") else line.split()[1] for line in lines
                if line.startswith(("test.sh: ", "STEP "))]

    def test_every_step_is_named_before_it_starts_and_the_status_is_the_tests(self):
        jobs = len(os.sched_getaffinity(0))
        before = ["say", "deps.sh", "say", "check_format.sh", "say", "cmake", "say", "check_compile_flags.py",
                  "say", "check_compile_flags.py", "say", "cmake", "say", "check_names.sh"]
        cases = [
            # The tests' status, whether clang builds fuzzers here, the steps between the naming check and
            # the tests.
            (0, False, ["say"]),
            (8, False, ["say"]),
            (0, True, ["say", "cmake", "cmake"]),
        ]
        for tests_status, fuzzer, fuzz_steps in cases:
            with self.subTest(tests_status=tests_status, fuzzer=fuzzer):
                status, lines = self.run_script(ctest=tests_status, clangpp=0 if fuzzer else 1)
                self.assertEqual(status, tests_status, "\n".join(lines))
                self.assertEqual(self.sequence(lines), before + fuzz_steps + ["say", "ctest"], "\n".join(lines))
                self.assertEqual(lines[-1], f"STEP ctest --test-dir build/test --output-on-failure --timeout 600 -j {jobs} "
                                 "-R probe")

    def test_a_step_that_fails_ends_the_script_with_its_status(self):
        status, lines = self.run_script(check_format_sh=3)
        self.assertEqual(status, 3, "\n".join(lines))
        self.assertEqual(self.sequence(lines), ["say", "deps.sh", "say", "check_format.sh"], "\n".join(lines))
        self.assertEqual(lines[-2], "test.sh: checking that every C++ file is formatted as .clang-format says")


if __name__ == "__main__":
    unittest.main()
