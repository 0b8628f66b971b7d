-- Indexes for the reads clients make most.

-- The sample list's base condition "a.useflag=0": counted from the index alone,
-- and its rows come in key order, so the sort "goodsid asc" needs no sorting.
CREATE INDEX ix_goods_useflag ON aa_goods(useflag);
