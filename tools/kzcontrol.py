"""kzcontrol: the pieces a test controller in Python needs to drive the three
workers through the test controller kzctl: the reading of N, small number
theory on Python integers, the bound of a curve step, and a Controller that
runs one worker job per call and keeps the time each worker took.

Used by tools/prove-step (one step) and tools/prove (a whole proof).
"""
import argparse
import atexit
import errno
import fcntl
import math
import os
import shlex
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time

# The numbers of a proof run to many thousand digits; Python's guard against
# slow integer-string conversions (4,300 digits) is lifted for the tools. The
# size of N is bounded before any conversion (parse_number). Pythons older
# than that guard have no limit to lift.
if hasattr(sys, "set_int_max_str_digits"):
    sys.set_int_max_str_digits(0)

# Limbs of 64 bits in one number slot of the shared block and in a number of
# the job file (SlotLimbs in curveworker/shared/shared_block.h).
SLOT_LIMBS = 2595
# N must stay below 2^MAX_N_BITS: two bits below the slot leave room for the
# numbers of a step that exceed N (the order N + 1 + t with |t| <= 2 sqrt(N),
# its prime q, and v^2 <= 4N/3 of D = -3), so every number fits a slot.
MAX_N_BITS = 64 * SLOT_LIMBS - 2
MAX_N_DIGITS = len(str(2**MAX_N_BITS - 1))
# Highest count of primes an order-worker table may hold: every prime lies
# below 2^32 (MaxPrimeTableIndex in orderworker/candidate_orders.h).
MAX_TABLE_PRIMES = 203280221
# The order worker's reports when it refuses the |D| of a CM task once its
# pending roots are stored (orderworker/candidate_orders.h): (0, 13, 1) above
# its bound (MaxJobAbsD in classpoly/class_number.h), (0, 13, 3) when -|D| is
# no discriminant (|D| = 1 or 2 mod 4), (0, 13, 4) when the prime
# discriminants do not multiply to -|D| (a positive product, 0 mod 4), and
# (0, 13, 5) when they do but are not its prime discriminants, each once (two
# of -4, -8 and 8, such as -4 * 8 = -32).
ORDER_ABSD_REFUSALS = ("3,0,13,1", "3,0,13,3", "3,0,13,4", "3,0,13,5")


def add_primes_option(ap, default, default_text):
    """The --primes option of the tools, checked when the arguments are
    parsed: 1 to MAX_TABLE_PRIMES, or ap.error (exit status 2) before any
    work."""
    def count(text):
        try:
            value = int(text)
        except ValueError:
            raise argparse.ArgumentTypeError("invalid int value: '%s'" % shown(text))
        if not 1 <= value <= MAX_TABLE_PRIMES:
            raise argparse.ArgumentTypeError("must lie in 1..%d (the primes below 2^32), not %d"
                                             % (MAX_TABLE_PRIMES, value))
        return value
    ap.add_argument("--primes", type=count, default=default, metavar="L",
                    help="primes in the order worker's table, 1 to %d (default: %s)" % (MAX_TABLE_PRIMES, default_text))

ASCII_DIGITS = frozenset("0123456789")
ASCII_SPACE = " \t\n\r\v\f"


class InputError(ValueError):
    """N given as text that is not a decimal number, or one too large."""


def shown(text, limit=40):
    """text as a message shows it: cut after limit characters."""
    return text if len(text) <= limit else text[:limit] + "... (%d characters)" % len(text)


def parse_number(text):
    """The non-negative integer of a decimal text of ASCII digits (0-9; no
    sign, point, underscore or other script's digits), ASCII white space
    around it allowed. Raises InputError for any other text and for a number
    of MAX_N_BITS bits or more; the length is checked before the text is
    converted, so a huge text costs nothing."""
    digits = text.strip(ASCII_SPACE)
    if not digits or not ASCII_DIGITS.issuperset(digits):
        raise InputError("not a number: '%s' (N must be a decimal integer: ASCII digits 0-9, no sign)"
                         % shown(text))
    significant = digits.lstrip("0")
    size = "%d digits" % len(significant)
    if len(significant) <= MAX_N_DIGITS:
        n = int(digits)
        if n.bit_length() <= MAX_N_BITS:
            return n
        size += ", %d bits" % n.bit_length()
    raise InputError("N is too large (%s): the workers' number slots (%d limbs of 64 bits) take N below 2^%d, "
                     "at most %d digits" % (size, SLOT_LIMBS, MAX_N_BITS, MAX_N_DIGITS))


# The first thirteen primes, and the least number that is a strong
# pseudoprime to all of them (Sorenson and Webster, 2015): below it, strong
# tests to these bases decide primality. The first twelve alone are exact
# only below 318665857834031151167461 (a strong pseudoprime to 2..37).
DETERMINISTIC_BASES = (2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37, 41)
DETERMINISTIC_LIMIT = 3317044064679887385961981
SMALL_PRIME_LIMIT = 2**64


def strong_test(n, a, d, s):
    """One strong probable-prime test of odd n to base a, n - 1 = d * 2^s."""
    x = pow(a, d, n)
    if x in (1, n - 1):
        return True
    for _ in range(s - 1):
        x = x * x % n
        if x == n - 1:
            return True
    return False


def odd_part(m):
    s = 0
    while m % 2 == 0:
        m //= 2
        s += 1
    return m, s


def strong_lucas_test(n):
    """The strong Lucas probable-prime test of odd n > 1 with Selfridge's
    parameters: D the first of 5, -7, 9, -11, ... with (D/n) = -1, P = 1,
    Q = (1 - D)/4. False for squares (no such D) and when (D/n) = 0 for a
    |D| below n."""
    r = math.isqrt(n)
    if r * r == n:
        return False
    d = 5
    while True:
        j = kronecker(d, n)
        if j == -1:
            break
        if j == 0 and abs(d) < n:
            return False
        d = -d - 2 if d > 0 else -d + 2
    q = (1 - d) // 4

    def half(x):
        x %= n
        return x // 2 if x % 2 == 0 else (x + n) // 2
    m, s = odd_part(n + 1)
    u, v, qk = 1, 1, q % n  # U_1, V_1 and Q^1
    for bit in bin(m)[3:]:
        u, v, qk = u * v % n, (v * v - 2 * qk) % n, qk * qk % n
        if bit == "1":
            u, v, qk = half(u + v), half(d * u + v), qk * q % n
    if u == 0 or v == 0:
        return True
    for _ in range(s - 1):
        v, qk = (v * v - 2 * qk) % n, qk * qk % n
        if v == 0:
            return True
    return False


def is_probable_prime(n):
    """Whether n passes as prime: exact below DETERMINISTIC_LIMIT (strong
    tests to DETERMINISTIC_BASES), the Baillie-PSW test above it (a strong
    test to base 2 and the strong Lucas test), after trial division by the
    deterministic bases."""
    if n < 2:
        return False
    for p in DETERMINISTIC_BASES:
        if n % p == 0:
            return n == p
    d, s = odd_part(n - 1)
    if n < DETERMINISTIC_LIMIT:
        return all(strong_test(n, a, d, s) for a in DETERMINISTIC_BASES)
    return strong_test(n, 2, d, s) and strong_lucas_test(n)


def kronecker(a, n):
    """Jacobi symbol (a/n) for odd n > 0."""
    a %= n
    r = 1
    while a:
        while a % 2 == 0:
            a //= 2
            if n % 8 in (3, 5):
                r = -r
        a, n = n, a
        if a % 4 == 3 and n % 4 == 3:
            r = -r
        a %= n
    return r if n == 1 else 0


def at_most_bound(q, n):
    """q <= (n^(1/4) + 1)^2, decided exactly."""
    if q <= 1:
        return True
    u = q + 1
    if u * u <= n:
        return True
    l = u * u + n - 4 * q
    return l <= 0 or l * l <= 4 * u * u * n


def curve_bound(n):
    """floor((n^(1/4) + 1)^2): the prime of a curve step must exceed it."""
    b = math.isqrt(n) + 2 * math.isqrt(math.isqrt(n)) + 1
    while at_most_bound(b + 1, n):
        b += 1
    while not at_most_bound(b, n):
        b -= 1
    return b


def classical_bound(n):
    """The prime of an N-1 or N+1 step must exceed it (then it is above
    sqrt(N) + 1)."""
    return math.isqrt(n) + 1


def lucas_v(k, p, q, n):
    """V_k(P, Q) mod n."""
    v0, v1, qk = 2 % n, p % n, 1
    for bit in bin(k)[2:] if k else "":
        if bit == "1":
            v0, v1 = (v0 * v1 - p * qk) % n, (v1 * v1 - 2 * qk * q) % n
            qk = qk * qk * q % n
        else:
            v0, v1 = (v0 * v0 - 2 * qk) % n, (v0 * v1 - p * qk) % n
            qk = qk * qk % n
    return v0


def cornacchia(n, absd, roots):
    """(t, v) with 4N = t^2 + absd v^2 and t, v >= 0, from square roots
    modulo N of the prime discriminants whose product is D = -absd; None
    when there is none."""
    t = 1
    for r in roots:
        t = t * r % n  # a square root of the product so far
    if (t - absd) % 2:
        t = n - t
    a, b, bound = 2 * n, t, math.isqrt(4 * n)
    while b > bound:
        a, b = b, a % b
    rest = 4 * n - b * b
    if rest <= 0 or rest % absd:
        return None
    v = math.isqrt(rest // absd)
    return (b, v) if v > 0 and v * v * absd == rest else None


def short(x):
    s = str(x)
    return s if len(s) <= 60 else "%s...%s (%d digits)" % (s[:25], s[-25:], len(s))


def default_bindir(tools_dir):
    return os.path.join(os.path.dirname(tools_dir), "build", "bin")


def build_programs(bindir, tools_dir):
    """Builds the Release tree when bindir is the project's own build/bin and
    a program is missing there (a fresh clone); returns the programs still
    missing afterwards. Progress of the build goes to standard error. A
    build that a stop cut short is ended by the run's cleanup (Build.end);
    the next run builds again, and ninja goes on from what is done."""
    missing = missing_programs(bindir)
    root = os.path.dirname(tools_dir)
    if not missing or os.path.abspath(bindir) != os.path.abspath(default_bindir(tools_dir)):
        return missing
    write_err("building the programs first (cmake, Release, in %s/build)...\n" % root)
    tree = os.path.join(root, "build")
    build = Build()
    for cmd in (["cmake", "-S", root, "-B", tree, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release"],
                ["cmake", "--build", tree, "--target", "kzctl", "order-worker", "curve-worker", "verify-worker"]):
        if build.run(cmd) != 0:
            break
    build.end()
    return missing_programs(bindir)


# The temporary folder of a build is TMPDIR/kzcontrol-build-XXXXXXXX: the
# TMPDIR of cmake and of the compilers it starts, whose temporary files a
# stop would otherwise leave in the run's TMPDIR.
BUILD_DIR_PREFIX = "kzcontrol-build-"
# Seconds a build has to end after SIGTERM (ninja stops its compilers and
# removes the outputs they left half made), and again after SIGKILL.
BUILD_END_WAIT = 5.0


class Build:
    """The cmake commands of build_programs, run one after the other, each in
    a process group of its own (with ninja under it), all with a temporary
    folder of their own as TMPDIR."""

    live = []  # the builds not yet ended

    def __init__(self):
        self.proc = None
        with stop_signals_held():  # made and recorded as one
            self.tmp = tempfile.mkdtemp(prefix=BUILD_DIR_PREFIX)
            Build.live.append(self)

    def run(self, cmd):
        """Runs one command to its end, its output on standard error; its
        exit status."""
        with stop_signals_held():  # started and recorded as one, so that end() finds it
            self.proc = subprocess.Popen(cmd, stdout=2, stderr=2, env=dict(os.environ, TMPDIR=self.tmp),
                                         start_new_session=True)
        return self.proc.wait()

    def end(self):
        """Ends the build and removes its folder. What still runs of its
        last command gets SIGTERM with its group, so that ninja stops its
        compilers and removes what they half made; a group that has not
        gone BUILD_END_WAIT seconds later is killed."""
        with stop_signals_held():
            if self.proc is not None:
                signal_group(self.proc, signal.SIGTERM)
                end_group(self.proc, BUILD_END_WAIT, whole=True)
            if self in Build.live:
                Build.live.remove(self)
                shutil.rmtree(self.tmp)


def missing_programs_text(tool, name, bindir, tools_dir):
    """The message of a tool whose program name is missing in bindir: how to
    build the project's own build/bin, or what --bin must name."""
    if os.path.abspath(bindir) == os.path.abspath(default_bindir(tools_dir)):
        build = os.path.join(os.path.dirname(tools_dir), "build")
        return ("%s: %s not found in %s and it could not be built; build it with:\n"
                "  cmake -S %s -B %s -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build %s"
                % (tool, name, bindir, shlex.quote(os.path.dirname(tools_dir)), shlex.quote(build),
                   shlex.quote(build)))
    return ("%s: %s not found in %s: --bin must name the bin folder of a build tree (build/bin), which holds "
            "kzctl, order-worker, curve-worker and verify-worker" % (tool, name, bindir))


def missing_programs(bindir):
    """The programs kzctl, order-worker, curve-worker and verify-worker that
    are not executable in bindir."""
    return [name for name in ("kzctl", "order-worker", "curve-worker", "verify-worker")
            if not os.access(os.path.join(bindir, name), os.X_OK)]


# Block words of the general curve job: the default settings (the Galois data
# files lie beside the programs in the build tree).
CURVE_JOB_WORDS = ("MaxJDegree=3", "UseGaloisFiles=1", "AllowOmegaInvariants=1", "AllowDoubleEtaInvariants=1",
                   "PrecisionPercent=100")


def curve_route(h, genera):
    """The curve-worker job that builds the curve of a discriminant with class
    number h and that many genera, or None when the curve worker has no route
    for it yet: job -3 for class number one, job -4 (class-number-2 table,
    class polynomials over the integers, by genera, of Weber, eta and double
    eta quotients) for every other."""
    return -3 if h == 1 else -4


def prime_discriminants(absd):
    """The prime discriminants whose product is D = -absd (a fundamental
    discriminant)."""
    d, out = absd, []
    while d % 2 == 0:
        d //= 2
    p = 3
    while p * p <= d:
        if d % p == 0:
            out.append(p if p % 4 == 1 else -p)
            d //= p
        p += 2
    if d > 1 and d % 2 == 1:
        out.append(d if d % 4 == 1 else -d)
        d = 1
    rest = -absd
    for p in out:
        rest //= p
    if rest != 1:
        out.insert(0, rest)  # -4, 8 or -8
    return out


class Discriminant:
    def __init__(self, absd, h, genera):
        self.absd, self.h, self.genera = absd, h, genera
        self.pdiscs = prime_discriminants(absd)
        self.job = curve_route(h, genera)


def discriminant_walk(c, low, high):
    """The fundamental discriminants with low < |D| <= high that the curve
    worker has a route for, by class number and then by size."""
    out = []
    for key, value in c.call(["classes", str(high)]).items():
        if key.startswith("class_") and int(key[6:]) > low:
            h, genera = (int(x) for x in value.split(","))
            d = Discriminant(int(key[6:]), h, genera)
            if d.job is not None:
                out.append(d)
    out.sort(key=lambda d: (d.h, d.absd))
    return out


class ControllerError(RuntimeError):
    pass


def worker_end(r):
    """How a worker run ended, from kzctl's answer r, in words for a
    message: its status and error report, or that it wrote no status (the
    block still holds kzctl's sentinel) and how the process ended."""
    if r.get("status_sentinel") != "1":
        return "status %s, report %s" % (r.get("status"), r.get("report"))
    if r.get("timeout") == "1":
        how = "killed at kzctl's time limit"
    elif r.get("exit") == "-1":
        how = "ended by signal %s" % r.get("signal")
    else:
        how = "exit status %s" % r.get("exit")
    return "the worker wrote no status, %s" % how


class Interrupted(BaseException):
    """A stop signal arrived (named by the text). Not an Exception, so that
    no handler of the run's own errors takes it for one of them."""

    def __init__(self, signum):
        super().__init__(signal.Signals(signum).name)


# The signals that stop a run: Ctrl-C, a supervisor's stop, and the hang-up
# of a closed terminal or a dropped ssh connection. (SIGQUIT keeps its
# default, a core dump for debugging.)
STOP_SIGNALS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)


class _StopState:
    """What the stop signals have done in this process."""

    def __init__(self):
        self.order = None  # read end of the wakeup pipe, once set
        self.reset()

    def reset(self):
        self.signum = None    # the first stop signal, once one has come
        self.raised = False   # Interrupted has been raised for it
        self.held = 0         # depth of the stop_signals_held sections
        self.closing = False  # the run cleans up: every stop signal is ignored


_stop = _StopState()


def _first_stop_signal(signum):
    """The stop signal that came first. Python runs the handlers of signals
    that came together in the order of their numbers, not of their arrival;
    the wakeup pipe has the numbers of the caught signals in the order the
    process received them."""
    try:
        for number in os.read(_stop.order, 64):
            if number in STOP_SIGNALS:
                return number
    except OSError:  # empty
        pass
    return signum


def _on_stop_signal(signum, frame):
    # The first stop signal decides; later ones, and any that comes while
    # the run cleans up, are ignored, so that nothing cuts the cleanup short.
    if _stop.signum is not None or _stop.closing:
        return
    _stop.signum = _first_stop_signal(signum)
    if _stop.held == 0:
        _stop.raised = True
        raise Interrupted(_stop.signum)


def raise_on_stop_signals():
    """From now on the first stop signal raises Interrupted in the main
    thread, at once or at the end of the stop_signals_held section it came
    in; later ones are ignored. A stop signal that the process was started
    with ignored stays ignored: its caller wants it so (SIGINT of a command
    started in the background of a shell script, SIGHUP under nohup)."""
    _stop.reset()
    if _stop.order is None:
        r, w = os.pipe2(os.O_NONBLOCK | os.O_CLOEXEC)
        signal.set_wakeup_fd(w, warn_on_full_buffer=False)
        _stop.order = r
    for s in STOP_SIGNALS:
        if signal.getsignal(s) != signal.SIG_IGN:
            signal.signal(s, _on_stop_signal)


class stop_signals_held:
    """A section that a stop signal does not cut: one that comes inside it
    raises Interrupted as the section ends. For what is made and recorded
    together (a process and the list of the processes to end, a folder and
    its lock, a file and the list of files to remove), so that the cleanup
    finds everything the run has made."""

    def __enter__(self):
        _stop.held += 1

    def __exit__(self, *exc):
        _stop.held -= 1
        if _stop.held == 0 and _stop.signum is not None and not _stop.raised and not _stop.closing:
            _stop.raised = True
            raise Interrupted(_stop.signum)
        return False


class OutputError(Exception):
    """Standard output takes no more text: closed, full, or a pipe whose
    reader has gone."""

    def __init__(self, e):
        super().__init__("cannot write standard output: %s" % e.strerror)


def point_at_devnull(fd):
    """Points descriptor fd at /dev/null. After a failed write nothing more
    goes to that stream, the interpreter's flush at exit included (it would
    print a traceback and change the exit status); a descriptor 1 or 2 that
    was closed can then not be taken by a file the run opens (nor be passed
    on to the processes it starts as their output)."""
    null = os.open(os.devnull, os.O_WRONLY)
    if null != fd:
        os.dup2(null, fd)
        os.close(null)


def write_out(text):
    """Writes text to standard output at once; raises OutputError when it
    cannot be written."""
    try:
        if sys.stdout is None:  # descriptor 1 was closed when the tool started
            raise OSError(errno.EBADF, os.strerror(errno.EBADF))
        sys.stdout.write(text)
        sys.stdout.flush()
    except OSError as e:
        point_at_devnull(1)
        raise OutputError(e) from None


def write_err(text):
    """Writes text to standard error at once. Standard error only informs:
    one that cannot be written (closed, full, a pipe whose reader has gone)
    takes nothing more, and the run goes on and answers as it would have."""
    try:
        if sys.stderr is not None:
            sys.stderr.write(text)
            sys.stderr.flush()
    except OSError:
        point_at_devnull(2)


def failure_text(e):
    """An unexpected exception in one line."""
    text = " ".join(str(e).split())
    return type(e).__name__ + (": " + text if text else "")


# Seconds a kzctl process has to end once its input has ended; one that has
# not ended by then is killed with its workers.
KZCTL_END_WAIT = 5.0


def group_lives(pgid):
    """Whether a process of the process group pgid is alive. A zombie does
    not count: it has ended, and an init that reaps no orphans keeps it in
    its group for ever."""
    try:
        os.killpg(pgid, 0)
    except ProcessLookupError:
        return False
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry, "rb") as f:
                    # The name may hold any byte, ")" too; the fields
                    # after the last ")" are state, parent and group.
                    state, _, group = f.read().rsplit(b")", 1)[1].split()[:3]
            except (OSError, ValueError):
                continue  # gone meanwhile
            if int(group) == pgid and state != b"Z":
                return True
    return False


def signal_group(p, signum):
    """Sends signum to the process group that p leads (started with
    start_new_session=True). Its pid names that group while p has not been
    waited for, and after that while a process of the group is alive: the
    kernel gives no new process the number of a group still in use."""
    if p.returncode is None or group_lives(p.pid):
        try:
            os.killpg(p.pid, signum)
        except ProcessLookupError:
            pass


def wait_group(p, seconds, whole):
    """Whether p, and with whole every process of its group, ends within
    seconds; p is waited for once it ends."""
    deadline = time.monotonic() + seconds
    try:
        p.wait(timeout=seconds)
    except subprocess.TimeoutExpired:
        return False
    while whole and group_lives(p.pid):
        if time.monotonic() >= deadline:
            return False
        time.sleep(0.02)
    return True


def end_group(p, seconds, whole=False):
    """Gives p, the leader of a process group of its own, seconds to end
    (with whole, every process of its group: what p started may outlive
    it, as ninja does cmake), then kills the group and waits up to seconds
    again, so that no end is waited for without a bound."""
    if not wait_group(p, seconds, whole):
        signal_group(p, signal.SIGKILL)
        wait_group(p, seconds, whole)


def run_stoppable(tool, body):
    """The main program of a tool: body(state) gives its exit status, and
    the status 1 ("N is not prime") comes from body only.
    - SIGINT, SIGTERM and SIGHUP end it with 130, 143 and 129 and one line
      on standard error, also when they came while the tool loaded its
      modules (the tools hold them back until here); the first one decides,
      and later ones are ignored.
    - A standard output that cannot be written ends it with 2 and one line:
      closed from the start, found before any work, or failing on a write of
      the run or on the flush of what is left at its end.
    - A standard error that cannot be written changes nothing.
    - Any other failure of the tool itself ends it with 2 and one line.
    When the run ends with a status other than 0, however it ends, the kzctl
    processes of its controllers are killed with their workers (their
    segments go with them), their work folders are removed and each callable
    in state["undo"] is called (a tool's own files); after a success each
    controller ends its kzctl processes as they finish. A build of the
    programs that a stop or a failure cut short is ended with its process
    group, and its temporary folder removed (Build.end)."""
    raise_on_stop_signals()
    state = {"undo": []}
    code, failed = 3, False
    try:
        try:
            if sys.stderr is None:  # descriptor 2 was closed when the tool started
                point_at_devnull(2)
            # A stop signal held back while the modules loaded is taken here,
            # inside the run, as one that comes later; before any child process
            # starts, since children inherit the mask.
            signal.pthread_sigmask(signal.SIG_UNBLOCK, STOP_SIGNALS)
            write_out("")  # a standard output closed from the start fails here, before any work
            try:
                code = body(state)
            except SystemExit as e:  # argparse's answer to bad usage or --help
                code = e.code if isinstance(e.code, int) else (0 if e.code is None else 2)
            # What print() left in the buffer goes now, where a failure is
            # answered, and not in the flush at exit.
            write_out("")
        except OutputError as e:
            write_err("%s: %s\n" % (tool, e))
            code = 2
        except Exception as e:
            write_err("%s: failed: %s\n" % (tool, failure_text(e)))
            code, failed = 2, True
    except Interrupted:
        pass  # the code is the signal's, below
    finally:
        # From here on every stop signal is ignored: by the handler first,
        # then by the process itself, for as long as it lives (the
        # interpreter puts its handlers back to the default as it ends, and
        # a signal that came then would end it with that signal).
        _stop.closing = True
        for s in STOP_SIGNALS:
            signal.signal(s, signal.SIG_IGN)
        if _stop.signum is not None:
            code = 128 + _stop.signum
        cleanups = [b.end for b in list(Build.live)]
        cleanups += [lambda c=c: c.close(kill=code != 0) for c in list(Controller.live)]
        if code != 0:
            cleanups += state["undo"]
        for cleanup in cleanups:
            try:
                cleanup()
            except Exception as e:
                if not failed:  # one line for the first failure only
                    write_err("%s: failed: %s\n" % (tool, failure_text(e)))
                failed = True
                if _stop.signum is None:
                    code = 2
    if _stop.signum is not None:
        write_err("%s: stopped by %s; the run's processes, segments and files are removed\n"
                  % (tool, signal.Signals(_stop.signum).name))
    try:
        if sys.stdout is not None:
            sys.stdout.flush()  # what a failed run left goes now, not at exit, where a failure changes the status
    except OSError:
        point_at_devnull(1)
    return code


# The work folders of the controllers are TMPDIR/kzcontrol-run-XXXXXXXX. Each
# is locked (flock) by its controller for as long as that process lives; the
# lock goes with the process however it ends, so a folder nobody locks is
# left over from a killed run and the next controller removes it. (The
# folders of earlier controllers, kzcontrol-XXXXXXXX without "run-", held no lock
# and are left alone: one of them may still be in use.)
WORK_DIR_PREFIX = "kzcontrol-run-"


def remove_work_dir(path, dir_fd=None):
    """Removes the folder path (relative to dir_fd when given) with the
    files in it; the folders hold plain files only."""
    fd = os.open(path, os.O_RDONLY | os.O_DIRECTORY | os.O_NOFOLLOW, dir_fd=dir_fd)
    try:
        for name in os.listdir(fd):
            os.unlink(name, dir_fd=fd)
    finally:
        os.close(fd)
    os.rmdir(path, dir_fd=dir_fd)


def sweep_work_dirs(tmp=None):
    """Removes the work folders in tmp (default: the temporary folder) that
    belong to this user and whose controller is gone; returns their names."""
    tmp = tmp or tempfile.gettempdir()
    removed = []
    try:
        tmp_fd = os.open(tmp, os.O_RDONLY | os.O_DIRECTORY)
    except OSError:
        return removed
    try:
        for name in os.listdir(tmp_fd):
            if not name.startswith(WORK_DIR_PREFIX):
                continue
            try:
                st = os.stat(name, dir_fd=tmp_fd, follow_symlinks=False)
                if not stat.S_ISDIR(st.st_mode) or st.st_uid != os.getuid():
                    continue
                fd = os.open(name, os.O_RDONLY | os.O_DIRECTORY | os.O_NOFOLLOW, dir_fd=tmp_fd)
            except OSError:
                continue
            try:
                fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
                remove_work_dir(name, tmp_fd)
                removed.append(name)
            except OSError:
                pass  # locked: its controller runs (or it went meanwhile)
            finally:
                os.close(fd)
    finally:
        os.close(tmp_fd)
    return removed


def make_work_dir():
    """A new work folder, locked for this process: (path, descriptor of the
    lock). A sweep by another controller may take a folder between its
    creation and its lock; then another is made."""
    while True:
        path = tempfile.mkdtemp(prefix=WORK_DIR_PREFIX)
        try:
            fd = os.open(path, os.O_RDONLY | os.O_DIRECTORY | os.O_NOFOLLOW)
        except FileNotFoundError:
            continue
        try:
            fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
            st, held = os.stat(path, follow_symlinks=False), os.fstat(fd)
            if (st.st_dev, st.st_ino) == (held.st_dev, held.st_ino):
                return path, fd
        except OSError as e:
            if e.errno not in (errno.EWOULDBLOCK, errno.ENOENT):
                os.close(fd)
                raise
        os.close(fd)


def curve_phases(watched, watched_at, elapsed):
    """Seconds of a curve-worker run by phase, from the progress groups kzctl
    sampled (status,stage,percent,substage) and their times: "start" until
    the first group, "class polynomial" (status 5 until the polynomial is
    ready), "root" (until the root goes to the relations, substage 1), "j"
    (the j candidates) and "curve" (status 4: curves and point tests). Groups
    the sampling missed shift time to the phase before them."""
    phases = {}
    marks = [(0.0, "start")]
    for snap, at in zip(watched.split(";") if watched else [], watched_at.split(";") if watched_at else []):
        status, _, _, substage = (int(x) for x in snap.split(","))
        if status == 4:
            name = "curve"
        elif status == 5 and substage == 1:
            name = "j"
        elif status == 5 and substage == 0 and marks[-1][1] in ("class polynomial", "root"):
            name = "root"
        elif status == 5:
            name = "class polynomial"
        else:
            continue
        marks.append((float(at), name))
    marks.append((elapsed, None))
    for (t0, name), (t1, _) in zip(marks, marks[1:]):
        phases[name] = phases.get(name, 0.0) + max(0.0, t1 - t0)
    return phases


class Controller:
    """Runs the workers through kzctl and keeps their times and run counts.

    Every kzctl process starts in a process group of its own, with the
    workers it starts: close(kill=True) ends them all at once, and with them
    the System V segments, which kzctl marks for removal as it makes them.
    The work folder (the job file) goes with close(); a folder left by a
    killed controller goes when the next one starts."""

    live = []  # the controllers not yet closed

    def __init__(self, bindir):
        self.bindir = bindir
        self.kzctl = os.path.join(bindir, "kzctl")
        self.times = {}    # seconds per worker, as the controller sees them
        self.inside = {}   # seconds per worker from its start to its end
        self.runs = {}
        self.phases = {}   # curve-worker seconds by phase, with profile set
        self.profile = False
        self.children = []  # kzctl processes not yet waited for
        self.server = None
        with stop_signals_held():  # the folder is made and recorded as one
            sweep_work_dirs()
            self.work, self.work_lock = make_work_dir()
            self.job = os.path.join(self.work, "job.bin")
            Controller.live.append(self)
        # What is left when the interpreter ends was abandoned: killed.
        atexit.register(self.close, True)

    def start(self, args):
        """A kzctl process with pipes to its standard input and output."""
        with stop_signals_held():  # started and recorded as one
            try:
                p = subprocess.Popen([self.kzctl] + args, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                                     start_new_session=True)
            except OSError as e:
                raise ControllerError("cannot start %s: %s" % (self.kzctl, e))
            self.children.append(p)
        return p

    def end(self, p, kill=False):
        """Ends a kzctl process of start(): at the end of its input, or at
        once with its workers when kill is set. One that has not ended
        KZCTL_END_WAIT seconds after its input ended is killed: it may be
        blocked on an answer that nobody reads."""
        if kill:
            signal_group(p, signal.SIGKILL)
        try:
            p.stdin.close()
        except OSError:
            pass  # what was left for a process that ended cannot be written
        end_group(p, KZCTL_END_WAIT)
        p.stdout.close()
        if p in self.children:
            self.children.remove(p)

    def close(self, kill=False):
        """Ends the kzctl processes (see end()) and removes the work folder.
        A stop signal waits until this is done, so that nothing is left half
        closed; after a failure the controller is closed too, and what could
        not be removed is left as it is."""
        with stop_signals_held():
            for p in list(self.children):
                self.end(p, kill)
            self.server = None
            if self in Controller.live:
                Controller.live.remove(self)
            if self.work_lock is not None:
                lock, self.work_lock = self.work_lock, None
                try:
                    if os.path.isdir(self.work):
                        remove_work_dir(self.work)
                finally:
                    os.close(lock)

    def worker(self, name):
        return os.path.join(self.bindir, name)

    def call(self, args):
        """One kzctl command through the serving kzctl process; its
        key=value output as a dict."""
        if any("\t" in a or "\n" in a for a in args):
            raise ControllerError("kzctl arguments may hold no tab or line end")
        if self.server is None:
            self.server = self.start(["serve"])
        try:
            self.server.stdin.write("\t".join(args) + "\n")
            self.server.stdin.flush()
        except OSError as e:
            raise ControllerError("kzctl ended unexpectedly (%s)" % e.strerror)
        values = {}
        for line in self.server.stdout:
            key, eq, value = line.rstrip("\n").partition("=")
            if key == "end":
                if value != "0":
                    raise ControllerError("kzctl failed: " + values.get("error", "exit code " + value))
                return values
            if eq:
                values[key] = value
        raise ControllerError("kzctl ended unexpectedly")

    def run(self, name, options, args, kind=None):
        """One worker run; its time counts for the worker and, when given,
        for kind (for example one job code of the curve worker)."""
        start = time.monotonic()
        r = self.call(["run"] + options + ["--", self.worker(name)] + args)
        spent = time.monotonic() - start
        for key in (name,) + ((kind,) if kind else ()):
            self.times[key] = self.times.get(key, 0.0) + spent
            self.inside[key] = self.inside.get(key, 0.0) + float(r.get("elapsed", 0))
            self.runs[key] = self.runs.get(key, 0) + 1
        return r

    def primes_options(self, n, primes, table=None):
        """The prime-table options of an order-worker run: a held table, or a
        table of the given size made for this run."""
        if table is not None:
            return ["--primes-id", str(table.id)]
        return ["--primes", str(primes), "--primes-n", str(n)]

    def order_classical(self, n, primes, table=None):
        """Splits N-1 and N+1; (side, q, F) with side "N-1" or "N+1", or None."""
        r = self.run("order-worker", ["--word", "Mode=0", "--number", "0=%d" % n, "--number",
                                      "1=%d" % classical_bound(n)] + self.primes_options(n, primes, table),
                     ["{shm}", "{primes}"], kind="order-worker classical")
        if r["status"] != "0":
            return None
        side = "N+1" if r["mode"] == "2" else "N-1"
        return side, int(r["number0"]), int(r["number1"])

    def order_cm(self, n, absd, pdiscs, roots, primes, table=None):
        """The candidate orders of D = -absd with prime discriminants pdiscs;
        roots maps a prime discriminant to its known square root modulo N
        and receives the roots the worker computes. Returns (q, k, t, v) with
        the order k * q = N + 1 - t, or None.

        A discriminant with a root still unknown goes to the worker with
        that root pending: the worker computes it and the trace. When every
        root is known the worker takes the trace and companion from the
        block, so they are computed here from the roots, and a discriminant
        whose 4N has no representation t^2 + |D| v^2 costs no run."""
        bits = n.bit_length()
        pending = sum(1 << i for i, p in enumerate(pdiscs) if p not in roots)
        t = v2 = 0
        if not pending:
            tv = cornacchia(n, absd, [roots[p] for p in pdiscs])
            if tv is None:
                return None
            t, v2 = tv[0], tv[1] ** 2
        opts = ["--word", "Mode=%d" % absd, "--word", "ResultA=%d" % bits, "--word", "ResultB=1",
                "--number", "0=%d" % n, "--number", "1=%d" % t, "--number", "2=%d" % v2,
                "--number", "3=%d" % curve_bound(n), "--number", "4=%d" % math.isqrt(4 * n),
                "--number", "5=0", "--pdr-count", str(len(pdiscs)), "--pdr-pending", str(pending)]
        for i, p in enumerate(pdiscs):
            opts += ["--pdr-disc", "%d=%d" % (i, p), "--extra", "%d=%d" % (i, roots.get(p, 0))]
        r = self.run("order-worker", opts + self.primes_options(n, primes, table), ["{shm}", "{primes}"],
                     kind="order-worker CM")
        if pending and r["status"] in ("0", "1", "2"):
            for i, p in enumerate(pdiscs):
                if pending >> i & 1:
                    roots[p] = int(r["extra%d" % i])
        if r["status"] != "0":
            return None
        return int(r["number0"]), int(r["number1"]), int(r["number2"]), int(r["number3"])

    def collect_roots(self, n, pdiscs, roots, primes, table=None):
        """Square roots modulo N of up to six prime discriminants in one run:
        the worker computes the roots of a task whose discriminant is their
        product and stores them before it looks at any order; an empty gain
        window keeps it from accepting one, and a product above the worker's
        bound on |D|, a positive one (odd: |D| is 1 mod 4, no
        discriminant; even: the product is not -|D|), or one with two even
        prime discriminants (not those of its D), ends the task with its
        refusal once the roots are stored."""
        assert 1 <= len(pdiscs) <= 6
        absd = abs(math.prod(pdiscs))
        opts = ["--word", "Mode=%d" % absd, "--word", "ResultA=0", "--word", "ResultB=%d" % (n.bit_length() + 1),
                "--number", "0=%d" % n, "--number", "1=0", "--number", "2=0",
                "--number", "3=%d" % curve_bound(n), "--number", "4=%d" % math.isqrt(4 * n),
                "--number", "5=0", "--pdr-count", str(len(pdiscs)), "--pdr-pending", str((1 << len(pdiscs)) - 1)]
        for i, p in enumerate(pdiscs):
            opts += ["--pdr-disc", "%d=%d" % (i, p), "--extra", "%d=0" % i]
        r = self.run("order-worker", opts + self.primes_options(n, primes, table), ["{shm}", "{primes}"],
                     kind="order-worker roots")
        if r["status"] not in ("1", "2") and not (r["status"] == "-1" and r["report"] in ORDER_ABSD_REFUSALS):
            raise ControllerError("the order worker computed no roots (%s)" % worker_end(r))
        for i, p in enumerate(pdiscs):
            roots[p] = int(r["extra%d" % i])

    def curve_job(self, fields, words=(), kind=None):
        """One curve-worker job from mkjob fields; the numbers of the result
        file, or None when the worker ended with an error (its report is in
        self.last_curve_report)."""
        self.call(["mkjob", self.job] + fields)
        opts = ["--job", self.job] + (["--watch"] if self.profile else [])
        for w in words:
            opts += ["--word", w]
        r = self.run("curve-worker", opts, ["{job}", "{shm}"], kind=kind)
        if self.profile:
            for k, v in curve_phases(r["watched"], r["watched_at"], float(r["elapsed"])).items():
                self.phases[k] = self.phases.get(k, 0.0) + v
        if r["status"] != "0":
            self.last_curve_report = worker_end(r)
            return None
        return [int(r["file_num%d" % i]) for i in range(int(r["file_numbers"]))]

    def verify(self, command, numbers):
        """Runs the verify worker on one step: (whether it holds, how the
        run ended in words)."""
        opts = ["--word", "Command=%d" % command]
        for i, v in enumerate(numbers):
            opts += ["--extra", "%d=%d" % (i, v)]
        r = self.run("verify-worker", opts, ["{shm}"])
        return r["status"] == "0", worker_end(r)


class HeldPrimeTable:
    """A read-only prime table of N held by a kzctl process for many
    order-worker runs; it goes away when close() ends that process (or when
    this process ends, since kzctl then sees the end of its input)."""

    def __init__(self, controller, n, primes):
        self.controller = controller
        self.proc = controller.start(["primes", "--count", str(primes), "--n", str(n)])
        line = self.proc.stdout.readline().strip()
        key, _, value = line.partition("=")
        if key != "primes_id":
            self.close()
            raise ControllerError("kzctl primes failed")
        self.id = int(value)

    def close(self):
        self.controller.end(self.proc)
