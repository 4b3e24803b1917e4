/*
 * Sends press and release events straight to a widget, with the character as the event's text.
 */
#include "keyboard.h"

#include <QKeyEvent>
#include <QTest>

namespace sorvanti::test {

void typeText(QWidget* widget, const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        QString unit(text[i]);
        // A surrogate pair goes out as one event; the extra ++i skips its second half.
        if (text[i].isHighSurrogate() && i + 1 < text.size())
            unit += text[++i];
        const QChar c = unit[0];
        Qt::Key key = Qt::Key_unknown;
        // Qt's letter keys use uppercase codes: 'a' gives 0x41, Key_A.
        if (c.unicode() < 0x80 && c.isLetterOrNumber())
            key = Qt::Key(c.toUpper().unicode());
        else if (c == QLatin1Char(' '))
            key = Qt::Key_Space;
        const Qt::KeyboardModifiers modifiers = c.isUpper() ? Qt::ShiftModifier : Qt::NoModifier;
        QTest::sendKeyEvent(QTest::Press, widget, key, unit, modifiers);
        QTest::sendKeyEvent(QTest::Release, widget, key, unit, modifiers);
    }
}

} // namespace sorvanti::test
