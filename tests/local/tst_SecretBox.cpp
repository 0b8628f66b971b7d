/*
 * Tests SecretBox sealing and the remembered login kept in an INI file, with a fresh key folder
 * and work folder for each case. SecretBox::protect turns text into an "enc1:" value and creates a
 * private 32-byte key file in the CLIENT_KEY_DIR folder; reveal opens such values and passes
 * through values without the prefix unchanged. writeRememberedLogin and readRememberedLogin store
 * five fields under the [Other] section with CRLF lines and a sealed password. Reading falls back
 * to defaults when the file or a value is missing or unreadable. The IniFile cases check that a
 * value cannot inject lines and that new keys land in their own section.
 */
#include "IniFile.h"
#include "RememberedLogin.h"
#include "SecretBox.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

// Secrets and the remembered login, each case under a key folder of its own.
class TestLocalSecretBox : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> keys;
    // Holds config.ini for the login and IniFile cases.
    std::unique_ptr<QTemporaryDir> work;

    QString iniPath() const { return work->filePath(QStringLiteral("config.ini")); }
    // Returns an empty array when the file cannot be opened, which the byte comparisons then
    // reject.
    QByteArray fileBytes(const QString &path) const {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Writes exact bytes, so cases can set up a BOM, CRLF lines and other layouts directly.
    void writeFile(const QString &path, const QByteArray &bytes) const {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

private slots:
    void init() {
        keys = std::make_unique<QTemporaryDir>();
        work = std::make_unique<QTemporaryDir>();
        // Points at a cfg subfolder that does not exist yet, so the first protect call has to
        // create the folder before it can write the key.
        qputenv("CLIENT_KEY_DIR", keys->filePath(QStringLiteral("cfg")).toLocal8Bit());
    }

    // The prefix-like case is clear text that already starts with "enc1:". It must still be
    // sealed, and must come back unchanged.
    void roundTrip_data() {
        QTest::addColumn<QString>("clear");
        QTest::newRow("ascii") << QStringLiteral("s3cret pass");
        QTest::newRow("chinese") << QStringLiteral("密码：星禾");
        QTest::newRow("prefix-like") << QStringLiteral("enc1:not really");
        QTest::newRow("long") << QString(500, u'x');
    }
    void roundTrip() {
        QFETCH(QString, clear);
        SecretBox::Result sealed = SecretBox::protect(clear);
        QVERIFY2(sealed.ok, qPrintable(sealed.error));
        QVERIFY(sealed.text.startsWith(QLatin1String("enc1:")));
        // The clear text must not appear anywhere in the sealed value.
        QVERIFY(!sealed.text.contains(clear));
        SecretBox::Result opened = SecretBox::reveal(sealed.text);
        QVERIFY2(opened.ok, qPrintable(opened.error));
        QCOMPARE(opened.text, clear);
    }

    // Sealing the same text twice gives different values, and either value opens to the same text.
    void sameTextSealsDifferently() {
        QString a = SecretBox::protect(QStringLiteral("abc")).text;
        QString b = SecretBox::protect(QStringLiteral("abc")).text;
        QVERIFY(a != b);
        QCOMPARE(SecretBox::reveal(b).text, QStringLiteral("abc"));
    }

    // Empty text stays empty without sealing, and no key file is made for it.
    void emptyStaysEmpty() {
        SecretBox::Result sealed = SecretBox::protect(QString());
        QVERIFY(sealed.ok);
        QVERIFY(sealed.text.isEmpty());
        QVERIFY(!QFile::exists(SecretBox::keyFilePath()));
    }

    // Values without the prefix, including an empty one, come back as they are with ok set, so
    // clear codes saved earlier still load.
    void legacyClearValueReadUnchanged_data() {
        QTest::addColumn<QString>("stored");
        QTest::newRow("plain") << QStringLiteral("oldpass");
        QTest::newRow("chinese") << QStringLiteral("旧密码");
        QTest::newRow("empty") << QString();
    }
    void legacyClearValueReadUnchanged() {
        QFETCH(QString, stored);
        SecretBox::Result opened = SecretBox::reveal(stored);
        QVERIFY(opened.ok);
        QCOMPARE(opened.text, stored);
    }

    // Sealing creates the key file. stat then shows permission bits 0600 and a size of 32 bytes.
    void keyFileIsPrivate() {
        QVERIFY(SecretBox::protect(QStringLiteral("x")).ok);
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(SecretBox::keyFilePath()).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0600));
        QCOMPARE(st.st_size, off_t(32));
    }

    // These values fail in three ways: bad base64, too few bytes to hold a sealed value, and
    // nothing after the prefix.
    void brokenValuesFail_data() {
        QTest::addColumn<QString>("stored");
        QTest::newRow("not base64") << QStringLiteral("enc1:***");
        QTest::newRow("too short") << QStringLiteral("enc1:AAAA");
        QTest::newRow("prefix only") << QStringLiteral("enc1:");
    }
    void brokenValuesFail() {
        QFETCH(QString, stored);
        // A key is made first, so the failure comes from the value itself and not from a missing
        // key.
        QVERIFY(SecretBox::protect(QStringLiteral("make a key")).ok);
        SecretBox::Result opened = SecretBox::reveal(stored);
        QVERIFY(!opened.ok);
        QVERIFY(opened.text.isEmpty());
        QVERIFY(!opened.error.isEmpty());
    }

    // Strips the five-character "enc1:" prefix, flips the low bit of the last decoded byte, and
    // re-encodes the result. Reveal must detect the change and fail.
    void tamperedValueFails() {
        QString sealed = SecretBox::protect(QStringLiteral("secret")).text;
        QByteArray raw = QByteArray::fromBase64(sealed.mid(5).toLatin1());
        raw[raw.size() - 1] = char(raw[raw.size() - 1] ^ 1);
        QVERIFY(!SecretBox::reveal(QStringLiteral("enc1:") + QString::fromLatin1(raw.toBase64())).ok);
    }

    // Sealed under one key folder and opened under another, the value must fail to open.
    void otherKeyCannotOpen() {
        QString sealed = SecretBox::protect(QStringLiteral("secret")).text;
        QTemporaryDir other;
        qputenv("CLIENT_KEY_DIR", other.path().toLocal8Bit());
        SecretBox::Result opened = SecretBox::reveal(sealed);
        QVERIFY(!opened.ok);
        QVERIFY(!QFile::exists(SecretBox::keyFilePath()));   // reading never makes a key
    }

    // Expects exact key=value lines in UTF-8 with CRLF endings. The comma in dbname is written
    // unquoted, and the password appears only in enc1: form.
    void rememberedLoginRoundTrip() {
        RememberedLogin login{12, QStringLiteral("星禾,测试账套"), 7, QStringLiteral("张三"), QStringLiteral("密码123")};
        QCOMPARE(writeRememberedLogin(iniPath(), login), QString());
        QByteArray bytes = fileBytes(iniPath());
        QVERIFY(bytes.contains("[Other]\r\n"));
        QVERIFY(bytes.contains("dbid=12\r\n"));
        QVERIFY(bytes.contains(QStringLiteral("dbname=星禾,测试账套\r\n").toUtf8()));
        QVERIFY(bytes.contains(QStringLiteral("myname=张三\r\n").toUtf8()));
        QVERIFY(bytes.contains("mypwd=enc1:"));
        QVERIFY(!bytes.contains(QStringLiteral("密码123").toUtf8()));

        RememberedLoginRead read = readRememberedLogin(iniPath());
        QCOMPARE(read.warning, QString());
        QCOMPARE(read.login.dbid, 12);
        QCOMPARE(read.login.dbname, login.dbname);
        QCOMPARE(read.login.myid, 7);
        QCOMPARE(read.login.myname, login.myname);
        QCOMPARE(read.login.mypwd, login.mypwd);
    }

    // Writing a default login rewrites every key. It leaves exactly these bytes, and an empty
    // password is stored empty.
    void forgottenLoginWritesDefaults() {
        QVERIFY(writeRememberedLogin(iniPath(), {3, QStringLiteral("甲"), 4, QStringLiteral("乙"), QStringLiteral("p")}).isEmpty());
        QVERIFY(writeRememberedLogin(iniPath(), RememberedLogin()).isEmpty());
        QByteArray bytes = fileBytes(iniPath());
        QCOMPARE(bytes, QByteArray("[Other]\r\ndbid=0\r\ndbname=\r\nmyid=0\r\nmyname=\r\nmypwd=\r\n"));
    }

    // A missing file is not an error: it reads as defaults with no warning.
    void missingFileReadsDefaults() {
        RememberedLoginRead read = readRememberedLogin(iniPath());
        QCOMPARE(read.warning, QString());
        QCOMPARE(read.login.dbid, 0);
        QCOMPARE(read.login.myid, 0);
        QVERIFY(read.login.dbname.isEmpty() && read.login.myname.isEmpty() && read.login.mypwd.isEmpty());
    }

    // The legacy file has a BOM, an extra [Main] section, a lowercase [other] section and spaces
    // around "DBID =". These are all read, while the non-numeric myid falls back to 0.
    void legacyFileReadAsItIs() {
        writeFile(iniPath(), QByteArray("\xEF\xBB\xBF")
                                 + QStringLiteral("[Main]\r\nlang=chs\r\n\r\n[other]\r\nDBID = 5\r\ndbname=总账,一\r\n"
                                                  "myid=abc\r\nmyname=李四\r\nmypwd=clear pw\r\n").toUtf8());
        RememberedLoginRead read = readRememberedLogin(iniPath());
        QCOMPARE(read.login.dbid, 5);
        QCOMPARE(read.login.dbname, QStringLiteral("总账,一"));
        QCOMPARE(read.login.myid, 0);   // not a number: the default
        QCOMPARE(read.login.myname, QStringLiteral("李四"));
        QCOMPARE(read.login.mypwd, QStringLiteral("clear pw"));

        // Writing back protects the password and keeps the other section.
        QVERIFY(writeRememberedLogin(iniPath(), read.login).isEmpty());
        // After writing back, the [Main] lines are still present and the clear password is gone.
        // There is exactly one mypwd= key, so the lowercase section was updated rather than
        // duplicated.
        QByteArray bytes = fileBytes(iniPath());
        QVERIFY(bytes.contains("[Main]\r\nlang=chs\r\n"));
        QVERIFY(!bytes.contains("clear pw"));
        QCOMPARE(bytes.count("mypwd="), 1);
        QCOMPARE(readRememberedLogin(iniPath()).login.mypwd, QStringLiteral("clear pw"));
    }

    // An enc1: value that cannot be opened leaves mypwd empty and sets a warning, while dbid is
    // still read.
    void unreadablePasswordLeavesTheRest() {
        writeFile(iniPath(), "[Other]\r\ndbid=2\r\nmypwd=enc1:garbage!!\r\n");
        RememberedLoginRead read = readRememberedLogin(iniPath());
        QCOMPARE(read.login.dbid, 2);
        QVERIFY(read.login.mypwd.isEmpty());
        QVERIFY(!read.warning.isEmpty());
    }

    // The CR and LF in the value each become a space, giving "x  myid=99". This keeps the value on
    // one line, so no myid key appears.
    void lineBreaksCannotAddKeys() {
        IniFile ini;
        ini.setValue(QStringLiteral("Other"), QStringLiteral("myname"), QStringLiteral("x\r\nmyid=99"));
        QVERIFY(ini.save(iniPath()));
        QVERIFY(ini.load(iniPath()));
        QCOMPARE(ini.value(QStringLiteral("Other"), QStringLiteral("myid")), QString());
        QCOMPARE(ini.value(QStringLiteral("Other"), QStringLiteral("myname")), QStringLiteral("x  myid=99"));
    }

    // The new key is placed after the last key of [Other], before the blank line and [Next], not
    // at the end of the file.
    void newKeyGoesIntoItsSection() {
        writeFile(iniPath(), "[Other]\r\ndbid=1\r\n\r\n[Next]\r\na=b\r\n");
        IniFile ini;
        QVERIFY(ini.load(iniPath()));
        ini.setValue(QStringLiteral("Other"), QStringLiteral("myid"), QStringLiteral("3"));
        QVERIFY(ini.save(iniPath()));
        QCOMPARE(fileBytes(iniPath()), QByteArray("[Other]\r\ndbid=1\r\nmyid=3\r\n\r\n[Next]\r\na=b\r\n"));
    }
};

// Runs the cases without a GUI application object. The moc include is needed for the Q_OBJECT
// class declared in this file.
QTEST_GUILESS_MAIN(TestLocalSecretBox)
#include "tst_SecretBox.moc"
