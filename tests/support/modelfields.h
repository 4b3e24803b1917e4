#pragma once

#include "payments/paymentmodel.h"

#include <QString>
#include <QVariant>

#include <algorithm>

namespace sorvanti::test {

/// A field of a row as a view reaches it: the cell of the field's column, or
/// for ID_CLIENTE, which no column shows, the model's client role on the row.
inline QModelIndex fieldIndex(const payments::PaymentModel& model, int row, int field)
{
    const auto& columns = payments::PaymentModel::kFields;
    const auto at = std::find(columns.begin(), columns.end(), field);
    return model.index(row, at == columns.end() ? 0 : int(at - columns.begin()));
}

inline int fieldRole(int field, int role)
{
    return field == payments::IdCliente ? int(payments::PaymentModel::ClientIdRole) : role;
}

inline payments::Cell fieldValue(const payments::PaymentModel& model, int row, int field)
{
    return fieldIndex(model, row, field)
        .data(fieldRole(field, payments::PaymentModel::ValueRole))
        .value<payments::Cell>();
}

/// The display or edit text; ID_CLIENTE's number.
inline QString fieldText(const payments::PaymentModel& model, int row, int field, int role = Qt::EditRole)
{
    if (field == payments::IdCliente) {
        const payments::Cell id = fieldValue(model, row, field);
        return std::holds_alternative<std::int32_t>(id) ? QString::number(std::get<std::int32_t>(id)) : QString();
    }
    return fieldIndex(model, row, field).data(role).toString();
}

inline bool setField(payments::PaymentModel& model, int row, int field, const QVariant& value)
{
    return model.setData(fieldIndex(model, row, field), value, fieldRole(field, Qt::EditRole));
}

} // namespace sorvanti::test
