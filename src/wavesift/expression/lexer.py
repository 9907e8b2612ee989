"""Splits expression text into tokens, close to SystemVerilog's lexical rules.

Literals are checked here, where their text and position are at hand: a sized literal must
fit its size, and X and Z digits need a size to extend to. Names keep the form the trace's
names have: dotted components, escaped ones (`\\cfg.mode`) running to the next white space,
and the indexes of generate scopes (`gen[1].r`, VHDL's `gen(1).r`).
"""

import re
from dataclasses import dataclass
from typing import Literal

from wavesift.expression.errors import ExpressionError
from wavesift.expression.syntax import Digits, Fill

Kind = Literal["name", "system", "int", "bits", "fill", "real", "string", "op", "end"]


@dataclass(frozen=True)
class Token:
    kind: Kind
    text: str  # the source text of the token
    offset: int  # 0-based position in the expression
    value: int | float | str | Digits | Fill | None = None  # a literal's value, a name's text
    size: int | None = None  # the size written before a based literal


OPERATORS = ("&&", "||", "===", "!==", "==", "!=", "<=", ">=", "!", "<", ">", "+", "-", "&",
             "|", "^", "(", ")", "[", "]", ":", ",", "@")

# Operators a SystemVerilog user may reach for that the engine cannot express.
UNSUPPORTED = {
    "<<": "use a part select such as x[7:4]",
    ">>": "use a part select such as x[7:4]",
    "**": "only + and - are arithmetic",
    "->": "write !a || b",
    "~": "there is no bitwise not, use x ^ 8'hFF with the width of x",
    "*": "only + and - are arithmetic",
    "/": "only + and - are arithmetic",
    "%": "only + and - are arithmetic",
    "?": "write (c && a) || (!c && b) for a condition",
    "=": "did you mean '=='?",
}

# SystemVerilog tools accept literals of at least this many bits; wider ones are refused
# rather than built digit by digit.
MAX_LITERAL_BITS = 65536

# A VHDL index glued to an identifier (`gen_reg(0)`, as GHDL names generate scopes) is part
# of the name: nothing else may follow a name with '('.
_SIMPLE = re.compile(r"[A-Za-z_][A-Za-z0-9_$]*(?:\([0-9]+\))*")
_ESCAPED = re.compile(r"\\\S+")
# What lets a name go on after a simple component: bit-selects of a generate scope, then '.'.
_SIMPLE_GOES_ON = re.compile(r"(?:\[[0-9]+\])*\.")
# An escaped component ends at white space; a '.' after that space continues the name.
_ESCAPED_GOES_ON = re.compile(r"\s+\.")
_SYSTEM = re.compile(r"\$[A-Za-z_][A-Za-z0-9_$]*")
_DECIMAL = re.compile(r"[0-9][0-9_]*")
_REAL = re.compile(r"[0-9][0-9_]*(?:\.[0-9][0-9_]*(?:[eE][+-]?[0-9]+)?|[eE][+-]?[0-9]+)")
_BASED = re.compile(r"'([sS]?)([bBoOdDhH])([0-9a-zA-Z_?]*)")
_FILL = re.compile(r"'([01xXzZ])(?![A-Za-z0-9_$'])")
_BASES = {"b": (2, "01"), "o": (8, "01234567"), "d": (10, "0123456789"),
          "h": (16, "0123456789abcdef")}
_UNKNOWN_DIGITS = {"x": "x", "z": "z", "?": "z"}  # '?' is another way to write z


def tokenize(text: str) -> list[Token]:
    """The tokens of `text`, ending with an "end" token; `ExpressionError` on bad input."""
    tokens: list[Token] = []
    pos = 0
    while True:
        while pos < len(text) and text[pos].isspace():
            pos += 1
        if pos == len(text):
            tokens.append(Token("end", "", pos))
            return tokens
        token = _next_token(text, pos)
        tokens.append(token)
        pos += len(token.text)


def _next_token(text: str, pos: int) -> Token:
    ch = text[pos]
    if ch in "0123456789'":
        return _number(text, pos)
    if ch == '"':
        return _string(text, pos)
    if ch == "$":
        m = _SYSTEM.match(text, pos)
        if not m:
            raise ExpressionError("expected a function name after '$'", text, pos)
        return Token("system", m.group(0), pos, m.group(0))
    if ch == "\\" or _SIMPLE.match(text, pos):
        return _name(text, pos)
    for op in sorted(UNSUPPORTED, key=len, reverse=True):
        if text.startswith(op, pos) and not any(text.startswith(o, pos) and len(o) >= len(op)
                                                for o in OPERATORS):
            raise ExpressionError(f"'{op}' is not supported", text, pos, UNSUPPORTED[op])
    for op in OPERATORS:
        if text.startswith(op, pos):
            return Token("op", op, pos)
    raise ExpressionError(f"unexpected character {ch!r}", text, pos)


def _name(text: str, pos: int) -> Token:
    """A name of dotted components; its value is the name without the white space that
    ends an escaped component."""
    end = pos
    while True:
        escaped = text.startswith("\\", end)
        part = (_ESCAPED if escaped else _SIMPLE).match(text, end)
        if part is None:
            reason = "expected a name after '\\'" if escaped else \
                "expected a name part after '.'"
            raise ExpressionError(reason, text, end)
        goes_on = (_ESCAPED_GOES_ON if escaped else _SIMPLE_GOES_ON).match(text, part.end())
        if goes_on is None:
            source = text[pos:part.end()]
            return Token("name", source, pos, _ESCAPED_GOES_ON.sub(".", source))
        end = goes_on.end()


def _number(text: str, pos: int) -> Token:
    real = _REAL.match(text, pos)
    if real:
        source = real.group(0)
        return Token("real", source, pos, float(source.replace("_", "")))
    fill = _FILL.match(text, pos)
    if fill:
        return Token("fill", fill.group(0), pos, Fill(fill.group(1).lower()))
    size_match = _DECIMAL.match(text, pos)
    end = size_match.end() if size_match else pos
    based = _BASED.match(text, end)
    if not based:
        if size_match is None:
            raise ExpressionError("expected a base (b, o, d or h), or 0, 1, x or z, after \"'\"",
                                  text, pos + 1)
        source = size_match.group(0)
        return Token("int", source, pos, _checked_width(_decimal(source, text, pos), text, pos))
    source = text[pos:based.end()]
    size = None
    if size_match is not None:
        size = _decimal(size_match.group(0), text, pos)
        if size == 0:
            raise ExpressionError("a literal's size must be at least 1", text, pos)
        if size > MAX_LITERAL_BITS:
            raise ExpressionError(f"a literal's size must be at most {MAX_LITERAL_BITS}", text,
                                  pos)
    bits = _bits(text, based)
    if "x" not in bits and "z" not in bits:
        value = _checked_width(int(bits, 2), text, pos)
        if size is not None and value >> size:
            raise ExpressionError(f"value {value} does not fit in {size} bits", text, pos)
        return Token("int", source, pos, value, size)
    if size is None:
        raise ExpressionError("a literal with X or Z digits needs a size", text, pos,
                              "write its number of bits first, as in 8'bx or 4'b1x0z")
    # As in SystemVerilog, a leading X or Z digit extends to the size; else 0 does.
    pad = bits[0] if bits[0] in "xz" else "0"
    extra = len(bits) - size
    if extra > 0 and bits[:extra].strip(pad):
        raise ExpressionError(f"value {based.group(3)} does not fit in {size} bits", text, pos)
    digits = bits[extra:] if extra > 0 else pad * -extra + bits
    return Token("bits", source, pos, Digits(digits), size)


def _bits(text: str, based: re.Match[str]) -> str:
    """The digits of a based literal as binary digits 0, 1, x and z, most significant first."""
    base, allowed = _BASES[based.group(2).lower()]
    written = based.group(3).lower()
    offset = based.start(3)
    digits = written.replace("_", "")
    if not digits:
        raise ExpressionError("expected digits after the base", text, offset)
    for i, d in enumerate(written):
        if d != "_" and d not in allowed and d not in _UNKNOWN_DIGITS:
            raise ExpressionError(f"digit {d!r} is not valid in base {base}", text, offset + i)
    if base == 10:
        unknown = next((i for i, d in enumerate(written) if d in _UNKNOWN_DIGITS), None)
        if unknown is not None:
            if len(digits) > 1:
                raise ExpressionError("an X or Z digit of a decimal literal must be its only "
                                      "digit", text, offset + unknown)
            return _UNKNOWN_DIGITS[digits]
        return format(_decimal(digits, text, offset), "b")
    per_digit = base.bit_length() - 1
    return "".join(_UNKNOWN_DIGITS[d] * per_digit if d in _UNKNOWN_DIGITS
                   else format(int(d, base), f"0{per_digit}b") for d in digits)


def _decimal(digits: str, text: str, pos: int) -> int:
    try:
        return int(digits.replace("_", ""))
    except ValueError:  # more digits than Python converts
        raise ExpressionError("decimal literal has too many digits", text, pos,
                              "write it in hexadecimal") from None


def _checked_width(value: int, text: str, pos: int) -> int:
    if value.bit_length() > MAX_LITERAL_BITS:
        raise ExpressionError(f"literal is wider than {MAX_LITERAL_BITS} bits", text, pos)
    return value


def _string(text: str, pos: int) -> Token:
    escapes = {"n": "\n", "t": "\t", "\\": "\\", '"': '"'}
    out: list[str] = []
    i = pos + 1
    while i < len(text):
        ch = text[i]
        if ch == '"':
            return Token("string", text[pos:i + 1], pos, "".join(out))
        if ch == "\\":
            if i + 1 == len(text) or text[i + 1] not in escapes:
                raise ExpressionError("unknown escape in string (use \\n, \\t, \\\\ or \\\")",
                                      text, i)
            out.append(escapes[text[i + 1]])
            i += 2
            continue
        out.append(ch)
        i += 1
    raise ExpressionError("unterminated string", text, pos)
