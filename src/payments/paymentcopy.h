#pragma once

#include "core/decimal.h"
#include "regional/formatsettings.h"

#include <QModelIndex>
#include <QString>

#include <span>

namespace sorvanti::payments {

class PaymentModel;

/// Rows of the model as tab-separated text that a spreadsheet under the
/// same regional formats reads back as numbers and dates: a first line of
/// the columns' names, then a line per row, each line ending in "\n". An
/// amount is exact at its column's scale, with the decimal separator and no
/// currency symbol or grouping (whatever the currency's decimals), a date as
/// regional::copiedDateText() writes it, a null cell empty; a text is as
/// tsvField() writes it. A row being edited gives its pending values.
/// columns: payments::PaymentColumn values, in the order wanted.
QString copyRows(const PaymentModel& model, std::span<const int> columns, int firstRow, int rowCount);

/// A cell of the model as such text writes its field: a name as tsvField()
/// writes it, so that a pasted cell runs no formula either; an amount exact
/// at its scale. Nothing for an invalid index.
QString copyCell(const PaymentModel& model, const QModelIndex& cell);

/// One field of such text: a text a spreadsheet would read as a formula
/// (=, +, -, @, a tab or a line break first, or one of the first four after
/// blanks) gets an apostrophe first, which makes it plain text (OWASP's rule
/// against CSV injection); a text holding a tab, a line break or a double quote is put in
/// double quotes with its own quotes doubled.
QString tsvField(const QString& text);

/// An amount as such text writes it: exact at its scale, "-" for a negative
/// value, the decimal separator, no grouping or symbol ("BCD overflow" for a
/// scale outside 0..18).
QString amountField(Decimal value, const regional::FormatSettings& fs);

} // namespace sorvanti::payments
