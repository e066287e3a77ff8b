#!/usr/bin/env python3
"""Finds coroutines that touch their object after a co_await without asking whether it still exists.

What a coroutine waits for finishes on its own and resumes the coroutine, whether or not the object
that started it is still there. So after each co_await, a coroutine of an object (a member
function, or a lambda that captures this) first asks its LifetimeGuard (src/core/common), or the
QPointer it was handed, before it touches a member: a data member (named _like_this), this, an
emit, or a call of a member function of its class.

This check reads C++ sources and reports, as file:line, each co_await after which such a touch
comes, in the order of the text, before any mention of a guard. A co_await in a loop also reaches
the loop's start again. It knows C++ only as far as it needs: members are the names that start with
an underscore and the functions the class's own header declares (inherited ones are not known),
and the order of the text stands for the order of running.

    check_coroutine_guard.py [PATH ...]   checks the .cpp files of the folders (default: src)
    check_coroutine_guard.py --self-test  checks itself against a table of bad and good examples
"""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_co_await import _is_lambda_introducer, _matching, _source_files, tokenize  # noqa: E402

_LOOP_KEYWORDS = {'for', 'while'}
_GUARD_TYPES = {'LifetimeGuard', 'QPointer'}
# What a class built on a QObject or a QWidget most often calls of its base.
_QT_INHERITED = {
    'update', 'repaint', 'isVisible', 'isHidden', 'show', 'hide', 'setVisible', 'deleteLater', 'parent',
    'parentWidget', 'window', 'setFocus', 'hasFocus', 'setEnabled', 'isEnabled', 'width', 'height', 'size',
    'rect', 'geometry', 'layout', 'findChild', 'findChildren', 'sender', 'setProperty', 'property', 'close',
    'raise', 'activateWindow', 'font', 'palette', 'resize', 'move', 'mapToGlobal', 'mapFromGlobal',
    'focusWidget', 'setAttribute', 'testAttribute', 'setUpdatesEnabled', 'updateGeometry', 'adjustSize',
    'isActiveWindow', 'setCursor', 'unsetCursor', 'setToolTip', 'setAccessibleName', 'objectName',
}


def _skip_template_arguments(tokens, j):
    """The index after the <…> that starts at j."""
    depth = 0
    while j < len(tokens):
        value = tokens[j][1]
        if value == '<':
            depth += 1
        elif value == '>':
            depth -= 1
        elif value == '>>':
            depth -= 2
        j += 1
        if depth <= 0:
            return j
    return j


def _function_bodies(tokens):
    """(class, name, open, close) for every definition of Task<…> Class::name(…) { … }."""
    bodies = []
    for i, (kind, value, _) in enumerate(tokens):
        if kind != 'word' or value != 'Task' or i + 1 >= len(tokens) or tokens[i + 1][1] != '<':
            continue
        j = _skip_template_arguments(tokens, i + 1)
        name_start = j
        while j < len(tokens) and (tokens[j][0] == 'word' or tokens[j][1] in ('::', '~')):
            j += 1
        names = [t[1] for t in tokens[name_start:j] if t[0] == 'word']
        if len(names) < 2 or j >= len(tokens) or tokens[j][1] != '(':
            continue
        closing = _matching(tokens, j)
        if closing is None:
            continue
        k = closing + 1
        while k < len(tokens) and tokens[k][0] == 'word' and tokens[k][1] in ('const', 'noexcept', 'override'):
            k += 1
        if k < len(tokens) and tokens[k][1] == '{':
            end = _matching(tokens, k)
            if end is not None:
                bodies.append((names[-2], names[-1], k, end))
    return bodies


def _lambda_coroutines(tokens, start, end):
    """(open, close, captures this) for every lambda body between start and end."""
    found = []
    i = start
    while i < end:
        if tokens[i][1] == '[' and tokens[i][0] == 'punct' and _is_lambda_introducer(tokens, i):
            capture_end = _matching(tokens, i)
            captures = {t[1] for t in tokens[i + 1:capture_end]}
            j = capture_end + 1
            while j < end and tokens[j][1] != '{':
                if tokens[j][1] == '(':
                    j = _matching(tokens, j)
                j += 1
            if j < end:
                close = _matching(tokens, j)
                found.append((j, close, bool(captures & {'this', '&', '='}), i))
        i += 1
    return found


class ClassInfo:
    """What a class's header says: its kind, its static and its other member functions."""

    def __init__(self):
        self.classes = set()
        self.static_functions = {}
        self.member_functions = {}


def _read_header(path, info):
    try:
        with open(path, encoding='utf-8', errors='replace') as source:
            tokens = tokenize(source.read())
    except OSError:
        return
    i = 0
    while i < len(tokens):
        kind, value, _ = tokens[i]
        if kind == 'word' and value in ('class', 'struct') and i + 1 < len(tokens) and tokens[i + 1][0] == 'word':
            name = tokens[i + 1][1]
            j = i + 2
            while j < len(tokens) and tokens[j][1] not in ('{', ';'):
                j += 1
            if j < len(tokens) and tokens[j][1] == '{':
                close = _matching(tokens, j)
                info.classes.add(name)
                statics = info.static_functions.setdefault(name, set())
                members = info.member_functions.setdefault(name, set())
                if any(t[0] == 'word' and t[1].startswith('Q') for t in tokens[i + 2:j]):
                    members.update(_QT_INHERITED)
                statement_is_static = False
                depth = 0
                for k in range(j + 1, close):
                    v = tokens[k][1]
                    if v in ('{', '('):
                        depth += 1
                    elif v in ('}', ')'):
                        depth -= 1
                    if depth == 0 and v in (';', '}', ':') and tokens[k][0] == 'punct':
                        statement_is_static = False
                    elif depth == 0 and v == 'static':
                        statement_is_static = True
                    elif depth == 0 and tokens[k][0] == 'word' and k + 1 < close and tokens[k + 1][1] == '(':
                        (statics if statement_is_static else members).add(v)
                i = j
        i += 1


def _header_info(cpp_path, text):
    """The classes of the headers that the source includes with quotes, found beside the source root."""
    info = ClassInfo()
    root = cpp_path
    for _ in range(6):
        root = os.path.dirname(root)
        if os.path.isdir(os.path.join(root, 'core')) or os.path.basename(root) == 'src':
            break
    for include in re.findall(r'#include\s+"([^"]+)"', text):
        for base in (os.path.dirname(cpp_path), root):
            candidate = os.path.join(base, include)
            if os.path.isfile(candidate):
                _read_header(candidate, info)
                break
    return info


def _touches(tokens, start, end, members, skip, statics=frozenset()):
    """The first token between start and end that touches the object, or None."""
    i = start
    while i < end:
        if i in skip:
            i = skip[i]
            continue
        kind, value, _ = tokens[i]
        before = tokens[i - 1][1] if i > 0 else ''
        qualified = before in ('.', '->', '::')
        if kind == 'word' and not qualified:
            if value in ('this', 'emit'):
                return i
            if value.startswith('_') and not value.startswith('__') and value != '_' and value not in statics:
                return i
            if value in members and i + 1 < end and tokens[i + 1][1] == '(':
                # A local or parameter of the same name would be declared with a type before it.
                return i
        i += 1
    return None


def _statement_end(tokens, index, end):
    depth = 0
    i = index
    while i < end:
        value = tokens[i][1]
        if value in ('(', '[', '{'):
            depth += 1
        elif value in (')', ']', '}'):
            if depth == 0:
                return i
            depth -= 1
        elif value == ';' and depth == 0:
            return i
        i += 1
    return end


def _statement_span_end(tokens, j, end):
    """One past the last token of the statement that starts at j."""
    if j >= end:
        return end
    value = tokens[j][1]
    if value == '{':
        return _matching(tokens, j) + 1
    if value in ('if', 'while', 'for', 'switch') and j + 1 < end and tokens[j + 1][1] == '(':
        k = _statement_span_end(tokens, _matching(tokens, j + 1) + 1, end)
        if value == 'if' and k < end and tokens[k][1] == 'else':
            k = _statement_span_end(tokens, k + 1, end)
        return k
    if value == 'do':
        k = _statement_span_end(tokens, j + 1, end)
        return _statement_end(tokens, k, end) + 1
    if value in ('try',):
        k = _statement_span_end(tokens, j + 1, end)
        while k < end and tokens[k][1] == 'catch':
            k = _statement_span_end(tokens, _matching(tokens, k + 1) + 1, end)
        return k
    return _statement_end(tokens, j, end) + 1


def _else_skips(tokens, open_, close, index, after):
    """The else branches that a co_await at index, in the branch before them, never reaches."""
    skips = {}
    ends = [after]
    # Every block around index ends somewhere; an else after that end is the other branch.
    i = open_ + 1
    while i < index:
        if tokens[i][1] == '{' and tokens[i][0] == 'punct':
            block_end = _matching(tokens, i)
            if block_end is not None and block_end > index:
                ends.append(block_end)
        i += 1
    for end_ in ends:
        k = end_ + 1
        if k < close and tokens[k][1] == 'else':
            skips[k] = _statement_span_end(tokens, k + 1, close)
    return skips


def _block_leaves_at(tokens, after, close):
    """Where the block that holds the statement ending at after is left for good (a co_return,
    return or throw among its own statements), or None."""
    depth = 0
    i = after + 1
    while i < close:
        kind, value, _ = tokens[i]
        if value in ('(', '[', '{'):
            depth += 1
        elif value in (')', ']', '}'):
            depth -= 1
            if depth < 0:
                # The block ends; what follows it comes next (an else is skipped by the caller).
                depth = 0
                if i + 1 < close and tokens[i + 1][1] == 'else':
                    i = _statement_span_end(tokens, i + 2, close)
                    continue
        elif depth == 0 and kind == 'word' and value in ('co_return', 'return', 'throw') \
                and tokens[i - 1][1] in (';', '{', '}'):
            # What the statement itself returns or throws is still reached.
            return _statement_end(tokens, i, close)
        i += 1
    return None


def _loop_end(tokens, loop, close):
    """The end of the loop statement that starts at loop."""
    return _statement_span_end(tokens, loop, close)


def _enclosing_loop_start(tokens, open_, index):
    """The first token of the innermost loop around index within the body opened at open_."""
    best = None
    i = open_ + 1
    while i < index:
        value = tokens[i][1]
        if tokens[i][0] == 'word' and value in _LOOP_KEYWORDS | {'do'}:
            j = i + 1
            if value != 'do':
                if j < len(tokens) and tokens[j][1] == '(':
                    j = _matching(tokens, j) + 1
                else:
                    i += 1
                    continue
            if j < len(tokens) and tokens[j][1] == '{':
                close = _matching(tokens, j)
                if close is not None and j < index < close:
                    best = i
            elif j <= index <= _statement_end(tokens, j, len(tokens)):
                best = i
        i += 1
    return best


def _guard_names(tokens, open_, close, header_start):
    names = set()
    for i in range(header_start, close):
        if tokens[i][0] == 'word' and tokens[i][1] in _GUARD_TYPES:
            j = i + 1
            if j < close and tokens[j][1] == '<':
                j = _skip_template_arguments(tokens, j)
            while j < close and tokens[j][1] in ('&', '*', 'const'):
                j += 1
            if j < close and tokens[j][0] == 'word':
                names.add(tokens[j][1])
    # A local predicate that asks a guard (const auto overtaken = [&self] { return !self; }) asks it.
    for i in range(header_start, close - 2):
        if tokens[i][0] == 'word' and tokens[i + 1][1] == '=' and tokens[i + 2][1] == '[' \
                and _is_lambda_introducer(tokens, i + 2):
            j = _matching(tokens, i + 2) + 1
            while j < close and tokens[j][1] != '{':
                j += 1
            body_end = _matching(tokens, j) if j < close else None
            if body_end is not None and any(t[1] in names for t in tokens[i + 2:body_end] if t[0] == 'word'):
                names.add(tokens[i][1])
    return names


def _check_body(tokens, open_, close, members, header_start, skip, findings, what, unguarded_lines,
                statics=frozenset(), outer_guards=frozenset()):
    guards = _guard_names(tokens, open_, close, header_start) | set(outer_guards)
    i = open_ + 1
    while i < close:
        if i in skip:
            i = skip[i]
            continue
        if tokens[i][1] == 'co_await' and tokens[i][0] == 'word':
            if tokens[i][2] in unguarded_lines:
                i += 1
                continue
            after = _statement_end(tokens, i, close)
            # What the statement does with the result (_value = co_await …) runs after the wait too.
            start = i
            while start > open_ + 1 and tokens[start - 1][1] not in (';', '{', '}', ')', 'else', 'do'):
                start -= 1
            regions = []
            if tokens[start][1] not in ('co_return', 'return', 'throw'):
                leaves = _block_leaves_at(tokens, after, close)
                regions.append((after, leaves if leaves is not None else close, after))
                loop = _enclosing_loop_start(tokens, open_, i)
                loop_end = _loop_end(tokens, loop, close) if loop is not None else None
                if loop is not None and (leaves is None or leaves >= loop_end):
                    # The way back to the loop's start passes what follows the wait in its body.
                    regions.append((loop, after, loop_end))
            regions.append((start, i, i))
            region_skip = dict(skip)
            region_skip.update(_else_skips(tokens, open_, close, i, after))
            for start, stop, asked_until in regions:
                touch = _touches(tokens, start, stop, members, region_skip, statics)
                if touch is None:
                    continue
                asked = any(tokens[k][1] in guards for k in range(start, touch) if tokens[k][0] == 'word')
                if asked_until > after:
                    asked = asked or any(tokens[k][1] in guards for k in range(after, asked_until)
                                         if tokens[k][0] == 'word')
                if not asked:
                    findings.add((tokens[i][2], f'{what} touches {tokens[touch][1]!r} (line {tokens[touch][2]}) '
                                                f'after this co_await without asking its guard'))
                    break
        i += 1


def check_text(text, info=None):
    """Every finding in one source text, as (line, reason) pairs in line order."""
    info = info or ClassInfo()
    tokens = tokenize(text)
    findings = set()
    # "// Unguarded: <why>" on a co_await's line or the line above it: a wait that cannot outlive
    # the object (its end resumes nothing).
    unguarded = set()
    for number, line in enumerate(text.split('\n'), start=1):
        if re.search(r'//\s*Unguarded:\s*\S', line):
            unguarded.update((number, number + 1))
    lambdas = _lambda_coroutines(tokens, 0, len(tokens))
    skip_all = {body_open: body_close + 1 for body_open, body_close, _, _ in lambdas}
    member_bodies = []
    for cls, name, open_, close in _function_bodies(tokens):
        if info.classes:
            is_member = cls in info.classes and name not in info.static_functions.get(cls, set())
        else:
            is_member = cls[:1].isupper()
        members = info.member_functions.get(cls, set())
        statics = info.static_functions.get(cls, set())
        member_bodies.append((open_, close, members if is_member else set(), f'{cls}::{name}', statics))
        if is_member:
            skip = {o: c for o, c in skip_all.items() if open_ < o < close}
            _check_body(tokens, open_, close, members, open_, skip, findings, f'{cls}::{name}', unguarded, statics)
    # A coroutine lambda that captures the object is a coroutine of the object too, wherever it is
    # written.
    for body_open, body_close, captures_this, intro in lambdas:
        if not captures_this or not any(t[1] == 'co_await' for t in tokens[body_open:body_close]):
            continue
        members, where, statics, outer = set(), 'a coroutine lambda', set(), set()
        for open_, close, known, name, known_statics in member_bodies:
            if open_ < intro < close:
                members, where, statics = known, f'a coroutine lambda in {name}', known_statics
                outer = _guard_names(tokens, open_, intro, open_)
        inner_skip = {o: c for o, c in skip_all.items() if body_open < o < body_close}
        _check_body(tokens, body_open, body_close, members, intro, inner_skip, findings, where, unguarded,
                    statics, outer)
    return sorted(findings)


# (source, how many findings it must give); 0 is a form that must pass.
SELF_TEST_CASES = [
    ('QCoro::Task<void> A::load() {\n  auto v = co_await f();\n  _v = v;\n}', 1),
    ('QCoro::Task<void> A::load() {\n  const LifetimeGuard self(this);\n  auto v = co_await f();\n'
     '  if (!self)\n    co_return;\n  _v = v;\n}', 0),
    ('QCoro::Task<void> A::load() {\n  const LifetimeGuard self(this);\n  co_await f();\n  emit changed();\n}', 1),
    ('QCoro::Task<void> A::load() {\n  const LifetimeGuard self(this);\n  co_await f();\n'
     '  if (self)\n    emit changed();\n}', 0),
    ('QCoro::Task<void> A::save() {\n  _v = 1;\n  co_await f(_v);\n}', 0),
    ('QCoro::Task<int> A::save() {\n  co_return co_await f(_v);\n}', 0),
    ('QCoro::Task<void> A::store() {\n  _v = co_await f();\n}', 1),
    ('QCoro::Task<void> A::store() {\n  const LifetimeGuard self(this);\n  auto v = co_await f();\n'
     '  if (self)\n    _v = v;\n}', 0),
    ('QCoro::Task<void> A::two() {\n  const LifetimeGuard self(this);\n  co_await f();\n'
     '  if (!self)\n    co_return;\n  co_await g(_v);\n  _w = 1;\n}', 1),
    ('QCoro::Task<void> A::loop() {\n  const LifetimeGuard self(this);\n  while (true) {\n    _n++;\n'
     '    co_await f();\n  }\n}', 1),
    ('QCoro::Task<void> A::loop() {\n  const LifetimeGuard self(this);\n  while (self) {\n    _n++;\n'
     '    co_await f();\n  }\n}', 0),
    ('QCoro::Task<void> A::loop() {\n  const LifetimeGuard self(this);\n  for (int i = 0; i < 3; ++i)\n'
     '    co_await f(_n);\n}', 1),
    ('QCoro::Task<void> A::viaThis() {\n  co_await f();\n  this->reload();\n}', 1),
    ('QCoro::Task<void> A::viaLocal() {\n  Local local;\n  co_await f();\n  local._x = 1;\n  obj->_y = 2;\n}', 0),
    ('QCoro::Task<void> A::lambda() {\n  detached::start([this]() -> QCoro::Task<> {\n    co_await f();\n'
     '    _x = 1;\n  }());\n}', 1),
    ('QCoro::Task<void> A::lambda() {\n  detached::start([](QPointer<A> self) -> QCoro::Task<> {\n'
     '    co_await f();\n    if (self)\n      self->_x = 1;\n  }(QPointer<A>(this)));\n}', 0),
    ('QCoro::Task<void> A::later() {\n  co_await f();\n  connect(x, &X::y, [] { _unrelated(); });\n}', 0),
    ('QCoro::Task<void> ns::freeFunction() {\n  co_await f();\n}', 0),
    ('void A::start() {\n  detached::start([this]() -> QCoro::Task<> {\n    co_await f();\n'
     '    emit done();\n  }());\n}', 1),
    ('QCoro::Task<> A::either() {\n  if (id)\n    co_await one();\n  else\n    co_await _two();\n}', 0),
    ('QCoro::Task<> A::either() {\n  if (id) {\n    co_await one();\n  } else if (x) {\n    _two();\n'
     '  } else {\n    _three();\n  }\n  _four();\n}', 1),
    ('QCoro::Task<> A::outer() {\n  const LifetimeGuard self(this);\n  auto finish = [&]() -> QCoro::Task<> {\n'
     '    co_await f();\n    if (!self)\n      co_return;\n    _reset();\n  };\n  co_await finish();\n}', 0),
    ('QCoro::Task<> A::run() {\n  QPointer<A> self(this);\n  const auto overtaken = [&self, run] { return !self; };\n'
     '  co_await f();\n  if (overtaken())\n    co_return;\n  _x = 1;\n}', 0),
    ('QCoro::Task<> A::wait() {\n  QPointer<A> self(this);\n  if (_running) {\n    co_await f();\n'
     '    co_return;\n  }\n  _begin();\n}', 0),
    ('QCoro::Task<> A::wait() {\n  QPointer<A> self(this);\n  while (_running) {\n    co_await f();\n'
     '    if (!self)\n      co_return;\n  }\n}', 0),
    ('QCoro::Task<> A::each() {\n  QPointer<A> self(this);\n  for (auto p : ps) {\n'
     '    const auto geo = co_await _resolver.resolve(p);\n    if (!self)\n      co_return;\n'
     '    _geos[p] = geo;\n  }\n}', 0),
    ('QCoro::Task<> A::each() {\n  QPointer<A> self(this);\n  for (auto p : ps) {\n'
     '    const auto geo = co_await _resolver.resolve(p);\n    use(geo);\n  }\n}', 1),
    ('QCoro::Task<> A::nested() {\n  QPointer<A> self(this);\n  if (!admin) {\n    if (self) {\n'
     '      co_await f();\n    }\n    co_return;\n  }\n  _selected = 1;\n}', 0),
    ('QCoro::Task<> A::nested() {\n  QPointer<A> self(this);\n  if (!admin) {\n    if (self) {\n'
     '      co_await f();\n    }\n  }\n  _selected = 1;\n}', 1),
    ('QCoro::Task<> A::loopThenReturn() {\n  while (x) {\n    co_await f();\n  }\n  co_return;\n'
     '}', 0),
    ('QCoro::Task<> A::loopThenReturn() {\n  while (_x) {\n    co_await f();\n  }\n  co_return;\n'
     '}', 1),
    ('QCoro::Task<bool> A::wait() {\n  if (_pending) {\n    co_await awaiter;\n  }\n'
     '  co_return _state == 1;\n}', 1),
    ('QCoro::Task<int> A::early() {\n  if (!_ready)\n    co_return co_await f();\n  _listen();\n'
     '  co_return 1;\n}', 0),
    ('QCoro::Task<void> A::posted() {\n  // Unguarded: the resumption is posted to this object.\n'
     '  co_await awaiter;\n  _done = true;\n}', 0),
    ('QCoro::Task<void> A::posted() {\n  // Unguarded:\n  co_await awaiter;\n  _done = true;\n}', 1),
    ('void A::start() {\n  detached::start([] () -> QCoro::Task<> {\n    co_await f();\n  }());\n}', 0),
]


def self_test():
    failures = 0
    for source, expected in SELF_TEST_CASES:
        found = check_text(source)
        if len(found) != expected:
            failures += 1
            print(f'self-test FAIL: {source!r}\n  expected {expected} finding(s), got {found}', file=sys.stderr)
    # Members known from the class's header: a call of one counts, a static function's body not.
    info = ClassInfo()
    info.classes.add('A')
    info.member_functions['A'] = {'reload', 'load'}
    info.static_functions['A'] = {'fetch'}
    cases = [
        ('QCoro::Task<void> A::load() {\n  co_await f();\n  reload();\n}', 1),
        ('QCoro::Task<void> A::fetch() {\n  co_await f();\n  reload();\n}', 0),
        ('QCoro::Task<void> A::load() {\n  co_await f();\n  unknown();\n}', 0),
    ]
    for source, expected in cases:
        found = check_text(source, info)
        if len(found) != expected:
            failures += 1
            print(f'self-test FAIL: {source!r}\n  expected {expected} finding(s), got {found}', file=sys.stderr)
    total = len(SELF_TEST_CASES) + len(cases)
    print(f'check_coroutine_guard self-test: {total - failures} passed, {failures} failed')
    return 1 if failures else 0


def main(arguments):
    if arguments == ['--self-test']:
        return self_test()
    paths = arguments or ['src']
    count = 0
    for path in _source_files(paths, ('.cpp',)):
        with open(path, encoding='utf-8', errors='replace') as source:
            text = source.read()
        if 'co_await' not in text:
            continue
        for line, reason in check_text(text, _header_info(path, text)):
            print(f'{path}:{line}: {reason}')
            count += 1
    if count:
        print(f'{count} co_await(s) after which a coroutine touches its object unasked (above).', file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
