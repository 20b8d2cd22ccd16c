#!/usr/bin/env python3
"""Records the expected/ part of golden folders from a build of the tool.

Usage: tests/record_golden.py TOOL FOLDER...

Each FOLDER holds args (one argument a line) and in/ (the input files). The tool runs in a scratch
folder with copies of the inputs; its console text becomes expected/stdout, its standard error
expected/stderr, its exit status expected/exit, and every file it created or changed goes to
expected/files/. Read what it wrote before committing it: the recording is only as right as the
build it came from.
"""

import os
import shutil
import subprocess
import sys
import tempfile


def record(tool, folder):
    with open(os.path.join(folder, "args"), encoding="latin-1") as f:
        args = [line.rstrip("\r\n") for line in f if line.rstrip("\r\n") != ""]
    inputs = os.path.join(folder, "in")
    expected = os.path.join(folder, "expected")
    shutil.rmtree(expected, ignore_errors=True)
    os.makedirs(os.path.join(expected, "files"))
    with tempfile.TemporaryDirectory() as scratch:
        before = {}
        if os.path.isdir(inputs):
            for root, _, names in os.walk(inputs):
                for name in names:
                    source = os.path.join(root, name)
                    relative = os.path.relpath(source, inputs)
                    target = os.path.join(scratch, relative)
                    os.makedirs(os.path.dirname(target), exist_ok=True)
                    shutil.copyfile(source, target)
                    with open(source, "rb") as f:
                        before[relative] = f.read()
        stdin_path = os.path.join(folder, "stdin")
        stdin = open(stdin_path, "rb") if os.path.exists(stdin_path) else subprocess.DEVNULL
        run = subprocess.run([tool] + args, cwd=scratch, stdin=stdin, capture_output=True)
        with open(os.path.join(expected, "stdout"), "wb") as f:
            f.write(run.stdout)
        if run.stderr:
            with open(os.path.join(expected, "stderr"), "wb") as f:
                f.write(run.stderr)
        with open(os.path.join(expected, "exit"), "w") as f:
            f.write("%d\n" % run.returncode)
        for root, _, names in os.walk(scratch):
            for name in names:
                path = os.path.join(root, name)
                relative = os.path.relpath(path, scratch)
                with open(path, "rb") as f:
                    data = f.read()
                if before.get(relative) == data:
                    continue
                target = os.path.join(expected, "files", relative)
                os.makedirs(os.path.dirname(target), exist_ok=True)
                with open(target, "wb") as f:
                    f.write(data)
    if not os.listdir(os.path.join(expected, "files")):
        os.rmdir(os.path.join(expected, "files"))


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    tool = os.path.abspath(sys.argv[1])
    for folder in sys.argv[2:]:
        record(tool, folder)


if __name__ == "__main__":
    main()
