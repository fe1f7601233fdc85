"""Reads the ratio table that tonvale-bench and tonvale-timing print (ratio_table.h)."""
import re

TABLE_HEADER = re.compile(r"^benchmark +median ms +min ms +max ms +runs +x memcpy_hsv$", re.M)
TABLE_ROW = re.compile(r"^(\S+) +([\d.]+) +([\d.]+) +([\d.]+) +(\d+)(?: +([\d.]+))?$", re.M)


def rows_after_header(text):
    """The rows by name, (median, min, max, runs, ratio or 0), of the table
    in text; None when text has no table."""
    header = TABLE_HEADER.search(text)
    if not header:
        return None
    return {m.group(1): tuple(float(m.group(i)) for i in (2, 3, 4, 5)) + (float(m.group(6) or 0),)
            for m in TABLE_ROW.finditer(text[header.end():])}
