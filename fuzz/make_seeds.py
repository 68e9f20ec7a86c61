#!/usr/bin/env python3
"""Writes the seed corpora under fuzz/corpus/: small inputs in each target's
own layout, taken from the cases the unit tests use and from what metersim
logs of a session (fuzz/corpus/command_framer/session-log lines)."""
import os
import struct
import sys

top = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")


def put(target, name, data):
    d = os.path.join(top, target)
    os.makedirs(d, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("latin-1")
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


# Reply collector: flags, cap byte, then the bytes of the line.
for i, (flags, line) in enumerate([
        (0, "12345678\r"), (1, "0123"), (3, "0123X"), (8 * 5, "*1X01\r0000\r"),
        (4, "\x00\xff" * 40 + "\r"), (0, "AB" * 140), (2, "\x85\x00\r"),
        (0, "0000" * 35 + "\r")]):
    put("reply_collector", f"seed{i}", bytes([flags, 16]) + line.encode("latin-1"))

# Reading cutter: variant, end character, shape, then the stream.
readings = "".join(f"+{n:07d}\r" for n in range(1, 12))
for i, (variant, sep, shape, stream) in enumerate([
        (0, "\r", 0x41, "2.3\r" + readings), (1, "\r", 0x08, readings),
        (2, "\x03", 0x10, readings.replace("\r", "\x03")), (3, "\r", 0xC5, readings),
        (0, "\n", 0x22, "garbage without end " * 10)]):
    put("reading_cutter", f"seed{i}", bytes([variant, ord(sep), shape]) + stream.encode())

# Values and labels: a double, then the reading and three entry texts.
for i, (v, texts) in enumerate([
        (99.5, [" +1 2.5X", "100", "0.25", "5"]), (0.5, ["#-3.0", "0", "1", "1"]),
        (float("nan"), ["*", "1e999", "0", "-2"]), (-5.0, ["AB  ", " 12.", ".001", "0"]),
        (1e300, ["1.5D+3", "-0.0", "1E-300", "9.9"])]):
    put("reading_format", f"seed{i}", struct.pack("<d", v) + "\n".join(texts).encode())

# The memory files: a whole image, a custom curve, quoted items.
image = "\r\n".join(["0123456789ABCDEF" * 8] * 4 + ["0123456789ABCDEF" * 8 + "ABCD"]) + "\r\n"
curve = "\r\n".join(["0" * 84, "F" * 84]) + "\r\n"
for target in ("item_reader", "nvm_validation"):
    put(target, "image.NVM", image)
    put(target, "curve.PRM", curve)
    put(target, "items", ' a , "b,c" ,\r\n\r\n  d\re,,\n"open')
    put(target, "short.NVM", "0123\n4567\n")

# Network serial server: data, doubled IAC, option traffic, COM-PORT answers.
IAC, SB, SE, WILL, DO, DONT, WONT = 255, 250, 240, 251, 253, 254, 252
for i, b in enumerate([
        bytes([7]) + b"12.34\r" + bytes([IAC, IAC]) + b"x",
        bytes([1, IAC, WILL, 44, IAC, DO, 0, IAC, DONT, 1, IAC, WONT, 3]),
        bytes([2, IAC, SB, 44, 101, 0, 0, 0x4B, 0, IAC, SE]),
        bytes([3, IAC, SB, 44, 106, 0x10, IAC, IAC, IAC, 241, b"d"[0]]),
        bytes([4, IAC, 241, IAC, 249, IAC, SB, 44])]):
    put("telnet", f"seed{i}", b)

# metersim's command parser: the lines of a session as the program sends them.
put("command_framer", "session", "*" * 15 + "\r*1X01\r*0X01\r*1G110\r*1R30A\r*1XW1F\r"
    "*1WW1F" + "0" * 128 + "\r*1V\r*1L\r\x00*1B1\r")
put("command_framer", "raw", "\x1b[2J*1D 12.3\r\x85\xff*\r*")

# Console: typed lines and answers.
for i, line in enumerate(["*1G110", "*1R42F", "*1XW1F", "*1X8A0", "*1RZFF", " 255 ", "0A",
                          "00AB12CD", "*1G", "C1234567"]):
    put("console_rules", f"seed{i}", line)

# Help files: topic byte, index size, index, then text.
def record(position, length):
    return struct.pack("<fh", position, length)
for i, (topic, index, text) in enumerate([
        (76, record(1, 5) * 40, "Hello$ world\r\nsecond line$\n"),
        (1, record(3.5, 2), "abcdef"), (2, record(float("nan"), 1) * 2, "x"),
        (0, b"", "$$")]):
    put("help_text", f"seed{i}", bytes([topic, len(index)]) + index + text.encode())

# Settings line: family, baud, port, then the line.
for i, line in enumerate(["15021", "16021X", "9", "17AB", "0 99", "36021\r\n"]):
    put("settings_line", f"seed{i}", bytes([1, 6, 1]) + line.encode())

if __name__ == "__main__":
    sys.exit(0)
