-- What the usual searches of the sample list and of the bills by their samples need.
-- IF NOT EXISTS: an upgrade runs this file on a database that the schema files made before.

-- A category's subtree is a list of its categories' keys: counted from this index alone.
CREATE INDEX IF NOT EXISTS ix_goods_type ON aa_goods(useflag, goodstypeid);
-- Date ranges: the stored texts compare as the dates they are.
CREATE INDEX IF NOT EXISTS ix_goods_updatetime ON aa_goods(useflag, updatetime);

-- "like '%x%'" on the samples' searched texts: a trigram index, kept by the triggers below,
-- answers a pattern that holds a run of three characters without the scan of every sample. The
-- texts of a sample in use (useflag 0) are in the first columns, those of the others in the
-- "stopped_" ones: a search among the samples in use reads and counts the index alone.
CREATE VIEW IF NOT EXISTS sys_goodssearchtexts AS
SELECT g.goodsid,
  CASE WHEN g.useflag=0 THEN g.tablecode END AS tablecode,
  CASE WHEN g.useflag=0 THEN g.name END AS name,
  CASE WHEN g.useflag=0 THEN g.namecode END AS namecode,
  CASE WHEN g.useflag=0 THEN g.goodsmodal END AS goodsmodal,
  CASE WHEN g.useflag=0 THEN g.providerno END AS providerno,
  CASE WHEN g.useflag=0 THEN g.barcode END AS barcode,
  CASE WHEN g.useflag=0 THEN g.remark END AS remark,
  CASE WHEN g.useflag=0 THEN NULL ELSE g.tablecode END AS stopped_tablecode,
  CASE WHEN g.useflag=0 THEN NULL ELSE g.name END AS stopped_name,
  CASE WHEN g.useflag=0 THEN NULL ELSE g.namecode END AS stopped_namecode,
  CASE WHEN g.useflag=0 THEN NULL ELSE g.goodsmodal END AS stopped_goodsmodal,
  CASE WHEN g.useflag=0 THEN NULL ELSE g.providerno END AS stopped_providerno,
  CASE WHEN g.useflag=0 THEN NULL ELSE g.barcode END AS stopped_barcode,
  CASE WHEN g.useflag=0 THEN NULL ELSE g.remark END AS stopped_remark
FROM aa_goods g;
CREATE VIRTUAL TABLE IF NOT EXISTS sys_goodssearch USING fts5(
  tablecode, name, namecode, goodsmodal, providerno, barcode, remark,
  stopped_tablecode, stopped_name, stopped_namecode, stopped_goodsmodal, stopped_providerno, stopped_barcode, stopped_remark,
  content='sys_goodssearchtexts', content_rowid='goodsid', columnsize=0, tokenize='trigram');
CREATE TRIGGER IF NOT EXISTS tr_goodssearch_insert AFTER INSERT ON aa_goods
BEGIN
  INSERT INTO sys_goodssearch (rowid,
    tablecode, name, namecode, goodsmodal, providerno, barcode, remark, stopped_tablecode, stopped_name, stopped_namecode, stopped_goodsmodal, stopped_providerno, stopped_barcode, stopped_remark)
  SELECT * FROM sys_goodssearchtexts WHERE goodsid=NEW.goodsid;
END;
CREATE TRIGGER IF NOT EXISTS tr_goodssearch_delete AFTER DELETE ON aa_goods
BEGIN
  INSERT INTO sys_goodssearch (sys_goodssearch, rowid,
    tablecode, name, namecode, goodsmodal, providerno, barcode, remark, stopped_tablecode, stopped_name, stopped_namecode, stopped_goodsmodal, stopped_providerno, stopped_barcode, stopped_remark)
  SELECT 'delete', OLD.goodsid,
    CASE WHEN OLD.useflag=0 THEN OLD.tablecode END,
    CASE WHEN OLD.useflag=0 THEN OLD.name END,
    CASE WHEN OLD.useflag=0 THEN OLD.namecode END,
    CASE WHEN OLD.useflag=0 THEN OLD.goodsmodal END,
    CASE WHEN OLD.useflag=0 THEN OLD.providerno END,
    CASE WHEN OLD.useflag=0 THEN OLD.barcode END,
    CASE WHEN OLD.useflag=0 THEN OLD.remark END,
    CASE WHEN OLD.useflag=0 THEN NULL ELSE OLD.tablecode END,
    CASE WHEN OLD.useflag=0 THEN NULL ELSE OLD.name END,
    CASE WHEN OLD.useflag=0 THEN NULL ELSE OLD.namecode END,
    CASE WHEN OLD.useflag=0 THEN NULL ELSE OLD.goodsmodal END,
    CASE WHEN OLD.useflag=0 THEN NULL ELSE OLD.providerno END,
    CASE WHEN OLD.useflag=0 THEN NULL ELSE OLD.barcode END,
    CASE WHEN OLD.useflag=0 THEN NULL ELSE OLD.remark END;
END;
CREATE TRIGGER IF NOT EXISTS tr_goodssearch_update
AFTER UPDATE OF goodsid, useflag, tablecode, name, namecode, goodsmodal, providerno, barcode, remark ON aa_goods
BEGIN
  INSERT INTO sys_goodssearch (sys_goodssearch, rowid,
    tablecode, name, namecode, goodsmodal, providerno, barcode, remark, stopped_tablecode, stopped_name, stopped_namecode, stopped_goodsmodal, stopped_providerno, stopped_barcode, stopped_remark)
  SELECT 'delete', OLD.goodsid,
    CASE WHEN OLD.useflag=0 THEN OLD.tablecode END,
    CASE WHEN OLD.useflag=0 THEN OLD.name END,
    CASE WHEN OLD.useflag=0 THEN OLD.namecode END,
    CASE WHEN OLD.useflag=0 THEN OLD.goodsmodal END,
    CASE WHEN OLD.useflag=0 THEN OLD.providerno END,
    CASE WHEN OLD.useflag=0 THEN OLD.barcode END,
    CASE WHEN OLD.useflag=0 THEN OLD.remark END,
    CASE WHEN OLD.useflag=0 THEN NULL ELSE OLD.tablecode END,
    CASE WHEN OLD.useflag=0 THEN NULL ELSE OLD.name END,
    CASE WHEN OLD.useflag=0 THEN NULL ELSE OLD.namecode END,
    CASE WHEN OLD.useflag=0 THEN NULL ELSE OLD.goodsmodal END,
    CASE WHEN OLD.useflag=0 THEN NULL ELSE OLD.providerno END,
    CASE WHEN OLD.useflag=0 THEN NULL ELSE OLD.barcode END,
    CASE WHEN OLD.useflag=0 THEN NULL ELSE OLD.remark END;
  INSERT INTO sys_goodssearch (rowid,
    tablecode, name, namecode, goodsmodal, providerno, barcode, remark, stopped_tablecode, stopped_name, stopped_namecode, stopped_goodsmodal, stopped_providerno, stopped_barcode, stopped_remark)
  SELECT * FROM sys_goodssearchtexts WHERE goodsid=NEW.goodsid;
END;

-- The bills of a sample's lines, found from the index alone.
CREATE INDEX IF NOT EXISTS ix_inoutdetail_goods_inout ON st_inoutdetail(goodsid, inoutid);
