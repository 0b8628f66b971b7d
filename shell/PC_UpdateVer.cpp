/*
 * Runs the online update, from the manifest check to starting a signed updater. The dialog calls
 * StartCheck when first shown; a worker thread reads the manifest and hands the result back to the
 * UI thread, which fills the labels through UpdateCheckTextsOf and marks bold headings and links
 * in the release notes. StartDownload runs DownloadUpdater on a worker, which checks the signature
 * before saving, and FinishDownload either starts the updater through RunUpgrader (mode 2) or
 * closes the main window (mode 1). The shared UpdateCancelled flag is the only state the two
 * threads share: it tells the download to give up and whether a verified updater is waiting to
 * start.
 */
#include "PC_UpdateVer.h"

#include "ui_PC_UpdateVer.h"

#include "Clt_DM2.h"
#include "ErrorLog.h"
#include "LoginState.h"
#include "Main.h"
#include "Messages.h"
#include "Services.h"
#include "Startup.h"
#include "TextHelpers.h"
#include "WaitLoading1.h"
#include "Worker.h"

#include <QCloseEvent>
#include <QFile>
#include <QMouseEvent>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

#include <sodium.h>

#include <atomic>

// 1 unless RegisterOnlineUpdate's handlers set it before building the dialog; StartCheck and
// FinishDownload read it when their work ends.
int UpdateFormMode = 1;
// Written only on the UI thread, in StartCheck's result callback, before ShowCheckResult reads it.
UpdateManifest Manifest;
// Read once at static initialisation; StartDownload copies it for the worker, and RunUpgrader
// reads it directly.
QString UpdatePublicKey = qEnvironmentVariableIsSet("MOX_UPDATE_PUBLIC_KEY")
    ? qEnvironmentVariable("MOX_UPDATE_PUBLIC_KEY")
    : QStringLiteral("HHDfGxyXAq9v9Vm5glLx13bpnR+tbAN5liV2jyoK3KM=");

namespace {

const QString NetworkError = QStringLiteral("网络错误或更新文件不存在！");
const QString NothingReceived = QStringLiteral("暂无更新文件！");
const QString BadSignature = QStringLiteral("更新文件的签名校验失败，已放弃本次升级！");

// Written by the UI thread, read by the download thread at every chunk.
bool Cancelled()
{
    // Both helpers go through std::atomic_ref, so the download thread can poll the flag while the
    // UI thread writes it. True means no updater may be started: the dialog starts true, and only
    // StartDownload sets it false.
    return std::atomic_ref<bool>(UpdateCancelled).load();
}

void SetCancelled(bool cancelled)
{
    std::atomic_ref<bool>(UpdateCancelled).store(cancelled);
}

// QSaveFile writes into a temporary file and replaces path only on commit, so a short write leaves
// any earlier file untouched.
bool SaveWhole(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

QByteArray ReadWhole(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool IsWordCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

// A heading matches only when it is the whole line; the release-note line need only contain the
// announcement, and then its first 14 characters are made bold.
int BoldLengthOfLine(const QString &line)
{
    if (line == QStringLiteral("增加：") || line == QStringLiteral("优化：") || line == QStringLiteral("修正："))
        return 3;
    if (line == QStringLiteral("未知"))
        return 2;
    if (line.contains(QStringLiteral("正式版发布！")))
        return 14;
    return 0;
}

} // namespace

// ---- rules -------------------------------------------------------------------------------

UpdateCheckTexts UpdateCheckTextsOf(int result, const UpdateManifest &manifest, const QString &versionText,
                                    int clientBuild)
{
    UpdateCheckTexts texts;
    const QString build = QString::number(clientBuild);
    texts.oldVersion = QStringLiteral("当前版本：V") + versionText + QStringLiteral("(Build") + build + QStringLiteral(")");
    // Result 0 means no manifest could be read: the button offers a fresh check instead of an
    // upgrade.
    if (result == 0) {
        texts.newVersion = QStringLiteral("最新版本：未知");
        texts.title = build + QStringLiteral("升级内容：");
        texts.content = QStringLiteral("未知");
        texts.message = QStringLiteral("    网络错误或更新文件不存在！");
        texts.button = QStringLiteral("立即检测(&U)");
        return texts;
    }
    texts.newVersion = QStringLiteral("最新版本：V") + versionText + QStringLiteral("(Build") + manifest.title
        + QStringLiteral(")");
    texts.title = manifest.title + QStringLiteral("升级内容：");
    texts.content = manifest.content;
    texts.button = QStringLiteral("立即升级(&U)");
    // Any result other than 0 or 2 counts as up to date and disables the button, so BitBtn1Click
    // can then only recheck.
    if (result == 2) {
        texts.message = QStringLiteral("    发现新版本，请您及时升级......");
    } else {
        texts.message = QStringLiteral("    当前已经是最新版本！");
        texts.buttonEnabled = false;
    }
    return texts;
}

int WholeWordIndex(const QString &text, const QString &word)
{
    // An empty word would match at every position, so it is ruled out first.
    if (word.isEmpty())
        return -1;
    // The search moves one character on, not past the word, so overlapping occurrences are also
    // tried.
    for (qsizetype at = text.indexOf(word); at >= 0; at = text.indexOf(word, at + 1)) {
        const qsizetype end = at + word.size();
        // A boundary is needed only where the word's own edge is a word character. In "新增加：" the
        // word "增加：" is preceded by the letter "新" and begins with a letter, so it is skipped; its
        // end needs no check because "：" is not a word character.
        const bool startsWord = at == 0 || !IsWordCharacter(text[at - 1]) || !IsWordCharacter(word[0]);
        const bool endsWord = end == text.size() || !IsWordCharacter(text[end]) || !IsWordCharacter(word.back());
        if (startsWord && endsWord)
            return int(at);
    }
    return -1;
}

QList<QPair<int, int>> ReleaseNoteBoldRanges(const QString &text)
{
    QList<QPair<int, int>> ranges;
    // Lines and search text are both taken after turning CRLF into LF, so the offsets found match
    // a text that holds single line breaks.
    const QStringList lines = QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(u'\n');
    const QString flat = QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (const QString &line : lines) {
        const int length = BoldLengthOfLine(line);
        if (length == 0)
            continue;
        // Each line is searched from the start of the whole text, so a heading that appears twice
        // yields the same start both times and only its first occurrence turns bold.
        const int at = WholeWordIndex(flat, line);
        if (at >= 0)
            ranges.append({at, length});
    }
    return ranges;
}

QList<QPair<int, int>> WebAddressRanges(const QString &text)
{
    // ASCII and Chinese punctuation that ends an address is excluded; ASCII ')' and '.' are not,
    // and are trimmed below.
    static const QRegularExpression address(
        QStringLiteral("(?:https?://|www\\.)[^\\s<>\"'，。；、：！？（）【】《》“”‘’]+"),
        QRegularExpression::CaseInsensitiveOption);
    QList<QPair<int, int>> ranges;
    for (QRegularExpressionMatchIterator it = address.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        // A full stop or bracket that ends the sentence is not part of the address.
        qsizetype length = match.capturedLength();
        while (QStringLiteral(".,;:!?)").contains(text[match.capturedStart() + length - 1]))
            --length;
        ranges.append({int(match.capturedStart()), int(length)});
    }
    return ranges;
}

void MarkWebAddresses(QTextDocument *document)
{
    const QString text = document->toPlainText();
    QTextCursor cursor(document);
    for (const auto &[start, length] : WebAddressRanges(text)) {
        const QString shown = text.mid(start, length);
        QTextCharFormat link;
        link.setAnchor(true);
        link.setAnchorHref(shown.startsWith(QLatin1String("www."), Qt::CaseInsensitive) ? QStringLiteral("http://") + shown
                                                                                          : shown);
        link.setForeground(QColor(0x1f, 0x5f, 0xa8));
        link.setFontUnderline(true);
        cursor.setPosition(start);
        cursor.setPosition(start + length, QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(link);
    }
}

QString DownloadProgressText(qint64 totalBytes, qint64 receivedBytes, qint64 elapsedMs)
{
    const qint64 totalK = totalBytes / 1024;
    const qint64 gotK = receivedBytes / 1024;
    // Whole KiB per second, with elapsed at least 1 ms to avoid division by zero. Total 2048000
    // bytes, received 512000 after 2000 ms: 500 * 1000 / 2000 = 250, giving "250K/s[500K/2000K]".
    const qint64 speed = gotK * 1000 / std::max<qint64>(elapsedMs, 1);
    return QStringLiteral("%1K/s[%2K/%3K]").arg(speed).arg(gotK).arg(totalK);
}

QString UpdaterSignaturePath(const QString &programPath)
{
    return programPath + QStringLiteral(".sig");
}

bool VerifyUpdaterSignature(const QByteArray &program, const QByteArray &signature, const QString &publicKeyBase64)
{
    // Invalid Base64 or a key of the wrong length fails the size check below, so such a key never
    // verifies anything.
    const QByteArray key = QByteArray::fromBase64(publicKeyBase64.toLatin1());
    // sodium_init returns a negative value only on failure, so calling it on every check is
    // allowed; the size checks ensure the library reads exactly one key and one signature.
    if (sodium_init() < 0 || key.size() != crypto_sign_PUBLICKEYBYTES || signature.size() != crypto_sign_BYTES)
        return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(signature.constData()),
                                       reinterpret_cast<const unsigned char *>(program.constData()),
                                       quint64(program.size()),
                                       reinterpret_cast<const unsigned char *>(key.constData()))
        == 0;
}

QString DownloadUpdater(const HttpClient &client, const QString &url, const QString &path,
                        const QString &publicKeyBase64, const HttpProgress &progress)
{
    // Old program and signature are removed first, so a failed download cannot leave an earlier
    // pair for RunUpgrader to start.
    for (const QString &old : {path, UpdaterSignaturePath(path)})
        if (QFile::exists(old) && !QFile::remove(old))
            return NetworkError + QStringLiteral("无法删除旧的升级文件：") + old;
    const HttpResult program = client.get(url, progress);
    if (!program.ok) {
        WriteErrorLog(0, -1, -1, QStringLiteral("W_10001"), url + QStringLiteral(": ") + program.error);
        return NetworkError + TransportFaultText(program.fault);
    }
    // A completed request with an error status is a failure too; its body is an error page, not
    // the updater.
    if (program.status >= 400)
        return NetworkError + QStringLiteral("HTTP %1").arg(program.status);
    if (program.body.isEmpty())
        return NothingReceived;
    const HttpResult signature = client.get(url + QStringLiteral(".sig"));
    // An error page or a file changed on the way carries no valid signature.
    if (!signature.ok || signature.status >= 400
        || !VerifyUpdaterSignature(program.body, signature.body, publicKeyBase64))
        return BadSignature;
    // A cancel that arrives after both fetches still saves nothing; the empty result is not shown,
    // because the worker skips FinishDownload once cancelled.
    if (Cancelled())
        return QString();
    // If either save fails, both files are removed so that a program is never left without its
    // signature or the other way round.
    if (!SaveWhole(UpdaterSignaturePath(path), signature.body) || !SaveWhole(path, program.body)) {
        QFile::remove(path);
        QFile::remove(UpdaterSignaturePath(path));
        return NetworkError + QStringLiteral("无法保存升级文件：") + path;
    }
    // The saved file must be executable for QProcess::startDetached to run it.
    QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner | QFile::ExeUser);
    return QString();
}

QString RunUpgrader()
{
    if (Cancelled() || !QFile::exists(UpgraderPath))
        return QStringLiteral("没有待启动的升级程序！");
    // Taken by this start: whatever ends the client afterwards finds no updater waiting.
    SetCancelled(true);
    // Checked again here: the file may have been changed since it was downloaded.
    if (!VerifyUpdaterSignature(ReadWhole(UpgraderPath), ReadWhole(UpdaterSignaturePath(UpgraderPath)), UpdatePublicKey)) {
        qWarning("The updater %s is not signed by the maker; it is not started", qPrintable(UpgraderPath));
        return BadSignature;
    }
    // Started detached, so the updater keeps running after this client ends.
    if (!QProcess::startDetached(UpgraderPath, {})) {
        qWarning("The updater %s could not be started", qPrintable(UpgraderPath));
        return QStringLiteral("升级程序无法启动：") + UpgraderPath;
    }
    return QString();
}

// ---- the dialog --------------------------------------------------------------------------

TFrm_PC_UpdateVer::TFrm_PC_UpdateVer(QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::Frm_PC_UpdateVer>())
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(394, 471);
    // Nothing waits to be started until a download in this dialog succeeds.
    SetCancelled(true);
    ui->Img_Small->setPixmap(style()->standardIcon(QStyle::SP_BrowserReload).pixmap(32, 32));
    ui->Img_Large->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(64, 64));
    // 16 pixels with room around them: the icon's column is only a twentieth of the dialog.
    ui->Img_Info->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(16, 16));
    ui->Img_Info->setAlignment(Qt::AlignCenter);
    ui->Img_Info->setMinimumWidth(20);
    ui->LB_CopyRight_S->setText(FooterText);
    // The filter catches clicks on the footer label; see eventFilter.
    ui->LB_CopyRight_S->installEventFilter(this);
    ui->LB_OfficialURL->setText(QStringLiteral("<a href=\"%1\">%1</a>").arg(MakerWebUrl.toHtmlEscaped()));
    ui->LB_OfficialURL->setToolTip(QStringLiteral("点击打开官方网站"));
    connect(ui->LB_OfficialURL, &QLabel::linkActivated, this, [this](const QString &link) { OpenWithDesktop(QUrl(link), this); });
    connect(ui->LB_Content, &QTextBrowser::anchorClicked, this, [this](const QUrl &url) { OpenWithDesktop(url, this); });
    connect(ui->BitBtn1, &QPushButton::clicked, this, &TFrm_PC_UpdateVer::BitBtn1Click);
    connect(ui->BitBtn2, &QPushButton::clicked, this, &TFrm_PC_UpdateVer::BitBtn2Click);
}

TFrm_PC_UpdateVer::~TFrm_PC_UpdateVer() = default;

void TFrm_PC_UpdateVer::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only the first show starts a check; showing the dialog again after it was hidden keeps the
    // earlier result.
    if (checkedOnShow_)
        return;
    checkedOnShow_ = true;
    StartCheck();
}

// While a download runs only "取消(&C)" closes the dialog.
void TFrm_PC_UpdateVer::closeEvent(QCloseEvent *event)
{
    // reject and FinishDownload set closingOnPurpose_, so those paths still close the dialog while
    // the rest are ignored.
    if (downloading_ && !closingOnPurpose_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// A click on the footer shows the long copyright text.
bool TFrm_PC_UpdateVer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->LB_CopyRight_S && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        ShowTip(FooterLongText, this);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TFrm_PC_UpdateVer::reject()
{
    SetCancelled(true);
    closingOnPurpose_ = true;
    QDialog::reject();
}

void TFrm_PC_UpdateVer::BitBtn2Click()
{
    reject();
}

void TFrm_PC_UpdateVer::BitBtn1Click()
{
    // Result 2 means a newer build is known; after a failure the same button rechecks.
    if (checkResult_ == 2)
        StartDownload();
    else
        StartCheck();
}

void TFrm_PC_UpdateVer::StartCheck()
{
    // Globals are copied on the UI thread so the worker never reads them; self becomes null if the
    // dialog is destroyed while the worker runs.
    QPointer<TFrm_PC_UpdateVer> self(this);
    const QString manifestUrl = UpdateManifestUrl;
    const int localUpdateNo = LocalUpdateNo;
    StartWorker([self, manifestUrl, localUpdateNo] {
        Synchronize(self, [](TFrm_PC_UpdateVer *d) {
            BeginFormWait(d, QStringLiteral("正在检测新版本，请稍候......"));
        });
        UpdateManifest manifest;
        const int result = CheckUpdateManifest(manifestUrl, localUpdateNo, manifest);
        Synchronize(self, [result, manifest](TFrm_PC_UpdateVer *d) {
            EndFormWait(d);
            d->checkResult_ = result;
            Manifest = manifest;
            d->ShowCheckResult();
            emit d->CheckFinished(result);
            // When started from start-up (mode 2), a newer build is downloaded without waiting for
            // a click.
            if (result == 2 && UpdateFormMode == 2)
                d->StartDownload();
        });
    });
}

void TFrm_PC_UpdateVer::ShowCheckResult()
{
    const UpdateCheckTexts texts = UpdateCheckTextsOf(checkResult_, Manifest, FormatOneDecimal(ClientVersion),
                                                      ClientBuild);
    ui->LB_NewVer->setText(texts.newVersion);
    ui->LB_OldVer->setText(texts.oldVersion);
    ui->LB_Title->setText(texts.title);
    ui->LB_Msg->setText(texts.message);
    ui->BitBtn1->setText(texts.button);
    ui->BitBtn1->setEnabled(texts.buttonEnabled);
    ui->LB_Content->setPlainText(texts.content);
    QTextCursor cursor(ui->LB_Content->document());
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    // Offsets are taken from the document's own plain text after setPlainText, so they line up
    // with the cursor positions.
    for (const auto &[start, length] : ReleaseNoteBoldRanges(ui->LB_Content->toPlainText())) {
        cursor.setPosition(start);
        cursor.setPosition(start + length, QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(bold);
    }
    MarkWebAddresses(ui->LB_Content->document());
    // Marking moves no view, but putting the cursor at the start shows the top of the notes.
    ui->LB_Content->moveCursor(QTextCursor::Start);
}

void TFrm_PC_UpdateVer::StartDownload()
{
    // The clock is restarted for each download, so the speed counts only this attempt.
    downloadClock_.start();
    SetCancelled(false);
    downloading_ = true;
    ui->LB_Progress->clear();
    ui->LB_Progress->show();
    ui->PB_Progress->setRange(0, 100);
    ui->PB_Progress->setValue(0);
    ui->PB_Progress->show();
    ui->BitBtn1->setEnabled(false);
    ui->BitBtn1->setText(QStringLiteral("正在下载(&U)"));
    QPointer<TFrm_PC_UpdateVer> self(this);
    const QString url = UpdaterUrl;
    const QString path = UpgraderPath;
    const QString key = UpdatePublicKey;
    StartWorker([self, url, path, key] {
        HttpClient NetHttp_UpdateVer;
        NetHttp_UpdateVer.setConnectTimeout(5000);
        NetHttp_UpdateVer.setResponseTimeout(600000);
        qint64 shown = -1;
        // The callback runs on the worker thread: it returns false once cancelled, and posts the
        // numbers to the UI thread only when the byte count has changed, so repeated reports do
        // not flood the event queue.
        const QString message = DownloadUpdater(NetHttp_UpdateVer, url, path, key, [&](qint64 received, qint64 total) {
            if (Cancelled())
                return false;
            if (received != shown) {
                shown = received;
                Synchronize(self, [=](TFrm_PC_UpdateVer *d) { d->ShowDownloadProgress(total, received); });
            }
            return true;
        });
        // After a cancel the dialog may already be closed, so nothing is reported.
        if (!Cancelled())
            Synchronize(self, [message](TFrm_PC_UpdateVer *d) { d->FinishDownload(message); });
    });
}

void TFrm_PC_UpdateVer::ShowDownloadProgress(qint64 total, qint64 received)
{
    ui->LB_Progress->setText(DownloadProgressText(total, received, downloadClock_.elapsed()));
    // The bar counts in KiB so that files above 2 GiB still fit its int range.
    ui->PB_Progress->setMaximum(int(std::max<qint64>(total / 1024, 1)));
    // The value is divided by 1024 just like the maximum.
    ui->PB_Progress->setValue(int(std::min<qint64>(received, std::max<qint64>(total, received)) / 1024));
}

void TFrm_PC_UpdateVer::FinishDownload(const QString &message)
{
    downloading_ = false;
    ui->LB_Progress->clear();
    ui->LB_Progress->hide();
    ui->PB_Progress->hide();
    ui->BitBtn1->setText(QStringLiteral("开始升级(&U)"));
    emit DownloadFinished(message);
    // A non-empty message means the download failed or was refused.
    if (!message.isEmpty()) {
        // The failed download leaves nothing to start.
        SetCancelled(true);
        ShowTip(message, this);
        return;
    }
    // On success the flag stays false, so the updater counts as waiting; in mode 1 a later
    // RunUpgrader call, such as the one registered as StartWaitingUpdater, can still start it.
    closingOnPurpose_ = true;
    accept();
    if (UpdateFormMode == 2) {
        // The dialog is already hidden by accept, so any failure is shown without it as parent.
        const QString failure = RunUpgrader();
        if (!failure.isEmpty())
            ShowTip(failure);
    } else if (Frm_Main) {
        Frm_Main->close();
    }
}

void RegisterOnlineUpdate()
{
    TFrm_Main::RegisterModalWindow("B_M_UpdateClick", [](QWidget *owner) {
        // The mode is set before the dialog is built, since the check and download callbacks read
        // it when they finish.
        UpdateFormMode = 1;
        TFrm_PC_UpdateVer dialog(owner);
        dialog.exec();
        return 0;
    });
    Services().shell.OpenUpdateDialog.set([] {
        // The dialog has no owner here, and its check may lead straight into a download.
        UpdateFormMode = 2;
        TFrm_PC_UpdateVer dialog;
        dialog.exec();
    });
    Services().shell.StartWaitingUpdater.set([] { RunUpgrader(); });
}
