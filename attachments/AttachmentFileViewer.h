#pragma once

#include <QByteArray>
#include <QDialog>

#include <memory>

class MemTable;
namespace Ui { class Frm_AttachmentFileViewer; }

// The base of the viewers of files that are not pictures: "刷新" and "    退出    ", the
// attachment's details on the left, the viewer's control filling the rest. The file is fetched
// whole on a worker on show and on every "刷新"; the control is emptied first, and a file that
// is missing or cannot be read leaves it empty.
class AttachmentFileViewer : public QDialog {
    Q_OBJECT
public:
    // rows is the browser's row table; the viewed attachment becomes its current row.
    AttachmentFileViewer(MemTable &rows, const QString &caption, QWidget *owner = nullptr);
    ~AttachmentFileViewer() override;

    QString FileUid;
    qint64 PicFileId = 0;
    MemTable &FDM_Master1;

    void ReloadViewer();

signals:
    void ViewerLoaded();   // a fetch has ended, whether anything could be shown or not

protected:
    // The control, placed right of the details by SetViewerControl.
    void SetViewerControl(QWidget *control);
    virtual void ClearViewer() = 0;
    // The fetched bytes, of the current row's filetype; false when the control cannot read them.
    virtual bool LoadContent(const QByteArray &bytes, const QString &fileType) = 0;

    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void done(int result) override;

private:
    void ShowAttachmentInfo();

    std::unique_ptr<Ui::Frm_AttachmentFileViewer> ui;
    bool shown_ = false;
};
