"""`check` against a direct evaluator, on random traces and random properties of the subset.

The evaluator here walks each attempt cycle by cycle, as a simulator's assertion threads do:
at cycle k + d it knows the leaves up to that cycle only, evaluates the property in
three-valued logic (true, false, not known yet) and stops at the first cycle where the
answer is known. A leaf is computed by the test from the values it wrote into the trace,
sampled as a flip-flop would: the value in force before the edge. Some delays and repetitions
reach about as far as the trace is long, where the end of the trace decides.
"""

import random

import pytest

import wavesift
from wavesift.properties import parse_property
from wavesift.properties.syntax import (
    Delay,
    DisableIff,
    Implication,
    Leaf,
    Not,
    PropertyOp,
    Repeat,
)

SIGNALS = "abc"


def leaf_values(bits):
    """Each leaf text the generator uses -> its truth at every cycle."""
    n = len(bits["a"])

    def past(s, k):
        return k > 0 and bits[s][k - 1]

    table = {
        "a": lambda k: bits["a"][k], "b": lambda k: bits["b"][k], "c": lambda k: bits["c"][k],
        "!a": lambda k: not bits["a"][k], "a && b": lambda k: bits["a"][k] and bits["b"][k],
        "b || c": lambda k: bits["b"][k] or bits["c"][k],
        "a != c": lambda k: bits["a"][k] != bits["c"][k],
        # Before cycle 0 a value is unknown (X), so cycle 0 rises to 1 and falls to 0.
        "$rose(a)": lambda k: (k == 0 or not bits["a"][k - 1]) and bits["a"][k],
        "$fell(b)": lambda k: (k == 0 or bits["b"][k - 1]) and not bits["b"][k],
        "$stable(c)": lambda k: k > 0 and bits["c"][k - 1] == bits["c"][k],
        "$past(a)": lambda k: past("a", k),
    }
    return {text: [bool(f(k)) for k in range(n)] for text, f in table.items()}


LEAVES = list(leaf_values({s: [0] for s in SIGNALS}))


def write_trace(rng, bits):
    """A VCD whose clock rises at 10k + 5, where the values of cycle k are written after
    edge k - 1: at that edge's own time step, at the falling edge, or between."""
    n = len(bits["a"])
    changes = {0: ["0!"] + [f"{bits[s][0]}{s}" for s in SIGNALS]}
    for k in range(n):
        changes.setdefault(10 * k + 5, []).append("1!")
        changes.setdefault(10 * k + 10, []).append("0!")
        if k + 1 < n:
            when = 10 * k + rng.choice([5, 7, 10])
            changes.setdefault(when, []).extend(f"{bits[s][k + 1]}{s}" for s in SIGNALS)
    lines = ["$timescale 1ns $end", "$scope module t $end", "$var wire 1 ! clk $end"]
    lines += [f"$var wire 1 {s} {s} $end" for s in SIGNALS]
    lines += ["$upscope $end", "$enddefinitions $end"]
    for time in sorted(changes):
        lines.append(f"#{time}")
        lines += changes[time]
    return wavesift.Trace(wavesift.PyTrace._from_vcd_string_faithful("\n".join(lines) + "\n"))


# ---------------------------------------------------------------------------------------------
# Random properties


def count(rng, cycles):
    """A small count, or now and then one near the trace's length: a delay or repetition
    that reaches just before, to or past its last cycle."""
    return rng.randint(max(0, cycles - 3), cycles + 2) if rng.random() < 0.15 else rng.randint(0, 2)


def random_sequence(rng, depth, cycles):
    if depth == 0 or rng.random() < 0.35:
        return rng.choice(LEAVES)
    kind = rng.choice(["delay", "delay", "start", "repeat", "and", "or"])
    one = random_sequence(rng, depth - 1, cycles)
    if kind == "repeat":
        low = max(1, count(rng, cycles) if rng.random() < 0.5 else rng.randint(1, 2))
        if low > 2:
            # Repeated many times, one way to match stays one, and b[*1:2] gives times + 1
            # (its runs differ by length only); other sequences would pass the bound.
            one = rng.choice(LEAVES + [f"({leaf})[*1:2]" for leaf in LEAVES])
        high = low + rng.randint(0, 1)
        return f"({one})[*{low}]" if low == high else f"({one})[*{low}:{high}]"
    low = count(rng, cycles)
    high = low + rng.randint(0, 2)
    delay = f"##{low}" if low == high else f"##[{low}:{high}]"
    if kind == "start":
        return f"{delay} ({one})"
    two = random_sequence(rng, depth - 1, cycles)
    if kind == "delay":
        return f"({one}) {delay} ({two})"
    return f"({one}) {kind} ({two})"


def random_property(rng, depth, cycles):
    pick = rng.random()
    if depth == 0 or pick < 0.3:
        return random_sequence(rng, 2, cycles)
    if pick < 0.7:
        arrow = rng.choice(["|->", "|=>"])
        return (f"{random_sequence(rng, 2, cycles)} {arrow} "
                f"({random_property(rng, depth - 1, cycles)})")
    if pick < 0.8:
        return f"not ({random_property(rng, depth - 1, cycles)})"
    op = rng.choice(["and", "or"])
    return (f"({random_property(rng, depth - 1, cycles)}) {op} "
            f"({random_property(rng, depth - 1, cycles)})")


# ---------------------------------------------------------------------------------------------
# The direct evaluator: three-valued, True / False / None (not known by the cutoff cycle)


def k_and(x, y):
    if x is False or y is False:
        return False
    return True if x is True and y is True else None


def k_or(x, y):
    if x is True or y is True:
        return True
    return False if x is False and y is False else None


def k_not(x):
    return None if x is None else not x


class Walker:
    def __init__(self, values, n):
        self.values = values
        self.n = n

    def leaf(self, text, cycle, cutoff):
        if cycle > cutoff or cycle >= self.n:
            return None
        while text.startswith("(") and text.endswith(")"):  # the generator's own parentheses
            text = text[1:-1]
        return self.values[text][cycle]

    def ends(self, seq, k, cutoff):
        """{end cycle: whether the sequence matches from k to that cycle}."""
        if isinstance(seq, Leaf):
            return {k: self.leaf(seq.text, k, cutoff)}
        out = {}

        def add(end, value):
            out[end] = k_or(out.get(end, False), value)

        if isinstance(seq, Delay):
            firsts = self.ends(seq.left, k, cutoff) if seq.left is not None else {k: True}
            for e1, v1 in firsts.items():
                for d in range(seq.low, seq.high + 1):
                    for e2, v2 in self.ends(seq.right, e1 + d, cutoff).items():
                        add(e2, k_and(v1, v2))
        elif isinstance(seq, Repeat):
            runs = self.ends(seq.operand, k, cutoff)
            for times in range(1, seq.high + 1):
                if times >= seq.low:
                    for e, v in runs.items():
                        add(e, v)
                longer = {}
                for e1, v1 in runs.items():
                    for e2, v2 in self.ends(seq.operand, e1 + 1, cutoff).items():
                        longer[e2] = k_or(longer.get(e2, False), k_and(v1, v2))
                runs = longer
        elif seq.op == "or":
            for side in (seq.left, seq.right):
                for e, v in self.ends(side, k, cutoff).items():
                    add(e, v)
        else:
            right = self.ends(seq.right, k, cutoff)
            for e1, v1 in self.ends(seq.left, k, cutoff).items():
                for e2, v2 in right.items():
                    add(max(e1, e2), k_and(v1, v2))
        return out

    def holds(self, prop, k, cutoff):
        if isinstance(prop, Implication):
            shift = 0 if prop.overlapping else 1
            result = True
            for end, matched in self.ends(prop.antecedent, k, cutoff).items():
                if matched is not False:
                    then = self.holds(prop.consequent, end + shift, cutoff)
                    result = k_and(result, k_or(k_not(matched), then))
            return result
        if isinstance(prop, Not):
            return k_not(self.holds(prop.operand, k, cutoff))
        if isinstance(prop, PropertyOp):
            left = self.holds(prop.left, k, cutoff)
            right = self.holds(prop.right, k, cutoff)
            return k_and(left, right) if prop.op == "and" else k_or(left, right)
        values = list(self.ends(prop, k, cutoff).values())
        if True in values:
            return True
        return False if all(v is False for v in values) else None

    def attempt(self, prop, disable, k):
        """("failed" | "held" | "disabled", deciding cycle) or ("pending", None)."""
        for cutoff in range(k, self.n):
            if disable is not None and self.leaf(disable, cutoff, cutoff):
                return "disabled", cutoff
            outcome = self.holds(prop, k, cutoff)
            if outcome is not None:
                return ("held" if outcome else "failed"), cutoff
        return "pending", None


def expected(text, values, n, disable):
    tree = parse_property(text)
    if isinstance(tree, DisableIff):
        disable = tree.condition.text
        tree = tree.body
    walker = Walker(values, n)
    return [walker.attempt(tree, disable, k) for k in range(n)]


@pytest.mark.parametrize("seed", range(6))
def test_check_agrees_with_a_cycle_by_cycle_evaluator(seed):
    rng = random.Random(seed)
    for _ in range(6):
        n = rng.randint(1, 28)
        bits = {s: [int(rng.random() < 0.5) for _ in range(n)] for s in SIGNALS}
        trace = write_trace(rng, bits)
        values = leaf_values(bits)
        view = wavesift.cycles(trace, "clk")
        assert [view.value(f"t.{s}", k) for s in SIGNALS for k in range(n)] == \
            [bits[s][k] for s in SIGNALS for k in range(n)]
        for _ in range(8):
            text = random_property(rng, 2, n)
            disable = None
            if rng.random() < 0.25:
                text = f"disable iff ({rng.choice(LEAVES)}) {text}"
            elif rng.random() < 0.2:
                disable = rng.choice(LEAVES)
            outcomes = expected(text, values, n, disable)
            result = wavesift.check(view, text, disable=disable)
            failures = [(k, k + 0, end) for k, (kind, end) in enumerate(outcomes)
                        if kind == "failed"]
            got = [(a.start, a.start, a.end) for a in result.failures]
            assert got == failures, text
            assert [a.start for a in result.pending] == \
                [k for k, (kind, _) in enumerate(outcomes) if kind == "pending"], text
            assert result.success_count == sum(kind == "held" for kind, _ in outcomes), text
            assert result.disabled_count == sum(kind == "disabled" for kind, _ in outcomes), text
            assert result.failure_count == len(failures)
            assert all(a.start_time == view.timestamp(a.start) for a in result.failures)
