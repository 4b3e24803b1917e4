#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class MainWindowForm;
}

namespace sorvanti::payments {
class PaymentDatabase;
class PaymentTable;
} // namespace sorvanti::payments

namespace sorvanti::ui {

class PaymentModel;

/// The program's one window (principal.ui): the search box and its button,
/// the payments grid and the total box, over the program's database
/// connection. Made, it has already tried the start-up connection the
/// settings file beside the executable describes, and said so when that
/// failed.
class MainWindow final : public QWidget
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void setUpControls();
    void readFormatSettings();
    void connectAtStartup();
    void search();
    void showTotal();
    void placeOnScreen();

    std::unique_ptr<Ui::MainWindowForm> m_ui;
    std::unique_ptr<payments::PaymentDatabase> m_database;
    payments::PaymentTable* m_table = nullptr;
    PaymentModel* m_model = nullptr;
    bool m_shownOnce = false;
};

} // namespace sorvanti::ui
