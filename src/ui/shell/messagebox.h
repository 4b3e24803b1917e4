#pragma once

#include <QMessageBox>
#include <QString>

class QWidget;

namespace sorvanti::shell {

/// Every message box of the program goes through here, so that all of them
/// look alike and tests can find them by object name.
QMessageBox::StandardButton showMessageBox(QWidget* owner, const QString& objectName, QMessageBox::Icon icon,
                                           const QString& caption, const QString& text,
                                           QMessageBox::StandardButtons buttons,
                                           QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

} // namespace sorvanti::shell
