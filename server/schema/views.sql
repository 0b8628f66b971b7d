-- Views that the client reads. Columns computed here (not plain columns of a
-- table) get their stream types from Schema's list of computed columns.

-- The one definition of stock: lines of audited stock bills, stock-in positive and
-- stock-out negative. The movements read it; the stock per store and the samples' stock
-- are kept by the triggers of tables.sql by the same rule.
CREATE VIEW v_st_stockline AS
SELECT d.inoutdetailid, d.inoutid, d.goodsid, h.storeid,
       CASE WHEN h.billtype = 0 THEN d.qty ELSE -d.qty END AS signedqty
FROM st_inoutdetail d JOIN st_inout h ON h.inoutid = d.inoutid
WHERE h.billstate = 1 AND h.billtype IN (0, 1);

CREATE VIEW v_aa_goodslist AS
SELECT g.goodsid, g.tablecode, g.name, g.namecode, g.goodsmodal, g.providerno,
       g.goodstypeid, g.textureid, g.pareaid, g.unitid, g.brandid, g.colorid, g.companyid,
       g.pdays, g.barcode, g.storeid, g.maxstock, g.minstock, g.inprice, g.outprice, g.costprice,
       g.remark,
       g.suserdef1, g.suserdef2, g.suserdef3, g.suserdef4, g.suserdef5, g.suserdef6,
       g.suserdef7, g.suserdef8, g.suserdef9, g.suserdef10, g.suserdef11, g.suserdef12,
       g.suserdef13, g.suserdef14, g.suserdef15, g.suserdef16, g.suserdef17, g.suserdef18,
       g.fuserdef1, g.fuserdef2, g.fuserdef3, g.fuserdef4, g.fuserdef5, g.fuserdef6,
       g.duserdef1, g.duserdef2, g.duserdef3,
       g.useflag, g.printqty, g.startdate, g.updatetime, g.updateopid,
       t.name AS by_goodstype, t.levelcode AS levelcode,
       tx.name AS by_texture, tx.namecode AS by_texturecode,
       pa.name AS by_parea, pa.namecode AS by_pareacode,
       un.name AS by_goodsunit, un.namecode AS by_unitcode,
       br.name AS by_goodsbrand, br.namecode AS by_brandcode,
       co.name AS by_goodscolor, co.namecode AS by_colorcode,
       cm.name AS by_company, cm.tablecode AS by_companycode,
       st.name AS by_store,
       op.name AS by_updateop,
       (SELECT p.filename FROM aa_picfile p
         WHERE p.referbilltype = 0 AND p.refermasterid = g.goodsid AND p.showflag = 1
         ORDER BY (p.defaultflag <> 0) DESC, p.picfileid ASC LIMIT 1) AS by_filename,
       NULL AS picfile,
       g.stock AS stock,
       0 AS qty_sel,
       g.outprice AS price_sel
FROM aa_goods g
LEFT JOIN aa_goodstype t ON t.goodstypeid = g.goodstypeid
LEFT JOIN aa_texture tx ON tx.textureid = g.textureid
LEFT JOIN aa_parea pa ON pa.pareaid = g.pareaid
LEFT JOIN aa_unit un ON un.unitid = g.unitid
LEFT JOIN aa_brand br ON br.brandid = g.brandid
LEFT JOIN aa_color co ON co.colorid = g.colorid
LEFT JOIN aa_company cm ON cm.companyid = g.companyid
LEFT JOIN aa_store st ON st.storeid = g.storeid
LEFT JOIN aa_staff op ON op.staffid = g.updateopid;

-- Every column not named by_ is a column of aa_goodsmaterials: the editor sends
-- its lines' changes with the columns it read.
CREATE VIEW v_aa_goodsmaterialslist AS
SELECT m.goodsmaterialsid, m.goodsid, m.materialgoodsid, m.tablecode, m.name, m.goodsmodal,
       m.qty, m.price, m.amt, m.unitid, un.name AS by_goodsunit, m.brandid, br.name AS by_goodsbrand,
       m.colorid, co.name AS by_goodscolor, m.d_remark, m.opid, op.name AS by_op, m.opdate
FROM aa_goodsmaterials m
LEFT JOIN aa_unit un ON un.unitid = m.unitid
LEFT JOIN aa_brand br ON br.brandid = m.brandid
LEFT JOIN aa_color co ON co.colorid = m.colorid
LEFT JOIN aa_staff op ON op.staffid = m.opid;

CREATE VIEW v_aa_stafflist AS
SELECT s.staffid, s.tablecode, s.name, s.namecode, s.phone, s.birthday, s.sex, s.place,
       s.education, s.professional, s.school, s.job, s.departmentid, s.entrydate, s.leavedate,
       s.idcard, s.zip, s.adr, s.wxcode, s.e_mail, s.qq, s.remark, s.useflag, s.loginflag_p,
       s.loginflag_m, s.gly_flag, s.ywy_flag, s.idlemin, s.printwayid, s.startdate, s.updatetime,
       s.updateopid, d.name AS by_department, d.tablecode AS by_departmentcode, pw.name AS by_printway,
       op.name AS by_updateop
FROM aa_staff s
LEFT JOIN aa_department d ON d.departmentid = s.departmentid
LEFT JOIN aa_printway pw ON pw.printwayid = s.printwayid
LEFT JOIN aa_staff op ON op.staffid = s.updateopid;

CREATE VIEW v_aa_companylist AS
SELECT c.companyid, c.tablecode, c.name, c.namecode, c.phone, c.companytypeid, c.linkman,
       c.wxcode, c.zip, c.adr, c.url, c.e_mail, c.qq, c.fax, c.taxno, c.bankno, c.bank, c.remark,
       c.useflag, c.startdate, c.updatetime, c.updateopid,
       t.name AS by_companytype, t.levelcode AS levelcode, op.name AS by_updateop
FROM aa_company c
LEFT JOIN aa_companytype t ON t.companytypeid = c.companytypeid
LEFT JOIN aa_staff op ON op.staffid = c.updateopid;

CREATE VIEW v_aa_picfilelist AS
SELECT p.picfileid, p.opid, p.opdate, p.referbilltype, p.refermasterid, p.referdetailid,
       p.defaultflag, p.bm, p.username, p.filename, p.remark, p.filetype, p.filesize, p.filepath,
       p.upstatus, p.showflag, op.name AS by_op,
       CASE p.referbilltype WHEN 0 THEN g.tablecode ELSE s.tablecode END AS by_refercode,
       CASE p.referbilltype WHEN 0 THEN g.name ELSE s.name END AS by_refername
FROM aa_picfile p
LEFT JOIN aa_staff op ON op.staffid = p.opid
LEFT JOIN aa_goods g ON p.referbilltype = 0 AND g.goodsid = p.refermasterid
LEFT JOIN aa_staff s ON p.referbilltype = 1 AND s.staffid = p.refermasterid;

CREATE VIEW v_oa_callboard AS
SELECT c.callboardid, c.title, c.content, c.startdate, c.enddate, c.opdate, c.opid, c.viewcnt,
       c.updatetime, c.updateopid, op.name AS by_op, up.name AS by_updateop
FROM oa_callboard c
LEFT JOIN aa_staff op ON op.staffid = c.opid
LEFT JOIN aa_staff up ON up.staffid = c.updateopid;

CREATE VIEW v_oa_note AS
SELECT n.noteid, n.title, n.content, n.flag, n.opdate, n.opid, n.updatetime, n.updateopid,
       op.name AS by_op, up.name AS by_updateop
FROM oa_note n
LEFT JOIN aa_staff op ON op.staffid = n.opid
LEFT JOIN aa_staff up ON up.staffid = n.updateopid;

CREATE VIEW v_xt_log AS
SELECT l.logid, l.logflag, l.billid, l.loginflag, l.opid, l.opdate, l.billcode, l.opcontent,
       op.name AS by_op, op.tablecode AS by_opcode
FROM xt_log l
LEFT JOIN aa_staff op ON op.staffid = l.opid;

CREATE VIEW v_st_partstock AS
SELECT s.goodsid, nullif(s.storeid, 0) AS storeid, st.name AS by_store, s.stock
FROM sys_stock s
LEFT JOIN aa_store st ON st.storeid = s.storeid;

CREATE VIEW w_r_st_inoutdetail AS
SELECT d.inoutdetailid, d.goodsid, h.inoutid AS by_mid, h.billtype, h.billcode, h.billdate,
       h.billsource, h.billstate, h.storeid, st.name AS by_store, g.tablecode, g.name,
       g.goodsmodal, un.name AS by_goodsunit, d.qty, d.price, d.amt,
       CASE WHEN h.billtype = 0 THEN d.qty ELSE 0 END AS inqty,
       CASE WHEN h.billtype = 1 THEN d.qty ELSE 0 END AS outqty,
       s.signedqty, d.remark AS d_remark, op.name AS by_op
FROM v_st_stockline s
JOIN st_inoutdetail d ON d.inoutdetailid = s.inoutdetailid
JOIN st_inout h ON h.inoutid = d.inoutid
LEFT JOIN aa_store st ON st.storeid = h.storeid
LEFT JOIN aa_goods g ON g.goodsid = d.goodsid
LEFT JOIN aa_unit un ON un.unitid = g.unitid
LEFT JOIN aa_staff op ON op.staffid = h.opid;

-- Bills and quotations as their frames and queries read them. Every column not
-- named by_ is a column of the table, so that the frames' change lists name it.
CREATE VIEW v_st_inout AS
SELECT h.inoutid, h.billtype, h.billcode, h.billdate, h.storeid, h.inouttypeid, h.companyid,
       h.departmentid, h.salesmanid, h.linkman, h.phone, h.adr, h.remark, h.totalqty, h.totalamt,
       h.billstate, h.billsource, h.opid, h.opdate, h.empid, h.empdate, h.printqty,
       h.updatetime, h.updateopid,
       st.name AS by_store, st.namecode AS by_storecode,
       it.name AS by_inouttype, it.namecode AS by_inouttypecode,
       cm.name AS by_company, cm.namecode AS by_companynamecode,
       op.name AS by_op, op.tablecode AS by_opcode,
       dp.name AS by_department, dp.tablecode AS by_departmentcode,
       sm.name AS by_salesman, sm.tablecode AS by_salesmancode,
       em.name AS by_emp, em.tablecode AS by_empcode,
       up.name AS by_updateop
FROM st_inout h
LEFT JOIN aa_store st ON st.storeid = h.storeid
LEFT JOIN aa_inouttype it ON it.inouttypeid = h.inouttypeid
LEFT JOIN aa_company cm ON cm.companyid = h.companyid
LEFT JOIN aa_staff op ON op.staffid = h.opid
LEFT JOIN aa_department dp ON dp.departmentid = h.departmentid
LEFT JOIN aa_staff sm ON sm.staffid = h.salesmanid
LEFT JOIN aa_staff em ON em.staffid = h.empid
LEFT JOIN aa_staff up ON up.staffid = h.updateopid;

CREATE VIEW v_st_inoutdetail AS
SELECT d.inoutdetailid, d.inoutid, d.goodsid, d.qty, d.price, d.amt, d.remark,
       g.tablecode AS by_goodsno, g.name AS by_goodsname, g.goodsmodal AS by_goodsmodal,
       un.name AS by_goodsunit, br.name AS by_goodsbrand, co.name AS by_goodscolor
FROM st_inoutdetail d
LEFT JOIN aa_goods g ON g.goodsid = d.goodsid
LEFT JOIN aa_unit un ON un.unitid = g.unitid
LEFT JOIN aa_brand br ON br.brandid = g.brandid
LEFT JOIN aa_color co ON co.colorid = g.colorid;

CREATE VIEW v_st_quotation AS
SELECT h.quotationid, h.billtype, h.billcode, h.billdate, h.companyid, h.departmentid, h.salesmanid,
       h.linkman, h.phone, h.adr, h.remark, h.totalqty, h.totalamt, h.billstate, h.billsource,
       h.opid, h.opdate, h.empid, h.empdate, h.printqty, h.updatetime, h.updateopid,
       cm.name AS by_company, cm.namecode AS by_companynamecode,
       op.name AS by_op, op.tablecode AS by_opcode,
       dp.name AS by_department, dp.tablecode AS by_departmentcode,
       sm.name AS by_salesman, sm.tablecode AS by_salesmancode,
       em.name AS by_emp, em.tablecode AS by_empcode,
       up.name AS by_updateop
FROM st_quotation h
LEFT JOIN aa_company cm ON cm.companyid = h.companyid
LEFT JOIN aa_staff op ON op.staffid = h.opid
LEFT JOIN aa_department dp ON dp.departmentid = h.departmentid
LEFT JOIN aa_staff sm ON sm.staffid = h.salesmanid
LEFT JOIN aa_staff em ON em.staffid = h.empid
LEFT JOIN aa_staff up ON up.staffid = h.updateopid;

CREATE VIEW v_st_quotationdetail AS
SELECT d.quotationdetailid, d.quotationid, d.goodsid, d.qty, d.price, d.amt, d.remark,
       g.tablecode AS by_goodsno, g.name AS by_goodsname, g.goodsmodal AS by_goodsmodal,
       un.name AS by_goodsunit, br.name AS by_goodsbrand, co.name AS by_goodscolor
FROM st_quotationdetail d
LEFT JOIN aa_goods g ON g.goodsid = d.goodsid
LEFT JOIN aa_unit un ON un.unitid = g.unitid
LEFT JOIN aa_brand br ON br.brandid = g.brandid
LEFT JOIN aa_color co ON co.colorid = g.colorid;
