// libFuzzer harness of the template reader with layout: any bytes are either
// refused with a message or read into a template whose unchanged save gives the
// same bytes back, that loads again, and that lays out with empty data sets and
// with three rows in each.

#include "LayoutEngine.h"
#include "MemTable.h"
#include "TemplateFile.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>

namespace {

void fail(const char *what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

struct Fixture {
    MemTable rows;
    ReportFunctions functions;
    ReportData empty;
    ReportData filled;

    Fixture()
    {
        rows.addField(FieldDef{QStringLiteral("id"), FieldType::Int32});
        rows.open();
        for (int i = 1; i <= 3; ++i)
            rows.appendLoadedRow({QVariant(i)});
        for (int i = 0; i < ReportData::kCount; ++i)
            filled.bind(i, &rows);
    }
};

// The layout's own bounds on rows and pages are tested elsewhere; runs stay short here.
void boundRows(ReportTemplate &t)
{
    for (auto &page : t.pages)
        for (auto &band : page.bands)
            band.rowCount = qMin(band.rowCount, 10);
}

} // namespace

// Qt's and fontconfig's caches live until exit; they are no leak of the engine.
extern "C" const char *__asan_default_options()
{
    return "detect_leaks=0";
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);   // the layout measures text
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Fixture fixture;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    TemplateLoadResult loaded = loadTemplate(bytes);
    if (!loaded.report) {
        if (loaded.error.isEmpty())
            fail("a refused template without a message");
        return 0;
    }
    const QByteArray saved = saveTemplate(*loaded.report);
    if (saved != bytes)
        fail("an unchanged save differs from its input");
    ReportTemplate &t = *loaded.report;
    boundRows(t);
    if (!loadTemplate(saveTemplate(t)).report)
        fail("a saved template does not load again");
    const QDateTime now(QDate(2024, 3, 5), QTime(10, 0));
    layoutReport(t, fixture.empty, fixture.functions, now);
    layoutReport(t, fixture.filled, fixture.functions, now);
    return 0;
}
