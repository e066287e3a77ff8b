#!/usr/bin/env python3
"""Derives deb-src entries from a machine's apt sources, for the Windows SDK's source packages.

apt keeps its sources in two forms: the one-line form of sources.list and *.list files
("deb [signed-by=KEY] URI SUITE COMPONENT..."), and the deb822 form of *.sources files (stanzas of
"Field: value" lines, separated by blank lines, where a comment line may stand anywhere and a
field may list several values or continue on indented lines). Stock Debian 12 ships the second,
with a comment line right after "Types: deb".

For every enabled binary ("deb") entry of a Debian archive, this prints one deb822 stanza of type
deb-src with the same URIs, suites, components and key, so that `apt-get source` reaches the same
archives and suites the machine installs from. Entries of other archives are left out: they rarely
serve sources, and one that serves none would fail the whole `apt-get update`.

    apt_source_entries.py FILE ...   prints the deb-src stanzas of the files (nothing when none)
    apt_source_entries.py --self-test  checks itself against a table of sources files
"""

import re
import sys

# A Debian archive: the official hosts and their mirrors and snapshots all name it in their path
# or host ("debian", "debian-security", "deb.debian.org", "snapshot.debian.org/archive/debian").
_DEBIAN_URI = re.compile(r'debian', re.IGNORECASE)


def _deb822_stanzas(text):
    """The stanzas of a deb822 text as dicts of field (lower case) to value, comments dropped."""
    stanzas = []
    fields = {}
    last = None
    for line in text.splitlines():
        if line.lstrip().startswith('#'):
            continue
        if line.strip() == '':
            if fields:
                stanzas.append(fields)
            fields, last = {}, None
            continue
        if line[0] in ' \t':
            if last is not None:
                continuation = line.strip()
                if continuation != '.':
                    fields[last] = (fields[last] + '\n' + continuation).strip()
            continue
        key, colon, value = line.partition(':')
        if not colon:
            continue
        last = key.strip().lower()
        fields[last] = value.strip()
    if fields:
        stanzas.append(fields)
    return stanzas


def _entries_of_deb822(text):
    entries = []
    for fields in _deb822_stanzas(text):
        if fields.get('enabled', 'yes').strip().lower() == 'no':
            continue
        if 'deb' not in fields.get('types', '').split():
            continue
        entries.append({
            'uris': fields.get('uris', '').split(),
            'suites': fields.get('suites', '').split(),
            'components': fields.get('components', '').split(),
            'signed-by': fields.get('signed-by', ''),
        })
    return entries


def _entries_of_one_line(text):
    entries = []
    for line in text.splitlines():
        line = line.split('#', 1)[0].strip()
        words = line.split()
        if not words or words[0] != 'deb':
            continue
        words = words[1:]
        options = {}
        if words and words[0].startswith('['):
            option_words = []
            while words:
                word = words.pop(0)
                option_words.append(word)
                if word.endswith(']'):
                    break
            for option in ' '.join(option_words).strip('[]').split():
                key, _, value = option.partition('=')
                options[key.lower()] = value
        if len(words) < 2:
            continue
        entries.append({
            'uris': [words[0]],
            'suites': [words[1]],
            'components': words[2:],
            'signed-by': options.get('signed-by', ''),
        })
    return entries


def entries_of(text):
    """The binary entries of one sources file, whichever form it is written in."""
    form_822 = any(re.match(r'^(Types|URIs|Suites)\s*:', line, re.IGNORECASE) for line in text.splitlines())
    if form_822:
        return _entries_of_deb822(text)
    return _entries_of_one_line(text)


def source_stanzas(texts):
    """The deb-src stanzas for the Debian entries of the given sources texts, each once."""
    stanzas = []
    for text in texts:
        for entry in entries_of(text):
            uris = [uri for uri in entry['uris'] if _DEBIAN_URI.search(uri)]
            if not uris or not entry['suites']:
                continue
            lines = ['Types: deb-src', 'URIs: ' + ' '.join(uris), 'Suites: ' + ' '.join(entry['suites'])]
            if entry['components']:
                lines.append('Components: ' + ' '.join(entry['components']))
            if entry['signed-by']:
                # A key given inline spans several lines; its indented form is kept as it was.
                signed = entry['signed-by'].split('\n')
                lines.append('Signed-By: ' + signed[0])
                lines.extend(' ' + (part if part else '.') for part in signed[1:])
            stanza = '\n'.join(lines) + '\n'
            if stanza not in stanzas:
                stanzas.append(stanza)
    return '\n'.join(stanzas)


_STOCK_BOOKWORM = '''Types: deb
# http://snapshot.debian.org/archive/debian/20250520T000000Z
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
# http://snapshot.debian.org/archive/debian-security/20250520T000000Z
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
'''

_KEY = '/usr/share/keyrings/debian-archive-keyring.gpg'

_CASES = [
    ('stock deb822 with a comment after Types', [_STOCK_BOOKWORM],
     'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: bookworm bookworm-updates\n'
     'Components: main\nSigned-By: ' + _KEY + '\n\n'
     'Types: deb-src\nURIs: http://deb.debian.org/debian-security\nSuites: bookworm-security\n'
     'Components: main\nSigned-By: ' + _KEY + '\n'),
    ('several types, the binary one second', ['Types: deb-src deb\nURIs: http://deb.debian.org/debian\n'
                                              'Suites: bookworm\nComponents: main contrib\n'],
     'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: bookworm\nComponents: main contrib\n'),
    ('only sources already: nothing to add from it', ['Types: deb-src\nURIs: http://deb.debian.org/debian\n'
                                                      'Suites: bookworm\nComponents: main\n'], ''),
    ('a disabled stanza', ['Enabled: no\nTypes: deb\nURIs: http://deb.debian.org/debian\nSuites: bookworm\n'
                           'Components: main\n'], ''),
    ('a stanza continued on indented lines, fields in any case',
     ['types: deb\nuris: http://deb.debian.org/debian\nsuites: bookworm\n bookworm-updates\ncomponents: main\n'],
     'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: bookworm bookworm-updates\nComponents: main\n'),
    ('another archive is left out', ['Types: deb\nURIs: https://deb.nodesource.com/node_20.x\nSuites: nodistro\n'
                                     'Components: main\n'], ''),
    ('one-line form with options, comments and several suites',
     ['# the main archive\n'
      'deb [arch=amd64 signed-by=/k.gpg] http://deb.debian.org/debian bookworm main contrib # trailing\n'
      'deb http://deb.debian.org/debian-security bookworm-security main\n'
      'deb-src http://deb.debian.org/debian bookworm main\n'
      '#deb http://deb.debian.org/debian bookworm-backports main\n'],
     'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: bookworm\nComponents: main contrib\n'
     'Signed-By: /k.gpg\n\n'
     'Types: deb-src\nURIs: http://deb.debian.org/debian-security\nSuites: bookworm-security\n'
     'Components: main\n'),
    ('the same archive in two files is named once', [_STOCK_BOOKWORM, _STOCK_BOOKWORM],
     'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: bookworm bookworm-updates\n'
     'Components: main\nSigned-By: ' + _KEY + '\n\n'
     'Types: deb-src\nURIs: http://deb.debian.org/debian-security\nSuites: bookworm-security\n'
     'Components: main\nSigned-By: ' + _KEY + '\n'),
    ('a mirror among other hosts in one stanza', ['Types: deb\nURIs: http://ftp.example.org/debian '
                                                  'http://other.example.org/pkgs\nSuites: bookworm\n'
                                                  'Components: main\n'],
     'Types: deb-src\nURIs: http://ftp.example.org/debian\nSuites: bookworm\nComponents: main\n'),
    ('an empty file and a file of comments', ['', '# nothing\n\n# here\n'], ''),
]


def self_test():
    failed = 0
    for name, texts, expected in _CASES:
        got = source_stanzas(texts)
        if got != expected:
            failed += 1
            print(f'FAIL {name}:\n--- expected\n{expected}--- got\n{got}---', file=sys.stderr)
    print(f'apt_source_entries self-test: {len(_CASES) - failed} passed, {failed} failed')
    return 1 if failed else 0


def main(argv):
    if argv[1:] == ['--self-test']:
        return self_test()
    texts = []
    for path in argv[1:]:
        with open(path, encoding='utf-8', errors='replace') as source:
            texts.append(source.read())
    sys.stdout.write(source_stanzas(texts))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
