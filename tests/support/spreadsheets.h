#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>

#include <map>
#include <utility>
#include <vector>

namespace sorvanti::test {

/// The spreadsheets whose text import reads back what the program copies.
enum class Spreadsheet { Gnumeric, LibreOffice };

/// A cell as the spreadsheet holds it after reading text.
struct SheetCell
{
    enum class Kind { Text, Number, Date, Formula, Other };
    Kind kind = Kind::Other;
    /// A text as read, or a number's value as the spreadsheet writes it.
    QString content;
    /// Set for a date.
    QDate date;
};

/// "text", "a number", "a date", "a formula" or "something else", for messages.
QString kindName(SheetCell::Kind kind);

/// A sheet's cells by row and column, from 0.
using Sheet = std::map<std::pair<int, int>, SheetCell>;

/// "Gnumeric" or "LibreOffice", for messages.
QString spreadsheetName(Spreadsheet spreadsheet);

/// Why the spreadsheet cannot be run here (its program missing); empty when it can.
QString spreadsheetMissing(Spreadsheet spreadsheet);

/// Reads each tab-separated text (UTF-8) as the spreadsheet reads text
/// pasted into it under the locale (LC_ALL), with the options its paste
/// starts with: Gnumeric's text importer (ssconvert), LibreOffice's headless
/// import with the clipboard import's defaults and the locale's own language.
/// A sheet per text; an error text instead when a run fails.
std::vector<Sheet> readBySpreadsheet(Spreadsheet spreadsheet, const QStringList& texts, const QByteArray& locale,
                                     QString& error);

} // namespace sorvanti::test
