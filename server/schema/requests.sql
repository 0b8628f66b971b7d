-- Server-side only: the reply of every write request sent with a RequestGuid that changed rows,
-- kept for a day, so that a repeat of the request (a client that got no answer and tries again)
-- is answered with it instead of running again. A row without a reply was carried out, but its
-- reply was not kept: the server stopped before it could, or the reply was too large, or the
-- request is one that a repeat runs again to read. Made with the write's own transaction.
-- bodydigest: of the request body, for a server that asks a repeat to send it unchanged.
CREATE TABLE IF NOT EXISTS sys_requestreply (
  requestguid TEXT PRIMARY KEY,
  accountid INTEGER NOT NULL,
  opid INTEGER NOT NULL,
  action TEXT NOT NULL,
  created DATETIME NOT NULL,
  reply BLOB,
  bodydigest BLOB
);
CREATE INDEX IF NOT EXISTS ix_requestreply_created ON sys_requestreply(created);
CREATE INDEX IF NOT EXISTS ix_requestreply_operator ON sys_requestreply(accountid, opid, created);
-- The writes whose kept reply went to keep an operator within his bound of rows: a repeat of one
-- is told that it was carried out, and never runs again. Kept for a day, as the replies are.
CREATE TABLE IF NOT EXISTS sys_requestdone (
  requestguid TEXT PRIMARY KEY,
  accountid INTEGER NOT NULL,
  opid INTEGER NOT NULL,
  action TEXT NOT NULL,
  created DATETIME NOT NULL
);
CREATE INDEX IF NOT EXISTS ix_requestdone_created ON sys_requestdone(created);
