/*
 * Has a real spreadsheet program import texts and turns what it saved into maps of typed cells.
 * Each text goes to a file in a temporary folder, the program converts it, and a streaming reader
 * parses the resulting XML, Gnumeric's or flat OpenDocument. The error string is also the failure
 * signal between the steps: after each parse a non-empty one discards all the sheets, so callers
 * must pass it in empty.
 */
#include "support/spreadsheets.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QXmlStreamReader>

#include <algorithm>

namespace sorvanti::test {

namespace {

// The same name serves the search for the executable and the start of the process, so the check
// and the run cannot disagree.
QString program(Spreadsheet spreadsheet)
{
    return spreadsheet == Spreadsheet::Gnumeric ? QStringLiteral("ssconvert") : QStringLiteral("libreoffice");
}

/// Runs the program in the folder under the locale, with the folder as its home.
bool run(const QString& name, const QStringList& arguments, const QTemporaryDir& dir, const QByteArray& locale,
         QByteArray& output, QString& error)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // LC_ALL overrides the other locale variables, so whatever the test's environment sets, the
    // import follows the requested locale.
    env.insert(QStringLiteral("LC_ALL"), QString::fromLatin1(locale));
    env.insert(QStringLiteral("HOME"), dir.path());
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(dir.path());
    process.start(name, arguments);
    // Generous: a first start of LibreOffice on a loaded machine makes its profile.
    const bool finished = process.waitForFinished(180000);
    // Only standard output is handed back, since the caller parses gzip's as XML; standard error
    // is added to the failure message alone.
    output = process.readAllStandardOutput();
    if (finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return true;
    error = name + QStringLiteral(": ") + (finished ? QString() : QStringLiteral("no end in time: "))
            + QString::fromUtf8(output + process.readAllStandardError());
    return false;
}

// Gnumeric's file: cells with a value type (60 a string, 40 a number) and,
// for a date, a date format; no type for a formula.
Sheet readGnumeric(const QByteArray& xmlText, QString& error)
{
    Sheet cells;
    QXmlStreamReader xml(xmlText);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("Cell"))
            continue;
        // Taken before the text is read, because readElementText() moves the reader on to the
        // cell's end tag.
        const auto attributes = xml.attributes();
        const std::pair<int, int> at{attributes.value(QLatin1String("Row")).toInt(),
                                     attributes.value(QLatin1String("Col")).toInt()};
        const QStringView type = attributes.value(QLatin1String("ValueType"));
        const QStringView format = attributes.value(QLatin1String("ValueFormat"));
        SheetCell cell;
        cell.content = xml.readElementText();
        // A cell whose type matches none of these branches is still stored, with its text and
        // Kind::Other. The date test has to precede the plain number test, as both have type 40.
        if (type.isEmpty()) {
            cell.kind = SheetCell::Kind::Formula;
        } else if (type == QLatin1String("60")) {
            cell.kind = SheetCell::Kind::Text;
        } else if (type == QLatin1String("40") && format.contains(QLatin1String("yy"))) {
            // The cast drops the fraction that holds the time of day: 45292.75 gives 2024-01-01.
            // The content keeps the day number as written.
            cell.kind = SheetCell::Kind::Date;
            // Day numbers from 1899-12-30 (right from March 1900 on).
            cell.date = QDate(1899, 12, 30).addDays(qint64(cell.content.toDouble()));
        } else if (type == QLatin1String("40")) {
            cell.kind = SheetCell::Kind::Number;
        }
        cells[at] = cell;
    }
    if (xml.hasError())
        error = xml.errorString();
    return cells;
}

// A cell's paragraphs, one a line, from its start to its end: the file's
// indentation between elements is no part of them, a run of blanks or a tab
// inside is an element of its own.
QString paragraphs(QXmlStreamReader& xml)
{
    QString text;
    // Counts open elements, starting with the cell the reader stands on, so the loop ends exactly
    // at that cell's end tag. For example, a paragraph "A", a blank element with count 2 and "B",
    // followed by a paragraph "C", gives "A", two blanks, "B", a line feed and "C".
    int depth = 1;
    int paragraphDepth = 0; // inside a paragraph: its depth
    bool first = true;
    while (depth > 0 && !xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            ++depth;
            if (xml.name() == QLatin1String("p")) {
                if (!first)
                    text += u'\n';
                first = false;
                paragraphDepth = depth;
            } else if (xml.name() == QLatin1String("s")) {
                // A missing count reads as 0 and stands for a single blank.
                text += QString(std::max(xml.attributes().value(QLatin1String("text:c")).toInt(), 1), u' ');
            } else if (xml.name() == QLatin1String("tab")) {
                text += u'\t';
            } else if (xml.name() == QLatin1String("line-break")) {
                text += u'\n';
            }
            break;
        case QXmlStreamReader::EndElement:
            // Only the paragraph's own end tag matches: with the paragraph at depth 2, a span
            // inside it closes at depth 3 and leaves the text collection on.
            if (depth == paragraphDepth)
                paragraphDepth = 0;
            --depth;
            break;
        case QXmlStreamReader::Characters:
            if (paragraphDepth > 0)
                text += xml.text();
            break;
        default: break;
        }
    }
    return text;
}

// A flat OpenDocument spreadsheet: rows and cells that may stand for several
// repeated ones, each with its value type and value.
Sheet readOpenDocument(const QByteArray& xmlText, QString& error)
{
    Sheet cells;
    QXmlStreamReader xml(xmlText);
    // Each row element adds one before its cells are read, so the first row is 0.
    int row = -1;
    int column = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto attributes = xml.attributes();
        if (xml.name() == QLatin1String("table-row")) {
            ++row;
            column = 0;
            // The row ends up on the last of the repeated ones: a row element reached as row 2 and
            // repeated 3 times leaves row at 4, and the next element becomes 5.
            const int repeated = attributes.value(QLatin1String("table:number-rows-repeated")).toInt();
            if (repeated > 1)
                row += repeated - 1; // empty rows
            continue;
        }
        // Cells covered by a merged one take up columns too, so skipping them would shift every
        // later cell of the row to the left.
        if (xml.name() != QLatin1String("table-cell") && xml.name() != QLatin1String("covered-table-cell"))
            continue;
        const int repeated = std::max(attributes.value(QLatin1String("table:number-columns-repeated")).toInt(), 1);
        const QString type = attributes.value(QLatin1String("office:value-type")).toString();
        SheetCell cell;
        // Tested before the value type, because a formula cell also carries the type of its
        // result. Its content stays empty here, unlike in the Gnumeric reader.
        if (attributes.hasAttribute(QLatin1String("table:formula"))) {
            cell.kind = SheetCell::Kind::Formula;
        } else if (type == QLatin1String("string")) {
            cell.kind = SheetCell::Kind::Text;
        } else if (type == QLatin1String("date")) {
            cell.kind = SheetCell::Kind::Date;
            // The first ten characters are the date; a time may follow them, as in
            // 2024-01-01T12:00:00.
            cell.date = QDate::fromString(attributes.value(QLatin1String("office:date-value")).left(10).toString(),
                                          Qt::ISODate);
        } else if (type == QLatin1String("float")) {
            cell.kind = SheetCell::Kind::Number;
            // The stored value, not the displayed text, which follows the locale's separators.
            cell.content = attributes.value(QLatin1String("office:value")).toString();
        }
        // Read for every kind of cell, as this also moves the reader to the cell's end.
        const QString text = paragraphs(xml);
        if (cell.kind == SheetCell::Kind::Text)
            cell.content = text;
        // A cell with neither type nor formula is empty and gets no entry, but still advances the
        // column below. A filled cell at column 1 repeated 3 times fills columns 1 to 3, and the
        // next one starts at 4.
        if (!type.isEmpty() || cell.kind == SheetCell::Kind::Formula) {
            for (int i = 0; i < repeated; ++i)
                cells[{row, column + i}] = cell;
        }
        column += repeated;
    }
    // A parse error also ends the loop above, so the cells may be incomplete; the caller drops
    // them once the error is set.
    if (xml.hasError())
        error = xml.errorString();
    return cells;
}

} // namespace

QString kindName(SheetCell::Kind kind)
{
    switch (kind) {
    case SheetCell::Kind::Text: return QStringLiteral("text");
    case SheetCell::Kind::Number: return QStringLiteral("a number");
    case SheetCell::Kind::Date: return QStringLiteral("a date");
    case SheetCell::Kind::Formula: return QStringLiteral("a formula");
    case SheetCell::Kind::Other: break;
    }
    return QStringLiteral("something else");
}

QString spreadsheetName(Spreadsheet spreadsheet)
{
    return spreadsheet == Spreadsheet::Gnumeric ? QStringLiteral("Gnumeric") : QStringLiteral("LibreOffice");
}

QString spreadsheetMissing(Spreadsheet spreadsheet)
{
    // Looks along the PATH without starting anything.
    if (!QStandardPaths::findExecutable(program(spreadsheet)).isEmpty())
        return {};
    return spreadsheet == Spreadsheet::Gnumeric ? QStringLiteral("ssconvert (gnumeric) is missing")
                                                : QStringLiteral("libreoffice (libreoffice-calc-nogui) is missing");
}

std::vector<Sheet> readBySpreadsheet(Spreadsheet spreadsheet, const QStringList& texts, const QByteArray& locale,
                                     QString& error)
{
    std::vector<Sheet> sheets;
    // Holds the inputs, the results and the program's home, and is removed with them on every
    // return.
    QTemporaryDir dir;
    QStringList inputs;
    // Numbered names keep the results apart and let each be matched to its text, so the sheets
    // come back in the order of the texts.
    for (qsizetype i = 0; i < texts.size(); ++i) {
        QFile in(dir.filePath(QStringLiteral("copy%1.txt").arg(i)));
        if (!in.open(QIODevice::WriteOnly) || in.write(texts[i].toUtf8()) < 0) {
            error = in.errorString();
            return {};
        }
        // The file closes at the end of each pass, which flushes it before any program reads it.
        inputs << in.fileName();
    }
    QByteArray output;
    if (spreadsheet == Spreadsheet::Gnumeric) {
        for (const QString& in : inputs) {
            // Cutting off the four characters of ".txt" turns copy0.txt into copy0.gnumeric.
            const QString out = in.chopped(4) + QStringLiteral(".gnumeric");
            // Gnumeric's file is gzip-compressed XML. The second run replaces the converter's
            // output with the unpacked text, and is skipped when the conversion fails.
            if (!run(program(spreadsheet),
                     {QStringLiteral("--import-encoding=UTF-8"),
                      QStringLiteral("--import-type=Gnumeric_stf:stf_csvtab"), in, out},
                     dir, locale, output, error)
                || !run(QStringLiteral("gzip"), {QStringLiteral("-dc"), out}, dir, locale, output, error))
                return {};
            sheets.push_back(readGnumeric(output, error));
            if (!error.isEmpty())
                return {};
        }
        return sheets;
    }
    // The clipboard's import as it starts: tab-separated, double quotes,
    // UTF-8, language 0 (the locale's), quoted fields not forced to text,
    // special numbers (dates) detected, formulas evaluated. Its own profile,
    // so that runs side by side do not meet.
    const QString options = QStringLiteral("9,34,76,1,,0,false,true,false,false,false,,true");
    // One start converts all the inputs, whereas the Gnumeric branch starts its converter once per
    // text.
    QStringList arguments = {QStringLiteral("--headless"),
                             QStringLiteral("-env:UserInstallation=")
                                 + QUrl::fromLocalFile(dir.filePath(QStringLiteral("profile"))).toString(),
                             QStringLiteral("--infilter=Text - txt - csv (StarCalc):") + options,
                             QStringLiteral("--convert-to"),
                             QStringLiteral("fods"),
                             QStringLiteral("--outdir"),
                             dir.filePath(QStringLiteral("out"))};
    if (!run(program(spreadsheet), arguments + inputs, dir, locale, output, error))
        return {};
    for (const QString& in : inputs) {
        // The converter keeps each input's base name, so copy0.txt is looked for as
        // out/copy0.fods.
        QFile out(dir.filePath(QStringLiteral("out/")) + QFileInfo(in).completeBaseName() + QStringLiteral(".fods"));
        // A zero exit status alone is not taken as proof of a result; the program's own output
        // goes into the message to explain a missing file.
        if (!out.open(QIODevice::ReadOnly)) {
            error = QStringLiteral("libreoffice wrote no %1: %2").arg(out.fileName(), QString::fromUtf8(output));
            return {};
        }
        sheets.push_back(readOpenDocument(out.readAll(), error));
        if (!error.isEmpty())
            return {};
    }
    return sheets;
}

} // namespace sorvanti::test
