#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class GridView;
class MemTable;

// The opener of a record editor, as the editor sees it: a list's grid or a lookup panel's.
// The editor reads the edited record from it and writes the saved one into it; its view then
// shows the row by itself (the table tells its model).
class RecordSink {
public:
    virtual ~RecordSink() = default;
    // The records shown; its current row is the record an editor in edit mode edits.
    virtual MemTable *records() const = 0;
    // The saved record has been written at row of records(); added: as a new row. editorGoesOn:
    // the editor stays open on a new record ("保存新增"), and the opener's current row stays.
    virtual void showWrittenRow(int row, bool added, bool editorGoesOn) = 0;
    // The record of key was deleted elsewhere: its row leaves records(), and rowRemoved follows.
    void removeRecord(const QString &keyField, qint64 key);

    // Expires with the sink: a save answered after its editor closed reaches the sink only while
    // it lives.
    std::weak_ptr<const void> lifetime() const { return alive_; }

protected:
    virtual void rowRemoved() {}

private:
    std::shared_ptr<const int> alive_ = std::make_shared<const int>(0);
};

// A grid as the sink: the written row becomes the grid's current row (unless the editor goes
// on and the grid keeps its row then); a new one is told to rowAdded and a removed one to
// rowRemoved (a list counts its records).
class GridRecordSink final : public RecordSink {
public:
    explicit GridRecordSink(GridView *grid, std::function<void()> rowAdded = {}, std::function<void()> rowRemoved = {})
        : grid_(grid), rowAdded_(std::move(rowAdded)), rowRemoved_(std::move(rowRemoved)) {}
    MemTable *records() const override;
    void showWrittenRow(int row, bool added, bool editorGoesOn) override;
    void setKeepsRowWhileEditorGoesOn(bool keeps) { keepsRow_ = keeps; }

private:
    GridView *grid_;
    std::function<void()> rowAdded_;
    std::function<void()> rowRemoved_;
    bool keepsRow_ = false;

    void rowRemoved() override;
};

// Writes the current row of saved into records: over the row whose keyField is key when
// there is one and key > 0, else as a new row. Every field of records that saved has too gets
// saved's value, except the kept ones; the others keep theirs (null in a new row). All or nothing: a value that
// does not fit throws MemTableError and leaves records as it was. Returns the row written;
// -1 when records is not open (nothing shows records, nothing is written).
int WriteSavedRow(const MemTable &saved, MemTable &records, const QString &keyField, qint64 key,
                  const QStringList &kept = {});
