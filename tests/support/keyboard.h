#pragma once

#include <QString>

class QWidget;

namespace sorvanti::test {

/// Types text into a widget one character at a time, as a keyboard would;
/// unlike QTest::keyClicks it takes any character, accented ones included.
void typeText(QWidget* widget, const QString& text);

} // namespace sorvanti::test
