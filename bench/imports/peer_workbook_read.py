#!/usr/bin/python3
"""The peer readers' time on each file given: xlrd for .xls, openpyxl (read-only) for .xlsx, every
cell of every sheet read; the best of three in this process, one line "milliseconds<TAB>path" a file
("-" when the peer refuses it)."""
import os
import sys
import time
import warnings

warnings.simplefilter("ignore")


def read_xls(path):
    import xlrd
    with open(os.devnull, "w") as quiet:
        book = xlrd.open_workbook(path, logfile=quiet)
    for sheet in book.sheets():
        for r in range(sheet.nrows):
            sheet.row_values(r)


def read_xlsx(path):
    import openpyxl
    book = openpyxl.load_workbook(path, read_only=True, data_only=True)
    for sheet in book.worksheets:
        for _ in sheet.iter_rows(values_only=True):
            pass
    book.close()


for path in sys.argv[1:]:
    read = read_xls if path.lower().endswith(".xls") else read_xlsx
    best = None
    try:
        for _ in range(3):
            start = time.perf_counter()
            read(path)
            best = min(best or 1e18, (time.perf_counter() - start) * 1000)
        print(f"{best:.1f}\t{path}", flush=True)
    except Exception:
        print(f"-\t{path}", flush=True)
