"""The questions a scan asks every trace, and their answers.

A question is a small picklable object: it travels to the worker with the trace's path,
answers there, and sends back an answer of a few numbers, never the trace. Each kind of
question is one class, listed in `KINDS` under the keyword `scan` takes for it; a new kind
(a property check, a latency measure) is a new class and one entry there.
"""

from __future__ import annotations

from abc import ABC, abstractmethod
from collections.abc import Callable, Iterable, Mapping, Sequence
from dataclasses import dataclass
from typing import Any, ClassVar

from wavesift.expression import parse, signals_read
from wavesift.plot import names_in_expression
from wavesift.properties import check as run_check
from wavesift.properties.parser import parse_property, property_leaves
from wavesift.search import count as count_matches
from wavesift.search import find as find_matches
from wavesift.trace import AnyTrace, engine_of

# What `scan(count=..., find=...)` accepts: one expression, several, or {label: expression}.
QuestionTexts = str | Sequence[str] | Mapping[str, str]


@dataclass(frozen=True)
class Match:
    """An index of the trace and its time (in the file's raw unit)."""

    index: int
    time: int


class Answer(ABC):
    """One question's answer for one trace: small, picklable, plain data."""

    def first_match(self) -> Match | None:
        """Where a picture of the answer looks (a first match, a first violation), or None."""
        return None

    def failed(self) -> bool:
        """True when the answer means the trace failed (a violated check)."""
        return False

    @abstractmethod
    def sort_key(self) -> float:
        """The number a table of answers sorts this one by."""

    @abstractmethod
    def summary(self) -> str:
        """A short text for a table cell."""

    @abstractmethod
    def columns(self, label: str) -> dict[str, Any]:
        """Flat columns for a data frame, named after the question's label."""

    @abstractmethod
    def to_json(self) -> dict[str, Any]:
        """The answer as JSON can hold it."""


class Question(ABC):
    """A question asked of every trace; `label` names it in the results."""

    kind: ClassVar[str]
    label: str

    def validate(self) -> None:
        """Refuses, before any trace is loaded, what no trace could answer (bad syntax)."""

    @abstractmethod
    def answer(self, trace: AnyTrace) -> Answer:
        """The answer for one loaded trace; raises when this trace cannot answer it."""

    def drawn_signals(self, trace: AnyTrace) -> list[str]:
        """The signals a picture of the answer shows."""
        return []

    @abstractmethod
    def to_json(self) -> dict[str, Any]:
        """The question as JSON can hold it, with its `kind`."""


@dataclass(frozen=True)
class QuestionOptions:
    """The options of `scan` that the question kinds share."""

    scope: str = ""
    limit: int = 10
    clock: str | None = None


@dataclass(frozen=True)
class CountAnswer(Answer):
    count: int

    def sort_key(self) -> float:
        return self.count

    def summary(self) -> str:
        return str(self.count)

    def columns(self, label: str) -> dict[str, Any]:
        return {label: self.count}

    def to_json(self) -> dict[str, Any]:
        return {"count": self.count}


@dataclass(frozen=True)
class FindAnswer(Answer):
    """How many indices matched, and the first `limit` of them."""

    count: int
    matches: tuple[Match, ...]

    def first_match(self) -> Match | None:
        return self.matches[0] if self.matches else None

    def sort_key(self) -> float:
        return self.count

    def summary(self) -> str:
        if not self.matches:
            return "0"
        first = self.matches[0]
        return f"{self.count} (first: index {first.index}, time {first.time})"

    def columns(self, label: str) -> dict[str, Any]:
        first = self.matches[0] if self.matches else None
        return {f"{label} count": self.count,
                f"{label} first index": first.index if first else None,
                f"{label} first time": first.time if first else None}

    def to_json(self) -> dict[str, Any]:
        return {"count": self.count, "truncated": len(self.matches) < self.count,
                "matches": [{"index": m.index, "time": m.time} for m in self.matches]}


@dataclass(frozen=True)
class _ExpressionQuestion(Question):
    expression: str
    scope: str = ""
    label: str = ""

    def __post_init__(self) -> None:
        if not self.label:
            object.__setattr__(self, "label", f"{self.kind} {self.expression}")

    def validate(self) -> None:
        parse(self.expression)

    def drawn_signals(self, trace: AnyTrace) -> list[str]:
        return names_in_expression(trace, self.expression, self.scope)

    def to_json(self) -> dict[str, Any]:
        return {"kind": self.kind, "label": self.label, "expression": self.expression,
                "scope": self.scope}


@dataclass(frozen=True)
class Count(_ExpressionQuestion):
    """How many indices satisfy `expression`."""

    kind: ClassVar[str] = "count"

    def answer(self, trace: AnyTrace) -> CountAnswer:
        return CountAnswer(count_matches(trace, self.expression, self.scope))

    @classmethod
    def build(cls, label: str, text: str, options: QuestionOptions) -> Count:
        return cls(text, options.scope, label)


@dataclass(frozen=True)
class Find(_ExpressionQuestion):
    """The first `limit` indices where `expression` holds, and how many there are."""

    kind: ClassVar[str] = "find"
    limit: int = 10

    def answer(self, trace: AnyTrace) -> FindAnswer:
        indices = find_matches(trace, self.expression, self.scope)
        return FindAnswer(len(indices), tuple(Match(i, trace.timestamp(i))
                                              for i in indices[:self.limit]))

    def to_json(self) -> dict[str, Any]:
        return {**super().to_json(), "limit": self.limit}

    @classmethod
    def build(cls, label: str, text: str, options: QuestionOptions) -> Find:
        return cls(text, options.scope, label, options.limit)


@dataclass(frozen=True)
class CheckAnswer(Answer):
    """How many attempts of a property failed (and are pending), and where the first failure
    was decided: its cycle, and the trace index of that clock edge, for a picture."""

    failures: int
    pending: int
    first: Match | None
    first_cycle: int | None

    def first_match(self) -> Match | None:
        return self.first

    def failed(self) -> bool:
        return self.failures > 0

    def sort_key(self) -> float:
        return self.failures

    def summary(self) -> str:
        if self.first is None:
            return f"passed ({self.pending} pending)" if self.pending else "passed"
        return (f"{self.failures} failed (first: cycle {self.first_cycle}, "
                f"time {self.first.time})")

    def columns(self, label: str) -> dict[str, Any]:
        return {f"{label} failures": self.failures, f"{label} pending": self.pending,
                f"{label} first cycle": self.first_cycle,
                f"{label} first time": self.first.time if self.first else None}

    def to_json(self) -> dict[str, Any]:
        first = None if self.first is None else {
            "cycle": self.first_cycle, "index": self.first.index, "time": self.first.time}
        return {"failures": self.failures, "pending": self.pending, "first_failure": first}


@dataclass(frozen=True)
class Check(Question):
    """Whether a property holds at every cycle of `clock` (`wavesift.check`)."""

    kind: ClassVar[str] = "check"
    prop: str
    clock: str
    scope: str = ""
    label: str = ""

    def __post_init__(self) -> None:
        if not self.label:
            object.__setattr__(self, "label", f"check {self.prop}")

    def validate(self) -> None:
        parse_property(self.prop)

    def answer(self, trace: AnyTrace) -> CheckAnswer:
        result = run_check(trace, self.prop, self.clock, scope=self.scope, limit=1)
        first = result.failures[0] if result.failures else None
        if first is None:
            return CheckAnswer(result.failure_count, len(result.pending), None, None)
        edge = engine_of(trace)._clock_edges(self._clock_name(trace), "posedge")[first.end]
        return CheckAnswer(result.failure_count, len(result.pending),
                           Match(edge, first.end_time), first.end)

    def _clock_name(self, trace: AnyTrace) -> str:
        return signals_read(engine_of(trace), self.clock, self.scope)[0]

    def drawn_signals(self, trace: AnyTrace) -> list[str]:
        names = [self._clock_name(trace)]
        for leaf in property_leaves(parse_property(self.prop)):
            names += names_in_expression(trace, leaf, self.scope)
        return list(dict.fromkeys(names))

    def to_json(self) -> dict[str, Any]:
        return {"kind": self.kind, "label": self.label, "property": self.prop,
                "clock": self.clock, "scope": self.scope}

    @classmethod
    def build(cls, label: str, text: str, options: QuestionOptions) -> Check:
        if options.clock is None:
            raise ValueError("check= needs clock=, the clock whose edges sample the property")
        return cls(text, options.clock, options.scope, label)


# The keywords of `scan`, each with what builds its question from one text.
KINDS: dict[str, Callable[[str, str, QuestionOptions], Question]] = {
    "count": Count.build, "find": Find.build, "check": Check.build}

# Keywords `scan` reserves for kinds this version cannot answer yet, and what they need.
NOT_YET_AVAILABLE = {
    "measure": "a scan cannot measure latencies yet; run wavesift.measure on each trace, "
               "or find= the start and end events",
}


def build_questions(keyword: str, texts: QuestionTexts,
                    options: QuestionOptions) -> list[Question]:
    """The questions of one `scan` keyword: one per expression, labelled by the mapping's
    keys or else by the kind and the expression."""
    if keyword not in KINDS:
        raise NotImplementedError(f"{keyword} questions are not available yet: "
                                  f"{NOT_YET_AVAILABLE[keyword]}")
    build = KINDS[keyword]
    pairs: list[tuple[object, object]]
    if isinstance(texts, Mapping):
        pairs = list(texts.items())
    elif isinstance(texts, Iterable) and not isinstance(texts, str):
        pairs = [("", text) for text in texts]
    else:
        pairs = [("", texts)]
    questions = []
    for label, text in pairs:
        if not isinstance(label, str) or not isinstance(text, str):
            raise TypeError(f"{keyword}= takes expression texts (str), a list of them or a "
                            f"dict of label to text, not {type(text).__name__}")
        questions.append(build(label, text, options))
    return questions
