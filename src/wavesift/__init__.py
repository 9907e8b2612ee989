"""wavesift: fast waveform-trace analysis (VCD, FST and more) with a C++ core.

`load` opens a trace of any supported format as a `Trace`, whose values keep every bit;
`find`, `count` and `find_times` search it with SystemVerilog-like expressions, which `expr`
compiles into the engine's `PyExpr`, at every time step or (with `clock=`) at the edges of a
clock with sampled values, as `cycles` views them; `check` tries an assertion-style property
from every cycle and `measure` gives latencies between events; `index_at` and `format_time`
move between indices and times with units; `stats` summarises a signal per time step; `plot`
draws a timing diagram around an index and `to_numpy` hands a signal to NumPy; `scan`
asks many traces the same questions in parallel.
"""

from wavesift._core import PyExpr, PyTrace
from wavesift.cycles import Cycles, cycles
from wavesift.export import to_numpy
from wavesift.expression import ExpressionError
from wavesift.latency import Latencies, measure
from wavesift.loading import load
from wavesift.plot import plot
from wavesift.properties import CheckResult, check
from wavesift.scanning import scan
from wavesift.search import count, expr, find, find_times
from wavesift.statistics import SignalStats, stats
from wavesift.timing import format_time, index_at
from wavesift.trace import Trace

__all__ = [
           "CheckResult",
           "Cycles",
           "ExpressionError",
           "Latencies",
           "PyExpr",
           "PyTrace",
           "SignalStats",
           "Trace",
           "check",
           "count",
           "cycles",
           "expr",
           "find",
           "find_times",
           "format_time",
           "index_at",
           "load",
           "measure",
           "plot",
           "scan",
           "stats",
           "to_numpy",
]
