/*
 * Maps the integer codes stored in a grid configuration row to what the grid uses: an editor class
 * name, a column kind, a summary kind and a summary position. The editor table is indexed by the
 * d_colproperties code, and both editor lookups share one range check, so a code outside 0..8
 * gives an empty name and ColumnKind::Default. Summary kinds use their own six-entry table, and
 * positions only tell code 1 apart from every other code.
 */
#include "GridCfgCodes.h"

#include <array>

namespace {

struct EditorKind {
    const char *className;
    ColumnKind kind;
};

// The array index is the code, so entries must not be reordered: code 4 gives
// "TcxCurrencyEditProperties" and ColumnKind::Number.
constexpr std::array<EditorKind, 9> EditorKinds = {{
    {"TcxTextEditProperties", ColumnKind::Text},
    {"TcxImageProperties", ColumnKind::Image},
    {"TcxCheckBoxProperties", ColumnKind::CheckBox},
    {"TcxImageComboBoxProperties", ColumnKind::ImageCombo},
    {"TcxCurrencyEditProperties", ColumnKind::Number},
    {"TcxPopupEditProperties", ColumnKind::Popup},
    {"TcxDateEditProperties", ColumnKind::Date},
    {"TcxCalcEditProperties", ColumnKind::Calc},
    {"TcxComboBoxProperties", ColumnKind::Combo},
}};

bool isEditorCode(int code)
{
    // Negative codes fail the first test before any cast to size_t, so they never index the array.
    return code >= 0 && code < int(EditorKinds.size());
}

} // namespace

QString PropertiesClassNameOf(int code)
{
    return isEditorCode(code) ? QString::fromLatin1(EditorKinds[size_t(code)].className) : QString();
}

ColumnKind ColumnKindOf(int code)
{
    return isEditorCode(code) ? EditorKinds[size_t(code)].kind : ColumnKind::Default;
}

SummaryKind SummaryKindOf(int code)
{
    // Not the grid's own order of the kinds.
    constexpr std::array<SummaryKind, 6> kinds = {SummaryKind::Average, SummaryKind::Count, SummaryKind::Max,
                                                  SummaryKind::Min,     SummaryKind::None,  SummaryKind::Sum};
    // Example: code 5 gives Sum, while code 4 and any code from 6 up give None.
    return code >= 0 && code < int(kinds.size()) ? kinds[size_t(code)] : SummaryKind::None;
}

SummaryPosition SummaryPositionOf(int code)
{
    return code == 1 ? SummaryPosition::GroupRow : SummaryPosition::Footer;
}
