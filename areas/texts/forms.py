#!/usr/bin/env python3
# Writes forms.vtx: the binary texts of the area management (menus, choice
# lists, masks, button rows, menu bars, table layouts) from their layouts.
# Run: python3 areas/texts/forms.py > areas/texts/forms.vtx
import struct

out = []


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


def menu(items):
    return b''.join(cp(label, 14) + struct.pack('<h', code) for label, code in items)


def choice(entries, label):
    return b''.join(struct.pack('<h', v) + cp(t, label) for v, t in entries)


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


def menubar(entries):
    # (label, kind, hot key, placement, command or sub-menu text)
    b = b''
    for label, kind, hot, place, code in entries:
        b += cp(label, 52) + struct.pack('<BBhhhhh', kind, 0, hot, place, 0, 0, code)
    return b


def submenu(entries):
    return b''.join(cp(label, 52) + struct.pack('<hhhhh', 0, 0, 0, 0, code) for label, code in entries)


def rec(t, data):
    return bytes([len(data) + 2, t]) + data


def layout(title, columns, menu_text=0, help_page=0, dialog=0):
    b = rec(255, b'\0') + rec(25, cp(title))
    if dialog:
        b += rec(20, struct.pack('<h', dialog))
    if help_page:
        b += rec(50, struct.pack('<hh', help_page, 0))
    if menu_text:
        b += rec(77, struct.pack('<h', menu_text))
    for i, col in enumerate(columns, 1):
        heading, kind, length, offset, fmt = col[:5]
        b += rec(255, bytes([i])) + rec(2, struct.pack('<hhh', kind, length, offset))
        if fmt:
            b += rec(21, struct.pack('<hhhh', *fmt))
        b += rec(25, cp(heading))
        if len(col) > 5:
            b += rec(28, struct.pack('<hhh', *col[5]))
    return b


OKCANCEL = lambda r, c: [(r, c, 8), (r, c + 16, 9)]

emit(23801, menu([
    ('Flächenberech.', 0), ('$2------------', 0), ('Flächen', 0), ('neu', 1), ('wählen', 2),
    ('berechnen', 3), (' Stapel', 4), ('ändern', 5), ('löschen', 6), ('', 0), ('Teilflächen', 0),
    ('neu', 11), ('wählen', 12), ('berechnen', 13), (' Stapel', 14), ('ändern', 15), ('löschen', 16),
    ('', 0), ('Blockflächen', 0), ('berechnen', 21), ('$3------------', 0), ('Modulwechsel', 50), ('', 0),
    ('Zeigen', 10020), ('Einstellungen', 31), ('Zeichnen', 10010), ('neu darstellen', 10001),
    ('Ausschnitt', 10000), ('', 0), ('zurück', 9999)]), 'main menu')
emit(1203, layout('Teilflächen', [
    ('Name', 0, 14, 0, (14, 0, 0x100, 0)), ('Sollfläche', 20, 8, 36, (14, 3, 0x100, 0)),
    ('Ber.Fläche', 20, 8, 18, (14, 3, 0x100, 0)), ('Soll-Ist', 20, 8, 440, (14, 3, 0x100, 0)),
    ('Kode', 10, 2, 284, (5, 0, 0x100, 0))]), 'partial areas with the target difference')
emit(1204, layout('Teilflächen', [
    ('Name', 0, 14, 0, (14, 0, 0x100, 0)), ('Sollfläche', 20, 8, 36, (14, 3, 0x100, 0)),
    ('Ber.Fläche', 20, 8, 18, (14, 3, 0x100, 0)), ('gültig', 40, 2, 34, (5, 1208, 0x100, 7)),
    ('VZ', 40, 2, 14, (2, 1209, 0x100, 4)), ('ber.', 45, 2, 16, (0, 0, 0x100, 0)),
    ('Abs.', 45, 2, 286, (0, 0, 0x100, 0)), ('Kode', 10, 2, 284, (5, 0, 0x100, 0)),
    ('Langbezeichnung', 0, 40, 400, (40, 0, 0x100, 0))]), 'partial areas')
emit(1205, layout('Flächen', [
    ('Name', 0, 14, 0, (14, 0, 0x100, 0)), ('Sollfläche', 20, 8, 36, (14, 3, 0x100, 0)),
    ('Ber.Fläche', 20, 8, 18, (14, 3, 0x100, 0)), ('Kode', 10, 2, 284, (5, 0, 0x100, 0)),
    ('Langbezeichnung', 0, 40, 400, (40, 0, 0x100, 0))]), 'areas')
emit(1206, layout('Flächen', [
    ('Name', 0, 14, 0, (14, 0, 0x100, 0)), ('Sollfläche', 20, 8, 36, (14, 3, 0x100, 0)),
    ('Ber.Fläche', 20, 8, 18, (14, 3, 0x100, 0)), ('Soll-Ist', 20, 8, 440, (14, 3, 0x100, 0)),
    ('Kode', 10, 2, 284, (5, 0, 0x100, 0))]), 'areas with the target difference')
emit(1208, choice([(0, 'ber.'), (1, 'Soll')], 5), 'valid value')
emit(23803, menu([
    ('Einstellungen', 0), ('Flächenberech.', 0), ('$2------------', 0), ('Fehlergrenze', 0), ('wählen', 2),
    ('bearbeiten', 3), ('Verhalten', 0), (' Einzelflächen', 4), (' Linienkode ü.', 5), ('Rundung', 1),
    ('Reduktionen', 6), ('Drucklayout', 11), ('$3------------', 0), ('Zeigen', 10020),
    ('Einstellungen', 10011), ('Zeichnen', 10010), ('neu darstellen', 10001), ('Ausschnitt', 10000),
    ('zurück', 9999)]), 'settings menu')
emit(1212, mask(8, 56, [(2, 26, 13), (2, 41, 12), (3, 26, 13), (3, 41, 12), (4, 26, 13), (4, 41, 12)]
                + OKCANCEL(6, 14), {
    0: [(1, 'Rundung')], 2: [(1, 'Koordinaten runden auf')], 3: [(1, 'Flächen runden auf')],
    4: [(1, 'Teilflächen runden auf')]}), 'rounding mask')
emit(1213, choice([(9, 'keine Rundung'), (3, '3 NK-Stellen'), (2, '2 NK-Stellen'), (1, '1 NK-Stelle'),
                   (0, '1 VK-Stelle'), (-1, '2 VK-Stellen')], 13), 'decimals')
emit(1214, choice([(1, 'geodätisch'), (0, 'kaufmännisch')], 12), 'rounding methods')
emit(1215, mask(6, 54, [(2, 10, 40)] + OKCANCEL(4, 14), {
    0: [(1, 'Fehlerformel für Flächen')], 2: [(1, 'Formel')]}), 'formula mask')
emit(1218, choice([(1, 'Zuschlagsfläche'), (0, 'Abschlagsfläche')], 15), 'signs')
emit(1221, buttons([(9001, 'Beschreibung')]), 'description button')
desc = {0: [(1, 'Flächenbeschreibung')]}
for i in range(6):
    desc[3 + i] = [(2, 'Zeile %d' % (i + 1))]
emit(23804, mask(12, 52, [(3 + i, 10, 40) for i in range(6)] + OKCANCEL(10, 12), desc), 'description mask')
emit(1231, mask(12, 52, [(3 + i, 10, 40) for i in range(6)] + [(10, 22, 6)], desc), 'description, read only')
emit(1232, buttons([(10, ' OK ')]), 'OK button')
emit(1236, mask(20, 54, [(3, 13, 14), (3, 31, 15), (5, 13, 4), (5, 20, 14)]
                + [(8 + i, 13, 40) for i in range(6)] + [(15, 13, 4), (16, 13, 40)]
                + OKCANCEL(18, 15) + [(19, 53, 1)], {
    0: [(1, 'Neue Fläche')], 3: [(1, 'Name')], 5: [(1, 'Sollfläche')], 7: [(1, 'Flächenbeschreibung')],
    8: [(3, 'Zeile 1')], 9: [(3, 'Zeile 2')], 10: [(3, 'Zeile 3')], 11: [(3, 'Zeile 4')],
    12: [(3, 'Zeile 5')], 13: [(3, 'Zeile 6')], 15: [(1, 'Kode')], 16: [(1, 'Langbez.')]}), 'new area')
emit(1256, mask(12, 59, [(3, 13, 14), (3, 31, 15), (5, 13, 14), (6, 13, 14), (6, 29, 9), (6, 40, 14),
                         (8, 2, 14), (8, 18, 13), (8, 33, 15), (8, 49, 9)] + OKCANCEL(10, 15) + [(11, 58, 1)], {
    0: [(1, 'Flächenberechnung')], 3: [(1, 'Name')], 5: [(1, 'Sollfläche')], 6: [(1, 'berechnet')]}),
    'result of one area')
emit(1251, menu([('Tabelle', 30002)]), 'options item of the area selection')
emit(1258, mask(10, 55, [(3, 12, 5), (4, 12, 14), (4, 28, 9), (4, 39, 14), (6, 4, 9), (6, 18, 15),
                         (6, 36, 9)] + OKCANCEL(8, 15), {
    0: [(1, 'Flächenberechnung')], 3: [(1, 'von'), (18, 'Flächen')], 4: [(1, 'berechnet')]}),
    'result of a batch or block area')
emit(1259, buttons([(10020, 'Flächen')]), 'areas button')
emit(23806, layout('Flächenauswahl', [
    ('Name', 0, 14, 0, (14, 0, 0x100, 0)), ('Sollfläche', 20, 8, 36, (14, 3, 0x100, 0)),
    ('Ber.Fläche', 20, 8, 18, (14, 3, 0x100, 0)), ('gültig', 40, 2, 34, (5, 1208, 0x100, 7)),
    ('ber.', 45, 2, 16, (0, 0, 0x100, 0)), ('Zeichnen', 45, 2, 286, (0, 0, 0x100, 0), (1, 1, 286)),
    ('Kode', 10, 2, 284, (5, 0, 0x100, 0))], menu_text=1261, help_page=1355), 'area display table')
emit(1261, menubar([(' &OK', 1, 591, 0, 600), ('&Abbruch', 1, 27, 0, 3090), ('&Drucken', 1, 580, 0, 2000),
                    ('&Markieren', 2, 589, 0, 23807), ('&Bearbeiten', 1, 578, 0, 10001),
                    ('&Kodetabelle', 1, 587, 0, 10010), ('Hilfe', 1, 0, 1, 272)]), 'display table menu bar')
emit(23807, submenu([('Zeile markieren', 4001), ('Zeile demarkieren', 4000), ('&alles markieren', 4021),
                    ('alles &demarkieren', 4020), ('alles &umkehren', 4022)]), 'marking menu')
emit(1264, buttons([(9002, 'Teilflächen')]), 'partial-areas button')
emit(1266, mask(20, 55, [(2, 13, 14), (4, 13, 14), (5, 13, 14), (5, 29, 9), (5, 40, 14)]
                + [(8 + i, 13, 40) for i in range(6)] + [(15, 13, 4), (16, 13, 40), (18, 6, 12)]
                + [(18, 25, 8), (18, 37, 9), (19, 54, 1)], {
    0: [(1, 'Fläche')], 2: [(1, 'Name')], 4: [(1, 'Sollfläche')], 5: [(1, 'berechnet')],
    7: [(1, 'Flächenbeschreibung')], 15: [(1, 'Kode')], 16: [(1, 'Langbez.')]}), 'area view')
emit(1267, mask(25, 55, [(2, 13, 14), (2, 32, 15), (4, 13, 14), (5, 13, 14), (5, 29, 9), (5, 40, 14),
                         (6, 13, 14), (6, 40, 14), (8, 29, 4), (10, 13, 4), (10, 40, 4)]
                + [(13 + i, 13, 40) for i in range(6)] + [(20, 13, 4), (21, 13, 40), (23, 6, 12)]
                + [(23, 25, 8), (23, 37, 9), (24, 54, 1)], {
    0: [(1, 'Fläche')], 2: [(1, 'Name')], 4: [(1, 'Sollfläche')], 5: [(1, 'berechnet')],
    6: [(1, 'Soll-Ist'), (29, 'zul. Diff.')], 8: [(1, 'Verwendet wird Sollfläche')],
    10: [(1, 'Zeichnen'), (29, 'Berechnen')], 12: [(1, 'Flächenbeschreibung')], 20: [(1, 'Kode')],
    21: [(1, 'Langbez.')]}), 'area data')
emit(1269, mask(10, 55, [(3, 12, 5), (4, 12, 14), (4, 28, 9), (4, 39, 14), (6, 4, 13), (6, 20, 15),
                         (6, 38, 9)] + OKCANCEL(8, 15), {
    0: [(1, 'Teilflächenberechnungen')], 3: [(1, 'von'), (18, 'Teilflächen')], 4: [(1, 'berechnet')]}),
    'result of a partial-area batch')
emit(1273, buttons([(10020, 'Teilflächen')]), 'partial-areas list button')
emit(1274, buttons([(10010, 'Druckvorschau'), (10011, 'Drucken')]), 'preview and print buttons')

emit(1219, choice([(1, 'mit Absolutbetrag'), (0, 'mit Vorzeichen')], 17), 'absolute value')
emit(1222, buttons([(10001, 'nur Sollfläche')]), 'target-only button')
emit(1225, buttons([(10001, 'Linienverknüpfung')]), 'line link button')
emit(1287, mask(20, 55, [(2, 13, 14), (4, 13, 14), (5, 13, 14), (5, 29, 9), (5, 40, 14)]
                + [(8 + i, 13, 40) for i in range(6)] + [(15, 13, 4), (16, 13, 40)]
                + OKCANCEL(18, 13) + [(19, 54, 1)], {
    0: [(1, 'Teilfläche')], 2: [(1, 'Name')], 4: [(1, 'Sollfläche')], 5: [(1, 'berechnet')],
    7: [(1, 'Beschreibung')], 15: [(1, 'Kode')], 16: [(1, 'Langbez.')]}), 'partial-area data')
emit(1271, mask(12, 55, [(3, 13, 14), (3, 31, 15), (5, 13, 14), (6, 13, 14), (6, 29, 9), (6, 40, 14),
                         (8, 1, 14), (8, 16, 6), (8, 23, 15), (8, 39, 9)] + OKCANCEL(10, 13) + [(11, 54, 1)], {
    0: [(1, 'Teilflächenberechnung')], 3: [(1, 'Name')], 5: [(1, 'Sollfläche')], 6: [(1, 'berechnet')]}),
    'result of a partial area with a line')
emit(1272, mask(11, 46, [(3, 13, 14), (3, 29, 15), (5, 13, 14), (7, 1, 14), (7, 16, 15), (7, 32, 9)]
                + OKCANCEL(9, 9) + [(10, 45, 1)], {
    0: [(1, 'Teilflächenberechnung')], 3: [(1, 'Name')], 5: [(1, 'Sollfläche')]}),
    'result of a target-only partial area')
emit(1216, mask(21, 55, [(3, 13, 14), (3, 31, 15), (4, 31, 17), (6, 13, 14), (7, 13, 14), (7, 29, 9),
                         (7, 40, 14), (8, 13, 14), (8, 40, 14), (10, 29, 4), (12, 13, 4), (14, 13, 4),
                         (15, 13, 40), (17, 5, 14), (17, 24, 6), (17, 35, 16)]
                + [(19, 13, 8), (19, 35, 9), (20, 54, 1)], {
    0: [(1, 'Teilfläche')], 3: [(1, 'Name')], 6: [(1, 'Sollfläche')], 7: [(1, 'berechnet')],
    8: [(1, 'Soll-Ist'), (29, 'zul. Diff.')], 10: [(1, 'Verwendet wird Sollfläche')],
    12: [(1, 'Berechnen')], 14: [(1, 'Kode')], 15: [(1, 'Langbez.')]}), 'partial area with a line')
emit(1224, mask(16, 54, [(3, 13, 14), (3, 31, 15), (5, 13, 14), (7, 13, 12), (7, 27, 12), (9, 13, 4),
                         (10, 13, 40), (12, 1, 14), (12, 17, 19)] + OKCANCEL(14, 13) + [(15, 53, 1)], {
    0: [(1, 'Teilfläche')], 3: [(1, 'Name')], 5: [(1, 'Sollfläche')], 7: [(1, 'Bezugspunkt')],
    9: [(1, 'Kode')], 10: [(1, 'Langbez.')]}), 'target-only partial area')
emit(1248, menu([('nur Sollfläche', 30002)]), 'options item of the line choice')
emit(1298, layout('Flächenauswahl', [
    ('Name', 0, 14, 0, (14, 0, 0x100, 0)), ('Sollfläche', 20, 8, 36, (14, 3, 0x100, 0)),
    ('Ber.Fläche', 20, 8, 18, (14, 3, 0x100, 0)), ('gültig', 40, 2, 34, (5, 1208, 0x100, 7)),
    ('ber.', 45, 2, 16, (0, 0, 0x100, 0), (1, 1, 16)), ('Zeichnen', 45, 2, 286, (0, 0, 0x100, 0)),
    ('Kode', 10, 2, 284, (5, 0, 0x100, 0))], menu_text=23810), 'area selection table')
emit(23809, layout('Teilflächenauswahl', [
    ('Name', 0, 14, 0, (14, 0, 0x100, 0)), ('Sollfläche', 20, 8, 36, (14, 3, 0x100, 0)),
    ('Ber.Fläche', 20, 8, 18, (14, 3, 0x100, 0)), ('gültig', 40, 2, 34, (5, 1208, 0x100, 7)),
    ('VZ', 40, 2, 14, (2, 1209, 0x100, 4)), ('ber.', 45, 2, 16, (0, 0, 0x100, 0), (1, 1, 16)),
    ('Abs.', 45, 2, 286, (0, 0, 0x100, 0)), ('Kode', 10, 2, 284, (5, 0, 0x100, 0))], menu_text=23810),
    'partial-area selection table')
emit(1209, choice([(1, ' +'), (0, ' -')], 2), 'signs in tables')
emit(23810, menubar([(' &OK', 1, 591, 0, 600), ('&Abbruch', 1, 27, 0, 3090), ('&Drucken', 1, 580, 0, 2000),
                     ('&Markieren', 2, 589, 0, 1302), ('&Bearbeiten', 1, 578, 0, 10001),
                     ('&Kodetabelle', 1, 587, 0, 10010), ('Hilfe', 1, 0, 1, 272)]), 'selection table menu bar')
emit(1302, submenu([('Zeile markieren', 4001), ('Zeile demarkieren', 4000), ('&alles markieren', 4021),
                    ('alles &demarkieren', 4020), ('alles &umkehren', 4022)]), 'selection marking menu')

VARS = [('BF_FBER', 'R*8', 0, 8), ('BF_FRED', 'R*8', 0, 8), ('FLANZ', 'I*2', 0, 2), ('FLIND', 'I*2', 0, 2),
        ('!FL_NAME', 'C*14', 0, 14), ('!FL_ZEILE', 'C*40', 6, 240), ('FL_KODE', 'I*2', 0, 2),
        ('!FL_KLBZ', 'C*40', 0, 40), ('FL_ISOLL', 'I*2', 0, 2), ('FL_IZUFL', 'I*2', 0, 2),
        ('FL_FBER', 'R*8', 0, 8), ('FL_FRED', 'R*8', 0, 8), ('FL_FSOLL', 'R*8', 0, 8),
        ('FL_SOLL_IST', 'R*8', 0, 8), ('FL_IFEHL', 'I*2', 0, 2), ('TFANZ', 'I*2', 0, 2), ('TFIND', 'I*2', 0, 2),
        ('!TF_NAME', 'C*14', 0, 14), ('!TF_ZEILE', 'C*40', 6, 240), ('TF_KODE', 'I*2', 0, 2),
        ('!TF_KLBZ', 'C*40', 0, 40), ('TF_ISOLL', 'I*2', 0, 2), ('TF_IZUFL', 'I*2', 0, 2),
        ('TF_FBER', 'R*8', 0, 8), ('TF_FRED', 'R*8', 0, 8), ('TF_FSOLL', 'R*8', 0, 8),
        ('TF_SOLL_IST', 'R*8', 0, 8), ('TF_IFEHL', 'I*2', 0, 2), ('TF_IFABS', 'I*2', 0, 2),
        ('TF_XKO', 'R*8', 0, 8), ('TF_YKO', 'R*8', 0, 8), ('TF_UBER', 'R*8', 0, 8), ('TF_USCH', 'R*8', 0, 8),
        ('TF_IOFF', 'I*2', 0, 2), ('TF_ILIN', 'I*2', 0, 2), ('TF_LIKODE', 'I*2', 0, 2),
        ('!TF_LIKLBZ', 'C*40', 0, 40), ('LPANZ', 'I*2', 0, 2), ('LPIND', 'I*2', 0, 2), ('!LPNR', 'C*16', 0, 16),
        ('LPRECH', 'R*8', 0, 8), ('LPHOCH', 'R*8', 0, 8), ('LPHOEH', 'R*8', 0, 8), ('LI_VERBIND', 'I*2', 0, 2),
        ('LI_FBSPA', 'R*8', 0, 8), ('LI_FSSPA', 'R*8', 0, 8), ('LI_KBUMF', 'R*8', 0, 8),
        ('LI_KSUMF', 'R*8', 0, 8), ('LI_KBRAD', 'R*8', 0, 8), ('LI_SPL_LH', 'R*8', 0, 8),
        ('LI_SPL_LS', 'R*8', 0, 8)]
assert len(VARS) == 51 and sum(v[3] for v in VARS) == 874
emit(1340, b''.join(cp(n + '\0', 22) + cp(t + '\0', 6) + struct.pack('<hh', d, n_) for n, t, d, n_ in VARS),
     'variables of the area protocols')

print('@; Binary texts of the area management, written by forms.py from their')
print('@; layouts; change forms.py and write this file again.')
print('\n'.join(out))
