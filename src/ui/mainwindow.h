#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <exception>
#include <memory>

namespace Ui {
class MainWindowForm;
}

namespace sorvanti::payments {
class PaymentModel;
class PaymentRows;
class SearchWorker;
} // namespace sorvanti::payments

namespace sorvanti::ui {

class InputBlocker;
class ListPrinter;
class SearchProgress;

/// The program's one window (principal.ui): the search box and its button,
/// the payments grid and the total box, over the program's database
/// connection. Made, it has already tried the start-up connection the
/// settings file beside the executable describes, and said so when that
/// failed (or given up on it when the session ended meanwhile).
///
/// The database work runs on a worker thread; while a search runs the window
/// takes no input (Esc stops the search), and after half a second it shows
/// its progress ("SearchProgress").
class MainWindow final : public QWidget
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    /// Whether a search runs (from the click or key until its rows, error
    /// or stop have been handled).
    bool isSearching() const noexcept { return m_searching; }
    /// Stops a running search, as Esc does.
    void cancelSearch();
    /// "Imprimir…" and "Salvar como PDF…" of the rows shown.
    ListPrinter& printer() const noexcept { return *m_printer; }

signals:
    /// The window is idle again after a search, whichever way it ended.
    void searchEnded();

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void setUpControls();
    void readFormatSettings();
    void connectAtStartup();
    void search();
    void showTotal();
    void placeOnScreen();
    void beginSearch();
    void endSearch();
    void showProgress();
    void searchSucceeded(std::shared_ptr<payments::PaymentRows> rows);
    void searchFailed(std::exception_ptr error);
    void setUpPrinting();

    std::unique_ptr<Ui::MainWindowForm> m_ui;
    payments::SearchWorker* m_worker = nullptr;
    payments::PaymentModel* m_model = nullptr;
    InputBlocker* m_blocker = nullptr;
    SearchProgress* m_progress = nullptr;
    ListPrinter* m_printer = nullptr;
    /// The text of the search whose rows are shown, as typed.
    QString m_searchedText;
    QTimer m_progressDelay;
    QPointer<QWidget> m_focusBeforeProgress;
    qint64 m_rowsRead = 0;
    bool m_searching = false;
    bool m_shownOnce = false;
};

} // namespace sorvanti::ui
