#include "payments/paymentcopy.h"

#include "payments/paymentmodel.h"
#include "regional/dates.h"
#include "regional/money.h"

#include <QHash>

#include <algorithm>
#include <charconv>
#include <iterator>

namespace sorvanti::payments {

namespace {

bool needsQuotes(QStringView text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return u == u'\t' || u == u'\n' || u == u'\r' || u == u'"';
    });
}

// Writes straight into the text's buffer, grown by doubling: a million rows
// make some fifty million characters, and a call per character appended
// would cost more than all the formatting.
class TextWriter final
{
public:
    explicit TextWriter(qsizetype expected) { m_text.resize(std::max<qsizetype>(expected, 64)); }

    char16_t* room(qsizetype count)
    {
        if (m_used + count > m_text.size())
            m_text.resize(std::max(m_text.size() * 2, m_used + count));
        char16_t* at = reinterpret_cast<char16_t*>(m_text.data()) + m_used;
        m_used += count;
        return at;
    }
    void put(char16_t c) { *room(1) = c; }
    void put(QStringView text)
    {
        if (!text.isEmpty())
            std::copy(text.utf16(), text.utf16() + text.size(), room(text.size()));
    }
    void putLatin1(const char* begin, const char* end) { std::copy(begin, end, room(end - begin)); }
    void putInteger(std::int64_t value)
    {
        char digits[24];
        putLatin1(digits, std::to_chars(digits, std::end(digits), value).ptr);
    }

    QString take()
    {
        m_text.truncate(m_used);
        return std::move(m_text);
    }

private:
    QString m_text;
    qsizetype m_used = 0;
};

// What makes a spreadsheet read a text as a formula: OWASP's list first
// (=, +, -, @, a tab or a line break), and one of the four after blanks,
// which Gnumeric skips.
bool readAsFormula(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        switch (text[i].unicode()) {
        case u'\t':
        case u'\r':
        case u'\n':
            if (i == 0)
                return true;
            continue;
        case u' ': continue;
        case u'=':
        case u'+':
        case u'-':
        case u'@': return true;
        default: return false;
        }
    }
    return false;
}

void putField(TextWriter& out, const QString& text)
{
    // The apostrophe makes it text, and the spreadsheet drops it.
    const bool formula = readAsFormula(text);
    const bool quoted = needsQuotes(text);
    if (quoted)
        out.put(u'"');
    if (formula)
        out.put(u'\'');
    if (!quoted) {
        out.put(text);
        return;
    }
    for (const QChar c : text) {
        if (c == QLatin1Char('"'))
            out.put(u'"');
        out.put(c.unicode());
    }
    out.put(u'"');
}

// Exact to the column's scale, whatever the currency's decimals: the
// spreadsheet gets the amount itself, not its display form.
void putAmount(TextWriter& out, Decimal value, const regional::FormatSettings& fs)
{
    if (value.scale < 0 || value.scale > 18)
        return out.put(regional::fixedText(value, fs));
    char16_t text[regional::kFixedTextRoom];
    out.put(QStringView(
        text, regional::writeFixed(text, value.scaled, value.scale, value.scale, fs.decimalSeparator.unicode())));
}

// A million rows hold a few thousand distinct dates; each is formatted once.
class DateTexts final
{
public:
    explicit DateTexts(const regional::FormatSettings& fs)
        : m_formats(fs)
    {
    }

    const QString& text(QDate date)
    {
        const qint64 day = date.toJulianDay();
        if (day == m_lastDay)
            return *m_last;
        auto it = m_texts.find(day);
        if (it == m_texts.end())
            it = m_texts.insert(day, regional::copiedDateText(date, m_formats));
        m_lastDay = day;
        m_last = &*it;
        return *it;
    }

private:
    const regional::FormatSettings& m_formats;
    QHash<qint64, QString> m_texts;
    qint64 m_lastDay = std::numeric_limits<qint64>::min();
    const QString* m_last = nullptr;
};

// A field of a line; a null one is empty.
void putCell(TextWriter& out, const Cell& cell, DateTexts& dates, const regional::FormatSettings& fs)
{
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::int32_t>)
                out.putInteger(v);
            else if constexpr (std::is_same_v<T, QDate>)
                out.put(v.isValid() ? QStringView(dates.text(v)) : QStringView());
            else if constexpr (std::is_same_v<T, Decimal>)
                putAmount(out, v, fs);
            else if constexpr (std::is_same_v<T, QString>)
                putField(out, v);
        },
        cell);
}

// A field of the row in editing, as the model gives it.
Cell pendingValue(const PaymentModel& model, int row, int field)
{
    const auto& columns = PaymentModel::kFields;
    const auto at = std::find(columns.begin(), columns.end(), field);
    if (at == columns.end())
        return model.index(row, 0).data(PaymentModel::ClientIdRole).value<Cell>();
    return model.index(row, int(at - columns.begin())).data(PaymentModel::ValueRole).value<Cell>();
}

} // namespace

QString copyCell(const PaymentModel& model, const QModelIndex& cell)
{
    if (!cell.isValid() || cell.model() != &model)
        return {};
    DateTexts dates(model.formatSettings());
    TextWriter out(32);
    putCell(out, cell.data(PaymentModel::ValueRole).value<Cell>(), dates, model.formatSettings());
    return out.take();
}

QString tsvField(const QString& text)
{
    TextWriter out(text.size() + 2);
    putField(out, text);
    return out.take();
}

QString amountField(Decimal value, const regional::FormatSettings& fs)
{
    TextWriter out(24);
    putAmount(out, value, fs);
    return out.take();
}

QString copyRows(const PaymentModel& model, std::span<const int> columns, int firstRow, int rowCount)
{
    const regional::FormatSettings& fs = model.formatSettings();
    const PaymentRows& stored = model.rows();
    const int first = std::max(firstRow, 0);
    const int end = std::min(model.rowCount(), first + std::max(rowCount, 0));
    // The row being edited shows its pending values, not the stored ones.
    const int pendingRow = model.editedRow();
    TextWriter out(qsizetype(std::max(end - first, 0) + 1) * 64);
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i > 0)
            out.put(u'\t');
        out.put(columnName(columns[i]));
    }
    out.put(u'\n');

    DateTexts dates(fs);
    QString lastName; // the previous row's stored name, as a field
    for (int row = first; row < end; ++row) {
        const bool pending = row == pendingRow;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (i > 0)
                out.put(u'\t');
            const int column = columns[i];
            if (column == Nome && !pending) {
                // A client's payments come one after another with one stored name.
                if (row == first || row - 1 == pendingRow || !stored.sharesName(row, row - 1)) {
                    lastName =
                        tsvField(stored.isNull(row, Nome) ? QString() : std::get<QString>(stored.value(row, Nome)));
                }
                out.put(lastName);
                continue;
            }
            putCell(out, pending ? pendingValue(model, row, column) : stored.value(row, column), dates, fs);
        }
        out.put(u'\n');
    }
    return out.take();
}

} // namespace sorvanti::payments
