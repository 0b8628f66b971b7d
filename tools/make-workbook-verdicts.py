#!/usr/bin/python3
"""Writes what a well-kept peer reader makes of each workbook of the shared corpus: xlrd for .xls,
openpyxl for .xlsx (Debian's python3-xlrd and python3-openpyxl). For each file: null when the peer
refuses it, else its sheet names and each sheet's first row, the cells as text by our rules
(whole numbers without a fraction, other numbers in their shortest form, dates "yyyy-mm-dd",
date-times "yyyy-mm-dd hh:mm:ss", booleans True/False, errors empty), trailing empty cells dropped;
a text of more than 200 characters is kept as "#sha1:" and the SHA-1 of its UTF-8.

Usage (Debian's python3): tools/make-workbook-verdicts.py ../shared/fixtures/workbooks > tests/workbook/data/peer-verdicts.json
"""
import datetime
import hashlib
import json
import math
import os
import sys
import warnings

import openpyxl
import xlrd

warnings.simplefilter("ignore")
EPOCH = datetime.datetime(1899, 12, 30)


def number_text(value):
    if math.isfinite(value) and value == math.trunc(value) and abs(value) < 1e15:
        return str(int(value))
    return repr(float(value))


def datetime_text(moment):
    moment = moment.replace(microsecond=0) + datetime.timedelta(seconds=round(moment.microsecond / 1e6))
    if moment.time() == datetime.time(0, 0):
        return moment.strftime("%Y-%m-%d")
    return moment.strftime("%Y-%m-%d %H:%M:%S")


def serial_text(serial, datemode):
    serial += 1462 if datemode else 0
    if not math.isfinite(serial) or serial < -657434 or serial > 2958465:
        return number_text(serial)
    return datetime_text(EPOCH + datetime.timedelta(seconds=round(serial * 86400)))


def trimmed(row):
    while row and row[-1] == "":
        row.pop()
    return [t if len(t) <= 200 else "#sha1:" + hashlib.sha1(t.encode("utf-8", "surrogatepass")).hexdigest() for t in row]


def xls_cell(cell, datemode):
    if cell.ctype == xlrd.XL_CELL_TEXT:
        return cell.value
    if cell.ctype == xlrd.XL_CELL_NUMBER:
        return number_text(cell.value)
    if cell.ctype == xlrd.XL_CELL_DATE:
        return serial_text(cell.value, datemode)
    if cell.ctype == xlrd.XL_CELL_BOOLEAN:
        return "True" if cell.value else "False"
    return ""


def read_xls(path):
    with open(os.devnull, "w") as quiet:
        book = xlrd.open_workbook(path, on_demand=True, logfile=quiet)
    sheets = []
    for index, name in enumerate(book.sheet_names()):
        sheet = book.sheet_by_index(index)
        row = [xls_cell(c, book.datemode) for c in sheet.row(0)] if sheet.nrows else []
        sheets.append({"name": name, "firstRow": trimmed(row)})
    return sheets


def xlsx_cell(cell):
    value = cell.value
    if value is None or getattr(cell, "data_type", None) == "e":
        return ""
    if isinstance(value, bool):
        return "True" if value else "False"
    if isinstance(value, (int, float)):
        return number_text(value)
    if isinstance(value, datetime.datetime):
        return datetime_text(value)
    if isinstance(value, datetime.date):
        return value.strftime("%Y-%m-%d")
    if isinstance(value, datetime.time):
        return datetime_text(datetime.datetime.combine(EPOCH.date(), value))
    if isinstance(value, datetime.timedelta):
        return datetime_text(EPOCH + value)
    return str(value)


def read_xlsx(path):
    # not read-only: that mode trusts the sheet's own dimension record, which may be wrong
    book = openpyxl.load_workbook(path, read_only=False, data_only=True)
    sheets = []
    for name in book.sheetnames:
        sheet = book[name]
        row = []
        if hasattr(sheet, "iter_rows"):
            for cells in sheet.iter_rows(min_row=1, max_row=1):
                row = [xlsx_cell(c) for c in cells]
        sheets.append({"name": name, "firstRow": trimmed(row)})
    return sheets


def main(folder):
    verdicts = {}
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        reader = {".xls": read_xls, ".xlsx": read_xlsx}.get(os.path.splitext(name)[1].lower())
        if reader is None:
            continue
        try:
            verdicts[name] = reader(path)
        except Exception:  # the peer refuses the file
            verdicts[name] = None
    json.dump(verdicts, sys.stdout, ensure_ascii=False, indent=1, sort_keys=True)
    sys.stdout.write("\n")


if __name__ == "__main__":
    main(sys.argv[1])
