#pragma once

#include <QDateTime>
#include <QDialog>
#include <QString>

#include <memory>

namespace Ui { class Frm_Clt_CallboardQuery1; }

// "发布人：" author "      发布时间：" yyyy-mm-dd hh:mm "      阅读：" count "      字符数：" length.
QString CallboardInfoLine(const QString &author, const QVariant &opdate, qint64 viewCount, qsizetype contentLength);

class HttpClient;

// One more reading of the notice that idCondition ("callboardid=" + id) names, a write (sent
// inside a write step); the server's "msg".
QString CountNoticeView(HttpClient &client, const QString &idCondition);

// The notice viewer: one notice of v_oa_callboard; opening it counts one more reading.
class TFrm_Clt_CallboardQuery1 : public QDialog {
    Q_OBJECT
public:
    explicit TFrm_Clt_CallboardQuery1(QWidget *owner = nullptr);
    ~TFrm_Clt_CallboardQuery1() override;

    // The notice to show; set by the opener before the dialog is shown.
    int CallboardId = 0;

    QString TitleText() const;
    QString InfoText() const;
    QString ContentText() const;

signals:
    // The notice has been read and shown (found is false when the server had none).
    void CallboardLoaded(bool found);
    // The read count has been raised (message empty), the server refused it, or its outcome is
    // unknown (UnknownOutcomeText; the count is sent again until the server answers).
    void ReadCountRaised(const QString &message);

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct Notice {
        bool found = false;
        QString title, content, author;
        QVariant opdate;
        qint64 viewCount = 0;
    };
    void StartLoad();
    void ShowNotice(const Notice &notice);
    void CountView();

    std::unique_ptr<Ui::Frm_Clt_CallboardQuery1> ui;
    bool loaded_ = false;
};

// Lets the home page's notice links open this viewer.
void RegisterCallboardViewer();
