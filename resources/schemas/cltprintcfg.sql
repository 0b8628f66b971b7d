-- Print styles. defaultstyle keeps the Access yes/no convention (set = -1) because every
-- style list sorts "order by defaultstyle,curno asc" to put the default styles first.
CREATE TABLE printcfg (
  RecID         INTEGER PRIMARY KEY AUTOINCREMENT,
  PrintFile     TEXT    NOT NULL DEFAULT '',
  stylename     TEXT    NOT NULL DEFAULT '',
  DefaultName   TEXT    NOT NULL DEFAULT '',
  MydefineName  TEXT    NOT NULL DEFAULT '',
  curno         INTEGER NOT NULL DEFAULT 0,
  flag1         INTEGER NOT NULL DEFAULT 0,   -- 0 sample label, 1 bill
  flag2         INTEGER NOT NULL DEFAULT 0,   -- 0 stock-in, 1 stock-out, 2 quotation
  qty           INTEGER NOT NULL DEFAULT 1,   -- report data sets the template uses, 1 to 5
  defaultstyle  BOOLEAN NOT NULL DEFAULT 0 CHECK (defaultstyle IN (0, -1)),
  remark        TEXT    NOT NULL DEFAULT '',
  postop        TEXT    NOT NULL DEFAULT '',
  postaccountid INTEGER NOT NULL DEFAULT 0,
  postdatetime  DATETIME,                     -- NULL until uploaded or downloaded
  -- SHA-256 (hex) of the template file as last installed, synced or uploaded here; a file that
  -- differs was changed on this computer and is not overwritten by a synchronisation. Taken
  -- from the files as they are when the program first opens this file (user_version 0 -> 1).
  filedigest    TEXT    NOT NULL DEFAULT ''
);

CREATE INDEX printcfg_kind ON printcfg (flag1, flag2, defaultstyle, curno);
CREATE INDEX printcfg_file ON printcfg (PrintFile);

-- Factory styles: one default style per kind on the factory template of that kind.
INSERT INTO printcfg (PrintFile, stylename, DefaultName, MydefineName, curno, flag1, flag2, qty, defaultstyle)
VALUES
  ('Sample_barcode.fr3',   '样品标签', '样品标签', '样品标签', 1, 0, 0, 1, -1),
  ('Sample_otherin.fr3',   '入库单',   '入库单',   '入库单',   1, 1, 0, 2, -1),
  ('Sample_otherout.fr3',  '出库单',   '出库单',   '出库单',   1, 1, 1, 2, -1),
  ('Sample_quotation.fr3', '报价单',   '报价单',   '报价单',   1, 1, 2, 2, -1);
