-- Indexes for the reads clients make most, created also in databases made before
-- they were added (every statement must stay idempotent).

-- The sample list's base condition "a.useflag=0": counted from the index alone,
-- and its rows come in key order, so the sort "goodsid asc" needs no sorting.
CREATE INDEX IF NOT EXISTS ix_goods_useflag ON aa_goods(useflag);
