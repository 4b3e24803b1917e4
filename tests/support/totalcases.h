#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTest>

namespace sorvanti::test {

/// The total box's text for sums of VALOR under the locales the program
/// meets: columns locale, values (one payment each; "" is NULL) and total.
/// The payment table and the window are checked against the same rows.
inline void addTotalUnderLocaleRows()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QString>("total");
    const QByteArray pt("pt_BR.UTF-8");
    QTest::newRow("pt_BR") << pt << QStringList{"1000.00", "234.50"} << "1234,50";
    QTest::newRow("pt_BR negative") << pt << QStringList{"-1000.00", "-234.50"} << "-1234,50";
    QTest::newRow("pt_BR zero") << pt << QStringList{"5.00", "-5.00"} << "0,00";
    QTest::newRow("C: rounds to zero, no sign") << QByteArray("C") << QStringList{"0.10", "-0.50"} << "0";
    QTest::newRow("C: half rounds away from zero") << QByteArray("C") << QStringList{"0.10", "-0.60"} << "-1";
    QTest::newRow("pt_BR 14 digits") << pt << QStringList{"9999999999999.99", "2345678901234.57"}
                                     << "12345678901234,60";
    QTest::newRow("pt_BR past 10^15") << pt << QStringList(101, "9999999999999.99") << "1,01E15";
    QTest::newRow("en_US") << QByteArray("en_US.UTF-8") << QStringList{"1000.00", "234.50"} << "1234.50";
    QTest::newRow("C: no currency decimals") << QByteArray("C") << QStringList{"1000.00", "234.50"} << "1235";
    // The separator is the numbers' (LC_NUMERIC), the decimals the money's (LC_MONETARY).
    QTest::newRow("en_US numbers, pt_BR money")
        << QByteArray("LANG=en_US.UTF-8;LC_MONETARY=pt_BR.UTF-8") << QStringList{"1000.00", "234.50"} << "1234.50";
    QTest::newRow("pt_BR numbers, C money")
        << QByteArray("LANG=pt_BR.UTF-8;LC_MONETARY=C") << QStringList{"1000.00", "234.50"} << "1235";
    QTest::newRow("en_US, pt_BR numbers")
        << QByteArray("LANG=en_US.UTF-8;LC_NUMERIC=pt_BR.UTF-8") << QStringList{"1000.00", "234.50"} << "1234,50";
    QTest::newRow("only nulls") << pt << QStringList{"", ""} << "";
    QTest::newRow("one null, one value") << pt << QStringList{"", "0.05"} << "0,05";
}

} // namespace sorvanti::test
