#include "ui/mainwindow.h"

#include "ui_principal.h"

#include "payments/paymentdatabase.h"
#include "payments/paymentsearch.h"
#include "payments/paymenttable.h"
#include "regional/formatsettings.h"
#include "settings/connectionsettings.h"
#include "settings/settingslocation.h"
#include "ui/accessibletexts.h"
#include "ui/paymentgrid.h"
#include "ui/paymentmodel.h"
#include "ui/pushbutton.h"
#include "ui/searchbox.h"
#include "ui/shell/application.h"
#include "ui/shell/guard.h"
#include "ui/shell/messagebox.h"
#include "ui/tabframe.h"

#include <QGuiApplication>
#include <QScopeGuard>
#include <QScreen>
#include <QShowEvent>
#include <QWindow>

#include <algorithm>

namespace sorvanti::ui {

MainWindow::MainWindow(QWidget* parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::MainWindowForm>())
    , m_database(std::make_unique<payments::PaymentDatabase>())
{
    setUpControls();
    readFormatSettings();
    // The start-up reports its own failures; this only keeps an unexpected
    // one from stopping the window.
    try {
        connectAtStartup();
    } catch (...) {
        if (shell::Application* app = shell::Application::instance())
            app->handleException(std::current_exception());
    }
}

MainWindow::~MainWindow()
{
    // The grid lets the rows go before the connection does.
    m_table->close();
}

void MainWindow::setUpControls()
{
    m_ui->setupUi(this);

    // The designer keeps fonts in points; the window is laid out in pixels.
    // Where Tahoma is missing, a face of about its width keeps the grid's
    // columns inside the grid.
    const QStringList families = {QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans"), QStringLiteral("Arial")};
    QFont windowFont(families.front());
    windowFont.setFamilies(families);
    windowFont.setPixelSize(11);
    setFont(windowFont);
    QFont labelFont(windowFont);
    labelFont.setPixelSize(13);
    labelFont.setBold(true);
    m_ui->Label1->setFont(labelFont);
    // The label sizes itself to its text, whatever font stands in for Tahoma.
    m_ui->Label1->resize(m_ui->Label1->sizeHint());
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);

    m_ui->Edit1->setHint(QStringLiteral("Digite o nome dp cliente"));

    // Made after the controls, so that it goes after the grid showing it.
    m_table = new payments::PaymentTable(this);
    m_model = new PaymentModel(*m_table, m_ui->DBGrid1);
    m_model->setErrorSink([](std::exception_ptr error) {
        if (shell::Application* app = shell::Application::instance())
            app->relay(std::move(error));
    });
    m_ui->DBGrid1->setPaymentModel(m_model);

    connect(m_ui->BitBtn1, &QPushButton::clicked, this, [this] { shell::guarded([this] { search(); }); });
    connect(m_ui->Edit1, &SearchBox::searchRequested, this, [this] { shell::guarded([this] { search(); }); });
    connect(m_table, &payments::PaymentTable::dataChange, this,
            [this](int) { shell::guarded([this] { showTotal(); }); });

    describeControls(*this);
}

void MainWindow::readFormatSettings()
{
    m_table->setFormatSettings(regional::FormatSettings::fromEnvironment());
    m_model->textsChanged();
}

void MainWindow::connectAtStartup()
{
    try {
        std::optional<settings::ConnectionSettings> settings =
            settings::readConnectionSettings(settingsFilePath(executableFilePath()));
        if (!settings)
            return;
        m_database->configure(std::move(*settings));
        m_database->connect();
        m_database->runStartupQuery();
    } catch (...) {
        // Whatever the cause, the user is told the same; it is not recorded.
        shell::showMessageBox(nullptr, QStringLiteral("StartupErrorBox"), QMessageBox::Critical,
                              QStringLiteral("Erro ao Iniciar"),
                              QStringLiteral("O Sorvanti não foi iniciado corretamente\r\n"
                                             "A configuração do arquivo ini não foi satisfatória"),
                              QMessageBox::Ok);
    }
}

void MainWindow::search()
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const auto restoreCursor = qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });
    payments::search(*m_table, *m_database, m_ui->Edit1->text());
}

void MainWindow::showTotal()
{
    const QString text = m_table->totalText();
    if (m_ui->Edit2->text() != text)
        m_ui->Edit2->setText(text);
}

bool MainWindow::event(QEvent* event)
{
    if (event->type() == QEvent::LocaleChange)
        shell::guarded([this] { readFormatSettings(); });
    return QWidget::event(event);
}

void MainWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_shownOnce || event->spontaneous())
        return;
    m_shownOnce = true;
    placeOnScreen();
    m_ui->DBGrid1->setFocus(Qt::ActiveWindowFocusReason);
}

// Centred on the primary screen's full size, the taskbar not subtracted,
// and never left of or above the desktop.
void MainWindow::placeOnScreen()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect full = screen->geometry();
    const QRect desktop = screen->virtualGeometry();
    const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    const int outerWidth = width() + frame.left() + frame.right();
    const int outerHeight = height() + frame.top() + frame.bottom();
    const int left = std::max(full.x() + (full.width() - outerWidth) / 2, desktop.left());
    const int top = std::max(full.y() + (full.height() - outerHeight) / 2, desktop.top());
    move(left, top);
}

} // namespace sorvanti::ui
