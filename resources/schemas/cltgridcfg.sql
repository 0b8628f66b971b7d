-- Factory grid columns: one row set per grid name, used when the server has none for the operator.
-- Flags are 0/1 here: the loaders select "m_showflag=1" and list hidden rows first with
-- "order by m_showflag asc".
CREATE TABLE s_gridcfg (
  recid                 INTEGER PRIMARY KEY AUTOINCREMENT,
  staffid               INTEGER NOT NULL DEFAULT 0,
  gridname              TEXT    NOT NULL,
  d_colcaption          TEXT    NOT NULL DEFAULT '',
  s_truecolname         TEXT    NOT NULL DEFAULT '',
  s_bycolname           TEXT    NOT NULL DEFAULT '',
  m_colcaption          TEXT    NOT NULL DEFAULT '',
  m_colwidth            INTEGER NOT NULL DEFAULT 100,
  m_colno               INTEGER NOT NULL DEFAULT 0,
  m_showflag            BOOLEAN NOT NULL DEFAULT 1 CHECK (m_showflag IN (0, 1)),
  d_colproperties       INTEGER NOT NULL DEFAULT 0,
  d_readonly            BOOLEAN NOT NULL DEFAULT 0 CHECK (d_readonly IN (0, 1)),
  d_decimalplaces       INTEGER NOT NULL DEFAULT 0,
  d_coldisplayformat    TEXT    NOT NULL DEFAULT '',
  d_popupcontrolflag    INTEGER NOT NULL DEFAULT 0,
  d_group               BOOLEAN NOT NULL DEFAULT 0 CHECK (d_group IN (0, 1)),
  d_groupfooter         BOOLEAN NOT NULL DEFAULT 0 CHECK (d_groupfooter IN (0, 1)),
  d_groupfooterkind     INTEGER NOT NULL DEFAULT 4,
  d_groupfooterposition INTEGER NOT NULL DEFAULT 0,
  d_footer              BOOLEAN NOT NULL DEFAULT 0 CHECK (d_footer IN (0, 1)),
  d_totalfooterkind     INTEGER NOT NULL DEFAULT 4,
  d_totalfooterposition INTEGER NOT NULL DEFAULT 0
);

CREATE INDEX s_gridcfg_grid ON s_gridcfg (gridname, m_colno);
