#pragma once

#include "EditDialog.h"

#include "MemTable.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

struct PrintKind;
namespace Ui { class Frm_PR_PrintCfgList; }

// "打印配置": the local print styles by kind, with their commands. Modal; the main window's
// command opens it.
class TFrm_PR_PrintCfgList : public WriteGuardedDialog {
    Q_OBJECT
public:
    explicit TFrm_PR_PrintCfgList(QWidget *owner = nullptr);
    ~TFrm_PR_PrintCfgList() override;

    // The file dialogs of import and export; tests answer them instead. Empty: given up.
    std::function<QString()> ChooseImportFile;
    std::function<QString(const QString &suggestedName)> ChooseExportFile;

    MemTable &Styles() { return *Query_Print; }

signals:
    void ListLoaded();   // a read of the kind's styles has ended

public slots:
    void BitBtn1Click();    // 编辑样式
    void BitBtn2Click();    // 新增样式
    void BitBtn7Click();    // 删除样式
    void BitBtn8Click();    // 修改抬头
    void BitBtn9Click();    // 恢复默认样式
    void BitBtn10Click();   // 导入样式
    void BitBtn4Click();    // 导出样式
    void BitBtn5Click();    // 上传样式
    void BitBtn6Click();    // 预览样式

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void SelectKind(int index);
    void LoadList(int focusRecId = 0);
    bool Allowed(const char *code, const char *action);
    bool HasStyle() const { return Query_Print->recNo() >= 0; }
    QString Current(const char *column) const;
    int CurrentRecId() const;
    void OpenEditor(int mode, const QString &importFile);
    void ShowTemplate(int designFlag, const QString &emptyMessage, const QString &missingMessage);

    std::unique_ptr<Ui::Frm_PR_PrintCfgList> ui;
    std::shared_ptr<MemTable> Query_Print = std::make_shared<MemTable>();   // read on a worker
    int kindIndex_ = 0;
};
