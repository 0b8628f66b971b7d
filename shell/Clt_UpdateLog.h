#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>

#include <memory>

class QTextBrowser;
namespace Ui { class Frm_Clt_UpdateLog; }

// ExeDir + "/TP_updatelog" + "5.1" + ".txt": the release history shipped with the program.
QString UpdateLogPath();
// The history's text; empty when the file is missing or unreadable.
QString ReadUpdateLog(const QString &path);

// The emphasis of the history: the introduction (green), each "升级内容：" heading (13
// characters, red and bold) and each release line holding "正式版发布！" (14, maroon and bold).
struct UpdateLogMark {
    enum Kind { Introduction, Heading, Release };
    Kind kind;
    int start;
    int length;
};
QList<UpdateLogMark> UpdateLogMarks(const QString &text);

// The tab "升级日志": the release history, read-only, links open in the desktop's browser.
class TFrm_Clt_UpdateLog : public QWidget {
    Q_OBJECT
public:
    explicit TFrm_Clt_UpdateLog(QWidget *owner = nullptr);
    ~TFrm_Clt_UpdateLog() override;

    QTextBrowser *RichEdit1 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void MarkHistory();

    std::unique_ptr<Ui::Frm_Clt_UpdateLog> ui;
    bool marked_ = false;
};

void RegisterUpdateLog();
