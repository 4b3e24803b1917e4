/*
 * Converts between the typed values of a data set and the text that users see and type. Reading
 * goes from the data set's fieldValue through textOf to a string; writing goes from parse through
 * setValue, which fits the value and hands it to the data set's setFieldValue. A field holds no
 * value itself, so value() and setValue() throw when it has no data set. Formats also come from
 * the data set, with defaults when there is none. AggregateField replaces only the text side, to
 * give sums their own form.
 */
#include "dataset/field.h"

#include "core/exceptions.h"
#include "dataset/dataset.h"
#include "regional/displayformats.h"
#include "regional/totaltext.h"

#include <cmath>

namespace sorvanti {

QString fieldTypeName(FieldType type)
{
    switch (type) {
    case FieldType::Unknown: return QStringLiteral("Unknown");
    case FieldType::String: return QStringLiteral("String");
    case FieldType::FixedChar: return QStringLiteral("FixedChar");
    case FieldType::SmallInt: return QStringLiteral("SmallInt");
    case FieldType::Integer: return QStringLiteral("Integer");
    case FieldType::LargeInt: return QStringLiteral("LargeInt");
    case FieldType::Boolean: return QStringLiteral("Boolean");
    case FieldType::Float: return QStringLiteral("Float");
    case FieldType::FMTBcd: return QStringLiteral("FMTBcd");
    case FieldType::Date: return QStringLiteral("Date");
    case FieldType::Time: return QStringLiteral("Time");
    case FieldType::TimeStamp: return QStringLiteral("TimeStamp");
    case FieldType::Bytes: return QStringLiteral("Bytes");
    case FieldType::VarBytes: return QStringLiteral("VarBytes");
    case FieldType::Blob: return QStringLiteral("Blob");
    case FieldType::Memo: return QStringLiteral("Memo");
    }
    // Reached by a value that has no case above.
    return QStringLiteral("Unknown");
}

// Values of different kinds are never the same, so an integer 5 differs from a decimal 5, while
// two nulls are equal. Decimals must match in scale as well: 10 at scale 1 and 100 at scale 2 both
// stand for 1 but compare as different.
bool sameValue(const Value& a, const Value& b)
{
    if (a.index() != b.index())
        return false;
    return std::visit(
        [&b](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            // The index check above guarantees that b holds a T, so std::get cannot throw here.
            const T& y = std::get<T>(b);
            if constexpr (std::is_same_v<T, std::monostate>)
                return true;
            else if constexpr (std::is_same_v<T, regional::Decimal>)
                return x.scaled == y.scaled && x.scale == y.scale;
            else
                return x == y;
        },
        a);
}

Field::Field(QObject* owner, const QString& componentName, const QString& fieldName, FieldType type, int size)
    : QObject(owner)
    , m_fieldName(fieldName)
    , m_type(type)
    , m_size(size)
{
    setObjectName(componentName);
}

// Takes the field off its data set's list, which would otherwise keep a dangling pointer.
Field::~Field()
{
    setDataSet(nullptr);
}

void Field::setDataSet(DataSet* dataSet)
{
    if (m_dataSet == dataSet)
        return;
    // The old data set has to be left before the pointer is overwritten, as it is the only way
    // back to that list. A field is therefore listed in at most one data set.
    if (m_dataSet)
        m_dataSet->detachField(this);
    m_dataSet = dataSet;
    if (m_dataSet)
        m_dataSet->attachField(this);
}

int Field::displayWidth() const noexcept
{
    switch (m_type) {
    case FieldType::String:
    case FieldType::FixedChar:
        return m_size;
    case FieldType::FMTBcd:
        return m_precision + 1;
    default:
        return 10;
    }
}

Qt::Alignment Field::alignment() const noexcept
{
    switch (m_type) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::LargeInt:
    case FieldType::Float:
    case FieldType::FMTBcd:
        return Qt::AlignRight;
    default:
        return Qt::AlignLeft;
    }
}

// Looked up on each call, so a change of the data set's formats shows in the next text produced.
// The reference points into the data set and must not be kept beyond its life.
const regional::FormatSettings& Field::formatSettings() const
{
    static const regional::FormatSettings fallback;
    return m_dataSet ? m_dataSet->formatSettings() : fallback;
}

Value Field::value() const
{
    if (!m_dataSet)
        throw EDatabaseError(QStringLiteral("Field '%1' has no dataset").arg(m_fieldName));
    return m_dataSet->fieldValue(*this);
}

void Field::setValue(const Value& value)
{
    if (!m_dataSet)
        throw EDatabaseError(QStringLiteral("Field '%1' has no dataset").arg(m_fieldName));
    // Fitting happens here, so the data set receives strings already cut to size, whether they
    // were typed or set in code.
    m_dataSet->setFieldValue(*this, fitted(value));
}

bool Field::isNull() const
{
    return sorvanti::isNull(value());
}

void Field::clear()
{
    setValue(std::monostate{});
}

QString Field::asString() const
{
    return textOf(value(), true);
}

// Null reads as 0; a value of any kind other than a 32-bit integer throws.
std::int32_t Field::asInteger() const
{
    const Value v = value();
    if (auto i = std::get_if<std::int32_t>(&v))
        return *i;
    if (sorvanti::isNull(v))
        return 0;
    throw EConvertError(QStringLiteral("Field '%1' cannot be read as an integer").arg(m_fieldName));
}

// Does not throw on a value of another kind: null and non-dates both give an invalid QDate.
QDate Field::asDate() const
{
    const Value v = value();
    if (auto d = std::get_if<QDate>(&v))
        return *d;
    return {};
}

// An integer 5 becomes 5 at scale 0. Null and the remaining kinds give zero at the field's own
// scale, so callers that must tell null from zero need isNull().
regional::Decimal Field::asDecimal() const
{
    const Value v = value();
    if (auto d = std::get_if<regional::Decimal>(&v))
        return *d;
    if (auto i = std::get_if<std::int32_t>(&v))
        return {*i, 0};
    return {0, m_size};
}

void Field::setAsString(const QString& text)
{
    setValue(parse(text));
}

QString Field::displayText() const
{
    return textOf(value(), false);
}

QString Field::editText() const
{
    return textOf(value(), true);
}

void Field::setEditText(const QString& text)
{
    setValue(parse(text));
}

// Null gives an empty text, which parse turns back into null. The currency form is used only for
// display, and only if the field is marked as currency; edit text keeps the plain fixed form. The
// last branch takes the value kinds not named before it.
QString Field::textOf(const Value& value, bool forEditing) const
{
    const regional::FormatSettings& fs = formatSettings();
    return std::visit(
        [&](const auto& v) -> QString {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return {};
            else if constexpr (std::is_same_v<T, std::int32_t>)
                return QString::number(v);
            else if constexpr (std::is_same_v<T, QDate>)
                return regional::dateText(v, fs);
            else if constexpr (std::is_same_v<T, regional::Decimal>)
                return forEditing || !m_currency ? regional::fixedText(v, fs) : regional::currencyText(v, fs);
            else if constexpr (std::is_same_v<T, QString>)
                return v;
            else
                return regional::totalText(v, fs.currencyDecimals, fs.decimalSeparator);
        },
        value);
}

Value Field::parse(const QString& text) const
{
    // Empty text means null for every type, and is tested before the type, so clearing works even
    // where typed text is refused below. Text of spaces only is not empty: a string field keeps
    // it, an integer field rejects it.
    if (text.isEmpty())
        return std::monostate{};
    switch (m_type) {
    case FieldType::String:
    case FieldType::FixedChar:
        return text;
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::LargeInt: {
        bool ok = false;
        // Surrounding spaces are ignored, so " 42 " gives 42. The number must fit an int:
        // "3000000000" throws.
        const int v = text.trimmed().toInt(&ok);
        if (!ok)
            throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
        return std::int32_t(v);
    }
    case FieldType::Date: {
        if (auto d = regional::parseDate(text, formatSettings()))
            return *d;
        throw EConvertError(QStringLiteral("'%1' is not a valid date").arg(text));
    }
    case FieldType::FMTBcd: {
        // For a fixed-point field m_size is the number of decimals, which parseDecimal is given
        // along with the formats.
        if (auto d = regional::parseDecimal(text, m_size, formatSettings()))
            return *d;
        throw EConvertError(QStringLiteral("'%1' is not a valid number").arg(text));
    }
    default:
        throw EConvertError(QStringLiteral("Field '%1' of type %2 cannot be edited").arg(m_fieldName, fieldTypeName(m_type)));
    }
}

// Works on its own copy, so the caller's value is untouched. With size 3, "ABCDE" becomes "ABC"; a
// size of 0 sets no limit. Values other than strings pass unchanged.
Value Field::fitted(Value value) const
{
    if (auto s = std::get_if<QString>(&value)) {
        if ((m_type == FieldType::String || m_type == FieldType::FixedChar) && m_size > 0 && s->size() > m_size)
            s->truncate(m_size);
    }
    return value;
}

// Fixed as FMTBcd, so sums are right-aligned like other numbers.
AggregateField::AggregateField(QObject* owner, const QString& componentName, const QString& fieldName)
    : Field(owner, componentName, fieldName, FieldType::FMTBcd, 0)
{
}

// Accepts a decimal or a double. A decimal is first turned into a double for totalText, so 123456
// at scale 2 gives 1234.56. Any other value, null included, leaves sum empty and is passed to
// totalText that way.
QString AggregateField::textOf(const Value& value, bool forEditing) const
{
    const regional::FormatSettings& fs = formatSettings();
    std::optional<double> sum;
    if (auto d = std::get_if<regional::Decimal>(&value))
        sum = double(d->scaled) / std::pow(10.0, d->scale);
    else if (auto f = std::get_if<double>(&value))
        sum = *f;
    if (forEditing || !sum)
        return regional::totalText(sum, fs.currencyDecimals, fs.decimalSeparator);
    // For display, a decimal is formatted from its scaled integer rather than from the double,
    // which avoids rounding in the conversion. Only a double reaches the last return.
    if (auto d = std::get_if<regional::Decimal>(&value))
        return currency() ? regional::currencyText(*d, fs) : regional::fixedText(*d, fs);
    return regional::totalText(sum, fs.currencyDecimals, fs.decimalSeparator);
}

} // namespace sorvanti
