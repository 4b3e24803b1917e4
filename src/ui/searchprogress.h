#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace sorvanti::ui {

/// The small window a long search shows: what is going on, the rows read so
/// far and a way to stop it. Esc, "Cancelar" and closing it all ask for the
/// stop; the search's owner hides it when the search has ended.
class SearchProgress final : public QDialog
{
    Q_OBJECT

public:
    /// what: the work going on, for other work than a search.
    explicit SearchProgress(QWidget* parent = nullptr, const QString& what = QStringLiteral("Pesquisando pagamentos…"));

    /// Back to its first look, for the next search, which has read rows so far.
    void reset(qint64 rows);
    void setRows(qint64 rows);
    /// How far the work has come, in words of its own.
    void setProgressText(const QString& text);

    /// "1 pagamento lido", "12.345 pagamentos lidos".
    static QString rowsText(qint64 rows);

signals:
    void cancelRequested();

public slots:
    void reject() override;

private:
    QLabel* m_rows = nullptr;
    QPushButton* m_cancel = nullptr;
};

} // namespace sorvanti::ui
