#!/usr/bin/env python3
"""tools/prove and tools/prove-step as a user meets them: every input gets
its exit status (0 proven, 1 not prime, 2 bad usage or not a number, 3 no
proof, 130, 143 and 129 after SIGINT, SIGTERM and SIGHUP) and its message,
never a traceback; a run that ends early leaves no process, segment, work
folder or output file behind. Every process a test starts has a timeout.

    tests/tools/test_prove_answers.py BINDIR [unittest options]

BINDIR holds the built kzctl and workers. The proofs the tables start are
of small primes; the signal cases stop a 250-digit proof (a 1,000-digit
step of prove-step) early, or the first build of a checkout copied without
its build tree, with a fake cmake.
"""
import errno
import glob
import importlib.machinery
import importlib.util
import os
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PROVE = os.path.join(SOURCE, "tools", "prove")
PROVE_STEP = os.path.join(SOURCE, "tools", "prove-step")
sys.path.insert(0, os.path.join(SOURCE, "tools"))

import kzcontrol as kz  # noqa: E402

BIN = None  # from the command line
TIMEOUT = 120  # seconds for one run of the tool
PROGRAMS = ("kzctl", "order-worker", "curve-worker", "verify-worker")

P20 = "100000000000000000039"           # a prime above 2^64: one or two steps
P100 = str(10**99 + 289)                # 17 curve steps in about a second; its --pari text has 2,846 bytes
P250 = str(10**249 + 1291)              # a prime whose proof lasts seconds
# A file-size limit (RLIMIT_FSIZE, bytes) below the --pari text of P100 and
# far above the job files its proof writes (below 512 bytes).
P100_FILE_LIMIT = 2048
ABOVE_SLOTS = str(2**kz.MAX_N_BITS)     # the least N the slots refuse (49,995 digits)
# Ways a standard output fails: descriptor 1 closed, a full device, a pipe
# whose reader has gone.
CLOSED, FULL, GONE = "closed", "/dev/full", "a pipe whose reader has gone"
# kzctl's Status sentinel, which no message may show as a status.
STATUS_SENTINEL = str(0x5354415455533F3F)


def load_prove():
    loader = importlib.machinery.SourceFileLoader("prove_tool", PROVE)
    spec = importlib.util.spec_from_loader("prove_tool", loader)
    module = importlib.util.module_from_spec(spec)
    loader.exec_module(module)
    return module


def cmdline(pid):
    """The command line of process pid, its arguments joined by NULs; empty
    once it has gone."""
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            return f.read().decode(errors="replace")
    except OSError:
        return ""


def processes_with(text):
    """Pids of the processes whose command line holds text."""
    return [int(e) for e in os.listdir("/proc") if e.isdigit() and text in cmdline(int(e))]


def segments_made_by(pids):
    with open("/proc/sysvipc/shm") as f:
        rows = [line.split() for line in f.readlines()[1:]]
    return [r[1] for r in rows if int(r[4]) in pids]


class Sandbox(unittest.TestCase):
    """A private TMPDIR and a bin folder of links to the programs, so that
    the run's processes are found by that folder's name."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="test-prove-")
        self.tmp = os.path.join(self.dir, "tmp")
        self.bin = os.path.join(self.dir, "bin")
        os.mkdir(self.tmp)
        os.mkdir(self.bin)
        for name in PROGRAMS:
            os.symlink(os.path.join(BIN, name), os.path.join(self.bin, name))
        self.env = dict(os.environ, TMPDIR=self.tmp)

    def tearDown(self):
        shutil.rmtree(self.dir)

    def prove(self, args, bindir=None, tool=PROVE, **options):
        return subprocess.run([sys.executable, tool, "--bin", bindir or self.bin] + args, capture_output=True,
                              text=True, timeout=TIMEOUT, env=self.env, **options)

    def fake_bin(self, fakes):
        """A bin folder of links to the programs, but for the names in fakes,
        which are shell scripts with the given text."""
        path = tempfile.mkdtemp(prefix="fake-", dir=self.dir)
        for name in PROGRAMS:
            if name in fakes:
                with open(os.path.join(path, name), "w") as f:
                    f.write("#!/bin/sh\n" + fakes[name])
                os.chmod(os.path.join(path, name), 0o755)
            else:
                os.symlink(os.path.join(BIN, name), os.path.join(path, name))
        return path

    def run_failing(self, fd, tool, args, how):
        """A run of tool whose standard output (fd 1) or standard error
        (fd 2) fails as how says (CLOSED, FULL or GONE); the other one is
        captured."""
        argv = [sys.executable, tool, "--bin", self.bin] + args
        failing, other = ("stdout", "stderr") if fd == 1 else ("stderr", "stdout")
        run = {other: subprocess.PIPE, "text": True, "timeout": TIMEOUT, "env": self.env}
        if how == CLOSED:
            return subprocess.run(["sh", "-c", 'exec "$@" %d>&-' % fd, "sh"] + argv, **run)
        if how == FULL:
            with open(FULL, "w") as f:
                return subprocess.run(argv, **{failing: f}, **run)
        r, w = os.pipe()
        os.close(r)
        try:
            return subprocess.run(argv, **{failing: w}, **run)
        finally:
            os.close(w)

    def start(self, tool, args, bindir=None, count=2):
        """A run of tool, once count processes of bindir live (kzctl and a
        process of the run beside it, a worker or a held prime table); the
        pids seen."""
        bindir = bindir or self.bin
        p = subprocess.Popen([sys.executable, tool, "--bin", bindir] + args, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True, env=self.env)
        deadline = time.monotonic() + TIMEOUT
        pids = []
        while time.monotonic() < deadline and p.poll() is None:
            pids = processes_with(bindir)
            if len(pids) >= count:
                break
            time.sleep(0.01)
        if len(pids) < count:
            p.kill()
            p.communicate(timeout=TIMEOUT)
            self.fail("the run started no kzctl and worker")
        return p, pids

    def assertStopsCleanly(self, tool, args, name, outputs=()):
        """SIGINT, SIGTERM and SIGHUP end a run of tool with 130, 143 and 129,
        one line on standard error and nothing left behind."""
        for signum in kz.STOP_SIGNALS:
            with self.subTest(signal=signum.name):
                p, pids = self.start(tool, args)
                time.sleep(0.2)
                p.send_signal(signum)
                out, err = p.communicate(timeout=TIMEOUT)
                self.assertStoppedBy(name, p, err, (signum,))
                for path in outputs:
                    self.assertFalse(os.path.exists(path))
                self.assertNothingLeft(pids)
                yield out

    def assertStoppedBy(self, name, p, err, signals=kz.STOP_SIGNALS):
        """The run p of tool name ended by one of signals: its status and its
        one line."""
        by = [s for s in signals if p.returncode == 128 + s]
        self.assertEqual(len(by), 1, "exit status %s: %s" % (p.returncode, err))
        self.assertEqual(err, "%s: stopped by %s; the run's processes, segments and files are removed\n"
                         % (name, by[0].name))

    def assertNothingLeft(self, pids=(), bindir=None):
        bindir = bindir or self.bin
        deadline = time.monotonic() + 30
        while processes_with(bindir) and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(processes_with(bindir), [], "processes of the run are left")
        self.assertEqual(segments_made_by(set(pids)), [], "segments of the run are left")
        self.assertEqual(os.listdir(self.tmp), [], "files of the run are left in TMPDIR")


class Answers(Sandbox):
    def test_every_input_has_its_exit_status(self):
        unwritable = os.path.join(self.dir, "no-such-folder", "cert.gp")
        same, link = os.path.join(self.dir, "both.out"), os.path.join(self.dir, "link.out")
        fifo = os.path.join(self.dir, "fifo")  # nobody reads it: opening it would wait for ever
        rows = [
            # (arguments, exit status, fragment of standard error, or of the certificate for 0)
            (["2"], 0, "final: 2 is prime"),
            ([" 101\n"], 0, "final: 101 is prime"),
            ([P20], 0, "N = %s\nsteps = " % P20),
            (["1"], 1, "N = 1 is not prime (below 2)"),
            (["0"], 1, "N = 0 is not prime (below 2)"),
            (["3215031751"], 1, "is not prime (composite)"),         # strong pseudoprime to 2, 3, 5, 7
            (["318665857834031151167461"], 1, "is not prime (composite)"),   # ... to 2..37
            (["3317044064679887385961981"], 1, "is not prime (composite)"),  # ... to 2..41
            (["4891213435997843903539051736146148022499585561189089549243583334848983750866890171"], 1,
             "(82 digits) is not prime (composite)"),
            (["--", "-7"], 2, "not a number: '-7'"),
            (["+7"], 2, "not a number: '+7'"),
            (["\u00b2"], 2, "not a number: '\u00b2'"),
            (["\u0663"], 2, "not a number: '\u0663'"),
            (["\uff11\uff10\uff11"], 2, "not a number: '\uff11\uff10\uff11'"),
            ([""], 2, "not a number: ''"),
            (["12a"], 2, "not a number: '12a'"),
            (["1_000"], 2, "not a number: '1_000'"),
            ([ABOVE_SLOTS], 2, "N is too large (49995 digits, 166079 bits): the workers' number slots (2595 limbs "
                               "of 64 bits) take N below 2^166078, at most 49995 digits"),
            (["--pari", unwritable, P20], 2, "cannot write --pari %s: No such file or directory" % unwritable),
            (["--pari", self.dir, P20], 2, "cannot write --pari %s: Is a directory" % self.dir),
            (["--pari", fifo, P20], 2, "cannot write --pari %s: No such device or address" % fifo),
            (["--stats", unwritable, P20], 2, "cannot write --stats"),
            (["--pari", same, "--stats", same, P20], 2,
             "--stats %s is the file of --pari %s: give each output a file of its own" % (same, same)),
            (["--pari", same, "--stats", link, P20], 2, "--stats %s is the file of --pari %s" % (link, same)),
            (["--primes", "-5", P20], 2, "argument --primes: must lie in 1..203280221 (the primes below 2^32), not -5"),
            (["--primes", "0", P20], 2, "argument --primes: must lie in 1..203280221"),
            (["--primes", "203280222", P20], 2, "argument --primes: must lie in 1..203280221"),
            (["--primes", "many", P20], 2, "invalid int value: 'many'"),
            (["--primes", "1", P20], 0, "final: "),
            (["--primes", "203280221", "101"], 0, "final: 101 is prime"),
            (["--bin", os.path.join(self.dir, "nonexistent"), P20], 2,
             "prove: kzctl not found in %s: --bin must name the bin folder of a build tree (build/bin)"
             % os.path.join(self.dir, "nonexistent")),
        ]
        os.symlink(same, link)
        os.mkfifo(fifo)
        for args, code, fragment in rows:
            with self.subTest(args=[kz.shown(a) for a in args]):
                r = self.prove(["--quiet"] + args)
                self.assertEqual(r.returncode, code, r.stderr)
                self.assertNotIn("Traceback", r.stderr)
                self.assertIn(fragment, r.stdout if code == 0 else r.stderr)
                if code != 0:
                    self.assertEqual(r.stdout, "", "no certificate")
                self.assertEqual(os.listdir(self.tmp), [])
                self.assertFalse(os.path.exists(same), "an output file the run made is left")

    def test_a_dead_controller_is_no_proof(self):
        fake = os.path.join(self.dir, "fake")
        os.mkdir(fake)
        for name in PROGRAMS:
            with open(os.path.join(fake, name), "w") as f:
                f.write("#!/bin/sh\nexit 1\n")
            os.chmod(os.path.join(fake, name), 0o755)
        for args in ([P20], ["--ecpp-only", P20]):
            with self.subTest(args=args):
                r = self.prove(["--quiet"] + args, fake)
                self.assertEqual(r.returncode, 3, r.stderr)
                self.assertIn("prove: NOT PROVEN: kzctl", r.stderr)
                self.assertNotIn("Traceback", r.stderr)
                self.assertEqual(os.listdir(self.tmp), [])

    def test_help_names_only_its_own_options(self):
        r = self.prove(["--help"])
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("split the curve worker's time into its phases", r.stdout)
        self.assertNotIn("--watch", r.stdout)

    def test_a_worker_that_writes_no_status_is_named_so(self):
        rows = [
            ({"verify-worker": "exit 0\n"},
             "prove: NOT PROVEN: the verify worker did not accept step 1 (the worker wrote no status, exit status 0)"),
            ({"verify-worker": "kill -9 $$\n"},
             "(the worker wrote no status, ended by signal 9)"),
            ({"order-worker": "exit 0\n"},
             "prove: NOT PROVEN: the order worker computed no roots (the worker wrote no status, exit status 0)"),
        ]
        for fakes, fragment in rows:
            with self.subTest(fakes=fakes):
                r = self.prove(["--quiet", P20], self.fake_bin(fakes))
                self.assertEqual(r.returncode, 3, r.stderr)
                self.assertIn(fragment, r.stderr)
                self.assertNotIn(STATUS_SENTINEL, r.stderr)
                self.assertEqual(os.listdir(self.tmp), [])

    def test_a_failed_output_keeps_the_others(self):
        """The certificate goes to standard output first, then the files;
        one that fails is named, with exit status 2, and the others hold
        their text."""
        for failing, other in (("--stats", "--pari"), ("--pari", "--stats")):
            with self.subTest(failing=failing):
                path = os.path.join(self.dir, "out")
                r = self.prove(["--quiet", failing, "/dev/full", other, path, P20])
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertEqual(r.stderr, "prove: cannot write %s /dev/full: No space left on device\n" % failing)
                self.assertIn("N = %s\nsteps = " % P20, r.stdout)
                with open(path) as f:
                    self.assertTrue(f.read().startswith("[[%s," % P20 if other == "--pari" else "{"))
                os.unlink(path)
        pari = os.path.join(self.dir, "cert.gp")
        out = self.run_failing(1, PROVE, ["--quiet", "--pari", pari, P20], GONE)
        self.assertEqual(out.returncode, 2, out.stderr)
        self.assertEqual(out.stderr, "prove: cannot write standard output: Broken pipe\n")
        with open(pari) as f:
            self.assertTrue(f.read().startswith("[[%s," % P20))

    def test_standard_output_is_no_output_file(self):
        cert = os.path.join(self.dir, "cert.txt")
        with open(cert, "w") as f:
            r = subprocess.run([sys.executable, PROVE, "--bin", self.bin, "--quiet", "--pari", cert, P20], stdout=f,
                               stderr=subprocess.PIPE, text=True, timeout=TIMEOUT, env=self.env)
        self.assertEqual(r.returncode, 2, r.stderr)
        self.assertEqual(r.stderr, "prove: --pari %s is standard output, which takes the certificate: give it a file "
                                   "of its own\n" % cert)

    def test_a_standard_output_that_fails_is_named(self):
        """Exit status 2 and one line that names standard output, never 1
        (composite) after a traceback; nothing of the run is left."""
        stats = os.path.join(self.dir, "stats.json")
        closed, full, gone = ("cannot write standard output: %s\n" % os.strerror(e)
                              for e in (errno.EBADF, errno.ENOSPC, errno.EPIPE))
        rows = [
            # (tool, arguments, how standard output fails, standard error after the tool's name)
            (PROVE, ["--quiet", P20], CLOSED, closed),
            (PROVE, ["--quiet", "--stats", stats, P20], CLOSED, closed),  # the file would take descriptor 1
            (PROVE, ["--quiet", P20], FULL, full),
            (PROVE, ["--quiet", P20], GONE, gone),
            (PROVE, ["--help"], FULL, full),  # print() leaves the text in a buffer, flushed at the end
            (PROVE_STEP, [P20], CLOSED, closed),
            (PROVE_STEP, [P20], FULL, full),
            (PROVE_STEP, [P20], GONE, gone),
        ]
        for tool, args, stdout, message in rows:
            name = os.path.basename(tool)
            with self.subTest(tool=name, args=args, stdout=stdout):
                r = self.run_failing(1, tool, args, stdout)
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertEqual(r.stderr, "%s: %s" % (name, message))
                self.assertFalse(os.path.exists(stats))
                self.assertNothingLeft()

    def test_a_standard_error_that_fails_changes_no_answer(self):
        """Progress and messages that cannot be written are dropped: the run
        answers as it would, certificate and exit status alike."""
        rows = [
            # (tool, arguments, how standard error fails, exit status, fragment of standard output)
            (PROVE, [P20], FULL, 0, "N = %s\nsteps = " % P20),
            (PROVE, [P20], CLOSED, 0, "N = %s\nsteps = " % P20),
            (PROVE, [P20], GONE, 0, "N = %s\nsteps = " % P20),
            (PROVE, ["3215031751"], FULL, 1, ""),
            (PROVE, ["12a"], FULL, 2, ""),
            (PROVE_STEP, [P20], FULL, 0, "VERDICT: step verified"),
            (PROVE_STEP, [P20], CLOSED, 0, "VERDICT: step verified"),
        ]
        for tool, args, stderr, code, fragment in rows:
            with self.subTest(tool=os.path.basename(tool), args=args, stderr=stderr):
                r = self.run_failing(2, tool, args, stderr)
                self.assertEqual(r.returncode, code)
                self.assertIn(fragment, r.stdout)
                self.assertNothingLeft()

    def test_a_failure_of_the_tool_is_status_2_and_one_line(self):
        """The kzctl of this run puts a folder into the work folder, which
        holds files only: removing it fails after the proof. That is the
        tool's failure, never the answer 1 ("not prime") of a traceback."""
        fake = self.fake_bin({"kzctl": 'for d in "$TMPDIR"/%s*; do mkdir -p "$d/folder"; done\nexec %s "$@"\n'
                                       % (kz.WORK_DIR_PREFIX, os.path.join(BIN, "kzctl"))})
        r = self.prove(["--quiet", P20], fake)
        self.assertEqual(r.returncode, 2, r.stderr)
        self.assertRegex(r.stderr, r"^prove: failed: IsADirectoryError: [^\n]*'folder'\n$")
        self.assertEqual(r.stdout, "", "no certificate")

    def test_output_files(self):
        """Written after a proof; a failed run removes the file it made and
        leaves one that was there untouched, also when the failure is the
        write itself (at the file-size limit): the text goes to a temporary
        file beside it, which takes its place only once written whole. A
        file keeps its permission bits, and a symbolic link stays a link to
        the file that gets the text."""
        pari, stats = os.path.join(self.dir, "cert.gp"), os.path.join(self.dir, "stats.json")
        r = self.prove(["--quiet", "--pari", pari, "--stats", stats, "3215031751"])
        self.assertEqual(r.returncode, 1)
        self.assertFalse(os.path.exists(pari) or os.path.exists(stats))
        with open(pari, "w") as f:
            f.write("old\n")
        r = self.prove(["--quiet", "--pari", pari, "12a"])
        self.assertEqual(r.returncode, 2)
        with open(pari) as f:
            self.assertEqual(f.read(), "old\n")
        old = bytes(range(256)) * 19 + bytes(136)  # 5,000 bytes, more than the limit lets a write make
        with open(pari, "wb") as f:
            f.write(old)
        r = self.prove(["--quiet", "--pari", pari, P100],
                       preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (P100_FILE_LIMIT,) * 2))
        self.assertEqual(r.returncode, 2, r.stderr)
        self.assertEqual(r.stderr, "prove: cannot write --pari %s: File too large\n" % pari)
        with open(pari, "rb") as f:
            self.assertEqual(f.read(), old)
        self.assertEqual(sorted(os.listdir(self.dir)), ["bin", "cert.gp", "tmp"], "a temporary file is left")
        os.chmod(pari, 0o640)
        target = os.path.join(self.dir, "stats-target.json")
        with open(target, "w") as f:
            f.write("old\n")
        os.symlink(target, stats)
        r = self.prove(["--quiet", "--pari", pari, "--stats", stats, P20])
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(pari) as f:
            self.assertTrue(f.read().startswith("[[%s," % P20))
        self.assertEqual(os.stat(pari).st_mode & 0o7777, 0o640)
        self.assertEqual(os.readlink(stats), target)
        with open(target) as f:
            self.assertIn('"digits": 21', f.read())


class SmallN(unittest.TestCase):
    def test_below_2_64_no_worker_runs(self):
        prove = load_prove()

        class NoWorkers:
            times, profile = {}, False

            def __getattr__(self, name):
                raise AssertionError("a worker is asked for N below 2^64")
        args, _ = prove.parse_args(["2"])
        for n in (2, 101, 2**64 - 59):
            proof = prove.prove(NoWorkers(), n, args, lambda text: None)
            self.assertEqual((proof.steps, proof.final), ([], n))


class Signals(Sandbox):
    def test_stop_signals_end_the_run_and_remove_what_it_made(self):
        """A stop removes the output file the run made and leaves one that
        was there as it was."""
        pari, stats = os.path.join(self.dir, "cert.gp"), os.path.join(self.dir, "stats.json")
        with open(stats, "w") as f:
            f.write("old\n")
        for out in self.assertStopsCleanly(PROVE, ["--quiet", "--pari", pari, "--stats", stats, P250], "prove",
                                           [pari]):
            self.assertEqual(out, "")
            with open(stats) as f:
                self.assertEqual(f.read(), "old\n")
            self.assertEqual(sorted(os.listdir(self.dir)), ["bin", "stats.json", "tmp"])

    def test_two_stop_signals_close_together(self):
        """SIGINT and SIGTERM one right after the other (Ctrl-C meeting a
        supervisor's stop): one of them ends the run with its status and
        line, and the other is ignored while the run cleans up. (Which one
        decides when both wait for the process at once is the kernel's
        order of delivery.)"""
        for tool, args in ((PROVE, ["--quiet", P250]), (PROVE_STEP, [])):
            with self.subTest(tool=os.path.basename(tool)):
                p, pids = self.start(tool, args)
                os.kill(p.pid, signal.SIGINT)
                os.kill(p.pid, signal.SIGTERM)
                out, err = p.communicate(timeout=TIMEOUT)
                self.assertStoppedBy(os.path.basename(tool), p, err)
                self.assertNothingLeft(pids)

    def test_two_stop_signals_while_kzctl_writes_an_answer_nobody_reads(self):
        """kzctl writes an answer without end (as a long list of classes
        would be) and the run stops reading it on the first signal: the
        cleanup kills kzctl, blocked in its write, and never waits on it."""
        fake = self.fake_bin({"kzctl": 'if [ "$1" = primes ]; then echo primes_id=1; exec cat >/dev/null; fi\n'
                                       'read line\nwhile :; do echo classes=3,1,1; done\n'})
        for tool, args in ((PROVE, ["--quiet", P250]), (PROVE_STEP, [P250])):
            with self.subTest(tool=os.path.basename(tool)):
                p, pids = self.start(tool, args, fake, count=2 if tool == PROVE else 1)
                time.sleep(0.3)  # the answer fills the pipe
                os.kill(p.pid, signal.SIGINT)
                os.kill(p.pid, signal.SIGTERM)
                out, err = p.communicate(timeout=TIMEOUT)
                self.assertStoppedBy(os.path.basename(tool), p, err)
                self.assertNothingLeft(pids, fake)

    def test_a_stop_signal_as_the_tool_starts(self):
        """Started as a command, the tool has the stop signals held back from
        the start of the interpreter until its handlers are set: one that
        lands meanwhile ends the run with its status and line, never with a
        traceback or the status 1. One that lands before env has blocked
        them ends env by the signal itself, before anything is made."""
        for i, delay in enumerate(range(0, 120, 6)):
            tool, args = ((PROVE, ["--quiet", P250]), (PROVE_STEP, []))[i % 2]
            signum = kz.STOP_SIGNALS[i // 2 % len(kz.STOP_SIGNALS)]
            with self.subTest(tool=os.path.basename(tool), delay_ms=delay, signal=signum.name):
                p = subprocess.Popen([tool, "--bin", self.bin] + args, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True, env=self.env)
                time.sleep(delay / 1000)
                p.send_signal(signum)
                out, err = p.communicate(timeout=TIMEOUT)
                if p.returncode == -signum:
                    self.assertEqual(err, "")
                else:
                    self.assertStoppedBy(os.path.basename(tool), p, err, (signum,))
                self.assertNotIn("VERDICT", out)
                self.assertNothingLeft()

    def test_a_stop_signal_the_caller_ignores_stays_ignored(self):
        """A command started in the background of a shell script has SIGINT
        ignored, one started under nohup SIGHUP; so has the tool then, from
        its start to its end."""
        for signum in (signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal=signum.name):
                p = subprocess.Popen([PROVE, "--bin", self.bin, "--quiet", P20], stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True, env=self.env,
                                     preexec_fn=lambda: signal.signal(signum, signal.SIG_IGN))
                for delay in (0.0, 0.05, 0.2):
                    time.sleep(delay)
                    p.send_signal(signum)  # nothing once the run has ended
                out, err = p.communicate(timeout=TIMEOUT)
                self.assertEqual(p.returncode, 0, err)
                self.assertIn("N = %s\nsteps = " % P20, out)
                self.assertNothingLeft()

    def test_after_sigkill_the_next_run_removes_the_work_folder(self):
        # The proof holds a prime table beside kzctl serve.
        p, pids = self.start(PROVE, ["--quiet", "--pari", os.path.join(self.dir, "cert.gp"), P250])
        p.kill()
        p.communicate(timeout=TIMEOUT)
        self.assertEqual(len(os.listdir(self.tmp)), 1)
        self.assertTrue(os.listdir(self.tmp)[0].startswith(kz.WORK_DIR_PREFIX))
        r = self.prove(["--quiet", P20])
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertNothingLeft(pids)  # kzctl ends once its input ends


class FirstBuild(Sandbox):
    """A run in a checkout without a build tree builds the programs first,
    here with a fake cmake on the PATH whose compiler writes its temporary
    file into its TMPDIR and runs until it is stopped."""

    def setUp(self):
        super().setUp()
        self.root = os.path.join(self.dir, "checkout")
        os.makedirs(os.path.join(self.root, "tools"))
        for name in ("prove", "prove-step", "kzcontrol.py"):
            shutil.copy(os.path.join(SOURCE, "tools", name), os.path.join(self.root, "tools"))
        self.cmake = os.path.join(self.dir, "cmake-bin")
        os.mkdir(self.cmake)
        self.env["PATH"] = self.cmake + os.pathsep + self.env["PATH"]
        self.addCleanup(self.kill_fake_build)
        self.announce = "building the programs first (cmake, Release, in %s/build)...\n" % self.root

    def kill_fake_build(self):
        """What a failing run leaves of the fake build goes with the test."""
        for pid in processes_with(self.cmake):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass

    def fake_cmake(self, text):
        for name, script in (("cmake", text), ("cc1", ': > "$TMPDIR/cc1.s"\nwhile :; do sleep 1; done\n')):
            with open(os.path.join(self.cmake, name), "w") as f:
                f.write("#!/bin/sh\n" + script)
            os.chmod(os.path.join(self.cmake, name), 0o755)

    def test_a_stop_during_the_build_ends_it(self):
        """SIGTERM to the tool alone (kill PID): the build, run in a group
        of its own, is ended with it, and its temporary files go. Standard
        error is a file, which a build left running would hold open as a
        pipe's writer would."""
        self.fake_cmake('"$(dirname "$0")/cc1" &\nwait\n')
        for tool, args in (("prove", ["--quiet", P20]), ("prove-step", [])):
            with self.subTest(tool=tool), tempfile.TemporaryFile("w+") as err:
                p = subprocess.Popen([sys.executable, os.path.join(self.root, "tools", tool)] + args,
                                     stdout=subprocess.DEVNULL, stderr=err, text=True, env=self.env)
                deadline = time.monotonic() + TIMEOUT
                while not glob.glob(os.path.join(self.tmp, "**", "cc1.s"), recursive=True):
                    if time.monotonic() > deadline or p.poll() is not None:
                        p.kill()
                        p.wait(timeout=TIMEOUT)
                        self.fail("the compiler never ran")
                    time.sleep(0.01)
                p.send_signal(signal.SIGTERM)
                p.wait(timeout=TIMEOUT)
                err.seek(0)
                text = err.read()
                self.assertTrue(text.startswith(self.announce), text)
                self.assertStoppedBy(tool, p, text[len(self.announce):], (signal.SIGTERM,))
                self.assertNothingLeft(bindir=self.cmake)

    def test_a_failed_build_leaves_nothing(self):
        """A build that fails ends the run with 2 and the way to build, and
        its temporary folder goes with what the compiler left in it."""
        self.fake_cmake(': > "$TMPDIR/cc1.s"\nexit 1\n')
        bindir = os.path.join(self.root, "build", "bin")
        r = self.prove(["--quiet", P20], bindir, os.path.join(self.root, "tools", "prove"))
        self.assertEqual(r.returncode, 2, r.stderr)
        self.assertIn("prove: kzctl not found in %s and it could not be built" % bindir, r.stderr)
        self.assertNothingLeft(bindir=self.cmake)


class ProveStepAnswers(Sandbox):
    """tools/prove-step answers as tools/prove does, for what they share."""

    def test_every_input_has_its_exit_status(self):
        nonexistent = os.path.join(self.dir, "nonexistent")
        rows = [
            # (arguments, fake programs, exit status, stream, fragment)
            ([P20], {}, 0, "stdout", "VERDICT: step verified"),
            (["--primes", "-5", P20], {}, 2, "stderr",
             "argument --primes: must lie in 1..203280221 (the primes below 2^32), not -5"),
            (["--primes", "0", P20], {}, 2, "stderr", "argument --primes: must lie in 1..203280221"),
            (["--primes", "203280222", P20], {}, 2, "stderr", "argument --primes: must lie in 1..203280221"),
            (["--primes", "many", P20], {}, 2, "stderr", "invalid int value: 'many'"),
            (["12a"], {}, 2, "stderr", "prove-step: not a number: '12a'"),
            ([ABOVE_SLOTS], {}, 2, "stderr", "prove-step: N is too large (49995 digits"),
            (["1000003"], {}, 2, "stderr", "prove-step: N = 1000003 is too small for this demo"),
            (["3317044064679887385961981"], {}, 1, "stderr", "is not prime (composite)"),
            (["--bin", nonexistent, P20], {}, 2, "stderr",
             "prove-step: kzctl not found in %s: --bin must name the bin folder" % nonexistent),
            ([P20], {"verify-worker": "exit 0\n"}, 3, "stdout",
             "VERDICT: step REJECTED by the verify worker (the worker wrote no status, exit status 0)"),
            ([P20], {"curve-worker": "exit 0\n"}, 3, "stderr",
             "prove-step: NOT PROVEN: the curve worker found no witness (the worker wrote no status, exit status 0)"),
        ]
        for args, fakes, code, stream, fragment in rows:
            with self.subTest(args=[kz.shown(a) for a in args], fakes=fakes):
                r = self.prove(args, self.fake_bin(fakes) if fakes else None, PROVE_STEP)
                self.assertEqual(r.returncode, code, r.stdout + r.stderr)
                self.assertNotIn("Traceback", r.stderr)
                self.assertIn(fragment, getattr(r, stream))
                self.assertNotIn(STATUS_SENTINEL, r.stdout + r.stderr)
                self.assertEqual(os.listdir(self.tmp), [])

    def test_stop_signals_end_the_run_and_remove_what_it_made(self):
        for out in self.assertStopsCleanly(PROVE_STEP, [], "prove-step"):
            self.assertNotIn("VERDICT", out)

    def test_a_reader_that_goes_mid_run_leaves_nothing(self):
        """The reader of standard output goes after the first line, while
        kzctl and a worker run: the report of the step cannot be written,
        and the run ends with 2, one line and its processes and segments
        gone. The verify worker waits for the reader to go."""
        go = os.path.join(self.dir, "go")
        fake = self.fake_bin({"verify-worker": "while [ ! -e %s ]; do sleep 0.01; done\n" % go})
        p = subprocess.Popen([sys.executable, PROVE_STEP, "--bin", fake, P20], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True, env=self.env)
        try:
            self.assertEqual(p.stdout.readline(), "N = %s\n" % P20)
            deadline = time.monotonic() + TIMEOUT
            while not any("verify-worker" in cmdline(pid) for pid in processes_with(fake)):
                self.assertLess(time.monotonic(), deadline, "the verify worker never started")
                time.sleep(0.01)
            pids = processes_with(fake)
            p.stdout.close()
            open(go, "w").close()
            err = p.communicate(timeout=TIMEOUT)[1]
        finally:
            p.kill()
            p.wait(timeout=TIMEOUT)
        self.assertEqual(p.returncode, 2, err)
        self.assertEqual(err, "prove-step: cannot write standard output: Broken pipe\n")
        self.assertNothingLeft(pids, fake)


if __name__ == "__main__":
    BIN = os.path.abspath(sys.argv.pop(1))
    unittest.main()
