#pragma once

#include <QStyledItemDelegate>

class QLineEdit;

namespace sorvanti::ui {

/// The grid's in-place editor: a frameless line edit aligned as its column,
/// NOME limited to its 30 characters. It decides nothing itself: which key
/// writes, undoes or moves, and when the text goes into the table, is the
/// grid's, which hears of each editor as it opens and goes.
class CellDelegate final : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit CellDelegate(QObject* parent = nullptr);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    /// Does nothing: the grid writes typed text when the user's keys say so.
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override;

signals:
    void editorOpened(QLineEdit* editor, const QModelIndex& index) const;
    void editorClosing(QWidget* editor) const;

protected:
    // Leaves out the base class's commit on Tab, Enter and focus loss, which
    // would move the view behind the table's back.
    bool eventFilter(QObject* object, QEvent* event) override;
};

} // namespace sorvanti::ui
