#pragma once

#include <QString>
#include <QTest>

namespace sorvanti::test {

/// The message for a search text WIN1252 cannot hold, which names its first
/// such character.
inline QString refusedTextMessage(const QString& first)
{
    return QStringLiteral("O texto pesquisado contém um caractere que o banco de dados não aceita: ") + first;
}

/// Search texts with a character WIN1252 cannot hold (columns text and
/// first: the first such character, whole). The search's check, the payment
/// query and the window are checked against the same rows.
inline void addRefusedTextRows()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("first");
    QTest::newRow("snowman") << "ANA ☃"
                             << "☃";
    QTest::newRow("two snowmen") << "ANA ☃ ☃"
                                 << "☃";
    QTest::newRow("emoji") << "😀ANA"
                           << "😀";
    QTest::newRow("emoji: both halves") << "%😀ANA%"
                                        << "😀";
    QTest::newRow("cyrillic") << "АНА"
                              << "А";
    QTest::newRow("another C1 control") << QString(QChar(0x80)) << QString(QChar(0x80));
    QTest::newRow("right-to-left mark") << QString(QLatin1String("A")) + QChar(0x200F) << QString(QChar(0x200F));
    QTest::newRow("lone high surrogate") << QString(QChar(0xD83D)) + QLatin1Char('A') << QString(QChar(0xD83D));
}

} // namespace sorvanti::test
