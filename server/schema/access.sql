-- Server-side only: a number that grows with every change of what operators may
-- do (rights rows, administrator, use and login flags), whoever makes it, so
-- open sessions notice it on their next request.
CREATE TABLE sys_accessversion (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  version INTEGER NOT NULL
);
INSERT INTO sys_accessversion (id, version) VALUES (1, 0);

CREATE TRIGGER tr_access_rights_insert AFTER INSERT ON xt_authoritydetail
BEGIN UPDATE sys_accessversion SET version = version + 1; END;
CREATE TRIGGER tr_access_rights_update AFTER UPDATE ON xt_authoritydetail
BEGIN UPDATE sys_accessversion SET version = version + 1; END;
CREATE TRIGGER tr_access_rights_delete AFTER DELETE ON xt_authoritydetail
BEGIN UPDATE sys_accessversion SET version = version + 1; END;
CREATE TRIGGER tr_access_staff_update
AFTER UPDATE OF gly_flag, useflag, loginflag_p, loginflag_m, staffid ON aa_staff
BEGIN UPDATE sys_accessversion SET version = version + 1; END;
CREATE TRIGGER tr_access_staff_delete AFTER DELETE ON aa_staff
BEGIN UPDATE sys_accessversion SET version = version + 1; END;
