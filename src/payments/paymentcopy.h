#pragma once

#include <QString>

#include <span>

namespace sorvanti::payments {

class PaymentModel;

/// Rows of the model as tab-separated text that a spreadsheet under the
/// same regional formats reads back as numbers and dates: a first line of
/// the columns' names, then a line per row, each line ending in "\n". A cell
/// is in its edit form (an amount without currency symbol or grouping, with
/// the decimal separator; a date in the short form), a null cell is empty,
/// and a text holding a tab, a line break or a double quote is put in double
/// quotes with its own quotes doubled. A row being edited gives its pending
/// values. columns: payments::PaymentColumn values, in the order wanted.
QString copyRows(const PaymentModel& model, std::span<const int> columns, int firstRow, int rowCount);

/// One field of such text: the text itself, or quoted as above.
QString tsvField(const QString& text);

} // namespace sorvanti::payments
