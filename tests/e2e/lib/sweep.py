"""Damages one installer (or one volume of a set) in every way a sweep asks
for and runs it each time in a sandbox of its own:

  sweep.py KIND DEST_ROOT TREE RUNNER ARCHIVE_START FILE [FILE...]

FILE... are the installer and its further volumes (the first is run);
ARCHIVE_START is where the archive begins in the first file (its module is
not damaged: a broken program proves nothing about the reader). RUNNER is
the command that runs an installer, given the installer's path, with the
current folder as the destination (tests/e2e/installer_sweep.sh).
Environment: SWEEP_CHANGES single-byte changes (spread over every file),
SWEEP_CUTS truncations (every one when "all"), SWEEP_TIMEOUT seconds per
run, SWEEP_INPUT what the run reads on standard input (a password).

Each run must end within its time with a defined exit code (not a sanitizer
report, a signal or a timeout), write nothing outside its destination, and
leave only complete files: each file there holds exactly the bytes of one
file of TREE. Prints one line per failure (at most 20) and a summary;
exits 1 when anything failed.
"""
import hashlib
import os
import random
import shutil
import subprocess
import sys

DEFINED = {0, 1, 2, 3, 5, 6, 8, 9, 255}


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha1(f.read()).hexdigest()


def main():
    kind, dest_root, tree, runner, start = sys.argv[1:6]
    files = sys.argv[6:]
    start = int(start)
    changes = int(os.environ.get("SWEEP_CHANGES", "40"))
    cuts_wanted = os.environ.get("SWEEP_CUTS", "20")
    timeout = float(os.environ.get("SWEEP_TIMEOUT", "30"))
    stdin_text = os.environ.get("SWEEP_INPUT", "").encode()
    complete = set()
    for folder, _, names in os.walk(tree):
        for n in names:
            complete.add(digest(os.path.join(folder, n)))

    originals = [open(f, "rb").read() for f in files]
    # Damage is spread over every file in proportion to its archive bytes.
    spans = [(i, start if i == 0 else 0, len(data)) for i, data in enumerate(originals)]
    total = sum(end - begin for _, begin, end in spans)
    rng = random.Random("%s-%d" % (kind, total))

    def locate(offset):
        for i, begin, end in spans:
            if offset < end - begin:
                return i, begin + offset
            offset -= end - begin
        raise ValueError(offset)

    cases = []
    for _ in range(changes):
        i, at = locate(rng.randrange(total))
        cases.append(("change", i, at, rng.randrange(1, 256)))
    cut_points = range(total) if cuts_wanted == "all" else \
        sorted(rng.sample(range(total), min(int(cuts_wanted), total)))
    for offset in cut_points:
        i, at = locate(offset)
        cases.append(("cut", i, at, 0))

    failures = []
    sandbox = os.path.join(dest_root, "sandbox")
    # First undamaged: it must install the whole tree, or the damaged runs
    # would prove nothing.
    cases.insert(0, ("none", 0, 0, 0))
    for case_number, (how, i, at, value) in enumerate(cases):
        data = bytearray(originals[i])
        if how == "change":
            data[at] ^= value
        elif how == "cut":
            del data[at:]
        with open(files[i], "wb") as f:
            f.write(data)
        shutil.rmtree(sandbox, ignore_errors=True)
        dest = os.path.join(sandbox, "dest")
        os.makedirs(os.path.join(sandbox, "tmp"))
        os.makedirs(dest)
        env = dict(os.environ, TMPDIR=os.path.join(sandbox, "tmp"), HOME=sandbox)
        label = "%s %s file %d at %d (^%d)" % (kind, how, i + 1, at, value)
        try:
            run = subprocess.run([runner, files[0]], cwd=dest, env=env, input=stdin_text,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=timeout)
            code = run.returncode
            report = run.stderr.decode("utf-8", "replace")
        except subprocess.TimeoutExpired:
            code, report = None, ""
        with open(files[i], "wb") as f:
            f.write(originals[i])
        problem = None
        if code is None:
            problem = "no end within %g s" % timeout
        elif code not in DEFINED or "Sanitizer" in report or "runtime error" in report:
            problem = "exit code %s %s" % (code, " ".join(report.split("\n")[-3:])[-300:])
        else:
            outside = sorted(set(os.listdir(dest_root)) - {"sandbox"}) + \
                sorted(set(os.listdir(sandbox)) - {"dest", "tmp"}) + \
                [os.path.join("tmp", n) for n in os.listdir(os.path.join(sandbox, "tmp"))]
            if outside:
                problem = "written outside the destination: %s" % outside[:3]
            for folder, _, names in os.walk(dest):
                for n in names:
                    p = os.path.join(folder, n)
                    if not os.path.islink(p) and digest(p) not in complete:
                        problem = "a partial or wrong file left: %s (exit %d)" % (os.path.relpath(p, dest), code)
                        break
                if problem:
                    break
        if how == "none" and not problem:
            installed = subprocess.run(["diff", "-r", "-q", tree, dest], stdout=subprocess.PIPE).stdout
            if code != 0 or installed:
                problem = "the undamaged installer did not install the tree (exit %s) %s" % (code, installed[:200])
        if problem:
            failures.append("%s: %s" % (label, problem))
            print("FAIL " + failures[-1], flush=True)
            if len(failures) >= 20:
                break
    shutil.rmtree(sandbox, ignore_errors=True)
    print("%s: %d runs, %d failure(s)" % (kind, len(cases), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
