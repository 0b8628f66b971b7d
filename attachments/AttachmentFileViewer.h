#pragma once

#include <QByteArray>
#include <QDialog>

#include <functional>
#include <memory>

class MemTable;
namespace Ui { class Frm_AttachmentFileViewer; }

// The base of the viewers of files that are not pictures: "刷新" and "    退出    ", the
// attachment's details on the left, the viewer's control filling the rest. The file is fetched
// whole and read on a worker on show and on every "刷新"; the control is emptied first. A file
// that did not come (missing, refused, no answer) or cannot be shown says why above the control.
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
    // What the pane says above the control: why the file cannot be shown, or that only its
    // beginning is; empty when there is nothing to say.
    QString ViewerNote() const;

signals:
    void ViewerLoaded();   // a fetch has ended, whether anything could be shown or not

protected:
    // Fills the control on the UI thread with what a reader made, and gives what the pane says.
    using ShowContent = std::function<QString()>;
    // Runs on the worker with the fetched bytes and the row's filetype: reads them into what
    // the control shows, touching no widget.
    using ContentReader = std::function<ShowContent(const QByteArray &bytes, const QString &fileType)>;

    // The control, placed right of the details by SetViewerControl.
    void SetViewerControl(QWidget *control);
    virtual void ClearViewer() = 0;
    virtual ContentReader Reader() const = 0;

    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void done(int result) override;

private:
    void ShowAttachmentInfo();
    void ShowNote(const QString &note);

    std::unique_ptr<Ui::Frm_AttachmentFileViewer> ui;
    bool shown_ = false;
};
