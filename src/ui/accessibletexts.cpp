#include "ui/accessibletexts.h"

#include "ui/mainwindow.h"

#include <QAbstractItemModel>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QTableView>
#include <QWidget>

namespace sorvanti::ui {

namespace {

struct ControlText
{
    const char* objectName;
    const char* name;
    const char* description;
};

// UTF-8, as the sources are.
constexpr ControlText kControls[] = {
    {"TabControl1", "Pesquisa", "Pesquisa de pagamentos pelo nome do cliente"},
    {"Edit1", "Nome do cliente", "Digite parte do nome do cliente e pressione Enter"},
    {"BitBtn1", "Pesquisar", "Lista os pagamentos dos clientes cujo nome contém o texto digitado"},
    {"DBGrid1", "Pagamentos",
     "Pagamentos encontrados: número, cliente, data e valor. Ctrl+C copia a célula; o menu de contexto copia "
     "linhas"},
    {"Label1", "Total", "Soma dos valores dos pagamentos"},
    {"Edit2", "Total", "Soma dos valores dos pagamentos listados"},
};

QAccessibleInterface* mainWindowAsFrame(const QString&, QObject* object)
{
    if (auto* window = qobject_cast<MainWindow*>(object))
        return new QAccessibleWidget(window, QAccessible::Window);
    return nullptr;
}

QtMessageHandler g_qtMessages = nullptr;

// The grid is empty and has the focus at every start; a screen reader
// presenting it asks for each column's header, which Qt's bridge looks up
// through the column's first cell and warns about when there is none. Only
// that warning is dropped.
void withoutEmptyTableLookups(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String("QAccessibleTable::cellAt: invalid index")))
        return;
    g_qtMessages(type, context, message);
}

} // namespace

void describeControls(QWidget& window)
{
    for (const ControlText& control : kControls) {
        if (auto* w = window.findChild<QWidget*>(QLatin1String(control.objectName))) {
            w->setAccessibleName(QString::fromUtf8(control.name));
            w->setAccessibleDescription(QString::fromUtf8(control.description));
        }
    }
}

void prepareAccessibility()
{
    static const bool prepared = [] {
        // Qt asks the factories installed last first, before its own.
        QAccessible::installFactory(&mainWindowAsFrame);
        g_qtMessages = qInstallMessageHandler(&withoutEmptyTableLookups);
        return true;
    }();
    Q_UNUSED(prepared);
}

void announceSortOrder(QTableView& view, int column)
{
    // Qt's table reaches a column's title through one of its cells.
    if (!QAccessible::isActive() || column < 0 || !view.model() || view.model()->rowCount() == 0)
        return;
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(&view);
    QAccessibleTableInterface* cells = table ? table->tableInterface() : nullptr;
    QAccessibleInterface* cell = cells ? cells->cellAt(0, column) : nullptr;
    if (!cell || !cell->tableCellInterface())
        return;
    for (QAccessibleInterface* title : cell->tableCellInterface()->columnHeaderCells()) {
        QAccessibleEvent changed(title, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&changed);
    }
}

CellFocus::CellFocus(QTableView& view)
    : QObject(&view)
    , m_view(view)
{
    m_focusGained.setSingleShot(true);
    m_focusGained.setInterval(0);
    connect(&m_focusGained, &QTimer::timeout, this, [this] {
        if (m_view.hasFocus())
            announce(m_view.currentIndex());
    });
    view.installEventFilter(this);
}

void CellFocus::moved(const QModelIndex& current)
{
    // While the focus is coming, the cell it comes to is announced then.
    if (m_view.hasFocus() && !m_focusGained.isActive())
        announce(current);
}

bool CellFocus::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &m_view && event->type() == QEvent::FocusIn)
        m_focusGained.start();
    return QObject::eventFilter(watched, event);
}

void CellFocus::announce(const QModelIndex& index)
{
    if (!QAccessible::isActive() || !index.isValid())
        return;
    QAccessibleInterface* view = QAccessible::queryAccessibleInterface(&m_view);
    QAccessibleTableInterface* table = view ? view->tableInterface() : nullptr;
    if (QAccessibleInterface* cell = table ? table->cellAt(index.row(), index.column()) : nullptr) {
        QAccessibleEvent focus(cell, QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
    }
}

} // namespace sorvanti::ui
