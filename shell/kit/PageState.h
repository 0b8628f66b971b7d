#pragma once

#include <QString>

// The paging of a list that reads its rows page by page: what each paging button asks for
// and what the buttons and the status panels show after a rows read. No widgets here.

// Last paging action; 0 is also a new filter or search.
enum class PageAction { First = 0, Prior = 1, Next = 2, Last = 3, All = 4 };

struct PageButtons {
    bool first = false;    // "首页"
    bool prior = false;    // "上一页"
    bool next = false;     // "下一页"
    bool last = false;     // "尾页"
    bool all = false;      // "全部"
    bool operator==(const PageButtons &) const = default;
};

// The members a paging button sets before the rows load; the page asked for is never below 1.
struct PageRequest {
    int curPage = 1;
    int pagingFlag = 1;    // 1 one page, 0 all rows
    PageAction action = PageAction::First;
    bool operator==(const PageRequest &) const = default;
};
PageRequest PageButtonRequest(PageAction button, int curPage, int pageCount);

struct PageState {
    int curPage = 1;
    PageButtons buttons;
    QString recordsText;   // "总记录：" + count
    QString pagesText;     // "总页数：" + page count
    QString pageText;      // "当前页：" + current page
};

// After every rows read, whatever its outcome (a failed read has page and record count 0).
// A button that no rule names keeps its state from before. The current page is corrected
// when a paging action overshot the pages there are, never below 1.
PageState ShowPageState(int curPage, int pageCount, PageAction action, int recordCount, PageButtons before);
QString RecordsText(int recordCount);   // "总记录：" + count
