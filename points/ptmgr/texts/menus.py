#!/usr/bin/env python3
# Writes menus.vtx: the binary texts of the point menus, the editing
# table's menu bar, the protection masks and the point print masks with
# their buttons, from their layouts.
# Run: python3 points/ptmgr/texts/menus.py > points/ptmgr/texts/menus.vtx
import struct

out = ['@; Binary texts of the point menus, the editing table and the point',
       '@; print masks. Written by menus.py; edit that, not this file.']

HEADING, COMMAND, CHECKABLE = 0x02, 0x04, 0x10


def emit(number, data, note):
    out.append('@; %s' % note)
    out.append('@%d' % number)
    out.append('@&' + ' '.join('%02X' % b for b in data))


def cp(text, width=None):
    b = text.encode('cp850')
    if width is not None:
        assert len(b) <= width, text
        b = b + b' ' * (width - len(b))
    return b


def hot(label):
    i = label.find('&')
    return 0 if i < 0 else 0x200 + ord(label[i + 1].upper())


def cad_menu(items):
    return b''.join(cp(label, 14) + struct.pack('<h', code) for label, code in items)


def menubar(entries):
    # (label, kind 1 command / 2 pull-down, command or sub-menu text)
    return b''.join(cp(label, 52) + struct.pack('<BBhhhhh', kind, 0, hot(label), 0, 0, 0, code)
                    for label, kind, code in entries)


def submenu(entries):
    # (label, flags, code)
    return b''.join(cp(label, 52) + struct.pack('<hhhhh', flags, 0, 0, 0, code) for label, flags, code in entries)


def mask(rows, columns, fields, lines):
    # fields: (row, column, length); lines: {row: [(column, text)]}
    b = b'MK' + struct.pack('<hhhhh', rows, columns, len(fields), 0, 0)
    for r, c, n in fields:
        b += struct.pack('<hhhBB', r, c, 0, n, 255)
    for r in range(rows):
        line = [' '] * columns
        for c, t in lines.get(r, []):
            for i, ch in enumerate(t):
                line[c + i] = ch
        b += cp(''.join(line)) + b'\0'
    return b


def buttons(entries):
    # (key, label): bound to the next mask field
    return b''.join(struct.pack('<hhhhBBhh', key, 0, -1, 0, 0, 0, 0, 0) + cp(label, 20) for key, label in entries)


# ---- Editing table: menu bar and pull-downs.
emit(7115, menubar([('&Tabelle', 2, 7116), ('&Bearbeiten', 2, 7117), ('&Markieren', 2, 7118),
                    ('&Suchen', 1, 5000), ('&Einstellungen', 2, 7119), ('&Prüfen', 1, 5002),
                    ('In&fo', 1, 5001)]), 'menu bar of the editing table')
emit(7116, submenu([('&zurück', COMMAND, 27)]), 'pull-down Tabelle')
emit(7117, submenu([('einzeln', HEADING, 0), ('&eingeben', COMMAND, 5020), ('&kopieren', COMMAND, 5021),
                    ('&löschen', COMMAND, 5022), ('&ändern', COMMAND, 5023), ('markierte', HEADING, 0),
                    ('löschen', COMMAND, 5025), ('verändern', COMMAND, 5026), ('&schützen', COMMAND, 5027),
                    ('Schutz &aufheben', COMMAND, 5028)]), 'pull-down Bearbeiten')
emit(7118, submenu([('markieren', HEADING, 0), ('einzeln', COMMAND, 5030), ('alle', COMMAND, 5032),
                    ('Nummernmaske', COMMAND, 5040), ('Nummernbereich', COMMAND, 5042),
                    ('Punktkode', COMMAND, 5046), ('Höhenbereich', COMMAND, 5044),
                    ('Geschützte Punkte', COMMAND, 5048), ('demarkieren', HEADING, 0),
                    ('einzeln', COMMAND, 5031), ('&alle', COMMAND, 5033), ('Nummern&maske', COMMAND, 5041),
                    ('&Nummernbereich', COMMAND, 5043), ('&Punktkode', COMMAND, 5047),
                    ('Höhen&bereich', COMMAND, 5045), ('&Geschützte Punkte', COMMAND, 5049),
                    ('Markierung &umkehren', COMMAND, 5034)]), 'pull-down Markieren')
emit(7119, submenu([('&Markierung anzeigen', COMMAND | CHECKABLE, 5050), ('Punktdaten', HEADING, 0),
                    ('&vorbelegen', COMMAND, 5100), ('&speichern', COMMAND, 5102),
                    ('&abgleichen mit Bestand', COMMAND, 5101), ('&Koordinateneingabe', COMMAND, 5103)]),
     'pull-down Einstellungen')
emit(7120, submenu([('drucken', HEADING, 0), ('&markierte', COMMAND, 5010),
                    ('&Koordinatensystem', COMMAND, 5011)]), 'print entries of the Tabelle pull-down')
emit(7121, submenu([('&Drucklayout', COMMAND, 5110)]), 'print layout entry of the settings pull-down')

# ---- Protection masks: two yes/no fields, OK and Abbruch.
emit(7105, mask(7, 44, [(2, 30, 4), (3, 30, 4), (5, 8, 8), (5, 24, 9)],
                {0: [(1, 'Punktdaten schützen')], 2: [(1, 'Lage schützen:')], 3: [(1, 'Höhe schützen:')]}),
     'mask of the protection of the marked points')
emit(7110, mask(7, 44, [(2, 30, 4), (3, 30, 4), (5, 8, 8), (5, 24, 9)],
                {0: [(1, 'Schutz aufheben')], 2: [(1, 'Lageschutz aufheben:')],
                 3: [(1, 'Höhenschutz aufheben:')]}),
     'mask of the removal of protection')

# ---- Point print masks and their buttons.
emit(7501, mask(8, 60, [(2, 14, 40), (3, 40, 4), (3, 46, 11), (5, 2, 13), (5, 17, 18), (7, 8, 8), (7, 24, 9)],
                {0: [(1, 'Markierte Punkte drucken')], 2: [(1, 'Drucknotiz:')],
                 3: [(1, 'Punktdaten für Druckprotokoll ändern:')]}),
     'print mask of the marked points')
emit(7508, mask(9, 64, [(2, 21, 40), (3, 21, 3), (3, 26, 8), (4, 21, 40), (6, 2, 13), (6, 17, 18), (8, 8, 8),
                        (8, 24, 9)],
                {0: [(1, 'Punkte eines Koordinatensystems drucken')], 2: [(1, 'Drucknotiz:')],
                 3: [(1, 'Koordinatensystem:')]}),
     'print mask of the points of a coordinate system')
emit(7502, buttons([(10101, 'Drucklayout')]), 'button of the print layout settings')
emit(7503, buttons([(10102, 'Ergebnisvorschau')]), 'button of the preview')
emit(7504, buttons([(9003, 'Parameter')]), 'button of the point-change settings')

# ---- CAD menus.
emit(7460, cad_menu([('Punkte', 0), ('eingeben', 10), ('Tabelle', 40), ('markieren', 500), ('ändern', 0),
                     ('Parameter', 110), ('Punktkode', 130), ('löschen', 0), ('einzeln', 210),
                     ('markierte', 220), ('übernehmen', 0), ('Achshauptpkte', 250), ('Protokoll', 0),
                     ('bearbeiten', 400), ('Zeigen', 10020), ('Einstellungen', 10011), ('Zeichnen', 10010),
                     ('neu darstellen', 10001), ('Ausschnitt', 10000), ('zurück', 9999)]), 'point menu')
emit(7461, cad_menu([('drucken', 0), ('markierte', 300), ('Koord.System', 310)]), 'print entries of the point menu')
emit(7462, cad_menu([('Einstellungen', 0), ('Punktbearb.', 0), ('Punkt', 0), ('vorbelegen', 10),
                     ('speichern', 30), ('abgleichen', 40), ('Koord.-Eingabe', 50), ('Tabellen', 0),
                     ('Koord.-System', 150), ('Punktkode', 160), ('Vermarkungsart', 180), ('Zeichnen', 10010),
                     ('neu darstellen', 10001), ('Ausschnitt', 10000), ('zurück', 9999)]), 'settings menu')
emit(7463, cad_menu([('Drucklayout', 100)]), 'print layout entry of the settings menu')
emit(7464, cad_menu([('Punktkodekonv.', 170)]), 'code conversion entry of the settings menu')

print('\n'.join(out))
