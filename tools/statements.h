#pragma once

// What tools, tests and the benchmark run on a database beside the
// program's cursors: statements that change it, whole results, any column
// decoded. The program itself reads through cursors alone.

#include "firebird/attachment.h"
#include "firebird/cursor.h"
#include "firebird/sqlvalue.h"

#include <QString>

#include <vector>

namespace sorvanti::firebird {

/// Runs one statement in a read-write transaction of its own and commits.
void execute(Attachment& attachment, const QString& sql, const std::vector<SqlValue>& params = {});
/// Runs a query in a read-only transaction and returns all its rows.
std::vector<std::vector<SqlValue>> query(Attachment& attachment, const QString& sql,
                                         const std::vector<SqlValue>& params = {});
/// Any column's value in the current row, decoded (slower than the cursor's
/// own readers); NULL from a cursor that is not open.
SqlValue valueOf(const Cursor& cursor, int column);

} // namespace sorvanti::firebird
