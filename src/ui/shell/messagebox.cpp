#include "ui/shell/messagebox.h"

#include "ui/shell/application.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>

namespace sorvanti::shell {

QMessageBox::StandardButton showMessageBox(QWidget* owner, const QString& objectName, QMessageBox::Icon icon,
                                           const QString& caption, const QString& text,
                                           QMessageBox::StandardButtons buttons, const QString& detail)
{
    Application* app = Application::instance();
    // Nobody is left to answer it.
    if (app && app->isSessionEnding())
        return QMessageBox::NoButton;
    const QPointer<QWidget> window = owner;
    const QPointer<QWidget> focus = QApplication::focusWidget();
    int answer = QMessageBox::NoButton;
    {
        QMessageBox box(icon, caption, text, buttons, owner);
        box.setObjectName(objectName);
        box.setTextFormat(Qt::PlainText);
        box.setInformativeText(detail);
        // The window's own texts: Qt's translation would otherwise rename them.
        if (QAbstractButton* ok = box.button(QMessageBox::Ok))
            ok->setText(QStringLiteral("OK"));
        if (QAbstractButton* cancel = box.button(QMessageBox::Cancel))
            cancel->setText(QStringLiteral("Cancel"));
        // The session's end closes the box unanswered, as it closes the window.
        if (app)
            QObject::connect(app, &Application::sessionEnding, &box, [&box] { box.done(QMessageBox::NoButton); });
        answer = box.exec();
    }
    returnFocus(window, focus);
    return static_cast<QMessageBox::StandardButton>(answer);
}

void returnFocus(QWidget* window, QWidget* focus)
{
    if (!window)
        return;
    window->activateWindow();
    if (focus && focus->window() == window)
        focus->setFocus(Qt::ActiveWindowFocusReason);
}

} // namespace sorvanti::shell
