"""Every query over names against the plain rules applied to the listed strings.

Random hierarchies with the shapes that make dotted names ambiguous (dots inside scope and
signal names, escaped identifiers, names cut at a bracket, repeated and re-opened scopes,
declarations after the first time step) are read by both VCD readings; each query's answer
must equal what its rule gives on `signal_names()` and `scopes()` taken as whole strings.
"""

import random
import re

import pytest

from wavesift import Trace
from wavesift._core import PyTrace

SCOPE_NAMES = ["top", "a", "b", "a.b", "\\g.b[0]", "sub", "x.", "top"]
VAR_NAMES = ["clk", "a", "b", "b.c", "\\cfg.mode", "mem[3]", "[2]", "d [7:0]", "top", "a.b"]


def random_vcd(rng):
    lines, depth, code = [], 0, 0
    for step in range(rng.randrange(4, 40)):
        if step == 12:
            lines.append("#0")  # later declarations stand in the dump
        roll = rng.random()
        if roll < 0.35:
            lines.append(f"$scope module {rng.choice(SCOPE_NAMES)} $end")
            depth += 1
        elif roll < 0.5 and depth:
            lines.append("$upscope $end")
            depth -= 1
        else:
            reused = code and rng.random() < 0.2  # an alias of an earlier code
            ident = chr(33 + (rng.randrange(code) if reused else code))
            code += not reused
            lines.append(f"$var wire {rng.randrange(1, 9)} {ident} {rng.choice(VAR_NAMES)} $end")
    lines += ["$enddefinitions $end", "#1"]
    lines += [f"1{chr(33 + k)}" for k in range(code) if rng.random() < 0.5]
    return "\n".join(lines) + "\n"


# The rules, on whole strings.

def local_scopes(scopes, scope):
    out = []
    for s in scopes:
        if not scope:
            child = s if "." not in s else None
        elif s.startswith(scope + "."):
            child = scope + "." + s[len(scope) + 1:].split(".")[0]
        else:
            child = None
        if child is not None and child not in out:
            out.append(child)
    return out


def local_signals(names, scope):
    prefix = scope + "." if scope else ""
    return [n for n in names if n.startswith(prefix) and "." not in n[len(prefix):]]


def resolve(names, scope, short):
    candidate = f"{scope}.{short}" if scope else short
    if candidate in names:
        return candidate
    for n in names:
        whole = n == short or (n.endswith(short) and n[len(n) - len(short) - 1] == ".")
        if whole and n.startswith(scope):
            return n
    return None


def glob(names, pattern):
    regex = "".join(".*" if c == "*" else "." if c == "?" else re.escape(c) for c in pattern)
    return [n for n in names if re.fullmatch(regex, n, re.DOTALL)]


def innermost_listed(name, listed):
    end = name.rfind(".")
    while end > 0:
        if name[:end] in listed:
            return name[:end]
        end = name.rfind(".", 0, end)
    return ""


def listed_scopes(scopes, scope):
    listed = set(scopes)
    return [s for s in dict.fromkeys(scopes) if innermost_listed(s, listed) == scope]


def listed_signals(names, scopes, scope):
    listed = set(scopes)
    return [n for n in names if innermost_listed(n, listed) == scope]


def queried_scopes(names, scopes, rng):
    """Every listed scope, every dotted prefix of a name, and some texts that are neither."""
    found = {""} | set(scopes)
    for text in names + scopes:
        found |= {text[:k] for k, c in enumerate(text) if c == "."}
    return sorted(found) + ["nope", "top.", ".", "a.b.", "\\g"] + rng.sample(sorted(found), 1)


@pytest.mark.parametrize("seed", range(60))
@pytest.mark.parametrize("load", [PyTrace.from_vcd_string, PyTrace._from_vcd_string_faithful])
def test_queries_follow_the_rules_on_whole_strings(seed, load):
    rng = random.Random(seed)
    trace = load(random_vcd(rng))
    names, scopes = trace.signal_names(), trace.scopes()
    assert len(set(names)) == len(names)
    assert (trace._signal_count(), trace._scope_count()) == (len(names), len(scopes))
    package = Trace(trace)
    for scope in queried_scopes(names, scopes, rng):
        assert trace.local_scopes(scope) == local_scopes(scopes, scope), scope
        assert trace.local_signals(scope) == local_signals(names, scope), scope
        assert trace._has_scope(scope) == (scope in scopes), scope
        assert package.local_scopes(scope) == listed_scopes(scopes, scope), scope
        assert package.local_signals(scope) == listed_signals(names, scopes, scope), scope
        changed = [n for n, _, _ in trace.changed_at(1)]
        assert [n for n, _, _ in trace.changed_at_scope(1, scope)] == \
            [n for n in changed if n.startswith(scope + ".")], scope
        every = trace.snapshot(1)
        assert trace.snapshot_scope(1, scope) == \
            {n[len(scope) + 1:]: v for n, v in every.items() if n.startswith(scope + ".")}
        for short in ["clk", "b", "b.c", "a.b", "mode", "cfg.mode", "c", "", "mem[3]", "top"]:
            assert trace.resolve(scope, short) == resolve(names, scope, short), (scope, short)
    for pattern in ["*", "top.*", "*.b", "*b*", "?", "a.?", "*.*.*", "\\*", ""]:
        assert trace.find_signals_glob(pattern) == glob(names, pattern), pattern
    for text in ["B", ".", "cfg.M", ""]:
        assert trace.find_signals_containing(text) == \
            [n for n in names if text.lower() in n.lower()], text
    known = set(names)
    for name in names:
        assert trace.signal_id(name) is not None
        for other in [name + ".", "." + name, name[:-1], name.upper()]:
            assert (trace.signal_id(other) is not None) == (other in known), other
