"""The type stub must describe the native classes exactly: every method, its kind, its
parameter names (callers use them as keywords) and a return type."""

import ast
import pathlib
import types

import pytest

import wavesift
from wavesift import _core
from wavesift._core import PyExpr, PyTrace

PACKAGE = pathlib.Path(wavesift.__file__).parent
SOURCE = pathlib.Path(__file__).resolve().parents[2] / "src" / "wavesift"


def stub_functions(body):
    return {f.name: f for f in body if isinstance(f, ast.FunctionDef)}


def stub_tree():
    return ast.parse((SOURCE / "_core.pyi").read_text())


def stub_methods(cls_name):
    (cls,) = [n for n in stub_tree().body if isinstance(n, ast.ClassDef) and n.name == cls_name]
    return stub_functions(cls.body)


def signature_parameters(function):
    """Parameter names from the function's text signature, without `$self`."""
    signature = function.__text_signature__.strip("()")
    names = [p.strip() for p in signature.split(",") if p.strip()]
    return [p for p in names if p != "$self"]


def runtime_parameters(cls, name):
    """Parameter names from the method's text signature, and whether it is static."""
    static = isinstance(cls.__dict__[name], staticmethod)
    return static, signature_parameters(getattr(cls, name))


def assert_typed_and_documented(function, name):
    assert function.returns is not None, name
    assert all(a.annotation is not None for a in function.args.args if a.arg != "self"), name
    assert ast.get_docstring(function), name


@pytest.mark.parametrize("cls", [PyTrace, PyExpr])
def test_stub_lists_every_method_with_its_parameters(cls):
    stubbed = stub_methods(cls.__name__)
    public = [n for n in cls.__dict__ if not n.startswith("__")]
    assert sorted(stubbed) == sorted(public)
    for name in public:
        static, params = runtime_parameters(cls, name)
        function = stubbed[name]
        decorators = [d.id for d in function.decorator_list if isinstance(d, ast.Name)]
        assert ("staticmethod" in decorators) == static, name
        stub_params = [a.arg for a in function.args.args]
        assert stub_params == (params if static else ["self"] + params), name
        assert_typed_and_documented(function, name)


def test_stub_lists_every_module_function_with_its_parameters():
    stubbed = stub_functions(stub_tree().body)
    native = {name: f for name, f in vars(_core).items()
              if isinstance(f, types.BuiltinFunctionType)}
    assert sorted(stubbed) == sorted(native)
    for name, function in native.items():
        assert [a.arg for a in stubbed[name].args.args] == signature_parameters(function), name
        assert_typed_and_documented(stubbed[name], name)


def test_stub_and_marker_ship_with_the_package():
    for name in ("_core.pyi", "py.typed"):
        assert (PACKAGE / name).read_bytes() == (SOURCE / name).read_bytes()
