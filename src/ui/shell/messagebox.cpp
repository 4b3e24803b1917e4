#include "ui/shell/messagebox.h"

#include "ui/shell/application.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontInfo>
#include <QLoggingCategory>
#include <QPointer>

namespace sorvanti::shell {

namespace {

// Which face a box's text is drawn in (QT_LOGGING_RULES="sorvanti.fonts.info=true"):
// what a bare system resolves the fonts to is seen without a screenshot.
Q_LOGGING_CATEGORY(lcFonts, "sorvanti.fonts", QtWarningMsg)

} // namespace

QMessageBox::StandardButton showMessageBox(QWidget* owner, const QString& objectName, QMessageBox::Icon icon,
                                           const QString& caption, const QString& text,
                                           QMessageBox::StandardButtons buttons, const QString& detail)
{
    const QPointer<QWidget> window = owner;
    const QPointer<QWidget> focus = QApplication::focusWidget();
    int answer = QMessageBox::NoButton;
    {
        QMessageBox box(icon, caption, text, buttons, owner);
        // The session's end closes the box unanswered, as it closes the
        // window; after it, nobody is left to answer one.
        if (!Application::untilSessionEnds(&box, [&box] { box.done(QMessageBox::NoButton); }))
            return QMessageBox::NoButton;
        box.setObjectName(objectName);
        box.setTextFormat(Qt::PlainText);
        box.setInformativeText(detail);
        // The window's own texts: Qt's translation would otherwise rename them.
        if (QAbstractButton* ok = box.button(QMessageBox::Ok))
            ok->setText(QStringLiteral("OK"));
        if (QAbstractButton* cancel = box.button(QMessageBox::Cancel))
            cancel->setText(QStringLiteral("Cancel"));
        if (lcFonts().isInfoEnabled()) {
            const QFontInfo face(box.font());
            qCInfo(lcFonts).noquote() << objectName << "font:" << face.family()
                                      << (face.fixedPitch() ? "fixed pitch" : "proportional");
        }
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
