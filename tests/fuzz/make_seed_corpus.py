#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into corpus/<target>/.

The seeds are the number lines, key sequences and values that the program's
behaviour is known by; the fuzzers start from them. Run again after changing
this file, and commit the result.
"""
import os
import shutil
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def write(target, seeds):
    folder = os.path.join(HERE, "corpus", target)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for name, data in seeds:
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


def double(x):
    return struct.pack("<d", x)


# ---- number reader: lines, and doubles whose text goes round ----------------------

LINES = [
    "24", ".72", "-0.5", "1 2", "- 5", "1.5E3", "1.5e3", "1.5D3", "1.5 E 3", "12E", "12E+", "12#",
    "12%", "40000%", "1.5%", "3000000000&", "", "   ", "-", ".", "..", "1,2", "12abc", "5-", "1..2",
    "1E400", "1.79769313486231581E308", "1.7976931348623158E308", "1E-400", "0.1234567890123456789",
    "&H1F", "&h1f", "&HFFFF", "&H10000", "&O17", "&17", "&H", "&H-1", "&HFFFFFFFFF", "8033E-9",
    "-32768%", "2147483647&", "1E99999", "4.9406564584124654D-324", "9" * 255, "1" + "0" * 254,
    "  +.000000000000000000000000000001E+30  ", "12!", "\x01\x7f\xff",
]
VALUES = [0.72, 1 / 3, 1e15, 1e16, 1e-16, 1e-17, 1.5e-16, -2.5, 1440.0, 1.7976931348623157e308,
          5e-324, 2.2250738585072014e-308, 123456789012345678.0, 8.033e-6, 0.893]


# ---- line editor: [prompt length] [start row] [flags] keys ----------------------

def special(index, mods=0):  # index as in SpecialKey, up = 1
    return bytes([0xFF, index - 1, mods])


UP, DOWN, LEFT, RIGHT, HOME, END, PGUP, PGDN, INS, DEL = range(1, 11)
F1, F12, SHIFT_TAB, CTRL_BREAK = 11, 22, 23, 24
CTRL = 2
ALT = 4
BURST = b"\xfd"


def session(prompt, row, flags, keys):
    return bytes([prompt, row - 1, flags]) + keys


EDITOR = [
    ("worked_example", session(60, 1, 0, b"1000\r24\r.375\r52000\r.72\r.1\r6\r")),
    ("typed_260_one_at_a_time", session(60, 1, 0, b"7" * 260 + b"\r")),
    ("typed_260_in_bursts", session(60, 1, 2, b"7" * 260 + b"\r")),
    ("full_line_then_run", session(60, 3, 2, b"1" * 250 + BURST + b"2" * 10 + BURST + b"\r")),
    ("backspace_at_start", session(60, 1, 0, b"abc" + special(HOME) + b"\x08\r")),
    ("overwrite_and_insert", session(60, 1, 0, b"abc" + special(LEFT) * 2 + b"x" + special(INS) + b"y\r")),
    ("insert_then_left", session(60, 1, 0, b"12" + special(INS) + special(LEFT) + b"3\r")),
    ("tab_at_3", session(60, 1, 0, b"abc\t\r")),
    ("right_at_end", session(60, 1, 0, b"12" + special(RIGHT) + b"\r")),
    ("esc_after_100", session(60, 20, 0, b"5" * 100 + b"\x1b" + b"9\r")),
    ("ctrl_end_and_ctrl_e", session(60, 1, 0, b"12345" + special(LEFT) * 3 + special(END, CTRL) + b"\r")),
    ("word_moves", session(60, 1, 0, b"12 abc.def" + special(LEFT, CTRL) * 3 + special(RIGHT, CTRL)
                           + b"\x02\x06x\r")),
    ("home_end_keys", session(60, 1, 0, b"456" + special(HOME) + b"\x0b" + special(END) + b"\x0e\r")),
    ("function_key_line", session(60, 1, 0, b"\x14" + b"1\r" + b"\x14" + b"2\r")),
    ("function_key_line_on", session(10, 24, 1, b"\x14" + b"3\r")),
    ("beeping_keys", session(60, 1, 0, special(UP) + special(DOWN) + special(PGUP) + special(PGDN)
                             + special(F1) + special(F1, 1) + special(SHIFT_TAB) + b"\x07\x0c\x00\r")),
    ("alt_keys", session(60, 1, 0, bytes([0xFE, ord("a"), ALT, 0xFE, ord("5"), ALT, 0xFE, ord("-"), ALT])
                         + special(F12, ALT) + b"\r")),
    ("control_glyphs", session(60, 1, 0, b"\x01\x04\x0f\x10\x11\x13\x16\x17\x18\x19\x1a\r1\r")),
    ("refusals", session(60, 22, 0, b"1E400\r40000%\rabc\r1,2\r5\r")),
    ("break_after_12", session(60, 5, 0, b"12\x03")),
    ("ctrl_break", session(60, 5, 0, b"3" + special(CTRL_BREAK))),
    ("end_of_input_mid_line", session(60, 1, 0, b"123")),
    ("prompt_fills_row", session(78, 24, 0, b"1" * 90 + b"\r")),
    ("long_prompt_bottom_row", session(165, 24, 2, b"2" * 200 + BURST + special(HOME) + b"\x1b\r")),
    ("delete_keys", session(0, 1, 0, b"98765" + special(HOME) + special(DEL) * 2 + special(END)
                            + special(DEL) + b"\r")),
    ("menu_answer", session(137, 18, 0, b"1\r2\r")),
]


# ---- printers: [double] [integer positions] [point, decimals] [template] -----------

def field(integers, decimals, point=True):
    return bytes([integers, (0x80 if point else 0) | decimals])


K_MILLI = struct.unpack("<f", struct.pack("<f", 0.001))[0]
TEMPLATE_VALUES = [1786 * K_MILLI, 146 * K_MILLI, 5.0, 0.0, 0.72, 2.0005, 1.0005, 0.0004, 0.0005, 9.9996,
                   12.3456, 99.9996, 123.4, 23456.5, 234567.5, 1234567.0, 12345678.0, -0.5, -1.5, -12.5,
                   -0.0001, -1234567.0, 1e300, -0.0]
FIELDS = {"##.###": field(2, 3), "#.####": field(1, 4), "###.###": field(3, 3)}
TEMPLATES = ["", "abc", "!", "&", "\\  \\", "+##.##", "**$#,###.##", "##.##^^^^", "_##", "#" * 30,
             "x ##.### y", ".##", "##-", "$$###"]


def printer_seeds():
    seeds = []
    for i, value in enumerate(TEMPLATE_VALUES):
        for name, f in FIELDS.items():
            seeds.append((f"value{i:02d}_{name.replace('#', 'h').replace('.', 'p')}", double(value) + f + name.encode()))
    for i, text in enumerate(TEMPLATES):
        seeds.append((f"template{i:02d}", double(-1.5) + field(2, 3 if i % 2 else 2) + text.encode()))
    for i, value in enumerate([1440.0, 1 / 3, 1e15, 1e16, 123456789012345678.0, 1e-16, 1e-17, 1.5e-16,
                               1e100, 5e-324, 1.7976931348623157e308, float("inf"), float("nan")]):
        seeds.append((f"free{i:02d}", double(value) + field(1, 0, point=False) + b"#"))
    return seeds


KEY_BYTES = [
    b"\x1b[A\x1b[B\x1b[C\x1b[D", b"\x1b[1;5D\x1b[1;5C\x1b[1;5F", b"\x1b[2~\x1b[3~\x1b[5~\x1b[6~",
    b"\x1bOP\x1b[15~\x1b[24;3~", b"\x1b\xf7\x30x", b"\x1bx\x1b5", b"\xc3\xa9\xe2\x82\xac\xff\xfe",
    b"\x1b[M abc", b"\x1b[<0;10;5M", b"\x1b[" + b"1;" * 200 + b"D", b"\x1b\x1b[A", b"\x7f\x08\x03\r\n",
    b"\x1b[[A\x1b[[E", b"\x1b[200~pasted\x1b[201~", b"\x1bO", b"\x1b[1;5", b"\xf7\x00\xf7\xff",
]

# ---- CSV to records: a selector byte, a piece size, then the list ----------------

CSV_LISTS = [
    (0, 7, "MAOP,D,t,SMYS,F,d,L\n1000,24,.375,52000,.72,.1,6\n1000,0,.375,52000,.72,.1,6\n"),
    (0, 1, "\ufeffd,L\r\n.1,6\r\n\r\n0.3x,6\r\n,\r\n1e999,&H10\r\n.1\r\n.1,6,,\r\n.1,6,x\r\n"),
    (1, 3, "Feature type;WT [mm];Depth [%t];Length [mm];Comment\nGirth weld;9,525;;;\n"
           "Anomaly;;20%;152,4;\"a;b\"\nValve;;;;\nML;;45;508;\"x\ny\"\n"),
    (5, 5, "Event;Identification;WT [mm];Depth [%];Length [mm]\nGW;12,7;;\nAnomaly;Corrosion;;10;25,4\n"),
    (2, 11, "Feature type\tWT (in)\tpeak depth\taxial length\nGirth weld\t.375\t\t\nmetal loss\t\t.1\t6\n"),
    (16, 9, "t,d,L\n9.525,2.54,152.4\n"),
    (32, 4, "MAOP [kPa],SMYS [MPa],d [mm],L\n6894.757,358.5,2.54,6\n"),
    (0, 2, "d,L\n\"open,6\n"),
    (0, 2, "\"a\"\"b\",\"c\nd\"\n1,2\n"),
    (0, 1, ""),
    (8, 6, "Feature type,t [mm],d,L\nGirth weld,9.525,,\nCorrosion,,.1,6\n"),
    (8, 6, "Feature type,t [mm],d,L\n,9.525,,\nCorrosion,,.1,6\n"),
    (0, 1, "\ufeff\ufeffd,L\n.1,6\n"),
    (0, 1, "\ufeff\ufeff\x00\x07MAOP,D,t,SMYS,F,d,L\n1000,24,.375,52000,.72,.1,6\n"),
    (1, 2, "\"\",\"b)?;d;L\r12\" valve;6\r\"x\" \" \r\n \" \r\n\r;2\n%%%\n"),
    (0, 3, "d,L\r.1,6\r12\" valve,6\r\"x\"y,\" a \" \r\n\r.1,6,x\r%%%\n"),
]

write("csv_records", [(f"list{i:02d}", bytes([sel, piece]) + text.encode("utf-8"))
                      for i, (sel, piece, text) in enumerate(CSV_LISTS)])
write("number_reader", [(f"line{i:02d}", line.encode("latin-1")) for i, line in enumerate(LINES)]
      + [(f"value{i:02d}", double(v)) for i, v in enumerate(VALUES)])
write("line_editor", EDITOR)
write("printers", printer_seeds())
write("key_decoder", [(f"keys{i:02d}", b) for i, b in enumerate(KEY_BYTES)])
