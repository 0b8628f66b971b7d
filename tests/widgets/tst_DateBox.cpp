/*
 * Widget tests of DateBox in a real shown window. init builds a fresh window holding a date box, a
 * date-time box and a plain line edit after them, so every test starts with empty boxes in an
 * active window. Tests type real key clicks, move focus with Tab and open the calendar popup with
 * Down. They emit the calendar's clicked and activated signals directly in place of mouse picks.
 */
#include "DateBox.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QtTest>

// The shared date input: typed as the user types it, left with Tab, picked from a calendar
// that opens on the date shown or on today.
class TestWidgetsDateBox : public QObject {
    Q_OBJECT

    std::unique_ptr<QWidget> window;
    // Owned by the window's layout and replaced on each init together with the window.
    DateBox *date = nullptr;
    DateBox *moment = nullptr;
    QLineEdit *after = nullptr;

    // Null when the box's popup widget is not a QCalendarWidget.
    QCalendarWidget *calendarOf(DateBox *box) { return qobject_cast<QCalendarWidget *>(box->popupWidget()); }

private slots:
    void init() {
        window = std::make_unique<QWidget>();
        auto *layout = new QHBoxLayout(window.get());
        date = new DateBox;
        moment = new DateBox(DateBox::Kind::DateTime);
        after = new QLineEdit;
        layout->addWidget(date);
        layout->addWidget(moment);
        layout->addWidget(after);
        window->show();
        // Waiting for activation lets focus changes and key clicks reach the boxes.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }

    void typedAsTyped_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QString>("value");
        // The kind travels through the test data as an int and is turned back into a box choice in
        // the test.
        const int d = int(DateBox::Kind::Date), t = int(DateBox::Kind::DateTime);
        QTest::newRow("a date") << d << "2024-05-06" << "2024-05-06" << true << "2024-05-06";
        QTest::newRow("without leading zeros") << d << "2024-5-6" << "2024-5-6" << true << "2024-05-06";
        // An impossible date stays on screen as typed but gives no value, so the box reports it
        // unreadable.
        QTest::newRow("no such day") << d << "2021-02-30" << "2021-02-30" << false << "";
        QTest::newRow("digits only") << d << "20240506" << "20240506" << false << "";
        // The letter O is refused as typed, so "2024-O5-06" shows as "2024-5-06" and still reads
        // as 6 May.
        QTest::newRow("letters are not taken") << d << "2024-O5-06" << "2024-5-06" << true << "2024-05-06";
        QTest::newRow("empty") << d << "" << "" << true << "";
        QTest::newRow("a moment") << t << "2024-05-06 08:30:15" << "2024-05-06 08:30:15" << true << "2024-05-06 08:30:15";
        // Missing seconds are filled with :00 in the value, and the hour 8 gains its leading zero.
        QTest::newRow("without seconds") << t << "2024-05-06 8:30" << "2024-05-06 8:30" << true << "2024-05-06 08:30:00";
        QTest::newRow("a day alone") << t << "2024-05-06" << "2024-05-06" << true << "2024-05-06 00:00:00";
        QTest::newRow("no such hour") << t << "2024-05-06 25:00" << "2024-05-06 25:00" << false << "";
    }

    void typedAsTyped() {
        QFETCH(int, kind);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(bool, readable);
        QFETCH(QString, value);
        DateBox *box = kind == int(DateBox::Kind::Date) ? date : moment;
        box->setFocus();
        QTest::keyClicks(box, typed);
        QCOMPARE(box->text(), shown);
        QCOMPARE(box->isReadable(), readable);
        QCOMPARE(box->valueText(), value);
        // The date-time is valid exactly when the value text is non-empty, so the empty and
        // unreadable rows also check that no value comes out.
        QCOMPARE(box->dateTime().isValid(), !value.isEmpty());
    }

    void tabLeaves() {
        date->setFocus();
        QTest::keyClicks(date, "2024-05-06");
        // Each box takes a single Tab stop: the first Tab reaches the date-time box, the second
        // the line edit, and the typed text stays.
        QTest::keyClick(date, Qt::Key_Tab);
        QVERIFY(moment->hasFocus());
        QTest::keyClick(moment, Qt::Key_Tab);
        QVERIFY(after->hasFocus());
        QCOMPARE(date->text(), QStringLiteral("2024-05-06"));
    }

    void calendarOpensOnTodayWhenEmpty() {
        date->setFocus();
        QTest::keyClick(date, Qt::Key_Down);
        QVERIFY(date->isPopupVisible());
        // With no text the calendar opens on today.
        QCOMPARE(calendarOf(date)->selectedDate(), QDate::currentDate());
        date->hidePopup();
        // After the popup is hidden, setting 29 Feb 2020, a leap day, makes the next opening
        // select that date.
        date->setDate(QDate(2020, 2, 29));
        QTest::keyClick(date, Qt::Key_Down);
        QCOMPARE(calendarOf(date)->selectedDate(), QDate(2020, 2, 29));
    }

    void pickedDayKeepsTheTimeShown() {
        moment->setDateTime(QDateTime(QDate(2024, 5, 6), QTime(8, 30)));
        moment->setFocus();
        QTest::keyClick(moment, Qt::Key_Down);
        // Picking a day keeps 08:30 and shows it with seconds, and the popup closes.
        emit calendarOf(moment)->clicked(QDate(2024, 6, 1));
        QCOMPARE(moment->text(), QStringLiteral("2024-06-01 08:30:00"));
        QVERIFY(!moment->isPopupVisible());
        moment->clear();
        QTest::keyClick(moment, Qt::Key_Down);
        // With the box cleared there is no time to keep, so an activated day gets midnight.
        emit calendarOf(moment)->activated(QDate(2024, 6, 2));
        QCOMPARE(moment->text(), QStringLiteral("2024-06-02 00:00:00"));
        // A date-only box shows the picked day with no time.
        emit calendarOf(date)->clicked(QDate(2024, 6, 3));
        QCOMPARE(date->text(), QStringLiteral("2024-06-03"));
    }

    void invalidValueEmpties() {
        date->setText(QStringLiteral("2024-05-06"));
        // Setting an invalid date empties the text, and an empty box still counts as readable, as
        // the empty row above showed.
        date->setDate(QDate());
        QVERIFY(date->isEmpty());
        QVERIFY(date->isReadable());
        moment->setDateTime(QDateTime());
        QVERIFY(moment->isEmpty());
    }
};

QTEST_MAIN(TestWidgetsDateBox)
#include "tst_DateBox.moc"
