#!/usr/bin/env python3
"""The helpers of tools/kzcontrol.py: the reading of N, the probable-prime
test (exact range, Baillie-PSW above it), the number theory of the steps, the
work folders and how a Controller meets a kzctl that dies or must be killed.

    tests/tools/test_kzcontrol.py [unittest options]

GP (gp on the PATH) is the oracle of the number-theory cases.
"""
import math
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(SOURCE, "tools"))

import kzcontrol as kz  # noqa: E402

TIMEOUT = 60  # seconds for any process a test starts

# Strong pseudoprimes to the bases 2..37 and 2..41 (the least ones), a
# composite p(2p - 1) that passes strong tests to many bases, a strong
# pseudoprime to 2, 3, 5 and 7, and Carmichael numbers.
COMPOSITES = (318665857834031151167461, 3317044064679887385961981,
              4891213435997843903539051736146148022499585561189089549243583334848983750866890171,
              3215031751, 561, 41041, 825265, 321197185)


def gp(script):
    out = subprocess.run(["gp", "-q", "-f"], input=script, capture_output=True, text=True, timeout=TIMEOUT)
    return out.stdout.split()


def primes_below(limit):
    sieve = bytearray([1]) * limit
    sieve[0:2] = b"\0\0"
    for i in range(2, math.isqrt(limit - 1) + 1):
        if sieve[i]:
            sieve[i * i::i] = bytearray(len(sieve[i * i::i]))
    return sieve


def write_script(path, text):
    with open(path, "w") as f:
        f.write("#!/bin/sh\n" + text)
    os.chmod(path, 0o755)


def process_gone(pid):
    """Whether pid names no live process (a zombie counts as gone)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] == "Z"
    except FileNotFoundError:
        return True


class ParseNumber(unittest.TestCase):
    def test_ascii_digits_are_read(self):
        big = 2**19937 - 1  # 6,002 digits: above Python's default conversion limit
        for text, value in (("101", 101), (" 101\n", 101), ("\t0007 ", 7), ("0", 0),
                            (str(big), big), ("0" * 1000 + "13", 13),
                            (str(2**kz.MAX_N_BITS - 1), 2**kz.MAX_N_BITS - 1)):
            with self.subTest(text=kz.shown(text)):
                self.assertEqual(kz.parse_number(text), value)

    def test_other_texts_are_refused(self):
        for text in ("", "  ", "-7", "+7", "-0", "\u00b2", "\u0663", "\uff11\uff10\uff11", "1_000", "7.0", "1e5",
                     "0x10", "12a", "1 2", "\u20037", "7\u00a0", "٣" + "0" * 100000):
            with self.subTest(text=kz.shown(text)):
                with self.assertRaisesRegex(kz.InputError, "not a number") as e:
                    kz.parse_number(text)
                self.assertLess(len(str(e.exception)), 200, "a long text is cut in the message")

    def test_numbers_above_the_slots_are_refused_before_conversion(self):
        for text in (str(2**kz.MAX_N_BITS), "9" * kz.MAX_N_DIGITS, "1" + "0" * 10**6):
            with self.subTest(digits=len(text)):
                start = time.monotonic()
                with self.assertRaisesRegex(kz.InputError, r"too large \(\d+ digits.*2595 limbs.*below 2\^166078, "
                                                           r"at most 49995 digits"):
                    kz.parse_number(text)
                self.assertLess(time.monotonic() - start, 5, "no quadratic conversion of a huge text")

    def test_limits_match_the_workers(self):
        """The slot size and the prime-table bound are the workers' own."""
        with open(os.path.join(SOURCE, "curveworker/shared/shared_block.h")) as f:
            slot = int(re.search(r"constexpr int32_t SlotLimbs = (\d+);", f.read()).group(1))
        with open(os.path.join(SOURCE, "orderworker/candidate_orders.h")) as f:
            table = int(re.search(r"constexpr int64_t MaxPrimeTableIndex = (\d+);", f.read()).group(1))
        self.assertEqual(kz.SLOT_LIMBS, slot)
        self.assertEqual(kz.MAX_TABLE_PRIMES, table)
        self.assertEqual(kz.MAX_N_DIGITS, len(str(2**kz.MAX_N_BITS - 1)))
        # Every number a step puts into a slot fits: the order N + 1 + 2 sqrt(N)
        # and 4N/3 of the largest N.
        n = 2**kz.MAX_N_BITS - 1
        for v in (n + 1 + 2 * math.isqrt(n) + 2, 4 * n // 3 + 1):
            self.assertLess(v.bit_length(), 64 * slot + 1)


class ProbablePrime(unittest.TestCase):
    def test_exact_for_small_numbers(self):
        limit = 100000
        sieve = primes_below(limit)
        wrong = [n for n in range(limit) if kz.is_probable_prime(n) != bool(sieve[n])]
        self.assertEqual(wrong, [])

    def test_strong_lucas_passes_primes_and_its_own_pseudoprimes_only(self):
        limit = 100000
        sieve = primes_below(limit)
        passed = [n for n in range(3, limit, 2) if kz.strong_lucas_test(n) and not sieve[n]]
        self.assertEqual(passed, [5459, 5777, 10877, 16109, 18971, 22499, 24569, 25199, 40309, 58519, 75077, 97439])
        self.assertTrue(all(kz.strong_lucas_test(p) for p in range(3, limit, 2) if sieve[p]))
        self.assertFalse(any(kz.is_probable_prime(n) for n in passed))
        for square in (9, 25, 10007**2, (2**89 - 1)**2):
            self.assertFalse(kz.strong_lucas_test(square))

    def test_known_composites_and_primes(self):
        for n in COMPOSITES:
            with self.subTest(n=n):
                self.assertFalse(kz.is_probable_prime(n))
        for n in (2**61 - 1, 2**64 + 13, 2**89 - 1, 2**127 - 1, 2**521 - 1):
            with self.subTest(n=n):
                self.assertTrue(kz.is_probable_prime(n))

    def test_agrees_with_gp_around_the_exact_range(self):
        numbers = list(range(kz.DETERMINISTIC_LIMIT - 300, kz.DETERMINISTIC_LIMIT + 300))
        expect = gp("forstep(n = %d, %d, 1, print(isprime(n)))" % (numbers[0], numbers[-1]))
        self.assertEqual([kz.is_probable_prime(n) for n in numbers], [e == "1" for e in expect])

    def test_agrees_with_gp_on_hard_composites(self):
        """Seeded products p(2p - 1) and p(kp - k + 1), and random odd
        numbers, against GP's isprime."""
        rng = random.Random(26)
        numbers = []
        for bits in (20, 40, 80, 150):
            for _ in range(20):
                p = rng.getrandbits(bits) | (1 << (bits - 1)) | 1
                while not kz.is_probable_prime(p):
                    p += 2
                k = rng.choice((2, 3, 4, 6))
                numbers += [p * (2 * p - 1), p * (k * p - k + 1), rng.getrandbits(2 * bits) | 1]
        expect = gp("\n".join("print(isprime(%d))" % n for n in numbers))
        self.assertEqual([kz.is_probable_prime(n) for n in numbers], [e == "1" for e in expect])


class NumberTheory(unittest.TestCase):
    def test_kronecker_against_gp(self):
        rng = random.Random(1)
        pairs = [(rng.randrange(-10**30, 10**30), rng.randrange(1, 10**25) | 1) for _ in range(200)]
        pairs += [(0, 1), (0, 3), (5, 1), (-1, 7), (2, 15), (-8, 9)]
        expect = gp("\n".join("print(kronecker(%d, %d))" % p for p in pairs))
        self.assertEqual([str(kz.kronecker(a, n)) for a, n in pairs], expect)

    def test_bounds_against_gp(self):
        rng = random.Random(2)
        ns = [1, 2, 15, 16, 17, 80, 81, 82, 10**20 + 39] + [rng.getrandbits(b) | 1 for b in (64, 100, 333, 1000)]
        ns += [m**4 - 1 for m in (3, 10**10)] + [m**4 for m in (3, 10**10)]
        expect = gp("default(realprecision, 1000)\n"
                    + "\n".join("print(floor((sqrtn(%d, 4) + 1)^2))" % n for n in ns))
        self.assertEqual([str(kz.curve_bound(n)) for n in ns], expect)
        for n in ns:
            b = kz.classical_bound(n)
            self.assertTrue(b * b > n and (b - 1) ** 2 <= n + 2 * b, n)  # isqrt(n) + 1

    def test_lucas_v_against_the_recurrence(self):
        n = 10**20 + 39
        for p, q in ((1, 2), (3, 1), (5, -3), (2, n - 1)):
            v = [2, p]
            for _ in range(60):
                v.append((p * v[-1] - q * v[-2]) % n)
            self.assertEqual([kz.lucas_v(k, p, q, n) for k in range(62)], [x % n for x in v], (p, q))

    def test_cornacchia(self):
        """4N = t^2 + |D| v^2 from the roots of the prime discriminants:
        always found for class number one, and right whenever found."""
        n = 10**20 + 39
        found = 0
        for absd in (3, 4, 7, 8, 11, 19, 43, 67, 163, 15, 20, 23, 24, 35, 39, 40, 51, 55, 56, 84, 120):
            pdiscs = kz.prime_discriminants(absd)
            if any(kz.kronecker(p, n) != 1 for p in pdiscs):
                continue
            roots = [int(r) for r in gp("\n".join("print(lift(sqrt(Mod(%d, %d))))" % (p, n) for p in pdiscs))]
            for signs in (roots, [n - r for r in roots]):
                tv = kz.cornacchia(n, absd, signs)
                if absd in (3, 4, 7, 8, 11, 19, 43, 67, 163):
                    self.assertIsNotNone(tv, absd)
                if tv is not None:
                    t, v = tv
                    self.assertEqual(t * t + absd * v * v, 4 * n, absd)
                    found += 1
        self.assertGreater(found, 4)

    def test_prime_discriminants(self):
        fundamental = [int(d) for d in gp("for(d = 3, 3000, if(isfundamental(-d), print(d)))")]
        self.assertGreater(len(fundamental), 800)
        for absd in fundamental:
            pdiscs = kz.prime_discriminants(absd)
            self.assertEqual(math.prod(pdiscs), -absd, absd)
            for p in pdiscs:
                self.assertTrue(p in (-4, 8, -8) or (kz.is_probable_prime(abs(p)) and p % 4 == 1), (absd, p))

    def test_curve_phases(self):
        watched = "5,12,0,0;5,12,40,0;5,12,0,1;4,0,0,0"
        at = "0.1;0.3;0.6;0.7"
        phases = kz.curve_phases(watched, at, 1.0)
        for name, seconds in (("start", 0.1), ("class polynomial", 0.2), ("root", 0.3), ("j", 0.1),
                              ("curve", 0.3)):
            self.assertAlmostEqual(phases[name], seconds, msg=name)
        self.assertEqual(kz.curve_phases("", "", 0.5), {"start": 0.5})

    def test_short_and_shown(self):
        self.assertEqual(kz.short(12345), "12345")
        self.assertEqual(kz.short(10**99), "1" + "0" * 24 + "..." + "0" * 25 + " (100 digits)")
        self.assertEqual(kz.shown("abc"), "abc")
        self.assertTrue(kz.shown("x" * 1000).endswith("... (1000 characters)"))


class WorkFolders(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="test-kzcontrol-")
        self.saved = tempfile.tempdir
        tempfile.tempdir = self.tmp

    def tearDown(self):
        tempfile.tempdir = self.saved
        shutil.rmtree(self.tmp)

    def test_sweep_takes_the_folders_of_gone_controllers_only(self):
        mine, lock = kz.make_work_dir()
        with open(os.path.join(mine, "job.bin"), "w") as f:
            f.write("x")
        left = os.path.join(self.tmp, "kzcontrol-run-left")
        os.mkdir(left)
        with open(os.path.join(left, "job.bin"), "w") as f:
            f.write("x")
        kept = ["other", "kzcontrol-abcd1234", "kzcontrol-run-file", "kzcontrol-run-link"]
        os.mkdir(os.path.join(self.tmp, "other"))
        os.mkdir(os.path.join(self.tmp, "kzcontrol-abcd1234"))  # of an earlier controller, perhaps running
        with open(os.path.join(self.tmp, "kzcontrol-run-file"), "w") as f:
            f.write("not a folder")
        os.symlink(left, os.path.join(self.tmp, "kzcontrol-run-link"))
        self.assertEqual(kz.sweep_work_dirs(self.tmp), ["kzcontrol-run-left"])
        self.assertEqual(sorted(os.listdir(self.tmp)), sorted([os.path.basename(mine)] + kept))
        os.close(lock)  # its controller ends
        self.assertEqual(kz.sweep_work_dirs(self.tmp), [os.path.basename(mine)])
        self.assertEqual(sorted(os.listdir(self.tmp)), sorted(kept))

    def test_a_killed_controller_leaves_a_folder_the_next_one_removes(self):
        child = subprocess.Popen([sys.executable, "-c", "import sys, time; sys.path.insert(0, %r)\n"
                                  "import tempfile; tempfile.tempdir = %r\n"
                                  "import kzcontrol\nc = kzcontrol.Controller('/nonexistent')\n"
                                  "print(c.work, flush=True)\ntime.sleep(60)" % (os.path.join(SOURCE, "tools"),
                                                                                 self.tmp)],
                                 stdout=subprocess.PIPE, text=True)
        work = child.stdout.readline().strip()
        self.assertTrue(os.path.isdir(work))
        self.assertEqual(kz.sweep_work_dirs(self.tmp), [], "a running controller keeps its folder")
        child.kill()
        child.wait(TIMEOUT)
        child.stdout.close()
        self.assertTrue(os.path.isdir(work))
        c = kz.Controller("/nonexistent")
        self.assertEqual(os.listdir(self.tmp), [os.path.basename(c.work)])
        c.close()
        self.assertEqual(os.listdir(self.tmp), [])


class ControllerProcesses(unittest.TestCase):
    def setUp(self):
        self.bin = tempfile.mkdtemp(prefix="test-kzcontrol-bin-")

    def tearDown(self):
        shutil.rmtree(self.bin)

    def test_a_dead_kzctl_is_a_controller_error(self):
        write_script(os.path.join(self.bin, "kzctl"), "exit 0\n")
        c = kz.Controller(self.bin)
        c.server = c.start(["serve"])
        c.server.wait(TIMEOUT)  # gone before the command is written
        with self.assertRaisesRegex(kz.ControllerError, "kzctl ended unexpectedly"):
            c.call(["classes", "100"])
        c.close()
        c = kz.Controller(self.bin)
        with self.assertRaisesRegex(kz.ControllerError, "kzctl"):
            c.call(["classes", "100"])
        with self.assertRaisesRegex(kz.ControllerError, "kzctl primes failed"):
            kz.HeldPrimeTable(c, 101, 10)
        c.close()
        os.unlink(os.path.join(self.bin, "kzctl"))
        c = kz.Controller(self.bin)
        with self.assertRaisesRegex(kz.ControllerError, "cannot start"):
            c.call(["classes", "100"])
        c.close()

    def test_close_with_kill_ends_kzctl_and_its_workers(self):
        write_script(os.path.join(self.bin, "kzctl"), "sleep 60 &\necho worker=$!\nwait\n")
        c = kz.Controller(self.bin)
        p = c.start(["serve"])
        worker = int(p.stdout.readline().strip().partition("=")[2])
        work = c.work
        c.close(kill=True)
        self.assertEqual(p.returncode, -signal.SIGKILL)
        deadline = time.monotonic() + TIMEOUT
        while not process_gone(worker) and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertTrue(process_gone(worker), "the worker of a killed kzctl is killed too")
        self.assertFalse(os.path.exists(work))
        self.assertEqual(c.children, [])

    def test_a_kzctl_that_does_not_end_is_killed(self):
        """A kzctl blocked on an answer that nobody reads does not end at
        the end of its input: close() kills it once KZCTL_END_WAIT has
        passed, and never waits on it for ever."""
        write_script(os.path.join(self.bin, "kzctl"), "while :; do echo x=1; done\n")
        saved, kz.KZCTL_END_WAIT = kz.KZCTL_END_WAIT, 0.5
        try:
            c = kz.Controller(self.bin)
            p = c.start(["serve"])
            c.close()
        finally:
            kz.KZCTL_END_WAIT = saved
        self.assertEqual(p.returncode, -signal.SIGKILL)
        self.assertEqual(c.children, [])


if __name__ == "__main__":
    unittest.main()
