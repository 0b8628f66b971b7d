#pragma once

#include "HttpClient.h"
#include "WebLookups.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QList>
#include <QPair>
#include <QString>

#include <memory>

class QTextDocument;
namespace Ui { class Frm_PC_UpdateVer; }

// 2 from start-up (a server with a newer build), 1 from the main window's "在线升级".
extern int UpdateFormMode;
// "version", "title" (the new build) and "content" (release notes) of the last manifest read.
extern UpdateManifest Manifest;
// The maker's Ed25519 public key (Base64) that a downloaded updater must be signed with:
// the setting MOX_UPDATE_PUBLIC_KEY, else the maker's published key.
extern QString UpdatePublicKey;

// ---- rules without a screen --------------------------------------------------------------

// The texts the dialog shows for a check result (0 error, 1 up to date, 2 newer).
struct UpdateCheckTexts {
    QString newVersion, oldVersion, title, content, message, button;
    bool buttonEnabled = true;
};
UpdateCheckTexts UpdateCheckTextsOf(int result, const UpdateManifest &manifest, const QString &versionText,
                                    int clientBuild);

// Start and length of the release-note parts made bold: the headings "增加：", "优化：",
// "修正：" (3), "未知" (2) and a line holding "正式版发布！" (14), each found as a whole word
// from the start of text.
QList<QPair<int, int>> ReleaseNoteBoldRanges(const QString &text);
// The first occurrence of word in text bounded by non-word characters; -1 when none.
int WholeWordIndex(const QString &text, const QString &word);

// The web addresses in a text ("http://", "https://" or "www." up to a blank or a Chinese
// punctuation mark), as start and length.
QList<QPair<int, int>> WebAddressRanges(const QString &text);
// Makes the web addresses of document clickable links; a "www." address gets "http://".
void MarkWebAddresses(QTextDocument *document);

// speed + "K/s[" + got K + "K/" + total K + "K]", elapsed counted as at least 1 ms.
QString DownloadProgressText(qint64 totalBytes, qint64 receivedBytes, qint64 elapsedMs);

// Where the signature of the updater at programPath is kept: beside it, with ".sig".
QString UpdaterSignaturePath(const QString &programPath);

// True when signature is a valid detached Ed25519 signature of program under the key.
bool VerifyUpdaterSignature(const QByteArray &program, const QByteArray &signature, const QString &publicKeyBase64);

// Fetches the updater at url and its signature at url + ".sig"; saves both beside path only
// when the signature verifies and the download was not cancelled. An older file at path is
// deleted first. Returns empty on success, else the text to show.
QString DownloadUpdater(const HttpClient &client, const QString &url, const QString &path,
                        const QString &publicKeyBase64, const HttpProgress &progress);

// Starts the updater at UpgraderPath when one waits and its signature (path + ".sig")
// verifies; afterwards none waits, so it starts once however many ways lead to the end.
// Empty when it was started, else why not.
QString RunUpgrader();

// ---- the dialog --------------------------------------------------------------------------

// "在线升级": checks the manifest, shows what the new version brings, downloads the updater
// and hands over to it.
class TFrm_PC_UpdateVer : public QDialog {
    Q_OBJECT
public:
    explicit TFrm_PC_UpdateVer(QWidget *parent = nullptr);
    ~TFrm_PC_UpdateVer() override;

    int CheckResult() const { return checkResult_; }
    Ui::Frm_PC_UpdateVer *Form() const { return ui.get(); }

    void BitBtn1Click();
    void BitBtn2Click();
    void reject() override;

signals:
    void CheckFinished(int result);
    // The download worker has ended; message is empty after a good download.
    void DownloadFinished(const QString &message);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void StartCheck();
    void ShowCheckResult();
    void StartDownload();
    void ShowDownloadProgress(qint64 total, qint64 received);
    void FinishDownload(const QString &message);

    std::unique_ptr<Ui::Frm_PC_UpdateVer> ui;
    int checkResult_ = 0;
    bool downloading_ = false;
    bool closingOnPurpose_ = false;
    bool checkedOnShow_ = false;
    QElapsedTimer downloadClock_;
};

// The online update's windows and hand-overs in the main window and at start-up.
void RegisterOnlineUpdate();
