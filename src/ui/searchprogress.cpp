#include "ui/searchprogress.h"

#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace sorvanti::ui {

SearchProgress::SearchProgress(QWidget* parent, const QString& what)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("SearchProgress"));
    setWindowTitle(QStringLiteral("Sorvanti"));
    auto* layout = new QVBoxLayout(this);
    auto* task = new QLabel(what, this);
    task->setObjectName(QStringLiteral("SearchProgressText"));
    m_rows = new QLabel(this);
    m_rows->setObjectName(QStringLiteral("SearchProgressRows"));
    // Wide enough for millions of rows, so the window does not grow as they come.
    m_rows->setMinimumWidth(m_rows->fontMetrics().horizontalAdvance(rowsText(99'999'999)));
    m_cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    m_cancel->setObjectName(QStringLiteral("SearchProgressCancel"));
    m_cancel->setAutoDefault(false);
    layout->addWidget(task);
    layout->addWidget(m_rows);
    layout->addWidget(m_cancel, 0, Qt::AlignHCenter);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(m_cancel, &QPushButton::clicked, this, &SearchProgress::reject);
    reset(0);
}

void SearchProgress::reset(qint64 rows)
{
    m_cancel->setEnabled(true);
    setRows(rows);
}

void SearchProgress::setRows(qint64 rows)
{
    setProgressText(rowsText(rows));
}

void SearchProgress::setProgressText(const QString& text)
{
    m_rows->setText(text);
}

QString SearchProgress::rowsText(qint64 rows)
{
    const QString number = QLocale(QLocale::Portuguese, QLocale::Brazil).toString(rows);
    return rows == 1 ? QStringLiteral("%1 pagamento lido").arg(number)
                     : QStringLiteral("%1 pagamentos lidos").arg(number);
}

// Stays up until the search has stopped: a stop may take up to a second
// when the server does not answer.
void SearchProgress::reject()
{
    if (!m_cancel->isEnabled())
        return;
    m_cancel->setEnabled(false);
    emit cancelRequested();
}

} // namespace sorvanti::ui
