#include "ui/shell/application.h"

#include "core/exceptions.h"
#include "settings/settingslocation.h"
#include "ui/shell/commandline.h"
#include "ui/shell/handover.h"
#include "ui/shell/messagebox.h"
#include "ui/shell/platform.h"
#include "ui/shell/startupreport.h"

#include <QFont>
#include <QFontInfo>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <vector>

// Q_INIT_RESOURCE has to be expanded outside any namespace, hence this global helper.
static void initResources()
{
    Q_INIT_RESOURCE(resources);
}

namespace sorvanti::shell {

namespace {

// While the application object starts Qt's platform plugin. Without a
// display that answers, Qt would abort (a core file, and advice to
// reinstall); its only fatal message there becomes one line and status 1.
// Anything else it says is passed on once the plugin runs.
struct HeldMessage
{
    QtMsgType type;
    QByteArray category;
    QString text;
};
QtMessageHandler g_messagesBefore = nullptr;
std::vector<HeldMessage> g_held;
QString g_displayOption;

void whilePlatformStarts(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtFatalMsg) {
        writeLine(stderr, QStringLiteral("sorvanti: ") + platform::noDisplayText(g_displayOption));
        std::_Exit(1);
    }
    g_held.push_back({type, context.category ? QByteArray(context.category) : QByteArray("default"), text});
}

int& watchPlatformStart(int& argc, char** argv)
{
    g_displayOption = displayOption(argc, argv);
    g_messagesBefore = qInstallMessageHandler(&whilePlatformStarts);
    return argc;
}

void platformStarted()
{
    qInstallMessageHandler(g_messagesBefore);
    for (const HeldMessage& message : std::exchange(g_held, {}))
        g_messagesBefore(message.type, QMessageLogContext(nullptr, 0, nullptr, message.category.constData()),
                         message.text);
}

// With only the fonts the package depends on, fontconfig resolves the
// default sans-serif family to Liberation Mono, and boxes, menus and the
// progress window would read as a terminal. The window itself sets its own.
void preferProportionalFont()
{
    QFont font = QApplication::font();
    if (!QFontInfo(font).fixedPitch())
        return;
    for (const char* family : {"Liberation Sans", "DejaVu Sans", "Noto Sans", "FreeSans"}) {
        font.setFamily(QLatin1String(family));
        const QFontInfo resolved(font);
        if (!resolved.fixedPitch() && resolved.family() == QLatin1String(family)) {
            QApplication::setFont(font);
            return;
        }
    }
}

} // namespace

QString applicationTitle(const QString& executableFileName)
{
    QString name = executableFileName.mid(fileNameStart(executableFileName)).section(QLatin1Char('.'), 0, 0);
    if (name.size() > 1)
        name = name.left(1) + name.mid(1).toLower();
    return name;
}

Application::Application(int& argc, char** argv)
    : QApplication(watchPlatformStart(argc, argv), argv)
{
    platformStarted();
    preferProportionalFont();
    platform::neutralCharacterClasses();
    initResources();
    m_title = applicationTitle(QCoreApplication::applicationFilePath());
    setWindowIcon(QIcon(QStringLiteral(":/sorvanti.png")));
    // Lets the desktop (Wayland above all) match the window to its menu
    // entry and icon.
    setDesktopFileName(QStringLiteral("br.com.sorvanti.pagamentos"));
    if (m_qtTexts.load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(&m_qtTexts);
}

// Defined here because unique_ptr needs the complete Handover type to delete it.
Application::~Application() = default;

void Application::enableHandover()
{
    if (!m_handover)
        m_handover = std::make_unique<Handover>();
}

bool Application::claimDatabase(const QString& databaseString)
{
    // Own and Independent both let the window go on; so does a claim never enabled.
    if (!m_handover || m_handover->claim(databaseString) != Handover::Claim::HandedOver)
        return true;
    m_handedOver = true;
    return false;
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    bool handled = false;
    ++m_dispatchDepth;
    try {
        handled = QApplication::notify(receiver, event);
    } catch (...) {
        relay(std::current_exception());
    }
    --m_dispatchDepth;
    // m_pending is emptied before the box opens: the box dispatches events of its own, and their
    // notify() would otherwise report the same error again.
    if (m_pending)
        handleException(std::exchange(m_pending, nullptr));
    return handled;
}

void Application::relay(std::exception_ptr error) noexcept
{
    if (m_dispatchDepth > 0) {
        // The first error of a dispatch is the one the user needs to see.
        if (!m_pending)
            m_pending = std::move(error);
        return;
    }
    handleException(error);
}

void Application::endSession()
{
    m_sessionEnding = true;
    emit sessionEnding();
}

bool Application::untilSessionEnds(QObject* context, std::function<void()> end)
{
    Application* app = instance();
    if (app && app->m_sessionEnding)
        return false;
    if (app)
        connect(app, &Application::sessionEnding, context, std::move(end));
    return true;
}

void Application::handleException(const std::exception_ptr& error, QWidget* owner)
{
    if (!error)
        return;
    if (QWidget* grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    if (isAbort(error))
        return;
    try {
        showMessageBox(owner ? owner : activeWindow(), QStringLiteral("ErrorBox"), QMessageBox::Critical, m_title,
                       errorBoxText(error), QMessageBox::Ok);
    } catch (...) {
        // Nothing sensible is left to report a failure of the error box itself.
    }
}

} // namespace sorvanti::shell
