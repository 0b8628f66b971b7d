#pragma once

#include "JsonWriter.h"
#include "Requests.h"

#include <QDate>

// A stock-in bill of one line of goodsId, saved by operator opId as the bill frame saves it; a
// sample that does not exist makes the server refuse it.
inline JsonObject OneLineStockInBill(const QString &remark, int opId, int goodsId = 3)
{
    JsonObject b = CommonBody();
    b.add("modalflag", "1").add("billflag", 0).add("updateflag", 1).add("tbid", 0).add("masterpk", "inoutid")
        .add("masterfldname", "billsource,billdate,opid,billtype,storeid,inouttypeid,remark,totalqty,totalamt")
        .add("masterfldcontent", QStringLiteral("0,'%1',%2,0,1,1,'%3',2,20")
                                     .arg(QDate::currentDate().toString(Qt::ISODate)).arg(opId).arg(remark))
        .add("passflag", 0).add("tbcnt", "1").add("picfilecnt", "0").add("billid", "").add("detailtbname0", "st_inoutdetail")
        .add("insertcnt0", 1)
        .addArray("insertdata0", {"goodsid,qty,price,amt,remark", QStringLiteral("%1,2,10,20,''").arg(goodsId),
                                  "inoutdetailid=0", "", "inoutdetailid"})
        .add("editcnt0", 0).add("delcnt0", 0);
    return b;
}
