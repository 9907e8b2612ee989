"""Parses the SystemVerilog property subset into a syntax tree.

Boolean leaves are kept as text for the expression language; this parser only finds the
sequence and property operators around them: `##n`, `##[m:n]`, `[*n]`, `[*m:n]`, `and`,
`or`, `not`, `|->`, `|=>`, `disable iff (...)` and parentheses. Precedence follows IEEE 1800
(from the tightest): repetition, `##`, `not`, `and`, `or`, then implication (right
associative).
"""

import re
from dataclasses import dataclass

from wavesift.expression.errors import ExpressionError
from wavesift.properties.syntax import (
    Delay,
    DisableIff,
    Implication,
    Leaf,
    Not,
    Property,
    PropertyOp,
    Repeat,
    Sequence,
    SequenceOp,
)

_KEYWORDS = ("and", "or", "not", "disable", "iff")
# Constructs of the language that this subset leaves out, and what to write instead.
_UNSUPPORTED = {
    "intersect": "", "within": "", "throughout": "", "first_match": "", "until": "",
    "s_until": "", "until_with": "", "s_eventually": "", "eventually": "", "always": "",
    "s_always": "", "nexttime": "", "s_nexttime": "", "if": "write a |-> b",
    "case": "", "accept_on": "", "reject_on": "", "sync_accept_on": "",
    "sync_reject_on": "", "implies": "write a |-> b", "iff": "",
    "strong": "sequences are weak here: an attempt that the trace ends is pending",
    "weak": "sequences are weak here: write the sequence alone",
}
_WORD = re.compile(r"[A-Za-z_][A-Za-z0-9_$]*")
_NUMBER = re.compile(r"\s*([0-9]+|\$)\s*")
_UNBOUNDED = None  # the high end of `[m:$]`
# Any count is decided in time bounded by the trace; this only keeps the text's conversion to a
# number cheap (Python refuses more than 4300 digits with a plain ValueError).
_MAX_DIGITS = 1000


@dataclass(frozen=True)
class _Token:
    kind: str  # "leaf", "delay", "repeat", "op", "end"
    offset: int
    text: str = ""
    low: int = 0
    high: int | None = 0


def parse_property(text: str) -> Property:
    """The syntax tree of `text`; `ExpressionError` (a `ValueError`) when malformed."""
    tokens = _Lexer(text).tokens()
    parser = _Parser(text, tokens)
    tree = parser.property()
    parser.expect_end()
    return tree


def _after_iff(tokens: list[_Token]) -> bool:
    # `disable iff (` always opens the condition, whatever the condition holds.
    return bool(tokens) and tokens[-1].kind == "op" and tokens[-1].text == "iff"


def property_leaves(tree: Property) -> list[str]:
    """The text of every boolean leaf of a property (the disable condition included), in
    order of appearance."""
    leaves: list[str] = []
    pending: list[Property | Leaf] = [tree]
    while pending:
        node = pending.pop()
        if isinstance(node, Leaf):
            leaves.append(node.text)
        elif isinstance(node, DisableIff):
            pending += [node.body, node.condition]
        elif isinstance(node, Delay):
            pending += [node.right] + ([node.left] if node.left is not None else [])
        elif isinstance(node, (Repeat, Not)):
            pending.append(node.operand)
        elif isinstance(node, Implication):
            pending += [node.consequent, node.antecedent]
        elif isinstance(node, (SequenceOp, PropertyOp)):
            pending += [node.right, node.left]
    return leaves


def is_sequence(node: Property) -> bool:
    return isinstance(node, (Leaf, Delay, Repeat, SequenceOp))


class _Lexer:
    def __init__(self, text: str) -> None:
        self.text = text
        self.pos = 0

    def error(self, reason: str, offset: int, hint: str = "") -> ExpressionError:
        return ExpressionError(reason, self.text, offset, hint)

    def tokens(self) -> list[_Token]:
        out: list[_Token] = []
        text = self.text
        while True:
            while self.pos < len(text) and text[self.pos].isspace():
                self.pos += 1
            start = self.pos
            if self.pos >= len(text):
                out.append(_Token("end", start))
                return out
            if text.startswith("##", start):
                self.pos += 2
                low, high = self.delay_range()
                out.append(_Token("delay", start, low=low, high=high))
            elif text.startswith(("|->", "|=>"), start):
                self.pos += 3
                out.append(_Token("op", start, text[start:start + 3]))
            elif text[start] in "()" and (self.is_grouping(start) or _after_iff(out)):
                self.pos += 1
                out.append(_Token("op", start, text[start]))
            elif text[start] == "[":
                out.append(self.repetition())
            elif (word := self.keyword_at(start)) is not None:
                self.pos += len(word)
                out.append(_Token("op", start, word))
            else:
                out.append(self.leaf())

    def keyword_at(self, pos: int) -> str | None:
        match = _WORD.match(self.text, pos)
        if not match or (pos > 0 and (self.text[pos - 1].isalnum() or self.text[pos - 1] in "_$\\.")):
            return None
        word = match.group()
        if word in _UNSUPPORTED and word != "iff":
            hint = _UNSUPPORTED[word]
            raise self.error(f"'{word}' is not in the supported property subset", pos, hint)
        return word if word in _KEYWORDS else None

    def delay_range(self) -> tuple[int, int | None]:
        """After `##`: a number, or `[m:n]` / `[m:$]`."""
        text = self.text
        if self.pos < len(text) and text[self.pos] == "[":
            close = text.find("]", self.pos)
            if close < 0:
                raise self.error("'##[' without its ']'", self.pos)
            low, high = self.range_body(text[self.pos + 1:close], self.pos)
            self.pos = close + 1
            return low, high
        match = re.compile(r"[0-9]+").match(text, self.pos)
        if not match:
            raise self.error("'##' needs a cycle count: ##2 or ##[1:4]", self.pos)
        count = self.count(match.group(), self.pos)
        self.pos = match.end()
        return count, count

    def count(self, digits: str, offset: int) -> int:
        if len(digits) > _MAX_DIGITS:
            raise self.error(f"a cycle count has at most {_MAX_DIGITS} digits", offset)
        return int(digits)

    def range_body(self, body: str, offset: int) -> tuple[int, int | None]:
        if body.strip() in ("*", "+"):  # ##[*] and ##[+]: shorthands of [0:$] and [1:$]
            return (0 if body.strip() == "*" else 1), _UNBOUNDED
        parts = body.split(":")
        numbers = [_NUMBER.fullmatch(p) for p in parts]
        if len(parts) not in (1, 2) or not all(numbers):
            raise self.error(f"'{body}' is not a cycle range such as 3 or 1:4", offset)
        values = [m.group(1) for m in numbers if m]
        if values[0] == "$":
            raise self.error("a range cannot start at $", offset)
        low = self.count(values[0], offset)
        high = _UNBOUNDED if values[-1] == "$" else self.count(values[-1], offset)
        if high is not None and high < low:
            raise self.error(f"the range {low}:{high} is empty", offset)
        return low, high

    def repetition(self) -> _Token:
        start = self.pos
        text = self.text
        close = text.find("]", start)
        body = text[start + 1:close].strip() if close > 0 else ""
        if body.startswith(("=", "->")) or body == "+":
            raise self.error("only consecutive repetition [*n] and [*m:n] is supported",
                             start)
        if not body.startswith("*"):
            raise self.error("a bit select must follow a signal name", start)
        if body == "*":
            raise self.error("[*] is unbounded: give a count such as [*1:8]", start)
        low, high = self.range_body(body[1:], start)
        self.pos = close + 1
        return _Token("repeat", start, low=low, high=high)

    def is_grouping(self, pos: int) -> bool:
        """Whether the parenthesis at `pos` groups sequences or properties, rather than being
        part of a boolean expression: its contents hold a sequence or property operator."""
        text = self.text
        if text[pos] == ")":
            return True  # a leaf consumes the closing parentheses of its own groups
        if pos > 0 and (text[pos - 1].isalnum() or text[pos - 1] in "_$"):
            return False  # a call such as $rose(x)
        depth = 0
        i = pos
        while i < len(text):
            c = text[i]
            if c == '"':
                i = self.skip_string(i)
                continue
            if c == "(":
                depth += 1
            elif c == ")":
                depth -= 1
                if depth == 0:
                    return False
            elif depth == 1 and (text.startswith(("##", "|->", "|=>", "[*"), i)
                                 or self.word_at(i) in _KEYWORDS):
                return True
            i += 1
        return False

    def word_at(self, pos: int) -> str:
        if pos > 0 and (self.text[pos - 1].isalnum() or self.text[pos - 1] in "_$\\."):
            return ""
        match = _WORD.match(self.text, pos)
        return match.group() if match else ""

    def skip_string(self, pos: int) -> int:
        i = pos + 1
        while i < len(self.text) and self.text[i] != '"':
            i += 2 if self.text[i] == "\\" else 1
        return i + 1

    def leaf(self) -> _Token:
        """A boolean expression: everything up to the next operator of the property layer."""
        text = self.text
        start = self.pos
        depth = 0
        i = start
        while i < len(text):
            c = text[i]
            if c == '"':
                i = self.skip_string(i)
                continue
            if c == "\\":  # an escaped identifier runs to the next white space
                while i < len(text) and not text[i].isspace():
                    i += 1
                continue
            if c == "(":
                depth += 1
            elif c == ")":
                if depth == 0:
                    break
                depth -= 1
            elif depth == 0 and (text.startswith(("##", "|->", "|=>"), i)
                                 or (c == "[" and text[i + 1:].lstrip().startswith(("*", "=", "->", "+]")))
                                 or self.word_at(i) in _KEYWORDS or self.word_at(i) in _UNSUPPORTED):
                break
            i += 1
        leaf = text[start:i].rstrip()
        if not leaf:
            raise self.error("expected a boolean expression", start)
        self.pos = start + len(leaf)
        return _Token("leaf", start, leaf)


class _Parser:
    def __init__(self, text: str, tokens: list[_Token]) -> None:
        self.text = text
        self.tokens = tokens
        self.pos = 0

    def peek(self) -> _Token:
        return self.tokens[self.pos]

    def take(self) -> _Token:
        token = self.tokens[self.pos]
        self.pos += 1
        return token

    def at_op(self, *ops: str) -> bool:
        token = self.peek()
        return token.kind == "op" and token.text in ops

    def error(self, reason: str, token: _Token, hint: str = "") -> ExpressionError:
        return ExpressionError(reason, self.text, token.offset, hint)

    def nested_disable(self, token: _Token) -> ExpressionError:
        return self.error("'disable iff' applies to a whole property: write it first, outside "
                          "any parentheses", token)

    def expect_end(self) -> None:
        token = self.peek()
        if token.kind != "end":
            raise self.error("unexpected text after the property", token)

    def property(self) -> Property:
        if self.at_op("disable"):
            start = self.take()
            if not self.at_op("iff"):
                raise self.error("'disable' must be followed by 'iff (condition)'", start)
            self.take()
            if not self.at_op("("):
                raise self.error("'disable iff' needs its condition in parentheses",
                                 self.peek())
            self.take()
            condition = self.take()
            if condition.kind != "leaf":
                raise self.error("expected a boolean condition", condition)
            if not self.at_op(")"):
                raise self.error("expected ')' after the disable condition", self.peek())
            self.take()
            return DisableIff(Leaf(condition.text, condition.offset), self.implication())
        return self.implication()

    def implication(self) -> Property:
        left = self.or_()
        if self.at_op("|->", "|=>"):
            op = self.take()
            if not is_sequence(left):
                raise self.error(f"the left side of '{op.text}' must be a sequence", op)
            assert isinstance(left, (Leaf, Delay, Repeat, SequenceOp))
            return Implication(left, self.implication(), op.text == "|->")
        return left

    def or_(self) -> Property:
        left = self.and_()
        while self.at_op("or"):
            self.take()
            left = _combine("or", left, self.and_())
        return left

    def and_(self) -> Property:
        left = self.not_()
        while self.at_op("and"):
            self.take()
            left = _combine("and", left, self.not_())
        return left

    def not_(self) -> Property:
        if self.at_op("not"):
            self.take()
            return Not(self.not_())
        return self.concatenation()

    def concatenation(self) -> Property:
        left: Property | None = None
        if self.peek().kind != "delay":
            left = self.repetition()
        while self.peek().kind == "delay":
            delay = self.take()
            if left is not None and not is_sequence(left):
                raise self.error("'##' joins sequences, not properties", delay)
            right = self.repetition()
            if not is_sequence(right):
                raise self.error("'##' joins sequences, not properties", delay)
            assert isinstance(right, (Leaf, Delay, Repeat, SequenceOp))
            assert left is None or isinstance(left, (Leaf, Delay, Repeat, SequenceOp))
            high = delay.high
            if high is None:
                raise self.error("unbounded delays (##[m:$]) are not supported: give an upper "
                                 "bound", delay)
            left = Delay(left, right, delay.low, high)
        assert left is not None
        return left

    def repetition(self) -> Property:
        operand = self.primary()
        while self.peek().kind == "repeat":
            token = self.take()
            if not is_sequence(operand):
                raise self.error("only sequences repeat", token)
            assert isinstance(operand, (Leaf, Delay, Repeat, SequenceOp))
            if token.high is None:
                raise self.error("unbounded repetition ([*m:$]) is not supported: give an "
                                 "upper bound", token)
            if token.low == 0:
                raise self.error("empty repetition ([*0]) is not supported", token)
            operand = Repeat(operand, token.low, token.high)
        return operand

    def primary(self) -> Property:
        token = self.take()
        if token.kind == "leaf":
            return Leaf(token.text, token.offset)
        if token.kind == "op" and token.text == "(":
            if self.at_op("disable"):
                raise self.nested_disable(self.peek())
            inner = self.implication()
            if not self.at_op(")"):
                raise self.error("expected ')'", self.peek())
            self.take()
            return inner
        if token.kind == "end":
            raise self.error("the property ends too early", token)
        if token.kind == "op" and token.text == "disable":
            raise self.nested_disable(token)
        raise self.error(f"unexpected '{token.text or self.text[token.offset]}'", token)


def _combine(op: str, left: Property, right: Property) -> Property:
    if is_sequence(left) and is_sequence(right):
        assert isinstance(left, (Leaf, Delay, Repeat, SequenceOp))
        assert isinstance(right, (Leaf, Delay, Repeat, SequenceOp))
        return SequenceOp(op, left, right)
    return PropertyOp(op, left, right)


__all__ = ["Sequence", "is_sequence", "parse_property"]
