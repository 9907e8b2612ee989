"""Hands a signal's changes to NumPy (the optional dependency: `pip install wavesift[numpy]`).

A signal is exported as its changes, not sampled at every index: a trace with millions of
steps and a signal that changes ten times gives arrays of ten entries.
"""

from __future__ import annotations

from typing import TYPE_CHECKING, Any, NamedTuple

from wavesift.trace import AnyTrace, engine_of
from wavesift.values import changes

if TYPE_CHECKING:
    import numpy as np

__all__ = ["SignalArrays", "resolve_name", "to_numpy"]

_NAN = float("nan")  # a real with no value
_UINT64_LIMIT = 1 << 64


class SignalArrays(NamedTuple):
    """The changes of one signal, as parallel arrays of the same length.

    `indices` (uint64): the index of each change, the first being index 0 (the value the
    signal starts with).
    `times` (uint64): the timestamp of each of those indices, in the trace's raw unit.
    `values`: the value from that index on: uint64 for vectors up to 64 bits, object (Python
    ints) for wider ones, float64 for reals, object (Python str) for text. Where a step has
    no known value (X or Z bits, or no value) the entry is 0 (NaN for reals, None for text).
    `known` (bool): the value is known: a number, a real or a text.
    `z` (bool): the value has Z bits and no X bit.
    `x` (bool): the value has an X bit, or there is no value. Exactly one of `known`, `x`
    and `z` is True at each entry.
    """

    indices: np.ndarray
    times: np.ndarray
    values: np.ndarray
    known: np.ndarray
    z: np.ndarray
    x: np.ndarray


def resolve_name(trace: AnyTrace, name: str) -> str:
    """The full signal name `name` designates; `KeyError` when none or several."""
    engine = engine_of(trace)
    if engine.signal_id(name) is not None:
        return name
    from wavesift.expression.names import SignalNames, UnresolvedName

    try:
        return SignalNames(engine, "").resolve(name)
    except UnresolvedName as error:
        hint = f"; {error.hint}" if error.hint else ""
        raise KeyError(f"{error.reason}{hint}") from None


def to_numpy(trace: AnyTrace, name: str) -> SignalArrays:
    """The changes of signal `name` as NumPy arrays; see `SignalArrays`.

    `name` is a full name, or one that designates a single signal as in expressions (`pc`
    for `top.cpu.pc`, or without its bit range, `top.pc` for `top.pc [15:0]`). Raises
    `KeyError` for an unknown or ambiguous name and `ImportError` without NumPy.
    """
    try:
        import numpy as np
    except ImportError:
        raise ImportError("wavesift.to_numpy needs NumPy: pip install wavesift[numpy]") \
            from None
    engine = engine_of(trace)
    name = resolve_name(trace, name)
    found = changes(trace, name)
    size = len(found)
    indices = np.fromiter((c.index for c in found), dtype=np.uint64, count=size)
    times = np.fromiter((engine.timestamp(c.index) for c in found), dtype=np.uint64,
                        count=size)
    known = np.fromiter((c.state == "value" for c in found), dtype=bool, count=size)
    x = np.fromiter((c.state == "x" for c in found), dtype=bool, count=size)
    z = np.fromiter((c.state == "z" for c in found), dtype=bool, count=size)
    values = _values(np, [c.value if c.state == "value" else None for c in found],
                     engine.signal_width(name))
    return SignalArrays(indices, times, values, known, z, x)


def _values(np: Any, known: list[Any], width: int) -> Any:
    """The array of the known values (None elsewhere), of the dtype their kind takes."""
    if any(isinstance(v, str) for v in known):
        text = np.empty(len(known), dtype=object)
        text[:] = known
        return text
    if any(isinstance(v, float) for v in known):
        return np.array([_NAN if v is None else float(v) for v in known], dtype=np.float64)
    numbers = [0 if v is None else v for v in known]
    if width > 64 or any(v >= _UINT64_LIMIT for v in numbers):
        wide = np.empty(len(numbers), dtype=object)
        wide[:] = numbers
        return wide
    return np.array(numbers, dtype=np.uint64)
