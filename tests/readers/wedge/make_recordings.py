#!/usr/bin/env python3
"""Writes the keyboard-wedge recordings in recordings/ (evemu 1.3 text).

Run by hand after changing it: python3 make_recordings.py
The output is committed; the build does not run this.

Each recording is what a reader set to a layout types for a swipe: key codes
are worked out per layout (us, de, fr), with Shift, AltGr and dead keys as
that layout needs them.
"""

import os

# evdev key codes
KEY_ENTER, KEY_LEFTSHIFT, KEY_SPACE, KEY_CAPSLOCK, KEY_RIGHTALT = 28, 42, 57, 58, 100
KEY_KP = {'7': 71, '8': 72, '9': 73, '4': 75, '5': 76, '6': 77, '1': 79, '2': 80, '3': 81, '0': 82}
EV_SYN, EV_KEY, EV_MSC = 0, 1, 4
SYN_REPORT, SYN_DROPPED, MSC_SCAN = 0, 3, 4

DIGIT_CODES = {str((i + 1) % 10): 2 + i for i in range(10)}  # 1..9 then 0

def letters(rows):
    """Letter keys of a layout: each row is (first code, letters)."""
    out = {}
    for first, row in rows:
        for i, ch in enumerate(row):
            out[ch] = first + i
    return out

US_LETTERS = letters([(16, 'qwertyuiop'), (30, 'asdfghjkl'), (44, 'zxcvbnm')])
DE_LETTERS = letters([(16, 'qwertzuiop'), (30, 'asdfghjkl'), (44, 'yxcvbnm')])
FR_LETTERS = letters([(16, 'azertyuiop'), (30, 'qsdfghjklm'), (44, 'wxcvbn')])

# Strokes are (code, modifier) with modifier '', 'shift' or 'altgr'.
SYMBOLS = {
    'us': {'%': (6, 'shift'), ';': (39, ''), '?': (53, 'shift'), '=': (13, ''),
           '^': (7, 'shift'), '/': (53, ''), ' ': (KEY_SPACE, ''), '+': (13, 'shift')},
    # ^ is a dead key on de: the reader types it and then a space.
    'de': {'%': (6, 'shift'), ';': (51, 'shift'), '?': (12, 'shift'), '=': (11, 'shift'),
           '^': [(41, ''), (KEY_SPACE, '')], '/': (8, 'shift'), ' ': (KEY_SPACE, ''),
           'ß': (12, '')},
    # On fr the digits need Shift; ^ comes with AltGr (level 3) on the 9 key.
    'fr': {'%': (40, 'shift'), ';': (51, ''), '?': (50, 'shift'), '=': (13, ''),
           '^': (10, 'altgr'), '/': (52, 'shift'), ' ': (KEY_SPACE, '')},
}
LETTERS = {'us': US_LETTERS, 'de': DE_LETTERS, 'fr': FR_LETTERS}


def strokes(layout, text, caps_lock=False, keypad_digits=False):
    out = []
    for ch in text:
        if ch.isdigit():
            if keypad_digits:
                out.append((KEY_KP[ch], ''))
            else:
                out.append((DIGIT_CODES[ch], 'shift' if layout == 'fr' else ''))
        elif ch.isalpha() and ch.lower() in LETTERS[layout]:
            upper = ch.isupper()
            # With Caps Lock on, a letter comes out upper case without Shift.
            out.append((LETTERS[layout][ch.lower()], 'shift' if upper != caps_lock else ''))
        else:
            s = SYMBOLS[layout][ch]
            out.extend(s if isinstance(s, list) else [s])
    return out


class Recorder:
    def __init__(self, step_us=4000):
        self.t = 1000  # the first event a little after the start
        self.step = step_us
        self.lines = []
        self.same_instant = False
        self.comments = True

    def event(self, type_, code, value):
        self.lines.append((self.t, type_, code, value))

    def syn(self):
        self.event(EV_SYN, SYN_REPORT, 0)
        if not self.same_instant:
            self.t += self.step

    def key(self, code, value, scan=False):
        if scan:
            self.event(EV_MSC, MSC_SCAN, 0x70000 + code)
        self.event(EV_KEY, code, value)
        self.syn()

    def tap(self, code, scan=False):
        self.key(code, 1, scan)
        self.key(code, 0, scan)

    def type(self, layout, text, scan=False, **kw):
        for code, mod in strokes(layout, text, **kw):
            mod_code = {'shift': KEY_LEFTSHIFT, 'altgr': KEY_RIGHTALT}.get(mod)
            if mod_code:
                self.key(mod_code, 1, scan)
            self.tap(code, scan)
            if mod_code:
                self.key(mod_code, 0, scan)

    def enter(self):
        self.tap(KEY_ENTER)

    def pause(self, ms):
        self.t += ms * 1000

    def text(self, name):
        out = ['# EVEMU 1.3',
               '# Made by make_recordings.py: a reader typing into ' + name,
               'N: Card Reader Keyboard ' + name,
               'I: 0003 1234 5671 0110',
               'P: 00 00 00 00 00 00 00 00',
               'B: 00 13 00 00 00 00 00 00 00',
               'B: 01 fe ff ff ff ff ff ff ff',
               'B: 01 ff ff ff ff ff ff ff ff',
               'B: 01 ff ff ff ff ff ff ff ff',
               'B: 01 ff ff ff ff ff ff ff ff',
               'B: 04 10 00 00 00 00 00 00 00',
               '################################',
               '#      Waiting for events      #',
               '################################']
        start = self.lines[0][0] if self.lines else 0
        for t, type_, code, value in self.lines:
            rel = t - start
            line = 'E: %d.%06d %04x %04x %04d' % (rel // 1000000, rel % 1000000, type_, code, value)
            if self.comments and type_ == EV_SYN and code == SYN_REPORT:
                line += '\t# ------------ SYN_REPORT (0) ----------'
            out.append(line)
        return '\n'.join(out) + '\n'


T1 = '%B4111111111111111^TEST/CARD^3012101123400000000?'
T2 = ';4111111111111111=30121011234?'


def make():
    r = {}

    def rec(name, build, **kw):
        x = Recorder(**kw)
        build(x)
        r[name] = x.text(name)

    rec('us_enter', lambda x: (x.type('us', T1 + T2, scan=True), x.enter()))
    rec('de_enter', lambda x: (x.type('de', T1 + T2), x.enter()))
    rec('fr_enter', lambda x: (x.type('fr', T1 + T2), x.enter()))

    # fr with the dead circumflex and a space instead of AltGr+9.
    def fr_dead(x):
        saved = SYMBOLS['fr']['^']
        SYMBOLS['fr']['^'] = [(26, ''), (KEY_SPACE, '')]
        x.type('fr', T1)
        SYMBOLS['fr']['^'] = saved
        x.enter()
    rec('fr_dead_circumflex', fr_dead)

    # Caps Lock on: letters typed without Shift come out upper case...
    def caps(x):
        x.tap(KEY_CAPSLOCK)
        x.type('us', T1 + T2, caps_lock=True)
        x.tap(KEY_CAPSLOCK)
        x.enter()
    rec('us_capslock', caps)

    # ...and a reader that shifts its capitals anyway types lower case.
    def caps_shifted(x):
        x.tap(KEY_CAPSLOCK)
        x.type('us', T1 + T2)
        x.enter()
    rec('us_capslock_shifted', caps_shifted)

    rec('us_keypad', lambda x: (x.type('us', T2, keypad_digits=True), x.enter()))

    # A reader set to send no Enter: each swipe ends with a pause.
    def pauses(x):
        x.type('us', T1 + T2)
        x.pause(1000)
        x.type('us', ';1234567890?')
    rec('us_pause_ended', pauses)

    rec('us_error_tracks', lambda x: (x.type('us', '%E?;E?'), x.enter()))
    rec('us_missing_end_sentinel',
        lambda x: (x.type('us', T1[:-1] + T2), x.enter()))
    rec('us_missing_start_sentinels',
        lambda x: (x.type('us', T1[1:-1] + T2[1:-1]), x.enter()))
    # Right LRC after track 1 ("D"), wrong after track 2 ("9" for "8").
    rec('us_lrc', lambda x: (x.type('us', T1 + 'D' + T2 + '9'), x.enter()))

    def back_to_back(x):
        x.type('us', T1 + T2)
        x.enter()
        x.type('us', ';1234567890?')
        x.enter()
    rec('us_back_to_back', back_to_back)

    def one_instant(x):
        x.same_instant = True
        x.type('us', T1 + T2)
        x.enter()
    rec('us_same_instant', one_instant)

    def dropped(x):
        x.type('us', T1)
        x.event(EV_SYN, SYN_DROPPED, 0)
        x.event(EV_KEY, 30, 1)  # half-applied state the kernel left; ignored
        x.syn()
        x.type('us', T2)
        x.enter()
        x.type('us', ';1234567890?')
        x.enter()
    rec('us_syn_dropped', dropped)

    # Two-byte characters (ß) past the line's limit, then a good swipe.
    def too_long(x):
        x.comments = False  # a smaller file
        x.type('de', 'ß' * 2100)
        x.enter()
        x.type('de', ';1234567890?')
        x.enter()
    rec('de_line_too_long', too_long, step_us=100)
    return r


def main():
    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'recordings')
    os.makedirs(here, exist_ok=True)
    for name, text in make().items():
        with open(os.path.join(here, name + '.evemu'), 'w', encoding='ascii') as f:
            f.write(text)


if __name__ == '__main__':
    main()
