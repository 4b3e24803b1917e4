#include "ui/shell/messagebox.h"

#include "ui/shell/application.h"

#include <QAbstractButton>

namespace sorvanti::shell {

namespace {

// The window's own texts: Qt's translation would otherwise rename them.
QString buttonText(QMessageBox::StandardButton button)
{
    switch (button) {
    case QMessageBox::Ok: return QStringLiteral("OK");
    case QMessageBox::Cancel: return QStringLiteral("Cancel");
    default: return {};
    }
}

} // namespace

QMessageBox::StandardButton showMessageBox(QWidget* owner, const QString& objectName, QMessageBox::Icon icon,
                                           const QString& caption, const QString& text,
                                           QMessageBox::StandardButtons buttons)
{
    Application* app = Application::instance();
    // Nobody is left to answer it.
    if (app && app->isSessionEnding())
        return QMessageBox::NoButton;
    QMessageBox box(icon, caption, text, buttons, owner);
    box.setObjectName(objectName);
    box.setTextFormat(Qt::PlainText);
    for (QAbstractButton* button : box.buttons()) {
        const QString own = buttonText(box.standardButton(button));
        if (!own.isEmpty())
            button->setText(own);
    }
    // The session's end closes the box unanswered, as it closes the window.
    if (app)
        QObject::connect(app, &Application::sessionEnding, &box, [&box] { box.done(QMessageBox::NoButton); });
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

} // namespace sorvanti::shell
