#!/usr/bin/env python3
"""Reads what a browser made of the preview's page, for the page tests.

  page_probe.py pixels SHOT.png OUT.ppm   a PNG screenshot as a binary PPM (P6)
  page_probe.py text DOM.html OUTDIR      from a DOM dump: OUTDIR/tags (every
                                          element name, one a line), and for
                                          the n-th <h2> and <pre> OUTDIR/h2-n
                                          and OUTDIR/pre-n with their text
  page_probe.py measuring PAGE WIDTH OUT.html
                                          a page that shows PAGE in a frame
                                          WIDTH pixels wide (a browser's
                                          window is never that narrow) and,
                                          once it is laid out, adds the
                                          widths that matter as the text of
                                          <div id="measures">, one
                                          "name value" a line
  page_probe.py measures DOM.html OUT     from a DOM dump of that page: the
                                          lines, in the file OUT

Standard library only (zlib for the PNG).
"""
import html
import html.parser
import os
import struct
import sys
import zlib


def read_png(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise SystemExit("not a PNG: " + path)
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace != 0:
        raise SystemExit("unsupported PNG: depth %d colour %d interlace %d" % (depth, colour, interlace))
    channels = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, prev, at = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = prev[i]
            c = prev[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = line
    rgb = bytearray()
    for line in rows:
        if channels == 3:
            rgb += line
        else:
            for i in range(0, len(line), 4):
                rgb += line[i:i + 3]
    return width, height, bytes(rgb)


class Texts(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.tags, self.blocks, self.open = [], [], None

    def handle_starttag(self, tag, attrs):
        self.tags.append(tag)
        if tag in ("h2", "pre") and self.open is None:
            self.open = tag
            self.blocks.append([tag, ""])

    def handle_endtag(self, tag):
        if tag == self.open:
            self.open = None

    def handle_data(self, data):
        if self.open:
            self.blocks[-1][1] += data


# Widths in CSS pixels, in the frame: its viewport, the page's own scroll
# width, and for each <h2> and each screen's box its right edge and, for
# the box, its visible and scrolled widths.
MEASURING = """<!DOCTYPE html>
<html><head><meta charset="utf-8"></head>
<body style="margin: 0">
<iframe id="page" style="border: 0; width: %dpx; height: 800px" srcdoc="%s"></iframe>
<script>
window.addEventListener("load", function () {
  var w = document.getElementById("page").contentWindow, d = w.document;
  var lines = ["viewport " + w.innerWidth, "page " + d.documentElement.scrollWidth];
  d.querySelectorAll("h2").forEach(function (h, i) {
    lines.push("h2-" + (i + 1) + "-right " + Math.ceil(h.getBoundingClientRect().right));
  });
  d.querySelectorAll("div.box").forEach(function (b, i) {
    var n = "box-" + (i + 1);
    lines.push(n + "-right " + Math.ceil(b.getBoundingClientRect().right));
    lines.push(n + "-visible " + b.clientWidth);
    lines.push(n + "-scrolled " + b.scrollWidth);
  });
  var out = document.createElement("div");
  out.id = "measures";
  out.textContent = lines.join("\\n") + "\\n";
  document.body.appendChild(out);
});
</script>
</body></html>
"""


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "pixels":
        width, height, rgb = read_png(sys.argv[2])
        with open(sys.argv[3], "wb") as f:
            f.write(b"P6\n%d %d\n255\n" % (width, height) + rgb)
    elif len(sys.argv) == 4 and sys.argv[1] == "text":
        parser = Texts()
        with open(sys.argv[2], encoding="utf-8") as f:
            parser.feed(f.read())
        parser.close()
        os.makedirs(sys.argv[3], exist_ok=True)
        with open(os.path.join(sys.argv[3], "tags"), "w", encoding="utf-8") as f:
            f.write("".join(t + "\n" for t in parser.tags))
        counts = {"h2": 0, "pre": 0}
        for tag, text in parser.blocks:
            counts[tag] += 1
            # A parser drops one line end right after <pre>; this one does not.
            if tag == "pre" and text.startswith("\n"):
                text = text[1:]
            with open(os.path.join(sys.argv[3], "%s-%d" % (tag, counts[tag])), "w", encoding="utf-8",
                      newline="") as f:
                f.write(text)
    elif len(sys.argv) == 5 and sys.argv[1] == "measuring":
        with open(sys.argv[2], encoding="utf-8") as f:
            page = f.read()
        with open(sys.argv[4], "w", encoding="utf-8", newline="") as f:
            f.write(MEASURING % (int(sys.argv[3]), html.escape(page, quote=True)))
    elif len(sys.argv) == 4 and sys.argv[1] == "measures":
        with open(sys.argv[2], encoding="utf-8") as f:
            dom = f.read()
        start = dom.index('<div id="measures">') + len('<div id="measures">')
        with open(sys.argv[3], "w", encoding="utf-8", newline="") as f:
            f.write(html.unescape(dom[start:dom.index("</div>", start)]))
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main()
