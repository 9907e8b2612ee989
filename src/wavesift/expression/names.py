"""Turns the names written in an expression into the trace's full signal names.

A short name may match several signals; picking the first would silently search the wrong
signal, so such a name is refused with the candidates listed instead.

Names are matched in the form faithful readers give them: scope path and reference, a
bit-select that is part of the reference kept (`mem[3]`, `gen_reg[1].r`), a vector's range
left out, an escaped identifier whole with its backslash (`dut.\\cfg.mode`). Some writers keep
the range in the name (`top.pc [15:0]`, as the engine's FST reader gives it); such names are
matched in that form too, so an expression reads the same on a design's VCD and FST.
"""

import difflib
import re
from typing import Protocol


class SignalTable(Protocol):
    """What the language reads of a trace: a `PyTrace`, or any object with these methods."""

    def signal_names(self) -> list[str]: ...
    def scopes(self) -> list[str]: ...
    def signal_id(self, name: str) -> int | None: ...
    def signal_width(self, name: str) -> int: ...


_GLUED_RANGE = re.compile(r"\[[0-9]+:[0-9]+\]$")
_BRACKETS = re.compile(r"\[[0-9]+(?::[0-9]+)?\]")


def faithful_form(full: str) -> str:
    """`full` as a faithful reader names it: `top.pc [15:0]` and `top.pc[15:0]` give
    `top.pc`, `top.mem [2]` gives `top.mem[2]`; other names are returned unchanged."""
    reference, _, rest = full.partition(" ")
    trailing = rest.split(" ") if rest else []
    if not all(_BRACKETS.fullmatch(token) for token in trailing):
        return full
    # A Verilog escaped identifier ends only at white space, so its brackets are its own; a
    # VHDL extended identifier ends at its closing backslash (\cfg.mode\[1:0]).
    glued = _GLUED_RANGE.search(reference)
    if glued and ("\\" not in reference or reference[glued.start() - 1] == "\\"):
        reference = reference[:glued.start()]
    return reference + "".join(token for token in trailing if ":" not in token)


class UnresolvedName(LookupError):
    """A name that designates no signal, or more than one: `reason`, and a `hint`."""

    def __init__(self, reason: str, hint: str = "") -> None:
        super().__init__(reason)
        self.reason = reason
        self.hint = hint


class AmbiguousName(UnresolvedName):
    """A name that designates more than one signal."""


class SignalNames:
    """Resolves names against one trace from one scope, remembering each answer."""

    def __init__(self, trace: SignalTable, scope: str) -> None:
        self.trace = trace
        self.scope = scope.strip(".")
        self._faithful: dict[str, list[str]] | None = None
        self._scopes: frozenset[str] | None = None
        self._resolved: dict[str, str] = {}

    @property
    def faithful(self) -> dict[str, list[str]]:
        """Each signal name in its faithful form -> the full names that give it."""
        if self._faithful is None:
            self._faithful = {}
            for full in self.trace.signal_names():
                self._faithful.setdefault(faithful_form(full), []).append(full)
        return self._faithful

    def resolve(self, name: str) -> str:
        """The full name `name` designates; `UnresolvedName` when none, `AmbiguousName`
        when several.

        The rule of `PyTrace.resolve`, made strict: the scope-relative name if it exists, else
        the one signal inside the scope whose last components are `name`, else `name` as a
        full name. A leading backslash may also escape a whole name (`\\cpu.odd[name]`
        designates `cpu.odd[name]`), as `\\cpu` is `cpu` in Verilog.
        """
        if name not in self._resolved:
            found = self._lookup(name)
            if found is None and name.startswith("\\"):
                found = self._lookup(name[1:])
            if found is None:
                raise self._unknown(name)
            self._resolved[name] = found
        return self._resolved[name]

    def _lookup(self, name: str) -> str | None:
        scope = self.scope
        relative = f"{scope}.{name}" if scope else name
        if self.trace.signal_id(relative) is not None:
            return relative
        prefix = f"{scope}." if scope else ""
        matches = [full for faithful, fulls in self.faithful.items()
                   if faithful.startswith(prefix) and self._ends_with(faithful, name)
                   for full in fulls]
        if len(matches) == 1:
            return matches[0]
        if matches:
            shown = ", ".join(matches[:5]) + (", ..." if len(matches) > 5 else "")
            raise AmbiguousName(f"ambiguous signal name '{name}'",
                                f"it matches {shown}; write more of the name")
        # A full name outside the scope.
        if self.trace.signal_id(name) is not None:
            return name
        if len(self.faithful.get(name, ())) == 1:
            return self.faithful[name][0]
        return None

    def _ends_with(self, full: str, name: str) -> bool:
        """Whether `name` is the last components of `full` (whole components)."""
        if full == name:
            return True
        if not full.endswith("." + name):
            return False
        # A '.' inside an escaped identifier (`dut.\cfg.mode`) divides no components: after
        # a backslash, only the trace's scopes say where a component ends.
        head = full[:-len(name) - 1]
        if "\\" not in head:
            return True
        # The engine answers for one scope; the whole list costs its paths' joined length,
        # quadratic in the depth of deeply nested files.
        has_scope = getattr(self.trace, "_has_scope", None)
        if has_scope is not None:
            return bool(has_scope(head))
        if self._scopes is None:
            self._scopes = frozenset(self.trace.scopes())
        return head in self._scopes

    def _unknown(self, name: str) -> UnresolvedName:
        where = f" in scope '{self.scope}'" if self.scope else ""
        return UnresolvedName(f"unknown signal '{name}'{where}", self._suggestion(name))

    def _suggestion(self, name: str) -> str:
        """"did you mean X?" for the names closest to `name`, by full or last components."""
        written = f"{self.scope}.{name}" if self.scope else name
        close = difflib.get_close_matches(written, self.faithful, n=3, cutoff=0.75)
        if not close:
            depth = name.count(".") + 1
            tails: dict[str, str] = {}
            for faithful in self.faithful:
                tails.setdefault(".".join(faithful.split(".")[-depth:]), faithful)
            close = [tails[t] for t in difflib.get_close_matches(name, tails, n=3, cutoff=0.6)]
        return "did you mean " + " or ".join(close) + "?" if close else ""
