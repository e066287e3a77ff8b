#!/usr/bin/env python3
"""Finds programs started by a bare name.

The Windows program runs elevated. Windows looks a program named without a folder up in the
program's own folder and in the folder it was started in before the system folder, so a
"powershell.exe" left in either would run with administrator rights. Every program is started by
its full path: system programs through SystemPrograms::path (src/core/system/system_programs.h),
engines and installers by the paths the app made.

This check reads C++ sources and reports, as file:line, every process start whose program is a
string literal without a folder ("powershell", L"reg.exe"), or a variable that a header or source
of the same unit sets to one, and every CreateProcess call that leaves the program to be found
from its command line. The calls it knows: QProcess's start, startDetached, startCommand, execute
and setProgram, ProcessRunner::run and runSync, PowerShell::run's program, CreateProcess*,
ShellExecute*, a SHELLEXECUTEINFO's lpFile, system, popen, WinExec and the exec/spawn functions
that search PATH. Comments, string literals and preprocessor lines are skipped.

    check_process_paths.py [PATH ...]   checks the files and folders (default: src host)
    check_process_paths.py --self-test  checks itself against a table of bad and good examples
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_co_await import SOURCE_SUFFIXES, tokenize  # noqa: E402

_OPENERS = {'(': ')', '[': ']', '{': '}'}

# Function name -> index of the argument that names the program; the QProcess methods are
# ordinary words (a timer has start() too), so only a program-like argument makes them count.
_PROGRAM_ARGUMENT = {
    'setProgram': 0,
    'start': 0,
    'startDetached': 0,
    'execute': 0,
    'execlp': 0,
    'execvp': 0,
    'execvpe': 0,
    '_spawnlp': 1,
    '_wspawnlp': 1,
    '_spawnvp': 1,
    '_wspawnvp': 1,
    'posix_spawnp': 1,
    'ShellExecute': 2,
    'ShellExecuteA': 2,
    'ShellExecuteW': 2,
}
# Called only through these qualifiers (run is too common a name otherwise).
_QUALIFIED_PROGRAM_ARGUMENT = {
    ('ProcessRunner', 'run'): 0,
    ('ProcessRunner', 'runSync'): 0,
    ('PowerShell', 'run'): 2,
}
# A command line whose first word is the program.
_COMMAND_LINE_ARGUMENT = {
    'startCommand': 0,
    'system': 0,
    '_wsystem': 0,
    'popen': 0,
    '_popen': 0,
    '_wpopen': 0,
    'WinExec': 0,
}
# CreateProcess*: the application-name argument; without one, the command line is searched.
_CREATE_PROCESS = {
    'CreateProcess': 0,
    'CreateProcessA': 0,
    'CreateProcessW': 0,
    'CreateProcessAsUserA': 1,
    'CreateProcessAsUserW': 1,
    'CreateProcessWithTokenW': 2,
    'CreateProcessWithLogonW': 3,
}
_NO_VALUE = {'nullptr', 'NULL', '0'}
# Wrappers that keep a literal what it is.
_WRAPPERS = {
    'QStringLiteral', 'QLatin1String', 'QLatin1StringView', 'QString', 'QStringView', 'QByteArray',
    'QByteArrayLiteral', 'fromLatin1', 'fromUtf8', 'fromLocal8Bit', 'fromStdString', 'fromStdWString',
    'move', 'as_const', 'wstring', 'string', 'wstring_view', 'string_view', 'TEXT', '_T', 'L',
}
_NOT_A_TYPE = {'return', 'co_return', 'co_await', 'co_yield', 'throw', 'case', 'else', 'new', 'delete'}


def _matching(tokens, index):
    opener = tokens[index][1]
    closer = _OPENERS[opener]
    depth = 0
    for i in range(index, len(tokens)):
        if tokens[i][0] != 'punct':
            continue
        if tokens[i][1] == opener:
            depth += 1
        elif tokens[i][1] == closer:
            depth -= 1
            if depth == 0:
                return i
    return len(tokens) - 1


def _arguments(tokens, opening):
    """The arguments of the call whose ( is at opening, as token lists."""
    closing = _matching(tokens, opening)
    arguments = []
    current = []
    i = opening + 1
    while i < closing:
        kind, value, _ = tokens[i]
        if kind == 'punct' and value in _OPENERS:
            end = _matching(tokens, i)
            current.extend(tokens[i:end + 1])
            i = end + 1
            continue
        if kind == 'punct' and value == ',':
            arguments.append(current)
            current = []
        else:
            current.append(tokens[i])
        i += 1
    if current or arguments:
        arguments.append(current)
    return arguments


def _literal_text(token):
    """The characters between the quotes of a string or raw string literal."""
    kind, value, _ = token
    if kind == 'raw':
        start = value.index('"') + 1
        delimiter = value[start:value.index('(', start)]
        return value[start + len(delimiter) + 1:len(value) - len(delimiter) - 2]
    return value[value.index('"') + 1:-1]


def _strip(expression):
    """The expression without wrappers around it, qualifiers, a leading & or *, a trailing
    argument-less member call (.c_str()) and a literal's suffix."""
    changed = True
    while changed and expression:
        changed = False
        # std::move(x), QString::fromLatin1("…"), QStringLiteral("…"): the inside.
        i = 0
        while i + 1 < len(expression) and expression[i][0] == 'word' and expression[i + 1][1] == '::':
            i += 2
        if (i < len(expression) and expression[i][0] == 'word' and expression[i][1] in _WRAPPERS and
                i + 1 < len(expression) and expression[i + 1][1] in ('(', '{')):
            closing = i + 1 + _matching(expression[i + 1:], 0)
            if closing == len(expression) - 1:
                expression = expression[i + 2:closing]
                changed = True
                continue
        if expression[0][1] in ('&', '*') and expression[0][0] == 'punct':
            expression = expression[1:]
            changed = True
            continue
        if len(expression) > 2 and expression[0][1] == 'this' and expression[1][1] == '->':
            expression = expression[2:]
            changed = True
            continue
        if (len(expression) >= 4 and expression[-1][1] == ')' and expression[-2][1] == '(' and
                expression[-3][0] == 'word' and expression[-4][1] in ('.', '->')):
            expression = expression[:-4]
            changed = True
            continue
        if (len(expression) == 2 and expression[0][0] in ('string', 'raw') and expression[1][0] == 'word' and
                expression[1][1].startswith('_')):
            expression = expression[:1]
            changed = True
    return expression


def _top_level_split(expression, separators):
    parts, current, i = [], [], 0
    while i < len(expression):
        kind, value, _ = expression[i]
        if kind == 'punct' and value in _OPENERS:
            end = _matching(expression, i)
            current.extend(expression[i:end + 1])
            i = end + 1
            continue
        if kind == 'punct' and value in separators:
            parts.append(current)
            current = []
        else:
            current.append(expression[i])
        i += 1
    parts.append(current)
    return parts


def _is_bare_text(text, command_line):
    if command_line:
        text = text.strip()
        text = text[1:].split('"', 1)[0] if text.startswith('"') else text.split(' ', 1)[0]
    return text != '' and '/' not in text and '\\' not in text


def _bare_literal(expression, command_line=False):
    """Whether the expression is (or, through ?:, may be) a literal program name without a folder."""
    branches = _top_level_split(expression, ('?', ':'))
    if len(branches) > 1:
        # c ? a : b — the condition is not a value the program takes.
        return any(_bare_literal(branch, command_line) for branch in branches[1:])
    expression = _strip(expression)
    if not expression or expression[0][0] not in ('string', 'raw'):
        return False
    return _is_bare_text(_literal_text(expression[0]), command_line)


def _variable_name(expression):
    expression = _strip(expression)
    if len(expression) == 1 and expression[0][0] == 'word':
        return expression[0][1]
    return None


def _bare_variables(tokens):
    """Names that the text sets to a literal program name: declarations, default arguments and
    assignments (name = "…", Type name("…"), Type name{"…"})."""
    names = set()
    for i, (kind, value, _) in enumerate(tokens):
        if kind != 'word' or i + 1 >= len(tokens):
            continue
        following = tokens[i + 1][1]
        if following == '=' and (i + 2 >= len(tokens) or tokens[i + 2][1] != '=') and \
                (i == 0 or tokens[i - 1][1] not in ('=', '!', '<', '>', 'operator')):
            end = i + 2
            depth = 0
            while end < len(tokens):
                token = tokens[end]
                if token[0] == 'punct' and token[1] in _OPENERS:
                    end = _matching(tokens, end) + 1
                    continue
                if token[0] == 'punct' and token[1] in (',', ';', ')', '}') and depth == 0:
                    break
                end += 1
            if _bare_literal(tokens[i + 2:end]):
                names.add(value)
        elif following in ('(', '{') and i > 0:
            before_kind, before, _ = tokens[i - 1]
            declared = (before_kind == 'word' and before not in _NOT_A_TYPE) or before in ('>', '&', '*')
            if declared and value not in _WRAPPERS:
                inside = _arguments(tokens, i + 1)
                if len(inside) == 1 and _bare_literal(inside[0]):
                    names.add(value)
    return names


def _qualifier(tokens, i):
    if i >= 2 and tokens[i - 1][1] == '::' and tokens[i - 2][0] == 'word':
        return tokens[i - 2][1]
    return None


def check_unit(texts):
    """Every finding in the texts of one unit (a header and its source), as (index of the text,
    line, reason) triples in order."""
    tokenized = [tokenize(text) for text in texts]
    bare = set()
    for tokens in tokenized:
        bare |= _bare_variables(tokens)

    def program_reason(expression, command_line=False):
        if _bare_literal(expression, command_line):
            return 'started by a bare name'
        name = _variable_name(expression)
        if name is not None and name in bare:
            return f'started by a bare name (through {name})'
        return None

    findings = set()
    for index, tokens in enumerate(tokenized):
        for i, (kind, value, line) in enumerate(tokens):
            if kind != 'word':
                continue
            if value == 'lpFile' and i + 2 < len(tokens) and tokens[i + 1][1] == '=' and tokens[i + 2][1] != '=':
                end = i + 2
                while end < len(tokens) and tokens[end][1] not in (';', ','):
                    end += 1
                reason = program_reason(tokens[i + 2:end])
                if reason:
                    findings.add((index, line, reason))
                continue
            if i + 1 >= len(tokens) or tokens[i + 1][1] != '(':
                continue
            # A declaration or definition of a function of that name is no call.
            if i > 0 and tokens[i - 1][0] == 'word' and tokens[i - 1][1] not in _NOT_A_TYPE:
                continue
            qualifier = _qualifier(tokens, i)
            arguments = None
            if (qualifier, value) in _QUALIFIED_PROGRAM_ARGUMENT:
                position = _QUALIFIED_PROGRAM_ARGUMENT[(qualifier, value)]
                arguments = _arguments(tokens, i + 1)
                if position < len(arguments):
                    reason = program_reason(arguments[position])
                    if reason:
                        findings.add((index, line, reason))
            elif value in _PROGRAM_ARGUMENT:
                position = _PROGRAM_ARGUMENT[value]
                arguments = _arguments(tokens, i + 1)
                if position < len(arguments):
                    reason = program_reason(arguments[position])
                    if reason:
                        findings.add((index, line, reason))
            elif value in _COMMAND_LINE_ARGUMENT:
                arguments = _arguments(tokens, i + 1)
                if arguments and _bare_literal(arguments[0], command_line=True):
                    findings.add((index, line, 'a command line that starts a program by a bare name'))
            elif value in _CREATE_PROCESS:
                position = _CREATE_PROCESS[value]
                arguments = _arguments(tokens, i + 1)
                if position < len(arguments):
                    argument = _strip(arguments[position])
                    if len(argument) == 1 and argument[0][1] in _NO_VALUE:
                        findings.add((index, line, 'no program path: the command line is searched'))
                    else:
                        reason = program_reason(arguments[position])
                        if reason:
                            findings.add((index, line, reason))
    return sorted(findings)


def check_text(text):
    return [(line, reason) for _, line, reason in check_unit([text])]


def _units(paths):
    """Source files grouped by folder and name without suffix (a header with its source)."""
    files = []
    for path in paths:
        if os.path.isfile(path):
            files.append(path)
            continue
        for folder, folders, names in os.walk(path):
            folders[:] = sorted(f for f in folders if not f.startswith('.') and f != 'build')
            files.extend(os.path.join(folder, name) for name in sorted(names) if name.endswith(SOURCE_SUFFIXES))
    units = {}
    for path in files:
        units.setdefault(os.path.splitext(path)[0], []).append(path)
    return [units[key] for key in sorted(units)]


# (unit texts, the reasons it must give); an empty list is a form that must pass.
SELF_TEST_CASES = [
    (['process.start(QStringLiteral("powershell"), arguments);'], ['started by a bare name']),
    (['QProcess::startDetached(QStringLiteral("explorer.exe"), {path});'], ['started by a bare name']),
    (['process->setProgram(QStringLiteral("reg.exe"));'], ['started by a bare name']),
    (['process.setProgram("schtasks");'], ['started by a bare name']),
    (['QProcess::execute(QLatin1String("cmd"), {});'], ['started by a bare name']),
    (['process.startCommand(QStringLiteral("taskkill /F /PID 12"));'],
     ['a command line that starts a program by a bare name']),
    (['ProcessRunner::run(QString::fromLatin1("schtasks"), std::move(arguments));'], ['started by a bare name']),
    (['ProcessRunner::runSync(u"powershell"_s, args);'], ['started by a bare name']),
    (['PowerShell::run(script, options, QStringLiteral("powershell.exe"));'], ['started by a bare name']),
    (['const QString program = QStringLiteral("explorer");\nProcessRunner::run(program, arguments);'],
     ['started by a bare name (through program)']),
    (['const QString kRegistry = QStringLiteral("reg.exe");\nProcessRunner::run(kRegistry, a, options);'],
     ['started by a bare name (through kRegistry)']),
    (['QString program(QStringLiteral("powershell"));\nprocess.start(std::move(program), a);'],
     ['started by a bare name (through program)']),
    (['const QString p = fast ? QStringLiteral("powershell") : path;\nprocess.setProgram(p);'],
     ['started by a bare name (through p)']),
    # A default argument in the header reaches the source's call.
    (['Task<R> run(QString script, ProcessOptions o, QString program = QStringLiteral("powershell"));',
      'Task<R> run(QString script, ProcessOptions o, QString program) {\n'
      '    co_return co_await ProcessRunner::run(program, arguments(script), o);\n}'],
     ['started by a bare name (through program)']),
    (['CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &s, &p);'],
     ['no program path: the command line is searched']),
    (['CreateProcessW(L"powershell.exe", line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &s, &p);'],
     ['started by a bare name']),
    (['const std::wstring program = L"taskkill.exe";\n'
      'CreateProcessW(program.c_str(), line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &s, &p);'],
     ['started by a bare name (through program)']),
    (['ShellExecuteW(nullptr, L"open", L"explorer.exe", folder, nullptr, SW_SHOW);'], ['started by a bare name']),
    (['info.lpFile = L"cmd.exe";'], ['started by a bare name']),
    (['_wsystem(L"taskkill /F /IM xray.exe");'], ['a command line that starts a program by a bare name']),
    (['execlp("xdg-open", "xdg-open", url, nullptr);'], ['started by a bare name']),
    # Full paths, paths from elsewhere and the resolver pass.
    (['ProcessRunner::run(SystemPrograms::path(QStringLiteral("schtasks")), std::move(arguments));'], []),
    (['const QString program = SystemPrograms::path(QStringLiteral("explorer"));\n'
      'ProcessRunner::run(program, arguments);'], []),
    (['process->setProgram(exePath);'], []),
    (['QProcess::startDetached(path, {});'], []),
    (['process.start(QStringLiteral("/usr/bin/env"), a);'], []),
    (['CreateProcessW(L"C:\\\\Windows\\\\System32\\\\reg.exe", line, 0, 0, 0, 0, 0, 0, &s, &p);'], []),
    (['CreateProcessW(program.c_str(), writable.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &s, &p);'],
     []),
    (['PowerShell::run(std::move(script), std::move(options));'], []),
    (['PowerShell::run(script, options, program);'], []),
    (['ShellExecuteW(nullptr, L"open", url.c_str(), nullptr, nullptr, SW_SHOW);'], []),
    # Other start()s are no process starts.
    (['timer.start(100);\nanimation->start();\nthread.start(QThread::HighPriority);'], []),
    # A variable of the same name in another unit does not count.
    (['ProcessRunner::run(program, arguments);'], []),
    # Comments, strings and preprocessor lines are skipped.
    (['// process.start(QStringLiteral("powershell"), a);\n/* setProgram("reg.exe"); */\nint x;'], []),
    (['const char *help = "process.start(\\"powershell\\")";'], []),
    (['log(QStringLiteral("ProcessRunner::run(\\"schtasks\\", a)"));'], []),
    (['#define START(p) process.start("powershell", p)\nint y;'], []),
    (['R"(CreateProcessW(nullptr, line))";'], []),
    # Declarations of functions that share a name are no calls.
    (['void start(const QString &name);\nbool setProgram(QString program);'], []),
    (['QString program = QStringLiteral("powershell");\nif (program == QStringLiteral("x")) {}'], []),
]


def self_test():
    failures = 0
    for texts, expected in SELF_TEST_CASES:
        reasons = sorted(reason for _, _, reason in check_unit(texts))
        if reasons != sorted(expected):
            failures += 1
            print(f'self-test FAIL: {texts!r}\n  expected {sorted(expected)}, got {reasons}', file=sys.stderr)
    # The line is the call's.
    lines = [line for line, _ in check_text('int a;\n\nprocess.start(\n    QStringLiteral("reg.exe"), a);\n')]
    if lines != [3]:
        failures += 1
        print(f'self-test FAIL: a finding on line 3 expected, got {lines}', file=sys.stderr)
    passed = len(SELF_TEST_CASES) + 1 - failures
    print(f'check_process_paths self-test: {passed} passed, {failures} failed')
    return 1 if failures else 0


def main(arguments):
    if arguments == ['--self-test']:
        return self_test()
    paths = arguments or ['src', 'host']
    count = 0
    for unit in _units(paths):
        texts = []
        for path in unit:
            with open(path, encoding='utf-8', errors='replace') as source:
                texts.append(source.read())
        for index, line, reason in check_unit(texts):
            print(f'{unit[index]}:{line}: {reason}; start it by its full path (SystemPrograms::path)')
            count += 1
    if count:
        print(f'{count} program(s) started by a bare name (above).', file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
