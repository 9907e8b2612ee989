"""Property checks in the style of SystemVerilog assertions, over the cycles of a clock.

`check(trace, "req |-> ##[1:4] ack", clock="clk")` tries the property from every cycle and
returns each failing attempt, with the cycle it started at and the cycle that decided it.
The text goes through `parser` (the subset's syntax tree) and `alternatives` (sequences as
finite sets of ways to match); `decide` settles every attempt at once over bit sets of cycles
that the engine's search gives for each leaf; `checker` reports them.
"""

from wavesift.properties.alternatives import MAX_ALTERNATIVES, PropertyTooLarge
from wavesift.properties.checker import Attempt, CheckResult, check
from wavesift.properties.parser import parse_property

__all__ = ["MAX_ALTERNATIVES", "Attempt", "CheckResult", "PropertyTooLarge", "check",
           "parse_property"]
