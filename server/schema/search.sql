-- What the usual searches of the sample list and of the bills by their samples need.
-- IF NOT EXISTS: an upgrade runs this file on a database that the schema files made before.

-- A category's subtree is a list of its categories' keys: counted from this index alone.
CREATE INDEX IF NOT EXISTS ix_goods_type ON aa_goods(useflag, goodstypeid);
-- Date ranges: the stored texts compare as the dates they are.
CREATE INDEX IF NOT EXISTS ix_goods_updatetime ON aa_goods(useflag, updatetime);

-- "like '%x%'" on the samples' searched texts: a trigram index, kept by the triggers below,
-- answers a pattern that holds a run of three characters without the scan of every sample.
CREATE VIRTUAL TABLE IF NOT EXISTS sys_goodssearch USING fts5(
  tablecode, name, namecode, goodsmodal, content='aa_goods', content_rowid='goodsid', tokenize='trigram');
CREATE TRIGGER IF NOT EXISTS tr_goodssearch_insert AFTER INSERT ON aa_goods
BEGIN
  INSERT INTO sys_goodssearch (rowid, tablecode, name, namecode, goodsmodal)
  VALUES (NEW.goodsid, NEW.tablecode, NEW.name, NEW.namecode, NEW.goodsmodal);
END;
CREATE TRIGGER IF NOT EXISTS tr_goodssearch_delete AFTER DELETE ON aa_goods
BEGIN
  INSERT INTO sys_goodssearch (sys_goodssearch, rowid, tablecode, name, namecode, goodsmodal)
  VALUES ('delete', OLD.goodsid, OLD.tablecode, OLD.name, OLD.namecode, OLD.goodsmodal);
END;
CREATE TRIGGER IF NOT EXISTS tr_goodssearch_update AFTER UPDATE OF goodsid, tablecode, name, namecode, goodsmodal ON aa_goods
BEGIN
  INSERT INTO sys_goodssearch (sys_goodssearch, rowid, tablecode, name, namecode, goodsmodal)
  VALUES ('delete', OLD.goodsid, OLD.tablecode, OLD.name, OLD.namecode, OLD.goodsmodal);
  INSERT INTO sys_goodssearch (rowid, tablecode, name, namecode, goodsmodal)
  VALUES (NEW.goodsid, NEW.tablecode, NEW.name, NEW.namecode, NEW.goodsmodal);
END;
