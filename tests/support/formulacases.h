#pragma once

#include <QString>
#include <QTest>

namespace sorvanti::test {

/// Texts as one field of copied rows gives them (columns text and field): a
/// text a spreadsheet would run as a formula gets an apostrophe first
/// (inside the quotes, where it needs them); one that only holds such a
/// character elsewhere stays as it is. Each fits the 30 characters of NOME,
/// so that the window's copies are checked against the same rows.
inline void addFormulaRows()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("field");
    QTest::newRow("=") << "=1+1"
                       << "'=1+1";
    QTest::newRow("+") << "+55 11 5555"
                       << "'+55 11 5555";
    QTest::newRow("-") << "-1"
                       << "'-1";
    QTest::newRow("@") << "@SOMA(1;2)"
                       << "'@SOMA(1;2)";
    QTest::newRow("a live link") << "=HYPERLINK(\"http://x\";\"y\")"
                                 << "\"'=HYPERLINK(\"\"http://x\"\";\"\"y\"\")\"";
    QTest::newRow("after blanks") << "  =1+1"
                                  << "'  =1+1";
    QTest::newRow("tab first") << "\t=1+1"
                               << "\"'\t=1+1\"";
    QTest::newRow("tab first, plain text after") << "\tANA"
                                                 << "\"'\tANA\"";
    QTest::newRow("carriage return first") << "\rANA"
                                           << "\"'\rANA\"";
    QTest::newRow("line feed first") << "\n=1"
                                     << "\"'\n=1\"";
    QTest::newRow("sign inside") << "ANA-MARIA = 2"
                                 << "ANA-MARIA = 2";
    QTest::newRow("formula on a later line") << "ANA\n=1+1"
                                             << "\"ANA\n=1+1\"";
    QTest::newRow("blanks alone") << "   "
                                  << "   ";
    QTest::newRow("an apostrophe already") << "'ANA"
                                           << "'ANA";
}

} // namespace sorvanti::test
