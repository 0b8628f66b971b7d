/*
 * Turns a paging button into the next request and, after the read, turns the counts into the
 * corrected page, the buttons' enabled state and the three status texts.
 */
#include "PageState.h"

#include <algorithm>

PageRequest PageButtonRequest(PageAction button, int curPage, int pageCount)
{
    switch (button) {
    case PageAction::First: return {1, 1, button};
    // Prior never goes below page 1, while Next is not capped here; ShowPageState pulls it back.
    case PageAction::Prior: return {std::max(1, curPage - 1), 1, button};
    case PageAction::Next: return {curPage + 1, 1, button};
    // An empty result with pageCount 0 still asks for page 1.
    case PageAction::Last: return {std::max(1, pageCount), 1, button};
    case PageAction::All: return {1, 0, button};
    }
    return {};
}

PageState ShowPageState(int curPage, int pageCount, PageAction action, int recordCount, PageButtons before)
{
    PageButtons b = before;
    int page = curPage;
    // On page 1, First and Prior start disabled and the rest are enabled only with more than one
    // page.
    if (page == 1) {
        b.next = b.last = b.all = pageCount > 1;
        b.first = b.prior = false;
    }
    switch (action) {
    case PageAction::First:
        b.first = b.prior = false;
        b.next = b.last = pageCount > page;
        break;
    case PageAction::Prior:
        if (page <= 1) {
            b.first = b.prior = false;
            page = 1;
        }
        b.next = b.last = pageCount > page;
        break;
    case PageAction::Next:
        // E.g. Next from page 4 of 4 asked for page 5; it comes back as 4, with Next and Last off
        // and First and Prior on.
        if (page >= pageCount) {
            b.next = b.last = false;
            page = std::max(1, std::min(page, pageCount));
        }
        b.first = b.prior = page > 1;
        break;
    case PageAction::Last:
        b.next = b.last = false;
        page = std::max(1, page);
        b.first = b.prior = page > 1;
        break;
    case PageAction::All:
        b = PageButtons{};
        break;
    }
    return {page,
            b,
            RecordsText(recordCount),
            QStringLiteral("总页数：") + QString::number(pageCount),
            QStringLiteral("当前页：") + QString::number(page)};
}

QString RecordsText(int recordCount)
{
    return QStringLiteral("总记录：") + QString::number(recordCount);
}
