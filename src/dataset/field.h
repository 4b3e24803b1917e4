#pragma once

#include "dataset/value.h"

#include <QObject>
#include <QString>

namespace sorvanti {

class DataSet;

enum class FieldKind : std::uint8_t { Data, Aggregate };

/// A persistent field of a data set: its definition, and access to its value
/// in the data set's current row. The window owns it; the data set lists it.
class Field : public QObject
{
    Q_OBJECT

public:
    Field(QObject* owner, const QString& componentName, const QString& fieldName, FieldType type, int size = 0);
    ~Field() override;

    const QString& fieldName() const noexcept { return m_fieldName; }
    FieldType dataType() const noexcept { return m_type; }
    virtual FieldKind fieldKind() const noexcept { return FieldKind::Data; }
    /// Characters of a string field; decimals of a fixed-point field.
    int size() const noexcept { return m_size; }
    int precision() const noexcept { return m_precision; }
    void setPrecision(int precision) { m_precision = precision; }
    bool required() const noexcept { return m_required; }
    void setRequired(bool required) { m_required = required; }
    bool currency() const noexcept { return m_currency; }
    void setCurrency(bool currency) { m_currency = currency; }
    bool visible() const noexcept { return m_visible; }
    void setVisible(bool visible) { m_visible = visible; }

    QString displayLabel() const { return m_fieldName; }
    /// Width in characters: 10 for integers and dates, the size of a string,
    /// the precision plus one of a fixed-point number.
    int displayWidth() const noexcept;
    Qt::Alignment alignment() const noexcept;

    DataSet* dataSet() const noexcept { return m_dataSet; }
    /// Lists the field in a data set (and takes it out of the previous one).
    void setDataSet(DataSet* dataSet);

    /// Column of the open data set's rows this field is bound to; -1 when closed.
    int fieldNo() const noexcept { return m_fieldNo; }
    void bind(int fieldNo) noexcept { m_fieldNo = fieldNo; }

    // The value in the data set's current row.
    Value value() const;
    void setValue(const Value& value);
    bool isNull() const;
    void clear();
    QString asString() const;
    std::int32_t asInteger() const;
    QDate asDate() const;
    regional::Decimal asDecimal() const;
    void setAsString(const QString& text);
    QString displayText() const;
    QString editText() const;
    /// Writes typed text into the field; throws EConvertError when it is not
    /// a value of the field's kind.
    void setEditText(const QString& text);

    /// Display or edit text of any value of this field.
    virtual QString textOf(const Value& value, bool forEditing) const;
    /// The value a typed text stands for; throws EConvertError.
    Value parse(const QString& text) const;
    /// A value fitted to the field: strings cut to the field's size.
    Value fitted(Value value) const;

protected:
    const regional::FormatSettings& formatSettings() const;

private:
    QString m_fieldName;
    FieldType m_type;
    int m_size;
    int m_precision = 0;
    bool m_required = false;
    bool m_currency = false;
    bool m_visible = true;
    int m_fieldNo = -1;
    DataSet* m_dataSet = nullptr;
};

/// A value computed over all rows of a data set, kept current as rows change.
class AggregateField final : public Field
{
    Q_OBJECT

public:
    AggregateField(QObject* owner, const QString& componentName, const QString& fieldName);

    FieldKind fieldKind() const noexcept override { return FieldKind::Aggregate; }
    const QString& expression() const noexcept { return m_expression; }
    void setExpression(const QString& expression) { m_expression = expression; }
    bool active() const noexcept { return m_active; }
    void setActive(bool active) { m_active = active; }
    int groupingLevel() const noexcept { return m_groupingLevel; }
    void setGroupingLevel(int level) { m_groupingLevel = level; }

    /// The edit text of a sum is its fixed form: currency decimals, no symbol,
    /// no grouping.
    QString textOf(const Value& value, bool forEditing) const override;

private:
    QString m_expression;
    bool m_active = false;
    int m_groupingLevel = 0;
};

} // namespace sorvanti
