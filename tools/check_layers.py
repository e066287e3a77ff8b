#!/usr/bin/env python3
"""Checks that every include of the app's code points down its layers.

The app's sources are four libraries, one folder each, from the bottom up:

    src/core       services, records, the tunnel engine (Qt Core and Network, no Widgets)
    src/ui         theme, colours, fonts, texts, the shared widgets
    src/features   the screens and their controllers
    src/app        the shell

and src/main.cpp on top. A file may include its own layer and the ones below, never one above; and
nothing in src/core includes a Qt Widgets header. Every fault is reported as file:line.

    check_layers.py [SRC]   checks the folder (default: src)
    check_layers.py --self-test
"""

import os
import re
import sys

LAYERS = ['core', 'ui', 'features', 'app']
SOURCE_SUFFIXES = ('.cpp', '.h')

# Qt Widgets' module headers and classes a core file could reach for. Qt Gui's painting classes
# (QImage, QColor) are allowed there: they are not Widgets.
WIDGETS_HEADER = re.compile(
    r'^(QtWidgets(/.*)?|QWidget|QApplication|QAbstract(Button|ScrollArea|Slider|ItemView)|'
    r'Q(Label|PushButton|LineEdit|Layout|BoxLayout|HBoxLayout|VBoxLayout|GridLayout|StackedWidget|'
    r'ScrollArea|ScrollBar|Style|ProxyStyle|StyleOption|Frame|Dialog|MessageBox|ToolTip|Menu|'
    r'GraphicsEffect|GraphicsDropShadowEffect|SizePolicy|SpacerItem|LayoutItem|ToolButton|'
    r'CheckBox|ComboBox|TextEdit|PlainTextEdit|SystemTrayIcon|Shortcut))$')

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def layer_of_path(relative):
    """The layer of a source file, given as a path below src/; main.cpp is above every layer."""
    parts = relative.replace(os.sep, '/').split('/')
    if len(parts) == 1:
        return len(LAYERS)
    if parts[0] in LAYERS:
        return LAYERS.index(parts[0])
    return None


def faults_in(relative, text):
    """(line, message) for every include of a file at src/<relative> that breaks the layers."""
    own = layer_of_path(relative)
    if own is None:
        return []
    faults = []
    for number, line in enumerate(text.splitlines(), 1):
        match = INCLUDE.match(line)
        if not match:
            continue
        quote, target = match.groups()
        if quote == '"':
            first = target.split('/')[0]
            if first in LAYERS and LAYERS.index(first) > own:
                faults.append((number, f'includes "{target}" from a higher layer ({first})'))
        elif own == 0 and WIDGETS_HEADER.match(target):
            faults.append((number, f'includes the Widgets header <{target}> in core'))
    return faults


def check(source_root):
    faults = []
    for folder, _, names in os.walk(source_root):
        for name in sorted(names):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.join(folder, name)
            relative = os.path.relpath(path, source_root)
            with open(path, encoding='utf-8') as source:
                text = source.read()
            for number, message in faults_in(relative, text):
                faults.append(f'{path}:{number}: {message}')
    return faults


SELF_TEST = [
    # (file below src/, its text, how many faults)
    ('core/vpn/a.cpp', '#include "core/common/b.h"\n#include <QString>\n', 0),
    ('core/vpn/a.cpp', '#include "ui/app_colors.h"\n', 1),
    ('core/vpn/a.cpp', '#include "features/home/x.h"\n#include "app/y.h"\n', 2),
    ('core/vpn/a.cpp', '#include <QWidget>\n#include <QtWidgets/QLabel>\n#include <QImage>\n', 2),
    ('ui/widgets/a.cpp', '#include "ui/app_fonts.h"\n#include "core/x.h"\n#include <QWidget>\n', 0),
    ('ui/widgets/a.cpp', '  #  include "features/home/home_screen.h"\n', 1),
    ('ui/a.cpp', '#include "app/window_manager.h"\n', 1),
    ('features/home/a.cpp', '#include "ui/widgets/b.h"\n#include "features/c.h"\n', 0),
    ('features/home/a.cpp', '#include "app/zelmo_vpn_app.h"\n', 1),
    ('app/a.cpp', '#include "features/app_pages.h"\n#include "ui/b.h"\n#include "core/c.h"\n', 0),
    ('main.cpp', '#include "app/zelmo_vpn_app.h"\n', 0),
    ('app/a.cpp', '// #include "nothing/above.h"\n#include "bridge/app_entry.h"\n', 0),
]


def self_test():
    failed = 0
    for relative, text, expected in SELF_TEST:
        found = len(faults_in(relative, text))
        if found != expected:
            failed += 1
            print(f'self-test: {relative} {text!r}: {found} faults, expected {expected}')
    return failed == 0


def main(arguments):
    if arguments == ['--self-test']:
        return 0 if self_test() else 1
    root = arguments[0] if arguments else 'src'
    faults = check(root)
    for fault in faults:
        print(fault)
    if faults:
        print(f'{len(faults)} include(s) point up the layers', file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
