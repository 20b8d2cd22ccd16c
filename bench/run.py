#!/usr/bin/env python3
"""Benchmark of sc61860dis, run by `make bench`.

Builds the tool in Release, generates the inputs (bench/gen.py) into bench/out/, runs the tool as a
user would (one whole process per run, in a scratch folder) on each case and prints one table:
median wall time over several runs, peak memory (/usr/bin/time -v), and the ratio to a floor
measured in the same run, the time `cp` needs for a file of the size of the case's output. The
same run times da65 and z80dasm on 64 KiB images of the same kind for other 8-bit CPUs.

Environment: BENCH_RUNS (runs per case, default 5), BENCH_SEED (input seed, default 61860).
"""

import os
import re
import shutil
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "bench", "out")
BUILD = os.path.join(ROOT, "build-release")
TOOL = os.path.join(BUILD, "sc61860dis")
ASSEMBLER = os.path.join(BUILD, "sc61860as")
RUNS = max(1, int(os.environ.get("BENCH_RUNS", "5")))
SEED = os.environ.get("BENCH_SEED", "61860")

# Goal on the dense 64 KiB image with the large symbol file.
FLOOR_LIMIT = 2.5
# Goal of the assembler on the source of that image, against the copy floor of its input.
ASSEMBLER_FLOOR_LIMIT = 2.0
# Flow tracing ("/f") on the dense 64 KiB image costs at most this much of the same run without.
FLOW_LIMIT = 1.5
# The "/html" page of the dense image against its listing, in the same run.
PAGE_LIMIT = 3.0
# A 64 KiB image as cassette audio (44.1 kHz, 16-bit, about 160 MB): written, and read back, in
# at most this many times the copy of the WAV file.
WAV_LIMIT = 4.0


def log(text):
    print(text, flush=True)


def ensure_tools():
    """Installs da65 (cc65), z80dasm and GNU time from Debian when they are missing."""
    wanted = {"da65": "cc65", "z80dasm": "z80dasm", "/usr/bin/time": "time"}
    missing = [pkg for exe, pkg in wanted.items() if shutil.which(exe) is None]
    if not missing:
        return
    log("Installing %s from Debian ..." % " ".join(missing))
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    install = ["apt-get", "install", "-y", "-qq"] + missing
    if subprocess.run(install, env=env, stdout=subprocess.DEVNULL).returncode != 0:
        subprocess.run(["apt-get", "update", "-qq"], env=env, check=True)
        subprocess.run(install, env=env, check=True, stdout=subprocess.DEVNULL)


def build():
    log("Building Release in %s ..." % os.path.relpath(BUILD, ROOT))
    subprocess.run(["cmake", "-S", ROOT, "-B", BUILD, "-DCMAKE_BUILD_TYPE=Release",
                    "-DSC_TESTS=OFF"], check=True, stdout=subprocess.DEVNULL)
    for target in ("sc61860dis", "sc61860as"):
        subprocess.run(["cmake", "--build", BUILD, "-j", "2", "--target", target], check=True,
                       stdout=subprocess.DEVNULL)


def spawn(argv, cwd, stdout_path):
    """Runs one process the way a shell would, standard output to a file and standard error
    dropped; returns (seconds, exit status)."""
    actions = [(os.POSIX_SPAWN_OPEN, 1, stdout_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC,
                0o644), (os.POSIX_SPAWN_OPEN, 2, os.devnull, os.O_WRONLY, 0)]
    old = os.getcwd()
    os.chdir(cwd)
    try:
        start = time.perf_counter()
        pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=actions)
        _, status, _ = os.wait4(pid, 0)
        elapsed = time.perf_counter() - start
    finally:
        os.chdir(old)
    return elapsed, os.waitstatus_to_exitcode(status)


def timed_peak(argv, cwd, stdout_path):
    """One run under GNU time: (seconds, maximum resident set size in KiB)."""
    report = os.path.join(cwd, ".time.txt")
    seconds, _ = spawn(["/usr/bin/time", "-v", "-o", report] + argv, cwd, stdout_path)
    with open(report) as f:
        match = re.search(r"Maximum resident set size \(kbytes\): (\d+)", f.read())
    os.remove(report)
    return seconds, int(match.group(1)) if match else 0


class Case:
    def __init__(self, name, folder, args, output, tool=None):
        self.name = name
        self.compare = False  # a disassembly, shown against da65 and z80dasm
        self.folder = folder
        self.args = args
        self.output = output
        self.tool = tool or TOOL
        self.times = []
        self.floor = []
        self.peak = 0
        self.size = 0
        self.floor_of = None  # the file whose copy is the floor; the output when None

    def argv(self):
        return [self.tool] + self.args


# A program slower than this is timed once (its run under GNU time), to spare the shared machine.
SLOW_SECONDS = 2.0


def measure(group, runs=None):
    """Times the cases of a group in turns, each followed by its copy floor, so that all of them
    see the same load on the shared machine. The files earlier groups wrote go to the disk
    first, so that their write-back does not fall into this group's timings."""
    os.sync()
    slow = []
    for case in group:
        cwd = os.path.join(OUT, "run", case.folder)
        case.cwd = cwd
        case.log = os.path.join(cwd, re.sub(r"[^A-Za-z0-9]+", "_", case.name) + ".console")
        # The first run warms the caches and gives the peak memory and the output whose size
        # sets the floor.
        seconds, case.peak = timed_peak(case.argv(), cwd, case.log)
        case.size = os.path.getsize(os.path.join(cwd, case.floor_of or case.output))
        case.floor_src = os.path.join(cwd, ".floor-%d.src" % id(case))
        with open(case.floor_src, "wb") as f:
            f.write(os.urandom(case.size))
        case.copy = ["/bin/cp", case.floor_src, case.floor_src + ".copy"]
        spawn(case.copy, cwd, os.devnull)
        if seconds > SLOW_SECONDS:
            case.times.append(seconds)
            slow.append(case)
    for _ in range(runs or RUNS):
        for case in group:
            if case not in slow:
                case.times.append(spawn(case.argv(), case.cwd, case.log)[0])
            case.floor.append(spawn(case.copy, case.cwd, os.devnull)[0])
    for case in group:
        os.remove(case.floor_src)
        os.remove(case.floor_src + ".copy")


def prepare():
    log("Generating inputs into %s ..." % os.path.relpath(OUT, ROOT))
    subprocess.run([sys.executable, os.path.join(ROOT, "bench", "gen.py"), OUT, "--seed", SEED],
                   check=True)
    run_dir = os.path.join(OUT, "run")
    shutil.rmtree(run_dir, ignore_errors=True)
    plain = os.path.join(run_dir, "plain")
    sym = os.path.join(run_dir, "sym")
    other = os.path.join(run_dir, "other")
    for folder in (plain, sym, other):
        os.makedirs(folder)
    for name in ("dense64.bin", "dense4k.bin", "startmove.bin"):
        shutil.copy(os.path.join(OUT, name), plain)
    for name in ("dense64.bin", "symbol.h", "areas.h"):
        shutil.copy(os.path.join(OUT, name), sym)
    for name in ("dense6502.bin", "densez80.bin"):
        shutil.copy(os.path.join(OUT, name), other)
    shutil.copy(os.path.join(OUT, "dense64.bin"), os.path.join(plain, "conv.bin"))
    shutil.copy(os.path.join(OUT, "dense64.txt"), os.path.join(plain, "fmt.txt"))
    shutil.copy(os.path.join(OUT, "dense64bmp.bmp"), os.path.join(plain, "fmt.bmp"))
    # The tool writes the other input formats itself; each must read back to the same bytes.
    ok = True
    for option, ext in (("/p", "pbf"), ("/bas", "bas"), ("/pj", "hex"), ("/hex", "ihx")):
        subprocess.run([TOOL, "conv.bin", "/adr", "0", option], cwd=plain,
                       stdout=subprocess.DEVNULL)
        made = os.path.join(plain, "conv." + ext)
        if not os.path.exists(made):
            log("  %s: the tool wrote no conv.%s" % (option, ext))
            ok = False
            continue
        os.replace(made, os.path.join(plain, "fmt." + ext))
    for ext, read_args in (("pbf", []), ("bas", ["/adr", "0"]), ("hex", []), ("ihx", []),
                           ("txt", ["/adr", "0"]), ("bmp", ["/adr", "0"])):
        source = os.path.join(plain, "fmt." + ext)
        if not os.path.exists(source):
            continue
        subprocess.run([TOOL, "fmt." + ext] + read_args + ["/b"], cwd=plain,
                       stdout=subprocess.DEVNULL)
        back = os.path.join(plain, "fmt.bin")
        same = os.path.exists(back) and open(back, "rb").read() == open(
            os.path.join(OUT, "dense64.bin"), "rb").read()
        if not same:
            log("  fmt.%s does not read back to dense64.bin" % ext)
            ok = False
    # Cassette audio of the 64 KiB image, read back.
    subprocess.run([TOOL, "conv.bin", "/adr", "0", "/wav"], cwd=plain, stdout=subprocess.DEVNULL)
    if os.path.exists(os.path.join(plain, "conv.wav")):
        os.replace(os.path.join(plain, "conv.wav"), os.path.join(plain, "tape.wav"))
        subprocess.run([TOOL, "tape.wav", "/b"], cwd=plain, stdout=subprocess.DEVNULL)
        back = os.path.join(plain, "tape.bin")
        if not (os.path.exists(back) and open(back, "rb").read() == open(
                os.path.join(OUT, "dense64.bin"), "rb").read()):
            log("  tape.wav does not read back to dense64.bin")
            ok = False
    else:
        log("  /wav: the tool wrote no conv.wav")
        ok = False
    if ok:
        log("  every input format reads back to the same 64 KiB")
    # The assembler's inputs: the source of the dense image with the large symbol file.
    for option in ("/nc", "/ac"):
        subprocess.run([TOOL, "dense64.bin", "/adr", "0", option], cwd=sym,
                       stdout=subprocess.DEVNULL)
        os.replace(os.path.join(sym, "dense64.s"), os.path.join(sym, "asm%s.s" % option[1:]))
    with open(os.path.join(OUT, "startmove.args")) as f:
        startmove_args = f.read().split()
    return startmove_args


def cases(startmove_args):
    listing = [
        Case("dense64 + symbol.h", "sym", ["dense64.bin", "/adr", "0"], "dense64.lst"),
        Case("dense64", "plain", ["dense64.bin", "/adr", "0"], "dense64.lst"),
        Case("dense4k", "plain", ["dense4k.bin", "/adr", "0"], "dense4k.lst"),
        Case("dense64 + symbol.h /ac /c /lo", "sym",
             ["dense64.bin", "/adr", "0", "/ac", "/c", "/lo"], "dense64.s"),
        Case("dense64 + symbol.h /nc /ntab /d", "sym",
             ["dense64.bin", "/adr", "0", "/nc", "/ntab", "/d"], "dense64.s"),
        Case("dense64 + symbol.h /img /ac", "sym", ["dense64.bin", "/adr", "0", "/img", "/ac"],
             "dense64.s"),
        Case("startmove /s (many passes)", "plain", ["startmove.bin"] + startmove_args,
             "startmove.lst"),
        Case("dense64 + symbol.h /f", "sym", ["dense64.bin", "/adr", "0", "/f"], "dense64.lst"),
        Case("dense64 /f", "plain", ["dense64.bin", "/adr", "0", "/f"], "dense64.lst"),
        Case("dense64 + symbol.h /html", "sym", ["dense64.bin", "/adr", "0", "/html"],
             "dense64.html"),
    ]
    for case in listing:
        case.compare = True
    convert = [Case("bin -> " + opt, "plain", ["conv.bin", "/adr", "0", opt], "conv." + ext)
               for opt, ext in (("/p", "pbf"), ("/bas", "bas"), ("/pj", "hex"),
                                ("/hex", "ihx"), ("/db", "lst"), ("/bmp", "bmp"))]
    read = [Case("read ." + ext + " -> /b", "plain", ["fmt." + ext] + extra + ["/b"], "fmt.bin")
            for ext, extra in (("pbf", []), ("bas", ["/adr", "0"]), ("hex", []), ("ihx", []),
                               ("txt", ["/adr", "0"]), ("bmp", ["/adr", "0"]))
            if os.path.exists(os.path.join(OUT, "run", "plain", "fmt." + ext))]
    others = [
        Case("da65 (6502, 64 KiB)", "other",
             ["--start-addr", "0", "-o", "dense6502.s", "dense6502.bin"], "dense6502.s",
             tool=shutil.which("da65")),
        Case("z80dasm (Z80, 64 KiB)", "other",
             ["-a", "-l", "-g", "0", "-t", "-o", "densez80.asm", "densez80.bin"], "densez80.asm",
             tool=shutil.which("z80dasm")),
    ]
    tape = [Case("bin -> /wav (44.1 kHz 16-bit)", "plain", ["conv.bin", "/adr", "0", "/wav"],
                 "conv.wav")]
    if os.path.exists(os.path.join(OUT, "run", "plain", "tape.wav")):
        case = Case("read .wav (44.1 kHz 16-bit) -> /b", "plain", ["tape.wav", "/b"], "tape.bin")
        case.floor_of = "tape.wav"
        tape.append(case)
    assemble = []
    for mode in ("nc", "ac"):
        case = Case("sc61860as dense64 + symbol.h /%s .s" % mode, "sym", ["asm%s.s" % mode],
                    "asm%s_as.bin" % mode, tool=ASSEMBLER)
        case.floor_of = "asm%s.s" % mode
        assemble.append(case)
    # End to end: disassemble, then assemble what was written.
    script = "%s dense64.bin /adr 0 /nc >/dev/null; %s dense64.s /o trip.bin" % (TOOL, ASSEMBLER)
    trip = Case("round trip dense64 + symbol.h /nc", "sym", ["-c", script], "dense64.s",
                tool="/bin/sh")
    assemble.append(trip)
    return listing, convert + read + tape + assemble, others


def ms(seconds):
    return seconds * 1000.0


def report(groups, da65, z80):
    log("")
    log("| case | output bytes | median ms | peak RSS KiB | cp floor ms | x floor | x da65 |"
        " x z80dasm |")
    log("|---|---:|---:|---:|---:|---:|---:|---:|")
    for group in groups:
        for case in group:
            median = statistics.median(case.times)
            floor = statistics.median(case.floor)
            vs = "| | "
            if case.compare:
                vs = "| %.3g | %.3g " % (median / da65, median / z80)
            log("| %s | %d | %.1f | %d | %.1f | %.2f %s|" % (
                case.name, case.size, ms(median), case.peak, ms(floor), median / floor, vs))


def main():
    ensure_tools()
    build()
    startmove_args = prepare()
    listing, formats, others = cases(startmove_args)
    goal, da65_case, z80_case = listing[0], others[0], others[1]
    log("Load average before: %.2f %.2f %.2f" % os.getloadavg())
    log("Timing %d runs per case (%d for the goal cases: the dense 64 KiB case with symbol.h and"
        " da65, the assembler on its sources) ..." % (RUNS, 2 * RUNS + 1))
    # The goal case and da65 in turns, with more runs: their ratio is the one that matters most.
    measure([goal, da65_case], 2 * RUNS + 1)
    # The assembler's goal cases, each with its own floor, in turns and with as many runs.
    assembler_goals = [case for case in formats if case.tool == ASSEMBLER]
    measure(assembler_goals, 2 * RUNS + 1)
    measure([z80_case])
    # The page in turns with the listing it is laid out from, so that both see the same load.
    page = next(case for case in listing if case.name.endswith("/html"))
    beside = Case(goal.name + " (beside /html)", goal.folder, goal.args, goal.output)
    measure([page, beside])
    for case in listing[1:] + formats:
        if case not in assembler_goals and case is not page:
            measure([case])
    for case in [goal, da65_case, z80_case] + listing[1:] + formats:
        log("  %-36s %9.1f ms" % (case.name, ms(statistics.median(case.times))))
    log("Load average after: %.2f %.2f %.2f" % os.getloadavg())
    da65 = statistics.median(da65_case.times)
    z80 = statistics.median(z80_case.times)
    report([listing, formats, others], da65, z80)

    median = statistics.median(goal.times)
    floor = statistics.median(goal.floor)
    log("")
    by_name = {case.name: case for case in listing}
    for traced, plain in (("dense64 + symbol.h /f", "dense64 + symbol.h"),
                          ("dense64 /f", "dense64")):
        ratio = statistics.median(by_name[traced].times) / statistics.median(by_name[plain].times)
        log("Flow, %s: %.2f x the run without /f (at most %.1f): %s" % (
            traced, ratio, FLOW_LIMIT, "met" if ratio <= FLOW_LIMIT else "MISSED"))
    ratio = statistics.median(page.times) / statistics.median(beside.times)
    log("Page, %s: %.2f x the listing's time (at most %.1f): %s" % (
        page.name, ratio, PAGE_LIMIT, "met" if ratio <= PAGE_LIMIT else "MISSED"))
    log("Goal, %s: %.2f x copy floor (at most %.1f): %s; %.2f x da65 (below 1): %s" % (
        goal.name, median / floor, FLOOR_LIMIT, "met" if median / floor <= FLOOR_LIMIT else
        "MISSED", median / da65, "met" if median < da65 else "MISSED"))
    for case in formats:
        if case.tool != ASSEMBLER:
            continue
        median = statistics.median(case.times)
        floor = statistics.median(case.floor)
        log("Goal, %s: %.2f x copy floor of its input (at most %.1f): %s" % (
            case.name, median / floor, ASSEMBLER_FLOOR_LIMIT,
            "met" if median / floor <= ASSEMBLER_FLOOR_LIMIT else "MISSED"))
    for case in formats:
        if "wav" not in case.name:
            continue
        median = statistics.median(case.times)
        floor = statistics.median(case.floor)
        log("Goal, %s: %.2f x copy floor of the WAV file (at most %.1f): %s" % (
            case.name, median / floor, WAV_LIMIT, "met" if median / floor <= WAV_LIMIT else
            "MISSED"))
    sym = os.path.join(OUT, "run", "sym")
    image = open(os.path.join(sym, "dense64.bin"), "rb").read()
    for made in ("asmnc_as.bin", "asmac_as.bin", "trip.bin"):
        path = os.path.join(sym, made)
        verdict = "not written (the assembler reported errors)"
        if os.path.exists(path):
            verdict = "the same image" if open(path, "rb").read() == image else "DIFFERENT bytes"
        log("Round trip to %s: %s" % (made, verdict))


if __name__ == "__main__":
    main()
