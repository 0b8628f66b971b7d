-- How many samples are in each use state and category, kept by the triggers below: a count whose
-- condition names only these columns (a category's subtree among them) sums these rows instead
-- of visiting its samples. A category may be null, so rows are found with IS.
CREATE TABLE IF NOT EXISTS sys_goodstypecount (
  useflag BIT,
  goodstypeid INT,
  n INT NOT NULL
);
CREATE INDEX IF NOT EXISTS ix_goodstypecount ON sys_goodstypecount(useflag, goodstypeid);
CREATE TRIGGER IF NOT EXISTS tr_goodstypecount_insert AFTER INSERT ON aa_goods
BEGIN
  INSERT INTO sys_goodstypecount (useflag, goodstypeid, n) SELECT NEW.useflag, NEW.goodstypeid, 0
   WHERE NOT EXISTS (SELECT 1 FROM sys_goodstypecount WHERE useflag IS NEW.useflag AND goodstypeid IS NEW.goodstypeid);
  UPDATE sys_goodstypecount SET n = n + 1 WHERE useflag IS NEW.useflag AND goodstypeid IS NEW.goodstypeid;
END;
CREATE TRIGGER IF NOT EXISTS tr_goodstypecount_delete AFTER DELETE ON aa_goods
BEGIN
  UPDATE sys_goodstypecount SET n = n - 1 WHERE useflag IS OLD.useflag AND goodstypeid IS OLD.goodstypeid;
END;
CREATE TRIGGER IF NOT EXISTS tr_goodstypecount_update AFTER UPDATE OF useflag, goodstypeid ON aa_goods
WHEN OLD.useflag IS NOT NEW.useflag OR OLD.goodstypeid IS NOT NEW.goodstypeid
BEGIN
  UPDATE sys_goodstypecount SET n = n - 1 WHERE useflag IS OLD.useflag AND goodstypeid IS OLD.goodstypeid;
  INSERT INTO sys_goodstypecount (useflag, goodstypeid, n) SELECT NEW.useflag, NEW.goodstypeid, 0
   WHERE NOT EXISTS (SELECT 1 FROM sys_goodstypecount WHERE useflag IS NEW.useflag AND goodstypeid IS NEW.goodstypeid);
  UPDATE sys_goodstypecount SET n = n + 1 WHERE useflag IS NEW.useflag AND goodstypeid IS NEW.goodstypeid;
END;
