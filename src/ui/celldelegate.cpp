/*
 * Supplies a table view's in-place line edit and signals when it comes and goes. The view asks for
 * an editor, which is announced as soon as it is configured, and then has it filled from the
 * model's edit role. Nothing here writes back to the model.
 */
#include "ui/celldelegate.h"

#include "payments/paymenttable.h"
#include "ui/paymentmodel.h"

#include <QLineEdit>

namespace sorvanti::ui {

namespace {

constexpr int kNameLength = 30;

} // namespace

CellDelegate::CellDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

QWidget* CellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    auto* editor = new QLineEdit(parent);
    editor->setFrame(false);
    // Alignment and the name limit go by table column, so the view's column is translated first.
    const int column = PaymentModel::tableColumn(index.column());
    editor->setAlignment(payments::columnAlignment(column) | Qt::AlignVCenter);
    if (column == payments::Nome)
        editor->setMaxLength(kNameLength);
    // Listeners get the editor still empty: the view calls setEditorData only after this returns.
    emit editorOpened(editor, index);
    return editor;
}

void CellDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        line->setText(index.data(Qt::EditRole).toString());
}

void CellDelegate::setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const
{
}

void CellDelegate::destroyEditor(QWidget* editor, const QModelIndex& index) const
{
    // Emitted before the base class disposes of the editor, so listeners can still use the
    // pointer.
    emit editorClosing(editor);
    QStyledItemDelegate::destroyEditor(editor, index);
}

bool CellDelegate::eventFilter(QObject*, QEvent*)
{
    return false;
}

} // namespace sorvanti::ui
