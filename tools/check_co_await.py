#!/usr/bin/env python3
"""Finds the forms that GCC 12 destroys twice when they live across a co_await.

With GCC 12 some temporaries of a full expression that holds a co_await are destroyed twice (a
double free at run time, no warning at build time): the result of ?:, braced or designated
aggregate temporaries, aggregate default arguments of an awaited function, and lambdas written
inside the expression. Naming the value first in its own statement is always safe.

This check reads C++ sources and reports, as file:line, every full expression holding a co_await
that also holds a ?:, a brace or a lambda, and every coroutine (a function returning a Task)
declared with a braced default argument. It knows C++ only as far as it needs: comments, string
and character literals (raw strings too) and preprocessor lines are skipped.

    check_co_await.py [PATH ...]   checks the files and folders (default: src tools tests host)
    check_co_await.py --self-test  checks itself against a table of bad and good examples
"""

import os
import re
import sys

SOURCE_SUFFIXES = ('.cpp', '.h', '.hpp', '.cc', '.cxx', '.hxx')

_TOKEN = re.compile(
    r'''(?P<space>\s+)
      | (?P<comment>//[^\n]*|/\*.*?\*/)
      | (?P<raw>(?:u8|[uUL])?R"(?P<delim>[^()\\\s]{0,16})\((?:.|\n)*?\)(?P=delim)")
      | (?P<string>(?:u8|[uUL])?"(?:\\.|[^"\\\n])*")
      | (?P<char>(?:u8|[uUL])?'(?:\\.|[^'\\\n])+')
      | (?P<number>\.?\d(?:[\w.']|[eEpP][+-])*)
      | (?P<word>[A-Za-z_]\w*)
      | (?P<punct>::|->|\.\.\.|[^\s\w])
    ''',
    re.VERBOSE | re.DOTALL,
)

_CONDITION_KEYWORDS = {'if', 'while', 'for', 'switch'}
_STATEMENT_KEYWORDS = {'else', 'do', 'try'}
_OPENERS = {'(': ')', '[': ']', '{': '}'}
_CLOSERS = {')': '(', ']': '[', '}': '{'}


def tokenize(text):
    """(kind, text, line) for every token that matters: no comments, literals as one token."""
    tokens = []
    line = 1
    position = 0
    while position < len(text):
        line_begin = text.rfind('\n', 0, position) + 1
        if text[line_begin:position].strip() == '':
            # A preprocessor line (with its continuations) is not code of a function.
            match = re.compile(r'[ \t]*#(?:[^\n\\]|\\.)*', re.DOTALL).match(text, position)
            if match and match.end() > position:
                line += match.group(0).count('\n')
                position = match.end()
                continue
        match = _TOKEN.match(text, position)
        if match is None:
            position += 1
            continue
        kind = next(name for name in ('space', 'comment', 'raw', 'string', 'char', 'number', 'word', 'punct')
                    if match.group(name) is not None)
        value = match.group(0)
        if kind not in ('space', 'comment'):
            tokens.append((kind, value, line))
        line += value.count('\n')
        position = match.end()
    return tokens


def _matching(tokens, index):
    """The index of the bracket that matches the one at index (forwards or backwards)."""
    value = tokens[index][1]
    if value in _OPENERS:
        step, opener, closer = 1, value, _OPENERS[value]
    else:
        step, opener, closer = -1, value, _CLOSERS[value]
    depth = 0
    i = index
    while 0 <= i < len(tokens):
        if tokens[i][0] == 'punct':
            if tokens[i][1] == opener:
                depth += 1
            elif tokens[i][1] == closer:
                depth -= 1
                if depth == 0:
                    return i
        i += step
    return None


def _expression_start(tokens, index):
    """The first token of the full expression that holds the token at index."""
    i = index - 1
    while i >= 0:
        kind, value, _ = tokens[i]
        if kind == 'punct':
            if value in (';', '{', '}'):
                return i + 1
            if value in (')', ']'):
                opening = _matching(tokens, i)
                if opening is None:
                    return i + 1
                # if (…) co_await x; — the condition is a statement of its own.
                if value == ')' and opening > 0 and tokens[opening - 1][1] in _CONDITION_KEYWORDS:
                    return i + 1
                i = opening - 1
                continue
            if value in ('(', '['):
                # The condition of an if, while, for or switch is a full expression of its own.
                if value == '(' and i > 0 and tokens[i - 1][1] in _CONDITION_KEYWORDS:
                    return i + 1
                i -= 1
                continue
        elif kind == 'word' and value in _STATEMENT_KEYWORDS:
            return i + 1
        elif kind == 'word' and value in ('case', 'default', 'public', 'private', 'protected'):
            return i + 1
        i -= 1
    return 0


def _expression_end(tokens, index):
    """One past the last token of the full expression that holds the token at index."""
    depth = 0
    i = index
    while i < len(tokens):
        kind, value, _ = tokens[i]
        if kind == 'punct':
            if value in _OPENERS:
                depth += 1
            elif value in _CLOSERS:
                if depth == 0:
                    return i
                depth -= 1
            elif value == ';' and depth == 0:
                return i
        i += 1
    return len(tokens)


def _is_lambda_introducer(tokens, i):
    """Whether the [ at i starts a lambda rather than a subscript or an attribute."""
    if i + 1 < len(tokens) and tokens[i + 1][1] == '[':
        return False  # [[attribute]]
    if i > 0:
        kind, value, _ = tokens[i - 1]
        if kind in ('word', 'number', 'string', 'raw', 'char') and value not in ('return', 'co_return', 'co_await', 'co_yield', 'throw'):
            return False  # name[index]
        if value in (')', ']', '>') and kind == 'punct':
            return False  # call()[index], a[i][j]; a template argument list is not followed by [
    closing = _matching(tokens, i)
    if closing is None or closing + 1 >= len(tokens):
        return False
    return tokens[closing + 1][1] in ('(', '{', 'mutable', '<', 'constexpr', '->', 'noexcept')


def _find_in_expression(tokens, start, end):
    """What in tokens[start:end] GCC 12 mishandles across a suspension, as (reason, line) pairs."""
    found = []
    i = start
    while i < end:
        kind, value, line = tokens[i]
        if kind == 'punct':
            if value == '[' and _is_lambda_introducer(tokens, i):
                found.append(('a lambda', line))
                closing = _matching(tokens, i)
                # Skip the whole lambda: its body is its own function.
                j = closing + 1
                while j < end and tokens[j][1] not in ('{',):
                    if tokens[j][1] == '(':
                        j = _matching(tokens, j)
                    j += 1
                i = (_matching(tokens, j) if j < end else end) + 1
                continue
            if value == '?':
                found.append(('the result of ?:', line))
            elif value == '{':
                if i + 1 < end and tokens[i + 1][1] == '.':
                    found.append(('a designated aggregate temporary', line))
                else:
                    found.append(('a braced temporary', line))
                i = _matching(tokens, i) + 1
                continue
        i += 1
    return found


def _braced_default_arguments(tokens):
    """Functions returning a Task declared with a braced default argument, as (reason, line)."""
    found = []
    for i, (kind, value, _) in enumerate(tokens):
        if kind != 'word' or value != 'Task' or i + 1 >= len(tokens) or tokens[i + 1][1] != '<':
            continue
        # Task<…> name(…): skip the template arguments, then the (qualified) name.
        depth = 0
        j = i + 1
        while j < len(tokens):
            if tokens[j][1] == '<':
                depth += 1
            elif tokens[j][1] == '>':
                depth -= 1
            elif tokens[j][1] == '>>':
                depth -= 2
            if depth <= 0:
                break
            j += 1
        j += 1
        while j < len(tokens) and (tokens[j][0] == 'word' or tokens[j][1] in ('::', '~', '*', '&')):
            j += 1
        if j >= len(tokens) or tokens[j][1] != '(' or tokens[j - 1][0] != 'word':
            continue
        closing = _matching(tokens, j)
        if closing is None:
            continue
        k = j + 1
        while k < closing:
            if tokens[k][1] in ('(', '[', '{', '<') and tokens[k][1] != '<':
                inner = _matching(tokens, k)
                k = (inner if inner is not None else closing) + 1
                continue
            if tokens[k][1] == '=':
                m = k + 1
                while m < closing and (tokens[m][0] == 'word' or tokens[m][1] == '::'):
                    m += 1
                if m < closing and tokens[m][1] == '{':
                    found.append(('a braced default argument of a coroutine', tokens[k][2]))
            k += 1
    return found


def check_text(text):
    """Every finding in one source text, as (line, reason) pairs in line order."""
    tokens = tokenize(text)
    findings = set()
    seen = set()
    for i, (kind, value, _) in enumerate(tokens):
        if kind != 'word' or value != 'co_await':
            continue
        start = _expression_start(tokens, i)
        end = _expression_end(tokens, i)
        if (start, end) in seen:
            continue
        seen.add((start, end))
        for reason, line in _find_in_expression(tokens, start, end):
            findings.add((line, reason + ' in a co_await expression'))
    for reason, line in _braced_default_arguments(tokens):
        findings.add((line, reason))
    return sorted(findings)


def _source_files(paths, suffixes=SOURCE_SUFFIXES):
    for path in paths:
        if os.path.isfile(path):
            yield path
            continue
        for folder, folders, files in os.walk(path):
            folders[:] = sorted(f for f in folders if not f.startswith('.') and f != 'build')
            for name in sorted(files):
                if name.endswith(suffixes):
                    yield os.path.join(folder, name)


# (source, the reasons it must give); an empty list is a form that must pass.
SELF_TEST_CASES = [
    ('co_await show(c ? l.pick(a) : l.pick(b));', ['the result of ?:']),
    ('const auto text = c ? l.pick(a) : l.pick(b);\nco_await show(text);', []),
    ('auto x = co_await (c ? taskA : taskB);', ['the result of ?:']),
    ('auto r = co_await run(p, QStringList{"a"});', ['a braced temporary']),
    ('auto r = co_await run(p, {"a", "b"});', ['a braced temporary']),
    ('co_await show(w, DialogOptions{.barrierDismissible = false});', ['a designated aggregate temporary']),
    ('co_await show(w, {.barrierDismissible = false});', ['a designated aggregate temporary']),
    ('co_await run([&] { return 1; });', ['a lambda']),
    ('co_await run([this](int v) { use(v); });', ['a lambda']),
    ('co_await run([] { return 1; }, c ? 1 : 2);', ['a lambda', 'the result of ?:']),
    ('QCoro::Task<int> run(QString p, ProcessOptions options = {});', ['a braced default argument of a coroutine']),
    ('static QCoro::Task<QVariant> show(QWidget *w, DialogOptions options = DialogOptions{});',
     ['a braced default argument of a coroutine']),
    ('QCoro::Task<int> run(QString p, ProcessOptions options);\nQCoro::Task<int> run(QString p);', []),
    ('int notATask(Options options = {});', []),
    ('co_await sleep(values[index]);', []),
    ('co_await sleep(QString("a") + b);', []),
    ('co_await f(g(h(x)), std::move(y));', []),
    ('if (co_await f(x)) {\n  auto y = c ? 1 : 2;\n}', []),
    ('for (const auto &v : co_await list()) {\n  use(v);\n}', []),
    ('while (c ? a : b) {\n  co_await f();\n}', []),
    ('if (c) co_await f(c ? 1 : 2);', ['the result of ?:']),
    ('auto d = c ? a : b;\nco_await f(d);\nauto e = c ? 1 : 2;', []),
    ('connect(x, &X::y, this, [this] { QCoro::connect(f(), this, [](int) {}); });', []),
    ('auto t = [this]() -> QCoro::Task<> { co_await f(); };', []),
    ('co_await f("a ? b : {c}");  // c ? d : {e}', []),
    ('co_await f(R"(x ? y : {z})");', []),
    ('co_await f(\'?\');', []),
    ('co_return co_await f(x, c ? 1 : 2);', ['the result of ?:']),
    ('#define X(c) co_await f(c ? 1 : 2)\nint y;', []),
    ('co_await f(x);\n[[maybe_unused]] auto y = g();', []),
    ('co_await f(a[0][1]);', []),
    ('co_await\n    f(x,\n      c ? 1 : 2);', ['the result of ?:']),
]


def self_test():
    failures = 0
    for source, expected in SELF_TEST_CASES:
        reasons = sorted({reason.replace(' in a co_await expression', '') for _, reason in check_text(source)})
        if reasons != sorted(expected):
            failures += 1
            print(f'self-test FAIL: {source!r}\n  expected {sorted(expected)}, got {reasons}', file=sys.stderr)
    # Lines are the lines of the form, not of the statement's start.
    lines = [line for line, _ in check_text('int a;\nco_await\n    f(x,\n      c ? 1 : 2);\n')]
    if lines != [4]:
        failures += 1
        print(f'self-test FAIL: a finding on line 4 expected, got {lines}', file=sys.stderr)
    passed = len(SELF_TEST_CASES) + 1 - failures
    print(f'check_co_await self-test: {passed} passed, {failures} failed')
    return 1 if failures else 0


def main(arguments):
    if arguments == ['--self-test']:
        return self_test()
    paths = arguments or ['src', 'tools', 'tests', 'host']
    count = 0
    for path in _source_files(paths):
        with open(path, encoding='utf-8', errors='replace') as source:
            text = source.read()
        if 'co_await' not in text and 'Task' not in text:
            continue
        for line, reason in check_text(text):
            print(f'{path}:{line}: {reason}; name the value first in its own statement')
            count += 1
    if count:
        print(f'{count} form(s) that GCC 12 may destroy twice across a co_await (above).', file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
