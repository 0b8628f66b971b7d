#pragma once

#include <QtGlobal>

#include <optional>

class Database;

// A kind of bill as its tables store it: the header table, its key and its lines' table.
struct BillTables {
    const char *table;
    const char *key;
    const char *detailTable;
};

inline constexpr BillTables StockBills{"st_inout", "inoutid", "st_inoutdetail"};
inline constexpr BillTables Quotations{"st_quotation", "quotationid", "st_quotationdetail"};

// Sets the header totals (totalqty, totalamt) of bill id to the sums of its stored lines; of
// every bill of the tables when id is none. Runs inside the transaction that wrote the lines, so
// that no header ever disagrees with its lines, whatever the client sent.
void storeLineTotals(Database &db, const BillTables &bill, std::optional<qint64> id);
