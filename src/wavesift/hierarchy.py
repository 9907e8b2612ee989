"""Which scope each signal and scope belongs to, by the trace's own scope list.

A full name is its scope's path, a dot, and its reference; an escaped identifier
(`\\cfg.mode`) may hold dots of its own, so splitting a name at its last dot can invent a
scope (`dut.\\cfg`) and lose the signal from the scope that declared it. The innermost listed
scope that a name begins with (followed by a dot) is its scope instead; a name inside no
listed scope is at the top level ("").
"""

from __future__ import annotations

__all__ = ["Hierarchy"]


class Hierarchy:
    """The direct child scopes and signals of every scope of one trace."""

    def __init__(self, signal_names: list[str], scopes: list[str]) -> None:
        listed = set(scopes)
        self._scopes: dict[str, list[str]] = {}
        self._signals: dict[str, list[str]] = {}
        for scope in dict.fromkeys(scopes):
            self._scopes.setdefault(_parent(scope, listed), []).append(scope)
        for name in signal_names:
            self._signals.setdefault(_parent(name, listed), []).append(name)

    def local_scopes(self, scope: str) -> list[str]:
        """The direct child scopes of `scope` ("" for the top level), in the trace's order."""
        return list(self._scopes.get(scope, ()))

    def local_signals(self, scope: str) -> list[str]:
        """The signals directly inside `scope` ("" for the top level), in the trace's order."""
        return list(self._signals.get(scope, ()))


def _parent(name: str, scopes: set[str]) -> str:
    """The innermost scope of `scopes` that `name` lies inside, or "" for none."""
    end = name.rfind(".")
    while end > 0:
        if name[:end] in scopes:
            return name[:end]
        end = name.rfind(".", 0, end)
    return ""
