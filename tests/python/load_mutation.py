"""Mutation test of `wavesift.load` over the committed traces.

    python tests/python/load_mutation.py [--seconds 60] [--inputs N] [--seed 1] [--jobs N]

Each input is a committed trace (tests/data/corpus, examples, tests/data/sim) with one to
four mutations stacked: bit flips, interesting bytes (boundary integers, VCD keywords),
truncation, a splice with another trace, and a slice repeated many times (deep nesting, long
lines). Input k of seed s is the same on every machine. Each is loaded in a child process
under CPU and memory limits (load_sandbox.py); only a load, or a refusal with ValueError, is
accepted. Any other outcome (a crash, a hang, a memory-limit hit, another exception) is a
finding: its input is saved in tests/data/fuzz-regressions/load/ beside a note of what
happened, the replay test (test_load_regressions.py) runs it from then on, and the run
fails. Figures are printed at the end.
"""

from __future__ import annotations

import argparse
import concurrent.futures
import gzip
import hashlib
import multiprocessing
import os
import random
import sys
import tempfile
import time
from collections import Counter
from dataclasses import dataclass
from pathlib import Path

from load_sandbox import ADDRESS_SPACE_BYTES, CPU_SECONDS, Outcome, outcome_of

ROOT = Path(__file__).resolve().parents[2]
SEED_FOLDERS = ("tests/data/corpus", "examples", "tests/data/sim")
# The trace formats among the committed files; a mutated input sometimes takes another's
# suffix (or none that means a format), since `load` decides by content first.
SUFFIXES = (".vcd", ".fst", ".wlf", ".vcd.gz")
OTHER_SUFFIXES = SUFFIXES + (".dump", ".fsdb", ".vpd", ".trn")
FINDINGS = ROOT / "tests" / "data" / "fuzz-regressions" / "load"

_INTEGERS = (0, 1, 0x7F, 0x80, 0xFF, 0x7FFF, 0x8000, 0xFFFF, 0x7FFFFFFF, 0x80000000,
             0xFFFFFFFF, 1 << 63, (1 << 64) - 1)
_TOKENS = (b"$scope module m $end\n", b"$upscope $end\n", b"$var wire 64 ! w $end\n",
           b"$end", b"$enddefinitions $end\n", b"#18446744073709551615\n", b"#0\n",
           b"b1x0z !\n", b"r1e308 !\n", b"s\xff !\n", b"[", b"\x00", b"\r\n")


def seed_files() -> list[Path]:
    files = [path for folder in SEED_FOLDERS for path in sorted((ROOT / folder).iterdir())
             if path.is_file() and path.name.endswith(SUFFIXES)]
    return sorted(files)


def suffix_of(path: Path) -> str:
    return next(s for s in sorted(SUFFIXES, key=len, reverse=True) if path.name.endswith(s))


def _interesting(rng: random.Random) -> bytes:
    if rng.random() < 0.4:
        return rng.choice(_TOKENS)
    width = rng.choice((1, 2, 4, 8))
    value = rng.choice(_INTEGERS) & ((1 << (8 * width)) - 1)
    return value.to_bytes(width, rng.choice(("little", "big")))


def mutate(data: bytes, other: bytes, rng: random.Random) -> tuple[bytes, list[str]]:
    """One to four mutations of `data` (`other` is a second trace, for splices), and what
    each was."""
    out = bytearray(data)
    done: list[str] = []
    for _ in range(rng.randint(1, 4)):
        at = rng.randrange(len(out) + 1)
        match rng.choice(("flip", "interesting", "truncate", "splice", "repeat")):
            case "flip":
                count = rng.choice((1, 1, 2, 8))
                for _ in range(count):
                    if out:
                        bit = rng.randrange(8 * len(out))
                        out[bit // 8] ^= 1 << (bit % 8)
                done.append(f"flip {count} bit(s)")
            case "interesting":
                value = _interesting(rng)
                if rng.random() < 0.5:
                    out[at:at + len(value)] = value
                else:
                    out[at:at] = value
                done.append(f"interesting {value!r} at {at}")
            case "truncate":
                del out[at:]
                done.append(f"truncate at {at}")
            case "splice":
                start = rng.randrange(len(other) + 1)
                out[at:] = other[start:]
                done.append(f"splice at {at} from {start}")
            case "repeat":
                length = rng.randint(1, 64)
                piece = bytes(out[at:at + length])
                times = rng.choice((2, 10, 100, 1000, 5000))
                out[at:at] = piece * times
                done.append(f"repeat {len(piece)} bytes x{times} at {at}")
    return bytes(out), done


@dataclass(frozen=True)
class Input:
    number: int
    seed_file: Path
    suffix: str
    data: bytes
    mutations: list[str]


def make_input(seed: int, number: int, files: list[Path]) -> Input:
    """Input `number` of a run with `seed`: the same bytes wherever it is made."""
    rng = random.Random(f"{seed}:{number}")
    # Each format as often as the others, whatever the number of its files.
    suffix = rng.choice(SUFFIXES)
    source = rng.choice([file for file in files if suffix_of(file) == suffix])
    other = rng.choice(files).read_bytes()
    data = source.read_bytes()
    if suffix == ".vcd.gz" and rng.random() < 0.5:
        text, done = mutate(gzip.decompress(data), other, rng)
        data, done = gzip.compress(text, mtime=0), ["inside the gzip: " + ", ".join(done)]
    else:
        data, done = mutate(data, other, rng)
    if rng.random() < 0.1:
        suffix = rng.choice(OTHER_SUFFIXES)
    return Input(number, source.relative_to(ROOT), suffix, data, done)


_files: list[Path] = []
_folder = ""


def _start_worker(files: list[Path], folder: str) -> None:
    global _files, _folder
    _files = files
    _folder = folder


def run_one(seed: int, number: int) -> tuple[Input, Outcome]:
    made = make_input(seed, number, _files)
    path = os.path.join(_folder, f"input-{os.getpid()}{made.suffix}")
    with open(path, "wb") as file:
        file.write(made.data)
    return made, outcome_of(path)


def save(made: Input, outcome: Outcome, seed: int, folder: Path) -> Path:
    digest = hashlib.sha1(made.data).hexdigest()
    path = folder / f"{outcome.kind}_{digest}{made.suffix}"
    folder.mkdir(parents=True, exist_ok=True)
    path.write_bytes(made.data)
    path.with_name(path.name + ".txt").write_text(
        f"outcome: {outcome.kind}\n"
        f"from: {made.seed_file}, mutated: {'; '.join(made.mutations)}\n"
        f"made by: python tests/python/load_mutation.py --seed {seed} --first {made.number} "
        f"--inputs 1\n"
        f"limits: {CPU_SECONDS} s CPU, {ADDRESS_SPACE_BYTES >> 20} MiB address space\n"
        f"detail:\n{outcome.detail}\n", encoding="utf-8")
    return path


def _counts(kinds: Counter[str]) -> str:
    return ", ".join(f"{kind} {count}" for kind, count in sorted(kinds.items()))


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--seconds", type=float, default=60.0)
    parser.add_argument("--inputs", type=int, default=None, help="stop after this many")
    parser.add_argument("--first", type=int, default=0, help="number of the first input")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    parser.add_argument("--save", type=Path, default=FINDINGS)
    args = parser.parse_args()

    files = seed_files()
    print(f"load mutation: seed {args.seed}, {len(files)} traces, {args.jobs} jobs, "
          f"{args.seconds:g} s or {args.inputs or 'unlimited'} inputs", flush=True)
    started = time.monotonic()
    deadline = started + args.seconds
    last = args.first + args.inputs if args.inputs is not None else None
    kinds: Counter[str] = Counter()
    by_format: dict[str, Counter[str]] = {}
    findings: list[Path] = []
    next_report = started + 60
    # Workers from a fork server (one thread each, no trace loaded): each forks a child per input.
    context = multiprocessing.get_context("forkserver")
    with (tempfile.TemporaryDirectory(prefix="load-mutation-") as folder,
          concurrent.futures.ProcessPoolExecutor(args.jobs, mp_context=context,
                                                 initializer=_start_worker,
                                                 initargs=(files, folder)) as pool):
        number = args.first
        pending: set[concurrent.futures.Future[tuple[Input, Outcome]]] = set()
        while True:
            while (len(pending) < 4 * args.jobs and time.monotonic() < deadline
                   and (last is None or number < last)):
                pending.add(pool.submit(run_one, args.seed, number))
                number += 1
            if not pending:
                break
            done, pending = concurrent.futures.wait(
                pending, return_when=concurrent.futures.FIRST_COMPLETED)
            for future in done:
                made, outcome = future.result()
                kind = outcome.kind
                kinds[kind] += 1
                by_format.setdefault(suffix_of(made.seed_file), Counter())[kind] += 1
                if not outcome.accepted:
                    saved = save(made, outcome, args.seed, args.save)
                    findings.append(saved)
                    print(f"FINDING {outcome.kind}: input {made.number} from {made.seed_file} "
                          f"({'; '.join(made.mutations)}), saved as {saved}", flush=True)
            if time.monotonic() >= next_report:
                next_report += 60
                print(f"  {sum(kinds.values())} inputs: " + _counts(kinds), flush=True)

    elapsed = time.monotonic() - started
    total = sum(kinds.values())
    print(f"load mutation: {total} inputs in {elapsed:.0f} s ({total / elapsed:.0f}/s): "
          + _counts(kinds))
    for suffix, counts in sorted(by_format.items()):
        print(f"  from {suffix}: " + _counts(counts))
    if findings:
        print(f"load mutation: {len(findings)} finding(s) saved in {args.save}; each is "
              "replayed by tests/python/test_load_regressions.py once committed")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
