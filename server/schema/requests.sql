-- Server-side only: the reply of every write request sent with a RequestGuid, kept for a day,
-- so that a repeat of the request (a client that got no answer and tries again) is answered
-- with it instead of running again. A row without a reply was carried out, but the server
-- stopped before it could keep the reply. Made with the write's own transaction.
CREATE TABLE IF NOT EXISTS sys_requestreply (
  requestguid TEXT PRIMARY KEY,
  accountid INTEGER NOT NULL,
  opid INTEGER NOT NULL,
  action TEXT NOT NULL,
  created DATETIME NOT NULL,
  reply BLOB
);
CREATE INDEX IF NOT EXISTS ix_requestreply_created ON sys_requestreply(created);
