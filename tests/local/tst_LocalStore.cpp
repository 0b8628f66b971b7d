/*
 * Tests the local database layer against the factory database files from the build output. Before
 * each case, init copies those files into a fresh temporary program folder, points LocalStore at
 * it, and gives the case a key folder of its own through CLIENT_KEY_DIR. cleanup closes the
 * connections the case opened. The cases cover several things: table schemas, the seeded print
 * styles, the sort orders the loaders rely on, and value constraints. They also cover per-thread
 * connections, the one-time digest upgrade of an older print file, and the server row whose access
 * code is sealed with SecretBox.
 */
#include "LocalStore.h"
#include "SecretBox.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

// The local database files as the build lays them out, copied into a fresh program folder per case.
class TestLocalStore : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> exeDir;
    // Holds the key folder for this case. It is replaced in init, so a key made in one case is
    // never seen by the next.
    std::unique_ptr<QTemporaryDir> keys;

    // Gives the pristine copy of each file under the build tree's factory folder. Cases copy from
    // it and never write to it.
    static QString builtFile(LocalFile file) {
        return QStringLiteral(TEST_BINARY_DIR "/factory/") + LocalStore::fileName(file);
    }

    static QStringList columnsOf(QSqlDatabase db, const QString &table) {
        QSqlQuery q(db);
        QStringList names;
        if (!q.exec(QStringLiteral("pragma table_info(%1)").arg(table)))
            return names;
        while (q.next())
            names << q.value(1).toString();
        return names;
    }

    // Returns the first column of the first row, or an invalid QVariant when the query fails or
    // yields no row. Callers then see 0 from toInt and an empty string from toString.
    static QVariant scalar(LocalFile file, const QString &sql) {
        QSqlQuery q(LocalStore::database(file));
        if (!q.exec(sql) || !q.next())
            return QVariant();
        return q.value(0);
    }

    // Returns false when SQLite refuses the statement. The constraint cases rely on this to see a
    // refusal.
    static bool exec(LocalFile file, const QString &sql) {
        QSqlQuery q(LocalStore::database(file));
        return q.exec(sql);
    }

private slots:
    // Replacing the unique_ptrs deletes the previous case's folders together with their files.
    void init() {
        exeDir = std::make_unique<QTemporaryDir>();
        keys = std::make_unique<QTemporaryDir>();
        // This must be set before any LocalStore call, so that sealing and opening in this case
        // use an empty key folder.
        qputenv("CLIENT_KEY_DIR", keys->path().toLocal8Bit());
        for (LocalFile file : {LocalFile::ConCfg, LocalFile::GridCfg, LocalFile::PrintCfg}) {
            QString target = exeDir->filePath(LocalStore::fileName(file));
            // The message names the source path, so a factory file missing from the build shows up
            // here.
            QVERIFY2(QFile::copy(builtFile(file), target), qPrintable(builtFile(file)));
            // Forces owner read and write on the copy, whatever mode the source had, so inserts
            // and updates in the cases are not refused by the filesystem.
            QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
        }
        // The folder is set only after all three copies exist, because opening a missing file is
        // expected to fail.
        LocalStore::setFolder(exeDir->path());
    }
    // Drops this thread's connections so none of them still points at files from the folder that
    // init is about to replace.
    void cleanup() { LocalStore::closeThreadConnections(); }

    // Column lists are compared as whole lists, so order and letter case must match the schema
    // exactly.
    void tablesHaveTheirColumns_data() {
        QTest::addColumn<LocalFile>("file");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("columns");
        QTest::newRow("srvcfg") << LocalFile::ConCfg << "srvcfg"
                                << QStringList{"srvflag", "srvname", "srvport", "srvpwd"};
        QTest::newRow("s_gridcfg") << LocalFile::GridCfg << "s_gridcfg"
            << QStringList{"recid", "staffid", "gridname", "d_colcaption", "s_truecolname", "s_bycolname",
                           "m_colcaption", "m_colwidth", "m_colno", "m_showflag", "d_colproperties",
                           "d_readonly", "d_decimalplaces", "d_coldisplayformat", "d_popupcontrolflag",
                           "d_group", "d_groupfooter", "d_groupfooterkind", "d_groupfooterposition",
                           "d_footer", "d_totalfooterkind", "d_totalfooterposition"};
        QTest::newRow("printcfg") << LocalFile::PrintCfg << "printcfg"
            << QStringList{"RecID", "PrintFile", "stylename", "DefaultName", "MydefineName", "curno",
                           "flag1", "flag2", "qty", "defaultstyle", "remark", "postop", "postaccountid",
                           "postdatetime", "filedigest"};
    }
    void tablesHaveTheirColumns() {
        QFETCH(LocalFile, file);
        QFETCH(QString, table);
        QFETCH(QStringList, columns);
        QSqlDatabase db = LocalStore::database(file);
        QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
        // The name is matched with startsWith, not equality, because the per-file name can be
        // followed by more text.
        QVERIFY(db.connectionName().startsWith(LocalStore::connectionName(file)));
        QCOMPARE(columnsOf(db, table), columns);
    }

    // The factory file ships four styles. Values are compared as strings, so it does not matter
    // whether SQLite returns them as integers or text.
    void factoryPrintStyles() {
        QSqlQuery q(LocalStore::database(LocalFile::PrintCfg));
        QVERIFY(q.exec("select PrintFile, flag1, flag2, qty, defaultstyle, DefaultName, postdatetime "
                       "from printcfg order by flag1, flag2"));
        const QList<QVariantList> expected = {
            {"Sample_barcode.fr3", 0, 0, 1, -1, "样品标签"},
            {"Sample_otherin.fr3", 1, 0, 2, -1, "入库单"},
            {"Sample_otherout.fr3", 1, 1, 2, -1, "出库单"},
            {"Sample_quotation.fr3", 1, 2, 2, -1, "报价单"},
        };
        for (const QVariantList &row : expected) {
            QVERIFY(q.next());
            for (int i = 0; i < row.size(); ++i)
                QCOMPARE(q.value(i).toString(), row[i].toString());
            // Column 6 is postdatetime, which the six-value rows above do not cover. Every seeded
            // row must have it null.
            QVERIFY(q.isNull(6));   // never uploaded
        }
        QVERIFY(!q.next());
    }

    // The new row sits in the same flag1=1, flag2=0 group as the seeded in-stock style and has
    // curno 0. Because defaultstyle is sorted first, the seeded row marked -1 still comes out on
    // top.
    void defaultStyleSortsFirst() {
        QVERIFY(exec(LocalFile::PrintCfg, QStringLiteral(
            "insert into printcfg (PrintFile, stylename, curno, flag1, flag2, defaultstyle) "
            "values ('st_otherin0.fr3', 'A', 0, 1, 0, %1)").arg(LocalStore::accessBool(false))));
        QCOMPARE(scalar(LocalFile::PrintCfg, "select PrintFile from printcfg where flag1=1 and flag2=0 "
                                             "order by defaultstyle,curno asc").toString(),
                 QStringLiteral("Sample_otherin.fr3"));
    }

    // The seeded defaultstyle holds -1 yet refuses 1, while m_showflag takes 0 and 1 (used below)
    // yet refuses -1. Each yes/no column therefore keeps its own pair of values.
    void yesNoColumnsRefuseOtherValues_data() {
        QTest::addColumn<LocalFile>("file");
        QTest::addColumn<QString>("sql");
        QTest::newRow("defaultstyle 1") << LocalFile::PrintCfg << "update printcfg set defaultstyle=1";
        QTest::newRow("m_showflag -1") << LocalFile::GridCfg
                                       << "insert into s_gridcfg (gridname, m_showflag) values ('g', -1)";
    }
    void yesNoColumnsRefuseOtherValues() {
        QFETCH(LocalFile, file);
        QFETCH(QString, sql);
        QVERIFY(!exec(file, sql));
    }

    // Rows are inserted out of order. Sorting by m_showflag then m_colno gives h first (showflag
    // 0), then b (colno 2), then a (colno 3). Two rows have m_showflag=1.
    void gridConfigOrdersAsTheLoadersAsk() {
        QVERIFY(exec(LocalFile::GridCfg, "insert into s_gridcfg (gridname, s_truecolname, m_colno, m_showflag) values "
                                         "('测试表格', 'b', 2, 1), ('测试表格', 'h', 1, 0), ('测试表格', 'a', 3, 1)"));
        QSqlQuery q(LocalStore::database(LocalFile::GridCfg));
        QVERIFY(q.exec("select s_truecolname from s_gridcfg where gridname='测试表格' order by m_showflag asc,m_colno asc"));
        QStringList order;
        while (q.next())
            order << q.value(0).toString();
        QCOMPARE(order, (QStringList{"h", "b", "a"}));
        QCOMPARE(scalar(LocalFile::GridCfg, "select count(*) from s_gridcfg where gridname='测试表格' and m_showflag=1").toInt(), 2);
    }

    // SQLite would normally create an empty file when opening a missing path. Here the open must
    // fail with an error and leave no file behind.
    void missingFileIsNotCreated() {
        QVERIFY(QFile::remove(exeDir->filePath("cltgridcfg.mdb")));
        QSqlDatabase db = LocalStore::database(LocalFile::GridCfg);
        QVERIFY(!db.isOpen());
        QVERIFY(!db.lastError().text().isEmpty());
        QVERIFY(!QFile::exists(exeDir->filePath("cltgridcfg.mdb")));
    }

    // The folder name contains a space, '#', '%', '?' and Chinese characters, all of which would
    // carry meaning in a URI. The path must reach the file unchanged.
    void folderWithBlanksAndChinese() {
        QString odd = exeDir->filePath(QStringLiteral("程序 #1%?"));
        QVERIFY(QDir().mkpath(odd));
        QVERIFY(QFile::copy(builtFile(LocalFile::ConCfg), odd + "/cltconcfg.mdb"));
        LocalStore::setFolder(odd);
        QVERIFY(LocalStore::database(LocalFile::ConCfg).isOpen());
        // An empty string from saveServerConfig means the save succeeded.
        QCOMPARE(LocalStore::saveServerConfig({0, "10.0.0.1", 6051, QString()}), QString());
        LocalStore::setFolder(exeDir->path());
        // After switching back, the main folder's file has no row, which shows the save went to
        // the odd folder's copy.
        QVERIFY(!LocalStore::loadServerConfig().row);   // the folder's own file, still empty
    }

    // The same thread gets the same connection twice. Each worker thread must get its own open
    // connection, and that connection must be gone once the thread ends.
    void oneConnectionPerThread() {
        const QString mine = LocalStore::database(LocalFile::PrintCfg).connectionName();
        QCOMPARE(LocalStore::database(LocalFile::PrintCfg).connectionName(), mine);

        struct Outcome { QString name; int inserted = 0; bool open = false; };
        Outcome outcomes[2];
        // Each thread writes only to its own Outcome element, so the two threads share no result
        // state.
        auto work = [](Outcome *out, int base) {
            QSqlDatabase db = LocalStore::database(LocalFile::PrintCfg);
            out->open = db.isOpen();
            out->name = db.connectionName();
            for (int i = 0; i < 50; ++i) {
                QSqlQuery q(db);
                q.prepare("insert into printcfg (PrintFile, curno) values (?, ?)");
                // The bases 100 and 200 give distinct names, t100–t149 and t200–t249, so no insert
                // collides with another.
                q.addBindValue(QStringLiteral("t%1.fr3").arg(base + i));
                q.addBindValue(base + i);
                if (q.exec())
                    ++out->inserted;
            }
        };
        std::unique_ptr<QThread> a(QThread::create(work, &outcomes[0], 100));
        std::unique_ptr<QThread> b(QThread::create(work, &outcomes[1], 200));
        a->start();
        b->start();
        // Waits up to 30 seconds per thread. A timeout fails the case instead of hanging it.
        QVERIFY(a->wait(30000) && b->wait(30000));

        for (const Outcome &o : outcomes) {
            QVERIFY(o.open);
            QCOMPARE(o.inserted, 50);
            QVERIFY(o.name != mine);
            // Checks that a connection opened on a worker thread is removed from Qt's connection
            // list once that thread finishes.
            QVERIFY2(!QSqlDatabase::connectionNames().contains(o.name), "a finished thread's connection stays");
        }
        QVERIFY(outcomes[0].name != outcomes[1].name);
        // The count is the 4 seeded rows plus 50 from each thread: 4 + 50 + 50 = 104.
        QCOMPARE(scalar(LocalFile::PrintCfg, "select count(*) from printcfg").toInt(), 104);
    }

    // A print configuration from before the digests: it gets the column once, each row the digest
    // of its file as it then is, and keeps its rows; two threads opening it at once upgrade it once.
    void olderPrintFileTakesTheDigestsOfItsFiles() {
        const QString path = exeDir->filePath(LocalStore::fileName(LocalFile::PrintCfg));
        // Removes the factory file so it can be rebuilt with the older layout, which has no
        // filedigest column and no user_version.
        QVERIFY(QFile::remove(path));
        {
            // Uses a plain QSQLITE connection that bypasses LocalStore, so the old schema is
            // written exactly as given. The block ends the database and query objects before
            // removeDatabase runs.
            QSqlDatabase old = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("old"));
            old.setDatabaseName(path);
            QVERIFY(old.open());
            QSqlQuery q(old);
            QVERIFY(q.exec("create table printcfg (RecID integer primary key autoincrement, PrintFile text not null "
                           "default '', stylename text not null default '', postdatetime datetime)"));
            QVERIFY(q.exec("insert into printcfg (PrintFile, stylename, postdatetime) values "
                           "('kept.fr3', '标签', '2024-05-06 12:00:00'), ('gone.fr3', '出库单', null)"));
        }
        // This call must come after the scope above closes. Otherwise Qt reports that the
        // connection is still in use.
        QSqlDatabase::removeDatabase(QStringLiteral("old"));
        // Digests are taken from Print/<PrintFile>. kept.fr3 gets a file there, while gone.fr3 has
        // none and should get an empty digest.
        QVERIFY(QDir().mkpath(exeDir->filePath("Print")));
        const QByteArray template_ = "<TfrxReport/>";
        QFile file(exeDir->filePath("Print/kept.fr3"));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(template_) == template_.size());
        file.close();

        // Both threads open the old file at once. The checks below then show that the upgrade ran
        // a single time.
        auto open = [] { QVERIFY(LocalStore::database(LocalFile::PrintCfg).isOpen()); };
        std::unique_ptr<QThread> a(QThread::create(open));
        std::unique_ptr<QThread> b(QThread::create(open));
        a->start();
        b->start();
        QVERIFY(a->wait(30000) && b->wait(30000));

        // A user_version of 1 marks the file as upgraded.
        QCOMPARE(scalar(LocalFile::PrintCfg, "pragma user_version").toInt(), 1);
        QCOMPARE(scalar(LocalFile::PrintCfg, "select filedigest from printcfg where PrintFile='kept.fr3'").toString(),
                 LocalStore::printFileDigest(template_));
        QCOMPARE(scalar(LocalFile::PrintCfg, "select filedigest from printcfg where PrintFile='gone.fr3'").toString(),
                 QString());
        // Concatenating the two columns checks in one query that the old columns kept their values
        // through the upgrade.
        QCOMPARE(scalar(LocalFile::PrintCfg, "select stylename||postdatetime from printcfg where PrintFile='kept.fr3'")
                     .toString(), QStringLiteral("标签2024-05-06 12:00:00"));
        // Later edits do not move the digest: it is taken once.
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("<TfrxReport edited=\"1\"/>") > 0);
        file.close();
        // The connections are closed so the next read opens the file afresh. The unchanged digest
        // then shows the upgrade did not run again on the edited file.
        LocalStore::closeThreadConnections();
        QCOMPARE(scalar(LocalFile::PrintCfg, "select filedigest from printcfg where PrintFile='kept.fr3'").toString(),
                 LocalStore::printFileDigest(template_));
    }

    // Starts from an empty srvcfg. Two saves leave one row, holding the second save's values. The
    // stored code is sealed with the enc1: prefix and is returned in clear by loadServerConfig.
    void serverConfigIsStoredProtected() {
        // row is tested for presence before it is dereferenced. It is empty while the table has no
        // row.
        QVERIFY(!LocalStore::loadServerConfig().row);
        QCOMPARE(LocalStore::saveServerConfig({0, "192.168.1.5", 6051, "访问码x"}), QString());
        QCOMPARE(LocalStore::saveServerConfig({2, "mox-account", 7000, "code2"}), QString());

        QCOMPARE(scalar(LocalFile::ConCfg, "select count(*) from srvcfg").toInt(), 1);
        QString stored = scalar(LocalFile::ConCfg, "select srvpwd from srvcfg").toString();
        QVERIFY(stored.startsWith("enc1:"));
        QVERIFY(!stored.contains("code2"));

        LocalStore::ServerConfigLoad load = LocalStore::loadServerConfig();
        QVERIFY(load.error.isEmpty() && load.warning.isEmpty());
        QVERIFY(load.row);
        QCOMPARE(load.row->srvflag, 2);
        QCOMPARE(load.row->srvname, QStringLiteral("mox-account"));
        QCOMPARE(load.row->srvport, 7000);
        QCOMPARE(load.row->srvpwd, QStringLiteral("code2"));
    }

    // A row saved earlier with a clear-text code still loads. Saving that loaded row back rewrites
    // the code in sealed form, and it still loads as "plain".
    void legacyClearCodeReadThenProtected() {
        QVERIFY(exec(LocalFile::ConCfg, "insert into srvcfg values (1, 'srv.example', 6051, 'plain')"));
        LocalStore::ServerConfigLoad load = LocalStore::loadServerConfig();
        QVERIFY(load.row);
        QCOMPARE(load.row->srvpwd, QStringLiteral("plain"));
        QVERIFY(LocalStore::saveServerConfig(*load.row).isEmpty());
        QVERIFY(scalar(LocalFile::ConCfg, "select srvpwd from srvcfg").toString().startsWith("enc1:"));
        QCOMPARE(LocalStore::loadServerConfig().row->srvpwd, QStringLiteral("plain"));
    }

    // The key folder is switched after saving, so the sealed code can no longer be opened. The
    // load reports a warning, not an error, and keeps the other fields while leaving srvpwd empty.
    void lostKeyLeavesTheRowUsable() {
        QVERIFY(LocalStore::saveServerConfig({0, "127.0.0.1", 6051, "abc"}).isEmpty());
        QTemporaryDir otherKeys;
        qputenv("CLIENT_KEY_DIR", otherKeys.path().toLocal8Bit());
        LocalStore::ServerConfigLoad load = LocalStore::loadServerConfig();
        QVERIFY(load.error.isEmpty());
        QVERIFY(!load.warning.isEmpty());
        QVERIFY(load.row);
        QCOMPARE(load.row->srvname, QStringLiteral("127.0.0.1"));
        QVERIFY(load.row->srvpwd.isEmpty());
    }

    // The table holds at most one row, so SQLite refuses a second insert.
    void secondRowIsRefused() {
        QVERIFY(exec(LocalFile::ConCfg, "insert into srvcfg values (0, 'a', 1, '')"));
        QVERIFY(!exec(LocalFile::ConCfg, "insert into srvcfg values (0, 'b', 2, '')"));
    }

    // With the file gone, both load and save report an error instead of creating the file.
    void missingFileFailsTheServerConfig() {
        QVERIFY(QFile::remove(exeDir->filePath("cltconcfg.mdb")));
        QVERIFY(!LocalStore::loadServerConfig().error.isEmpty());
        QVERIFY(!LocalStore::saveServerConfig({0, "x", 1, "y"}).isEmpty());
    }
};

// Runs the cases without a GUI application object. The moc include is needed because the Q_OBJECT
// class is declared in this source file.
QTEST_GUILESS_MAIN(TestLocalStore)
#include "tst_LocalStore.moc"
