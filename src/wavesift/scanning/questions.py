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

from wavesift._core import PyTrace
from wavesift.expression import parse
from wavesift.plot import names_in_expression
from wavesift.search import count as count_matches
from wavesift.search import find as find_matches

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
    def answer(self, trace: PyTrace) -> Answer:
        """The answer for one loaded trace; raises when this trace cannot answer it."""

    def drawn_signals(self, trace: PyTrace) -> list[str]:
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

    def drawn_signals(self, trace: PyTrace) -> list[str]:
        return names_in_expression(trace, self.expression, self.scope)

    def to_json(self) -> dict[str, Any]:
        return {"kind": self.kind, "label": self.label, "expression": self.expression,
                "scope": self.scope}


@dataclass(frozen=True)
class Count(_ExpressionQuestion):
    """How many indices satisfy `expression`."""

    kind: ClassVar[str] = "count"

    def answer(self, trace: PyTrace) -> CountAnswer:
        return CountAnswer(count_matches(trace, self.expression, self.scope))

    @classmethod
    def build(cls, label: str, text: str, options: QuestionOptions) -> Count:
        return cls(text, options.scope, label)


@dataclass(frozen=True)
class Find(_ExpressionQuestion):
    """The first `limit` indices where `expression` holds, and how many there are."""

    kind: ClassVar[str] = "find"
    limit: int = 10

    def answer(self, trace: PyTrace) -> FindAnswer:
        indices = find_matches(trace, self.expression, self.scope)
        return FindAnswer(len(indices), tuple(Match(i, trace.timestamp(i))
                                              for i in indices[:self.limit]))

    def to_json(self) -> dict[str, Any]:
        return {**super().to_json(), "limit": self.limit}

    @classmethod
    def build(cls, label: str, text: str, options: QuestionOptions) -> Find:
        return cls(text, options.scope, label, options.limit)


# The keywords of `scan`, each with what builds its question from one text.
KINDS: dict[str, Callable[[str, str, QuestionOptions], Question]] = {
    "count": Count.build, "find": Find.build}

# Keywords `scan` reserves for kinds this version cannot answer yet, and what they need.
NOT_YET_AVAILABLE = {
    "check": "property checks (check=, sampled at each edge of clock=) need the property "
             "checker, which this version of wavesift does not have; meanwhile find= with "
             "the negated property locates violations",
    "measure": "measures (measure=) need latency and duration measurement between events, "
               "which this version of wavesift does not have; meanwhile find= gives the "
               "indices and times of each event",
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
