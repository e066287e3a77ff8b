#!/usr/bin/env python3
"""Finds development seams in built programs and libraries.

A production build reads none of the development variables (ZELMO_<NAME>_URL, ZELMO_TEST_CA_FILE,
ZELMO_SYSTEM_PROGRAMS_DIR, ZELMO_HOST_CONTROL_SOCKET, ...): with them, whoever can set one of the
user's variables could point the program at another server, have it trust another authority or
run other programs, elevated. Nor does it hold the hooks that tests use (...ForTesting). The names
are looked for in the files' bytes, as 8-bit text and as UTF-16 (the Windows host's own texts), so
a stripped file counts as well as one with its symbols. Any ZELMO_ name counts, but the view kinds
of the host/app contract.

Debugging information is left out (--strip): it records the values a function was called with,
such as the name of a variable that the production build no longer reads, and it is not shipped.
The symbol table stays, so a test hook still shows by name.

    check_shipped_seams.py [--strip STRIP] FILE ...  reports every seam found, as file: name; with
                                                     STRIP (strip, x86_64-w64-mingw32-strip), of a
                                                     copy of each file without its debugging
                                                     information
    check_shipped_seams.py --self-test               checks itself against a table of examples
"""

import os
import re
import subprocess
import sys
import tempfile

_SEAM = r'ZELMO_[A-Z0-9_]*[A-Z0-9]|[A-Za-z0-9_]*ForTesting[A-Za-z0-9_]*'
_NARROW = re.compile(_SEAM.encode('ascii'))
_WIDE = re.compile(b'Z\x00E\x00L\x00M\x00O\x00_\x00(?:[A-Z0-9_]\x00)*[A-Z0-9]\x00')


# The host/app contract's view kinds (bridge/app_entry.h): enumerators, which a file's debugging
# information names; nothing reads them from the environment.
_CONTRACT = re.compile(r'ZELMO_APP_VIEW_[A-Z_]+')


def seams_in(data):
    """The development names the bytes hold, sorted."""
    found = {match.group(0).decode('ascii') for match in _NARROW.finditer(data)}
    found |= {match.group(0).decode('utf-16-le') for match in _WIDE.finditer(data)}
    return sorted(name for name in found if not _CONTRACT.fullmatch(name))


def _wide(text):
    return text.encode('utf-16-le')


# (bytes, the names that must be found); an empty list is a file that must pass.
SELF_TEST_CASES = [
    (b'\x00\x01https://api\x00ZELMO_BACKEND_URL\x00\x7f', ['ZELMO_BACKEND_URL']),
    (b'..ZELMO_TEST_CA_FILE\x00ZELMO_GEO_IPAPI_URL\x00', ['ZELMO_GEO_IPAPI_URL', 'ZELMO_TEST_CA_FILE']),
    (b'\x00' + _wide('ZELMO_POWERSHELL_PATH') + b'\x00\x00', ['ZELMO_POWERSHELL_PATH']),
    (_wide('x ZELMO_SYSTEM_PROGRAMS_DIR\\powershell.exe'), ['ZELMO_SYSTEM_PROGRAMS_DIR']),
    (b'_ZN10KillSwitch27setExecutablePathForTestingE7QString\x00', ['_ZN10KillSwitch27setExecutablePathForTestingE7QString']),
    (b'ZELMO_HOST_CONTROL_SOCKET=', ['ZELMO_HOST_CONTROL_SOCKET']),
    # What every build holds: the entry point, the product's name, its folders and windows.
    (b'zelmo_app_main\x00ZelmoVPN\x00data/app.dll\x00Zelmo VPN\x00zelmovpn\x00' + _wide('ZelmoVPN.Window'), []),
    (b'ZELMO\x00ZELMO_\x00', []),
    (b'ZELMO_APP_VIEW_QT_WIDGET\x00ZELMO_APP_VIEW_NATIVE_WINDOW\x00', []),
    (b'ZELMO_APP_VIEW_NATIVE_WINDOW\x00ZELMO_APP_VIEWS_URL\x00', ['ZELMO_APP_VIEWS_URL']),
    (_wide('Zelmo') + b'\x00\x00' + _wide('ZELMO'), []),
]


def self_test():
    failures = 0
    for data, expected in SELF_TEST_CASES:
        found = seams_in(data)
        if found != sorted(expected):
            failures += 1
            print(f'self-test FAIL: {data!r}\n  expected {sorted(expected)}, got {found}', file=sys.stderr)
    passed = len(SELF_TEST_CASES) - failures
    print(f'check_shipped_seams self-test: {passed} passed, {failures} failed')
    return 1 if failures else 0


def _contents(path, strip):
    if strip is None:
        with open(path, 'rb') as file:
            return file.read()
    with tempfile.TemporaryDirectory() as folder:
        copy = os.path.join(folder, os.path.basename(path))
        subprocess.run([strip, '--strip-debug', '-o', copy, path], check=True)
        with open(copy, 'rb') as file:
            return file.read()


def main(arguments):
    if arguments == ['--self-test']:
        return self_test()
    strip = None
    if len(arguments) >= 2 and arguments[0] == '--strip':
        strip, arguments = arguments[1], arguments[2:]
    if not arguments:
        print('usage: check_shipped_seams.py [--strip STRIP] FILE ... | --self-test', file=sys.stderr)
        return 2
    count = 0
    for path in arguments:
        data = _contents(path, strip)
        for name in seams_in(data):
            print(f'{path}: {name}')
            count += 1
    if count:
        print(f'{count} development seam(s) in files that are shipped (above).', file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
