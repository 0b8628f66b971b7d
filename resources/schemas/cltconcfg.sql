-- Connection settings: at most one row, the server the client last reached.
-- srvpwd holds the access code protected ("enc1:" + Base64); the file ships with no row,
-- so the first connection test uses the start-up defaults.
CREATE TABLE srvcfg (
  srvflag INTEGER NOT NULL DEFAULT 0,   -- 0 IP address, 1 domain name, 2 account name
  srvname TEXT NOT NULL DEFAULT '',
  srvport INTEGER NOT NULL DEFAULT 6051,
  srvpwd  TEXT NOT NULL DEFAULT ''
);

CREATE TRIGGER srvcfg_one_row BEFORE INSERT ON srvcfg
WHEN (SELECT count(*) FROM srvcfg) > 0
BEGIN
  SELECT RAISE(ABORT, 'srvcfg holds one row: update it instead');
END;
