-- Tables of one account set. Declared types carry the column types of the
-- data-set stream: INT integer, FLOAT number, BIT flag, DATE, DATETIME,
-- NVARCHAR(n) text, NTEXT long text, IMAGE picture. Text compares without
-- regard to case, as the client expects of its server. Integer keys are
-- AUTOINCREMENT: the id of a deleted row is never handed out again, so no new
-- record inherits what the old one owned. A change here needs an upgrade step
-- (SchemaUpgrade.cpp) for the databases made before it.

CREATE TABLE xt_sysinfo (
  sysinfoid INTEGER PRIMARY KEY AUTOINCREMENT,
  accountname NVARCHAR(100) COLLATE NOCASE NOT NULL,
  useflag BIT NOT NULL DEFAULT 0,
  reg_name NVARCHAR(200) COLLATE NOCASE,
  reg_tel NVARCHAR(100) COLLATE NOCASE,
  reg_fax NVARCHAR(100) COLLATE NOCASE,
  reg_adr NVARCHAR(200) COLLATE NOCASE,
  reg_zip NVARCHAR(50) COLLATE NOCASE
);

CREATE TABLE xt_accountset (
  accountsetid INTEGER PRIMARY KEY AUTOINCREMENT,
  typeflag INT NOT NULL DEFAULT 0,
  cfgkey NVARCHAR(50) COLLATE NOCASE NOT NULL,
  name NVARCHAR(100) COLLATE NOCASE,
  cfgvalues NVARCHAR(200) COLLATE NOCASE,
  remark NVARCHAR(200) COLLATE NOCASE
);

CREATE TABLE xt_billconfig (
  billconfigid INTEGER PRIMARY KEY AUTOINCREMENT,
  billid INT NOT NULL UNIQUE,
  billtype NVARCHAR(50) COLLATE NOCASE,
  billmark NVARCHAR(20) COLLATE NOCASE,
  codetype NVARCHAR(20) COLLATE NOCASE,
  separator NVARCHAR(5) COLLATE NOCASE,
  startno NVARCHAR(10) COLLATE NOCASE,
  dateseparator BIT NOT NULL DEFAULT 0,
  notype BIT NOT NULL DEFAULT 0,
  departmentlimit BIT NOT NULL DEFAULT 0,
  example NVARCHAR(50) COLLATE NOCASE
);

CREATE TABLE aa_department (
  departmentid INTEGER PRIMARY KEY AUTOINCREMENT,
  tablecode NVARCHAR(50) COLLATE NOCASE,
  name NVARCHAR(200) COLLATE NOCASE NOT NULL,
  namecode NVARCHAR(200) COLLATE NOCASE,
  controller NVARCHAR(50) COLLATE NOCASE,
  billmark NVARCHAR(20) COLLATE NOCASE,
  remark NVARCHAR(500) COLLATE NOCASE,
  useflag BIT NOT NULL DEFAULT 0
);

CREATE TABLE aa_printway (
  printwayid INTEGER PRIMARY KEY AUTOINCREMENT,
  name NVARCHAR(100) COLLATE NOCASE NOT NULL,
  namecode NVARCHAR(100) COLLATE NOCASE,
  defaultflag BIT NOT NULL DEFAULT 0,
  useflag BIT NOT NULL DEFAULT 0
);

CREATE TABLE aa_staff (
  staffid INTEGER PRIMARY KEY AUTOINCREMENT,
  tablecode NVARCHAR(50) COLLATE NOCASE,
  name NVARCHAR(200) COLLATE NOCASE NOT NULL,
  namecode NVARCHAR(200) COLLATE NOCASE,
  phone NVARCHAR(100) COLLATE NOCASE,
  birthday DATE,
  sex NVARCHAR(10) COLLATE NOCASE,
  place NVARCHAR(50) COLLATE NOCASE,
  education NVARCHAR(20) COLLATE NOCASE,
  professional NVARCHAR(50) COLLATE NOCASE,
  school NVARCHAR(50) COLLATE NOCASE,
  job NVARCHAR(50) COLLATE NOCASE,
  departmentid INT REFERENCES aa_department(departmentid),
  entrydate DATE,
  leavedate DATE,
  idcard NVARCHAR(50) COLLATE NOCASE,
  zip NVARCHAR(50) COLLATE NOCASE,
  adr NVARCHAR(50) COLLATE NOCASE,
  wxcode NVARCHAR(50) COLLATE NOCASE,
  e_mail NVARCHAR(50) COLLATE NOCASE,
  qq NVARCHAR(50) COLLATE NOCASE,
  remark NVARCHAR(500) COLLATE NOCASE,
  useflag BIT NOT NULL DEFAULT 0,
  loginflag_p BIT NOT NULL DEFAULT 0,
  loginflag_m BIT NOT NULL DEFAULT 0,
  gly_flag BIT NOT NULL DEFAULT 0,
  ywy_flag BIT NOT NULL DEFAULT 0,
  idlemin INT NOT NULL DEFAULT 0,
  printwayid INT REFERENCES aa_printway(printwayid),
  startdate DATE,
  updatetime DATETIME,
  updateopid INT
);

CREATE TABLE xt_authoritydetail (
  authoritydetailid INTEGER PRIMARY KEY AUTOINCREMENT,
  staffid INT NOT NULL REFERENCES aa_staff(staffid) ON DELETE CASCADE,
  tablecode NVARCHAR(7) COLLATE NOCASE NOT NULL
);
CREATE INDEX ix_authoritydetail_staff ON xt_authoritydetail(staffid);

CREATE TABLE aa_stafflvcfg (
  stafflvcfgid INTEGER PRIMARY KEY AUTOINCREMENT,
  staffid INT NOT NULL,
  gridname NVARCHAR(50) COLLATE NOCASE NOT NULL,
  d_colcaption NVARCHAR(100) COLLATE NOCASE,
  s_truecolname NVARCHAR(100) COLLATE NOCASE,
  s_bycolname NVARCHAR(100) COLLATE NOCASE,
  m_colcaption NVARCHAR(100) COLLATE NOCASE,
  m_colwidth INT DEFAULT 100,
  m_colno INT DEFAULT 0,
  m_showflag BIT NOT NULL DEFAULT 1,
  d_colproperties INT NOT NULL DEFAULT 0,
  d_readonly BIT NOT NULL DEFAULT 1,
  d_decimalplaces INT NOT NULL DEFAULT 0,
  d_coldisplayformat NVARCHAR(50) COLLATE NOCASE,
  d_popupcontrolflag INT NOT NULL DEFAULT 0,
  d_group BIT NOT NULL DEFAULT 0,
  d_groupfooter BIT NOT NULL DEFAULT 0,
  d_groupfooterkind INT NOT NULL DEFAULT 4,
  d_groupfooterposition INT NOT NULL DEFAULT 0,
  d_footer BIT NOT NULL DEFAULT 0,
  d_totalfooterkind INT NOT NULL DEFAULT 4,
  d_totalfooterposition INT NOT NULL DEFAULT 0
);
CREATE INDEX ix_stafflvcfg_grid ON aa_stafflvcfg(staffid, gridname);

CREATE TABLE aa_texture (
  textureid INTEGER PRIMARY KEY AUTOINCREMENT,
  name NVARCHAR(100) COLLATE NOCASE NOT NULL,
  namecode NVARCHAR(100) COLLATE NOCASE,
  defaultflag BIT NOT NULL DEFAULT 0,
  useflag BIT NOT NULL DEFAULT 0
);
CREATE TABLE aa_parea (
  pareaid INTEGER PRIMARY KEY AUTOINCREMENT,
  name NVARCHAR(100) COLLATE NOCASE NOT NULL,
  namecode NVARCHAR(100) COLLATE NOCASE,
  defaultflag BIT NOT NULL DEFAULT 0,
  useflag BIT NOT NULL DEFAULT 0
);
CREATE TABLE aa_unit (
  unitid INTEGER PRIMARY KEY AUTOINCREMENT,
  name NVARCHAR(100) COLLATE NOCASE NOT NULL,
  namecode NVARCHAR(100) COLLATE NOCASE,
  defaultflag BIT NOT NULL DEFAULT 0,
  useflag BIT NOT NULL DEFAULT 0
);
CREATE TABLE aa_brand (
  brandid INTEGER PRIMARY KEY AUTOINCREMENT,
  name NVARCHAR(100) COLLATE NOCASE NOT NULL,
  namecode NVARCHAR(100) COLLATE NOCASE,
  defaultflag BIT NOT NULL DEFAULT 0,
  useflag BIT NOT NULL DEFAULT 0
);
CREATE TABLE aa_color (
  colorid INTEGER PRIMARY KEY AUTOINCREMENT,
  name NVARCHAR(100) COLLATE NOCASE NOT NULL,
  namecode NVARCHAR(100) COLLATE NOCASE,
  defaultflag BIT NOT NULL DEFAULT 0,
  useflag BIT NOT NULL DEFAULT 0
);
CREATE TABLE aa_store (
  storeid INTEGER PRIMARY KEY AUTOINCREMENT,
  name NVARCHAR(100) COLLATE NOCASE NOT NULL,
  namecode NVARCHAR(100) COLLATE NOCASE,
  defaultflag BIT NOT NULL DEFAULT 0,
  useflag BIT NOT NULL DEFAULT 0
);
CREATE TABLE aa_inouttype (
  inouttypeid INTEGER PRIMARY KEY AUTOINCREMENT,
  name NVARCHAR(100) COLLATE NOCASE NOT NULL,
  namecode NVARCHAR(100) COLLATE NOCASE,
  defaultflag BIT NOT NULL DEFAULT 0,
  useflag BIT NOT NULL DEFAULT 0,
  typeflag INT NOT NULL DEFAULT 0
);

CREATE TABLE aa_goodstype (
  goodstypeid INTEGER PRIMARY KEY AUTOINCREMENT,
  parentid INT NOT NULL DEFAULT -1,
  name NVARCHAR(100) COLLATE NOCASE NOT NULL,
  namecode NVARCHAR(100) COLLATE NOCASE,
  levelcode NVARCHAR(100) COLLATE NOCASE,
  tablecode NVARCHAR(50) COLLATE NOCASE
);
CREATE TABLE aa_companytype (
  companytypeid INTEGER PRIMARY KEY AUTOINCREMENT,
  parentid INT NOT NULL DEFAULT -1,
  name NVARCHAR(100) COLLATE NOCASE NOT NULL,
  namecode NVARCHAR(100) COLLATE NOCASE,
  levelcode NVARCHAR(100) COLLATE NOCASE,
  tablecode NVARCHAR(50) COLLATE NOCASE
);

CREATE TABLE aa_company (
  companyid INTEGER PRIMARY KEY AUTOINCREMENT,
  tablecode NVARCHAR(50) COLLATE NOCASE,
  name NVARCHAR(200) COLLATE NOCASE NOT NULL,
  namecode NVARCHAR(200) COLLATE NOCASE,
  phone NVARCHAR(100) COLLATE NOCASE,
  companytypeid INT REFERENCES aa_companytype(companytypeid),
  linkman NVARCHAR(50) COLLATE NOCASE,
  wxcode NVARCHAR(50) COLLATE NOCASE,
  zip NVARCHAR(50) COLLATE NOCASE,
  adr NVARCHAR(200) COLLATE NOCASE,
  url NVARCHAR(200) COLLATE NOCASE,
  e_mail NVARCHAR(50) COLLATE NOCASE,
  qq NVARCHAR(50) COLLATE NOCASE,
  fax NVARCHAR(50) COLLATE NOCASE,
  taxno NVARCHAR(50) COLLATE NOCASE,
  bankno NVARCHAR(50) COLLATE NOCASE,
  bank NVARCHAR(100) COLLATE NOCASE,
  remark NVARCHAR(3000) COLLATE NOCASE,
  useflag BIT NOT NULL DEFAULT 0,
  startdate DATE,
  updatetime DATETIME,
  updateopid INT
);

CREATE TABLE aa_goods (
  goodsid INTEGER PRIMARY KEY AUTOINCREMENT,
  name NVARCHAR(200) COLLATE NOCASE NOT NULL,
  namecode NVARCHAR(200) COLLATE NOCASE,
  goodsmodal NVARCHAR(100) COLLATE NOCASE,
  providerno NVARCHAR(50) COLLATE NOCASE,
  goodstypeid INT REFERENCES aa_goodstype(goodstypeid),
  textureid INT REFERENCES aa_texture(textureid),
  pareaid INT REFERENCES aa_parea(pareaid),
  unitid INT REFERENCES aa_unit(unitid),
  brandid INT REFERENCES aa_brand(brandid),
  colorid INT REFERENCES aa_color(colorid),
  companyid INT REFERENCES aa_company(companyid),
  pdays NVARCHAR(50) COLLATE NOCASE,
  barcode NVARCHAR(50) COLLATE NOCASE,
  storeid INT REFERENCES aa_store(storeid),
  maxstock FLOAT NOT NULL DEFAULT 0,
  minstock FLOAT NOT NULL DEFAULT 0,
  inprice FLOAT NOT NULL DEFAULT 0,
  outprice FLOAT NOT NULL DEFAULT 0,
  costprice FLOAT NOT NULL DEFAULT 0,
  remark NVARCHAR(3000) COLLATE NOCASE,
  suserdef1 NVARCHAR(50) COLLATE NOCASE, suserdef2 NVARCHAR(50) COLLATE NOCASE,
  suserdef3 NVARCHAR(50) COLLATE NOCASE, suserdef4 NVARCHAR(50) COLLATE NOCASE,
  suserdef5 NVARCHAR(50) COLLATE NOCASE, suserdef6 NVARCHAR(50) COLLATE NOCASE,
  suserdef7 NVARCHAR(50) COLLATE NOCASE, suserdef8 NVARCHAR(50) COLLATE NOCASE,
  suserdef9 NVARCHAR(50) COLLATE NOCASE, suserdef10 NVARCHAR(50) COLLATE NOCASE,
  suserdef11 NVARCHAR(50) COLLATE NOCASE, suserdef12 NVARCHAR(50) COLLATE NOCASE,
  suserdef13 NVARCHAR(50) COLLATE NOCASE, suserdef14 NVARCHAR(50) COLLATE NOCASE,
  suserdef15 NVARCHAR(50) COLLATE NOCASE, suserdef16 NVARCHAR(50) COLLATE NOCASE,
  suserdef17 NVARCHAR(50) COLLATE NOCASE, suserdef18 NVARCHAR(50) COLLATE NOCASE,
  fuserdef1 FLOAT, fuserdef2 FLOAT, fuserdef3 FLOAT,
  fuserdef4 FLOAT, fuserdef5 FLOAT, fuserdef6 FLOAT,
  duserdef1 DATE, duserdef2 DATE, duserdef3 DATE,
  useflag BIT NOT NULL DEFAULT 0,
  printqty INT NOT NULL DEFAULT 0,
  startdate DATE,
  updatetime DATETIME,
  updateopid INT,
  tablecode NVARCHAR(50) COLLATE NOCASE,
  stock FLOAT NOT NULL DEFAULT 0   -- kept by the stock triggers below; no client writes it
);
CREATE INDEX ix_goods_tablecode ON aa_goods(tablecode);

-- How many samples are in each use state, kept by the triggers below: the sample list and the
-- stock query count their default list ("1=1 and a.useflag=0") with every first page read.
CREATE TABLE sys_goodscount (
  useflag INT PRIMARY KEY,
  n INT NOT NULL
);
CREATE TRIGGER tr_goodscount_insert AFTER INSERT ON aa_goods
BEGIN
  INSERT INTO sys_goodscount (useflag, n) VALUES (NEW.useflag, 1) ON CONFLICT (useflag) DO UPDATE SET n = n + 1;
END;
CREATE TRIGGER tr_goodscount_delete AFTER DELETE ON aa_goods
BEGIN
  UPDATE sys_goodscount SET n = n - 1 WHERE useflag = OLD.useflag;
END;
CREATE TRIGGER tr_goodscount_update AFTER UPDATE OF useflag ON aa_goods WHEN OLD.useflag IS NOT NEW.useflag
BEGIN
  UPDATE sys_goodscount SET n = n - 1 WHERE useflag = OLD.useflag;
  INSERT INTO sys_goodscount (useflag, n) VALUES (NEW.useflag, 1) ON CONFLICT (useflag) DO UPDATE SET n = n + 1;
END;
CREATE INDEX ix_goods_barcode ON aa_goods(barcode);

CREATE TABLE aa_goodsmaterials (
  goodsmaterialsid INTEGER PRIMARY KEY AUTOINCREMENT,
  goodsid INT NOT NULL REFERENCES aa_goods(goodsid) ON DELETE CASCADE,
  materialgoodsid INT REFERENCES aa_goods(goodsid),
  qty FLOAT NOT NULL DEFAULT 0,
  price FLOAT NOT NULL DEFAULT 0,
  amt FLOAT NOT NULL DEFAULT 0,
  unitid INT REFERENCES aa_unit(unitid),
  brandid INT REFERENCES aa_brand(brandid),
  colorid INT REFERENCES aa_color(colorid),
  d_remark NVARCHAR(200) COLLATE NOCASE,
  opid INT,
  opdate DATETIME,
  -- the raw material's own code, name and model, as the line's editor types them
  tablecode NVARCHAR(50) COLLATE NOCASE,
  name NVARCHAR(200) COLLATE NOCASE,
  goodsmodal NVARCHAR(100) COLLATE NOCASE
);
CREATE INDEX ix_goodsmaterials_goods ON aa_goodsmaterials(goodsid);

CREATE TABLE aa_picfile (
  picfileid INTEGER PRIMARY KEY AUTOINCREMENT,
  opid INT,
  opdate DATETIME,
  referbilltype INT NOT NULL DEFAULT 0,
  refermasterid INT NOT NULL DEFAULT 0,
  referdetailid INT NOT NULL DEFAULT 0,
  defaultflag BIT NOT NULL DEFAULT 0,
  bm BIT NOT NULL DEFAULT 0,
  username NVARCHAR(100) COLLATE NOCASE,
  filename NVARCHAR(100) COLLATE NOCASE,
  remark NVARCHAR(500) COLLATE NOCASE,
  filetype NVARCHAR(20) COLLATE NOCASE,
  filesize NVARCHAR(20) COLLATE NOCASE,
  filepath NVARCHAR(200) COLLATE NOCASE,
  upstatus INT NOT NULL DEFAULT 0,
  showflag INT NOT NULL DEFAULT 1
);
CREATE INDEX ix_picfile_refer ON aa_picfile(referbilltype, refermasterid, referdetailid);

CREATE TABLE oa_callboard (
  callboardid INTEGER PRIMARY KEY AUTOINCREMENT,
  title NVARCHAR(200) COLLATE NOCASE,
  content NTEXT COLLATE NOCASE,
  startdate DATETIME,
  enddate DATETIME,
  opdate DATETIME,
  opid INT,
  viewcnt INT NOT NULL DEFAULT 0,
  updatetime DATETIME,
  updateopid INT
);

CREATE TABLE oa_note (
  noteid INTEGER PRIMARY KEY AUTOINCREMENT,
  title NVARCHAR(200) COLLATE NOCASE,
  content NTEXT COLLATE NOCASE,
  flag BIT NOT NULL DEFAULT 0,
  opdate DATETIME,
  opid INT,
  updatetime DATETIME,
  updateopid INT
);

CREATE TABLE xt_log (
  logid INTEGER PRIMARY KEY AUTOINCREMENT,
  logflag INT NOT NULL DEFAULT 0,
  billid INT NOT NULL DEFAULT 0,
  loginflag INT NOT NULL DEFAULT 0,
  opid INT,
  opdate DATETIME,
  billcode NVARCHAR(50) COLLATE NOCASE,
  opcontent NVARCHAR(500) COLLATE NOCASE
);
CREATE INDEX ix_log_bill ON xt_log(billid, logflag);

CREATE TABLE pr_printcfg (
  printcfgid INTEGER PRIMARY KEY AUTOINCREMENT,
  PrintFile NVARCHAR(100) COLLATE NOCASE NOT NULL UNIQUE,
  stylename NVARCHAR(100) COLLATE NOCASE,
  DefaultName NVARCHAR(100) COLLATE NOCASE,
  MydefineName NVARCHAR(100) COLLATE NOCASE,
  curno INT NOT NULL DEFAULT 0,
  flag1 INT NOT NULL DEFAULT 0,
  flag2 INT NOT NULL DEFAULT 0,
  qty INT NOT NULL DEFAULT 1,
  defaultstyle BIT NOT NULL DEFAULT 0,
  remark NVARCHAR(200) COLLATE NOCASE,
  postop NVARCHAR(100) COLLATE NOCASE,
  postaccountid INT NOT NULL DEFAULT 0,
  postdatetime DATETIME
);

CREATE TABLE st_inout (
  inoutid INTEGER PRIMARY KEY AUTOINCREMENT,
  billtype INT NOT NULL DEFAULT 0,
  billcode NVARCHAR(50) COLLATE NOCASE,
  billdate DATE,
  storeid INT REFERENCES aa_store(storeid),
  inouttypeid INT REFERENCES aa_inouttype(inouttypeid),
  companyid INT REFERENCES aa_company(companyid),
  departmentid INT REFERENCES aa_department(departmentid),
  salesmanid INT REFERENCES aa_staff(staffid),
  linkman NVARCHAR(50) COLLATE NOCASE,
  phone NVARCHAR(100) COLLATE NOCASE,
  adr NVARCHAR(200) COLLATE NOCASE,
  remark NVARCHAR(500) COLLATE NOCASE,
  totalqty FLOAT NOT NULL DEFAULT 0,
  totalamt FLOAT NOT NULL DEFAULT 0,
  billstate INT NOT NULL DEFAULT 0,
  billsource INT NOT NULL DEFAULT 0,
  opid INT,
  opdate DATETIME,
  empid INT,
  empdate DATETIME,
  printqty INT NOT NULL DEFAULT 0,
  updatetime DATETIME,
  updateopid INT
);
CREATE INDEX ix_inout_billcode ON st_inout(billcode);
CREATE INDEX ix_inout_type_date ON st_inout(billtype, billdate);

CREATE TABLE st_inoutdetail (
  inoutdetailid INTEGER PRIMARY KEY AUTOINCREMENT,
  inoutid INT NOT NULL REFERENCES st_inout(inoutid) ON DELETE CASCADE,
  goodsid INT NOT NULL REFERENCES aa_goods(goodsid),
  qty FLOAT NOT NULL DEFAULT 0,
  price FLOAT NOT NULL DEFAULT 0,
  amt FLOAT NOT NULL DEFAULT 0,
  remark NVARCHAR(200) COLLATE NOCASE
);
CREATE INDEX ix_inoutdetail_goods ON st_inoutdetail(goodsid);
CREATE INDEX ix_inoutdetail_inout ON st_inoutdetail(inoutid);

-- Stock is kept, not summed at every read. sys_stock holds per sample and store the sum of
-- the signed quantities of the audited stock-bill lines (as v_st_stockline defines them) and
-- how many lines make it; aa_goods.stock is the sample's sum over its stores. The triggers
-- keep both whatever changes the bills: audits, un-audits, line changes, deletes.
CREATE TABLE sys_stock (
  goodsid INT NOT NULL,
  storeid INT NOT NULL,   -- 0 for the lines of a bill without a store
  stock FLOAT NOT NULL,
  lines INT NOT NULL,
  PRIMARY KEY (goodsid, storeid)
);

-- Inserting (sample, store, qty, lines) here adds that much to the kept stock: the one place
-- the other triggers change it through. A store without lines loses its row, so that no
-- rounding residue of added and taken quantities stays behind.
CREATE VIEW sys_stockchange AS SELECT goodsid, storeid, stock AS qty, lines FROM sys_stock;
CREATE TRIGGER tr_stockchange INSTEAD OF INSERT ON sys_stockchange
BEGIN
  INSERT INTO sys_stock (goodsid, storeid, stock, lines) VALUES (NEW.goodsid, NEW.storeid, NEW.qty, NEW.lines)
    ON CONFLICT (goodsid, storeid) DO UPDATE SET stock = stock + excluded.stock, lines = lines + excluded.lines;
  DELETE FROM sys_stock WHERE goodsid = NEW.goodsid AND storeid = NEW.storeid AND lines = 0;
  UPDATE aa_goods SET stock = (SELECT ifnull(sum(s.stock), 0) FROM sys_stock s WHERE s.goodsid = NEW.goodsid)
   WHERE goodsid = NEW.goodsid;
END;

-- A line counts while its bill is an audited stock-in (+qty) or stock-out (-qty).
CREATE TRIGGER tr_stock_line_insert AFTER INSERT ON st_inoutdetail
BEGIN
  INSERT INTO sys_stockchange (goodsid, storeid, qty, lines)
  SELECT NEW.goodsid, ifnull(h.storeid, 0), CASE h.billtype WHEN 0 THEN NEW.qty ELSE -NEW.qty END, 1
    FROM st_inout h WHERE h.inoutid = NEW.inoutid AND h.billstate = 1 AND h.billtype IN (0, 1);
END;

-- A line deleted with its bill finds no bill here: the bill's own trigger took its lines out.
CREATE TRIGGER tr_stock_line_delete AFTER DELETE ON st_inoutdetail
BEGIN
  INSERT INTO sys_stockchange (goodsid, storeid, qty, lines)
  SELECT OLD.goodsid, ifnull(h.storeid, 0), CASE h.billtype WHEN 0 THEN -OLD.qty ELSE OLD.qty END, -1
    FROM st_inout h WHERE h.inoutid = OLD.inoutid AND h.billstate = 1 AND h.billtype IN (0, 1);
END;

CREATE TRIGGER tr_stock_line_update AFTER UPDATE OF goodsid, qty, inoutid ON st_inoutdetail
WHEN OLD.goodsid IS NOT NEW.goodsid OR OLD.qty IS NOT NEW.qty OR OLD.inoutid IS NOT NEW.inoutid
BEGIN
  INSERT INTO sys_stockchange (goodsid, storeid, qty, lines)
  SELECT OLD.goodsid, ifnull(h.storeid, 0), CASE h.billtype WHEN 0 THEN -OLD.qty ELSE OLD.qty END, -1
    FROM st_inout h WHERE h.inoutid = OLD.inoutid AND h.billstate = 1 AND h.billtype IN (0, 1);
  INSERT INTO sys_stockchange (goodsid, storeid, qty, lines)
  SELECT NEW.goodsid, ifnull(h.storeid, 0), CASE h.billtype WHEN 0 THEN NEW.qty ELSE -NEW.qty END, 1
    FROM st_inout h WHERE h.inoutid = NEW.inoutid AND h.billstate = 1 AND h.billtype IN (0, 1);
END;

-- An audit, an un-audit, or a change of kind or store moves all the bill's lines at once.
CREATE TRIGGER tr_stock_bill_update AFTER UPDATE OF billstate, billtype, storeid ON st_inout
WHEN (OLD.billstate IS NOT NEW.billstate OR OLD.billtype IS NOT NEW.billtype OR OLD.storeid IS NOT NEW.storeid)
 AND ((OLD.billstate = 1 AND OLD.billtype IN (0, 1)) OR (NEW.billstate = 1 AND NEW.billtype IN (0, 1)))
BEGIN
  INSERT INTO sys_stockchange (goodsid, storeid, qty, lines)
  SELECT d.goodsid, ifnull(OLD.storeid, 0), sum(CASE OLD.billtype WHEN 0 THEN -d.qty ELSE d.qty END), -count(*)
    FROM st_inoutdetail d WHERE d.inoutid = OLD.inoutid AND OLD.billstate = 1 AND OLD.billtype IN (0, 1)
   GROUP BY d.goodsid;
  INSERT INTO sys_stockchange (goodsid, storeid, qty, lines)
  SELECT d.goodsid, ifnull(NEW.storeid, 0), sum(CASE NEW.billtype WHEN 0 THEN d.qty ELSE -d.qty END), count(*)
    FROM st_inoutdetail d WHERE d.inoutid = NEW.inoutid AND NEW.billstate = 1 AND NEW.billtype IN (0, 1)
   GROUP BY d.goodsid;
END;

CREATE TRIGGER tr_stock_bill_delete BEFORE DELETE ON st_inout
WHEN OLD.billstate = 1 AND OLD.billtype IN (0, 1)
BEGIN
  INSERT INTO sys_stockchange (goodsid, storeid, qty, lines)
  SELECT d.goodsid, ifnull(OLD.storeid, 0), sum(CASE OLD.billtype WHEN 0 THEN -d.qty ELSE d.qty END), -count(*)
    FROM st_inoutdetail d WHERE d.inoutid = OLD.inoutid GROUP BY d.goodsid;
END;

-- The stock query's tails "below the minimum" and "above the maximum": counted from these
-- alone, without visiting the samples that have no limit.
CREATE INDEX ix_goods_belowmin ON aa_goods(useflag, stock, minstock) WHERE minstock<>0;
CREATE INDEX ix_goods_abovemax ON aa_goods(useflag, stock, maxstock) WHERE maxstock<>0;

-- Quotations: billtype is always 0, the column the new-bill texts name.
CREATE TABLE st_quotation (
  quotationid INTEGER PRIMARY KEY AUTOINCREMENT,
  billtype INT NOT NULL DEFAULT 0,
  billcode NVARCHAR(50) COLLATE NOCASE,
  billdate DATE,
  companyid INT REFERENCES aa_company(companyid),
  departmentid INT REFERENCES aa_department(departmentid),
  salesmanid INT REFERENCES aa_staff(staffid),
  linkman NVARCHAR(50) COLLATE NOCASE,
  phone NVARCHAR(100) COLLATE NOCASE,
  adr NVARCHAR(200) COLLATE NOCASE,
  remark NVARCHAR(500) COLLATE NOCASE,
  totalqty FLOAT NOT NULL DEFAULT 0,
  totalamt FLOAT NOT NULL DEFAULT 0,
  billstate INT NOT NULL DEFAULT 0,
  billsource INT NOT NULL DEFAULT 0,
  opid INT,
  opdate DATETIME,
  empid INT,
  empdate DATETIME,
  printqty INT NOT NULL DEFAULT 0,
  updatetime DATETIME,
  updateopid INT
);
CREATE INDEX ix_quotation_billcode ON st_quotation(billcode);
CREATE INDEX ix_quotation_date ON st_quotation(billdate);

CREATE TABLE st_quotationdetail (
  quotationdetailid INTEGER PRIMARY KEY AUTOINCREMENT,
  quotationid INT NOT NULL REFERENCES st_quotation(quotationid) ON DELETE CASCADE,
  goodsid INT NOT NULL REFERENCES aa_goods(goodsid),
  qty FLOAT NOT NULL DEFAULT 0,
  price FLOAT NOT NULL DEFAULT 0,
  amt FLOAT NOT NULL DEFAULT 0,
  remark NVARCHAR(200) COLLATE NOCASE
);
CREATE INDEX ix_quotationdetail_goods ON st_quotationdetail(goodsid);
CREATE INDEX ix_quotationdetail_quotation ON st_quotationdetail(quotationid);

-- Server-side only: never part of what clients may name. A password row takes its staff
-- member's key and makes none of its own.
CREATE TABLE sys_password (
  staffid INTEGER PRIMARY KEY REFERENCES aa_staff(staffid) ON DELETE CASCADE,
  pwdhash TEXT NOT NULL
);
CREATE TABLE sys_billno (
  billid INT NOT NULL,
  prefix TEXT NOT NULL,
  lastno INT NOT NULL,
  PRIMARY KEY (billid, prefix)
);
CREATE TABLE sys_backup (
  backupname TEXT PRIMARY KEY,
  created DATETIME
);
