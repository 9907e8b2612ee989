"""What a scan returns: one plain record per trace, in the order of the paths."""

from __future__ import annotations

import importlib
from collections.abc import Iterable
from dataclasses import dataclass, field
from typing import Any, Literal

from wavesift.scanning.questions import Answer, Question

Status = Literal["ok", "error"]


@dataclass(frozen=True)
class TraceResult:
    """One trace's row.

    `status` is "ok" when the trace loaded and every question was answered, else "error"
    with `error` saying what failed (the load, or each question that could not be
    answered: `answers` keeps those that could). `pictures` maps a question's label to an
    SVG timing diagram of its answer's first index (a first match), when asked for.
    Times are in seconds; `worker` is "host:pid" of the process that did the work.
    """

    path: str
    status: Status
    error: str | None = None
    answers: dict[str, Answer] = field(default_factory=dict)
    pictures: dict[str, str] = field(default_factory=dict)
    load_seconds: float | None = None
    answer_seconds: float | None = None
    worker: str | None = None

    def failed(self) -> bool:
        """True when some answer means the trace failed (a violated check)."""
        return any(answer.failed() for answer in self.answers.values())

    def to_json(self) -> dict[str, Any]:
        return {"path": self.path, "status": self.status, "error": self.error,
                "load_seconds": self.load_seconds, "answer_seconds": self.answer_seconds,
                "worker": self.worker,
                "answers": {label: answer.to_json() for label, answer in self.answers.items()}}


class ScanResults(list[TraceResult]):
    """The rows of a scan, in the order of its paths, and the questions asked."""

    def __init__(self, rows: Iterable[TraceResult], questions: Iterable[Question]) -> None:
        super().__init__(rows)
        self.questions = list(questions)

    @property
    def labels(self) -> list[str]:
        return [question.label for question in self.questions]

    def errors(self) -> list[TraceResult]:
        return [row for row in self if row.status == "error"]

    def to_pandas(self) -> Any:
        """One row per trace: path, status, error, times, worker, then each question's
        columns (a count; for a find its count and its first match's index and time),
        missing values as `pandas.NA`."""
        try:
            pandas = importlib.import_module("pandas")
        except ImportError:
            raise ImportError("ScanResults.to_pandas needs pandas (pip install pandas)") \
                from None
        records = []
        for row in self:
            record: dict[str, Any] = {
                "path": row.path, "status": row.status, "error": row.error,
                "load_seconds": row.load_seconds, "answer_seconds": row.answer_seconds,
                "worker": row.worker}
            for label, answer in row.answers.items():
                record.update(answer.columns(label))
            records.append(record)
        # Nullable dtypes keep counts and indices integers where error rows leave gaps.
        return pandas.DataFrame.from_records(records).convert_dtypes()
