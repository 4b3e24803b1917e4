#pragma once

#include <QMessageBox>
#include <QString>

class QWidget;

namespace sorvanti::shell {

/// Every message box of the program goes through here, so that all of them
/// look alike and tests can find them by object name. The buttons keep their
/// English texts whatever Qt's translation says. Once it is answered, the
/// owner and the focus come back (see returnFocus()). When the session ends
/// while the box is up (or already has), the answer is NoButton. A detail,
/// when given, is shown below the text.
QMessageBox::StandardButton showMessageBox(QWidget* owner, const QString& objectName, QMessageBox::Icon icon,
                                           const QString& caption, const QString& text,
                                           QMessageBox::StandardButtons buttons, const QString& detail = {});

/// As a closing modal dialog does: window active again, and the keyboard on
/// focus (what had it before the box or window took it) when that is still
/// in window.
void returnFocus(QWidget* window, QWidget* focus);

} // namespace sorvanti::shell
