"""Compiles a syntax tree into the engine's `PyExpr` tree for one trace.

Comparisons, `&&`, `||`, `!` and selects become the engine's exact four-state nodes: every
bit of a value at its full width, X and Z by the IEEE 1800 rules, an unknown result being
the engine's "no value". `+`, `-`, `&`, `|` and `^` are the engine's unsigned 64-bit
operations, so an operand known to be wider is refused rather than cut to 64 bits.

Names are resolved and widths checked here, because only the trace knows them. The tree is
walked with an explicit stack, so no input can exhaust Python's recursion.
"""

from collections.abc import Callable
from dataclasses import dataclass

from wavesift._core import PyExpr
from wavesift.expression.errors import ExpressionError
from wavesift.expression.lexer import MAX_LITERAL_BITS
from wavesift.expression.names import AmbiguousName, SignalNames, SignalTable, UnresolvedName
from wavesift.expression.syntax import (
    Binary,
    Call,
    Chain,
    Digits,
    Fill,
    Literal,
    Name,
    Node,
    Select,
    Shift,
    Unary,
    children,
)

_BINARY: dict[str, Callable[[PyExpr, PyExpr], PyExpr]] = {
    "==": PyExpr._eq4, "!=": PyExpr._neq4, "===": PyExpr._case_eq, "!==": PyExpr._case_neq,
    "<": PyExpr._lt4, "<=": PyExpr._lte4, ">": PyExpr._gt4, ">=": PyExpr._gte4,
    "-": PyExpr.sub}
_CHAIN: dict[str, Callable[[PyExpr, PyExpr], PyExpr]] = {
    "&&": PyExpr._and4, "||": PyExpr._or4, "&": PyExpr.bit_and, "|": PyExpr.bit_or,
    "^": PyExpr.bit_xor, "+": PyExpr.add}
_COMPARISONS = frozenset({"==", "!=", "===", "!==", "<", "<=", ">", ">="})
# The operators the engine computes on unsigned 64-bit numbers.
_WORD_OPERATORS = frozenset({"+", "-", "&", "|", "^"})
_WORD_BITS = 64


def compile_tree(tree: Node, trace: SignalTable, scope: str, text: str) -> PyExpr:
    """The `PyExpr` for `tree`, parsed from `text`, with names resolved from `scope`."""
    return _Compiler(trace, scope, text).run(tree)


def signals_in_tree(tree: Node, trace: SignalTable, scope: str, text: str) -> list[str]:
    """The full names of the signals `tree` reads, in order of appearance, each once."""
    compiler = _Compiler(trace, scope, text)
    found: list[str] = []
    pending = [tree]
    while pending:
        node = pending.pop()
        read = compiler.read_of(node)
        if read is not None:
            found.append(read.name)
        else:
            pending.extend(reversed(children(node)))
    return list(dict.fromkeys(found))


@dataclass(frozen=True)
class _Read:
    """A signal, by full name, and the selects applied to it, innermost first."""
    name: str
    selects: tuple[Select, ...]


class _Compiler:
    def __init__(self, trace: SignalTable, scope: str, text: str) -> None:
        self.trace = trace
        self.names = SignalNames(trace, scope)
        self.text = text
        self.fill_widths: dict[int, int] = {}  # id of a fill literal -> the width it takes

    def run(self, tree: Node) -> PyExpr:
        done: dict[int, PyExpr] = {}
        stack: list[tuple[Node, bool]] = [(tree, False)]
        while stack:
            node, expanded = stack.pop()
            if expanded:
                operands = [done.pop(id(child)) for child in children(node)]
                done[id(node)] = self.build(node, operands)
                continue
            read = self.read_of(node)
            if read is not None:
                done[id(node)] = self.build_read(read)
                continue
            self.size_fills(node)
            stack.append((node, True))
            stack.extend((child, False) for child in reversed(children(node)))
        return done[id(tree)]

    def read_of(self, node: Node) -> _Read | None:
        """The signal `node` reads when it is a name with selects after it, else None.

        Bit-selects right after a name may belong to it: the longest written form that names
        a signal wins (`mem[3][7:4]` is bits 7 to 4 of `mem[3]` when the trace has `mem[3]`).
        """
        selects: list[Select] = []
        while isinstance(node, Select):
            selects.append(node)
            node = node.operand
        if not isinstance(node, Name):
            return None
        selects.reverse()
        bits = next((i for i, s in enumerate(selects) if not s.bit), len(selects))
        for count in range(bits, 0, -1):
            written = node.text + "".join(f"[{s.high}]" for s in selects[:count])
            try:
                return _Read(self.names.resolve(written), tuple(selects[count:]))
            except AmbiguousName as error:
                raise ExpressionError(error.reason, self.text, node.offset, error.hint) from None
            except UnresolvedName:
                continue
        try:
            return _Read(self.names.resolve(node.text), tuple(selects))
        except UnresolvedName as error:
            raise ExpressionError(error.reason, self.text, node.offset, error.hint) from None

    def width_of(self, node: Node) -> int | None:
        """The width in bits of `node`'s values when the tree tells it, else None."""
        while isinstance(node, Shift) or (isinstance(node, Call)
                                          and node.name in ("$past", "$signed")):
            node = node.operand if isinstance(node, Shift) else node.args[0]
        read = self.read_of(node)
        if read is not None and not read.selects:
            return self.trace.signal_width(read.name) or None
        if isinstance(node, Select):
            return node.high - node.low + 1
        if isinstance(node, Literal):
            if isinstance(node.value, Digits):
                return len(node.value.text)
            if isinstance(node.value, int):
                return node.size or max(1, node.value.bit_length())
        return None

    def size_fills(self, node: Node) -> None:
        """Gives each `'0`, `'1`, `'x`, `'z` operand of a comparison the other's width."""
        if not (isinstance(node, Binary) and node.op in _COMPARISONS):
            return
        for fill, other in ((node.left, node.right), (node.right, node.left)):
            if isinstance(fill, Literal) and isinstance(fill.value, Fill):
                width = self.width_of(other)
                if width is not None:
                    self.fill_widths[id(fill)] = width

    def build_read(self, read: _Read) -> PyExpr:
        signal_id = self.trace.signal_id(read.name)
        assert signal_id is not None
        expr = PyExpr.signal(signal_id)
        for select in read.selects:
            self.check_select(select)
            expr = expr._slice4(select.high, select.low)
        return expr

    def build(self, node: Node, operands: list[PyExpr]) -> PyExpr:
        if isinstance(node, Literal):
            return self.literal(node)
        if isinstance(node, Unary):
            (operand,) = operands
            if node.op == "!":
                return operand._not4()
            self.check_word_operands("-", [node.operand])
            return PyExpr.const_int(0).sub(operand)
        if isinstance(node, Binary):
            if node.op in _WORD_OPERATORS:
                self.check_word_operands(node.op, [node.left, node.right])
            return _BINARY[node.op](*operands)
        if isinstance(node, Chain):
            if node.op in _WORD_OPERATORS:
                self.check_word_operands(node.op, list(node.operands))
            return _balanced(operands, _CHAIN[node.op])
        if isinstance(node, Select):
            self.check_select(node)
            return operands[0]._slice4(node.high, node.low)
        if isinstance(node, Shift):
            return operands[0].rel_eval(node.steps)
        assert isinstance(node, Call)
        if node.name == "$signed":
            self.check_word_operands(node.name, [node.args[0]])
        return _call(node, operands)

    def literal(self, node: Literal) -> PyExpr:
        value = node.value
        if isinstance(value, str):
            return PyExpr.const_str(value)
        if isinstance(value, float):
            return PyExpr.const_float(value)
        if isinstance(value, Digits):
            return PyExpr._const_bits(value.text)
        if isinstance(value, Fill):
            width = self.fill_widths.get(id(node))
            if width is None:
                raise ExpressionError(f"'{value.digit} has no width here: it takes the width of "
                                      "the other side of a comparison", self.text, node.offset,
                                      "write a sized literal such as 8'hFF or 8'bx")
            if width > MAX_LITERAL_BITS:
                raise ExpressionError(f"'{value.digit} would be {width} bits wide, more than "
                                      f"{MAX_LITERAL_BITS}", self.text, node.offset)
            return PyExpr._const_bits(value.digit * width)
        return PyExpr.const_int(value) if value >> _WORD_BITS == 0 else PyExpr._const_wide(value)

    def check_select(self, node: Select) -> None:
        """A select beyond a value's width would quietly read 0: refuse it.

        A width of 1 is not trusted: some closed-format readers give every signal width 1
        while holding wider values.
        """
        width = self.width_of(node.operand)
        if width is None or width <= 1 or node.high < width:
            return
        read = self.read_of(node.operand)
        what = read.name if read is not None and not read.selects else "the selected bits"
        raise ExpressionError(f"bit {node.high} is outside {what}, which is {width} bits wide",
                              self.text, node.offset)

    def check_word_operands(self, op: str, operands: list[Node]) -> None:
        """Refuses an operand wider than the 64 bits the engine's arithmetic works on."""
        for operand in operands:
            width = self.width_of(operand)
            if width is not None and width > _WORD_BITS:
                read = self.read_of(operand)
                what = read.name if read is not None and not read.selects else "this operand"
                raise ExpressionError(
                    f"{what} is {width} bits wide, but {op} works on 64-bit numbers", self.text,
                    _start(operand), "select 64 bits or fewer, as in x[63:0]")


def _start(node: Node) -> int:
    """Where the text of `node` begins."""
    while True:
        if isinstance(node, (Select, Shift)):
            node = node.operand
        elif isinstance(node, Binary):
            node = node.left
        elif isinstance(node, Chain):
            node = node.operands[0]
        else:
            return node.offset


def _balanced(items: list[PyExpr], combine: Callable[[PyExpr, PyExpr], PyExpr]) -> PyExpr:
    """Combines `items` pairwise, so a chain of n operands is log2(n) levels deep."""
    while len(items) > 1:
        paired = [combine(items[i], items[i + 1]) for i in range(0, len(items) - 1, 2)]
        items = paired + items[len(items) - len(items) % 2:]
    return items[0]


def _call(node: Call, operands: list[PyExpr]) -> PyExpr:
    x = operands[0]
    name = node.name
    if name == "$signed":
        return x.signed()
    if name == "$isx":
        return x.is_x()
    if name == "$isunknown":
        return x.is_x().or_(x.is_z())
    if name == "$isz":
        return x.is_z()
    if name == "$past":
        steps = node.args[1] if len(node.args) == 2 else Literal(1, node.offset)
        assert isinstance(steps, Literal) and isinstance(steps.value, int)
        return x.rel_eval(-steps.value)
    # Before index 0 the value is unknown, as a four-state variable is before it is first set.
    if name in ("$rose", "$fell"):
        # Bit 0 is 1 (0) now and was anything else before: 0 (1), X, Z or no value.
        bit = x._slice4(0, 0)
        now = PyExpr.const_int(1 if name == "$rose" else 0)
        return bit._case_eq(now).and_(bit.rel_eval(-1)._case_neq(now))
    assert name in ("$changed", "$stable")
    previous = x.rel_eval(-1)
    return x._case_neq(previous) if name == "$changed" else x._case_eq(previous)
