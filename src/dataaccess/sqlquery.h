#pragma once

#include "dataaccess/params.h"
#include "dataaccess/sqltext.h"
#include "dataset/dataset.h"

#include <QStringList>

#include <memory>
#include <vector>

namespace sorvanti {

class SqlConnection;

/// How a column travels in a row buffer.
enum class WireType : std::uint8_t { Short, Long, Int64, Float, Double, Date, Time, TimeStamp, Text, Varying, Boolean, Blob, Other };

/// A forward-only, read-only query on the server. Its persistent fields are
/// matched by name to the result's columns when it opens; other columns are
/// ignored.
class SqlQuery final : public DataSet
{
    Q_OBJECT

public:
    SqlQuery(QObject* owner, const QString& name);
    ~SqlQuery() override;

    SqlConnection* sqlConnection() const noexcept { return m_connection; }
    void setSQLConnection(SqlConnection* connection);
    const QStringList& sql() const noexcept { return m_sql; }
    /// A new text closes the query.
    void setSql(const QStringList& lines);
    Params& params() noexcept { return m_params; }
    const Params& params() const noexcept { return m_params; }
    /// Takes over a parameter list and closes the query.
    void setParams(const Params& params);
    int maxBlobSize() const noexcept { return m_maxBlobSize; }
    void setMaxBlobSize(int size) { m_maxBlobSize = size; }
    bool getMetadata() const noexcept { return m_getMetadata; }
    void setGetMetadata(bool on) { m_getMetadata = on; }

    /// The text open() sends for a connection in this character set, with
    /// the parameter markers replaced.
    PreparedText preparedText(const QString& charset) const;

    bool active() const override;
    /// Connects first if needed, then runs the statement in a read-only,
    /// read-committed transaction of its own.
    void open() override;
    /// Drops the cursor unread and ends the transaction.
    void close() override;

    /// Moves to the next row; false after the last one.
    bool next();
    bool eof() const noexcept { return m_eof; }

    /// A persistent field's place in the row buffer.
    struct Column
    {
        Field* field = nullptr;
        unsigned offset = 0;
        unsigned nullOffset = 0;
        unsigned length = 0;
        int scale = 0;
        WireType wire = WireType::Other;
        FieldType type = FieldType::Unknown;
    };
    const std::vector<Column>& columns() const noexcept { return m_columns; }
    const unsigned char* rowBuffer() const noexcept;
    /// Character set of the texts in the row buffer.
    const QString& charset() const noexcept;

    Value fieldValue(const Field& field) const override;

private:
    friend class SqlConnection;
    struct Cursor;

    void bindFields(void* metadata);

    SqlConnection* m_connection = nullptr;
    QStringList m_sql;
    Params m_params;
    int m_maxBlobSize = -1;
    bool m_getMetadata = true;
    bool m_eof = true;
    std::vector<Column> m_columns;
    std::unique_ptr<Cursor> m_cursor;
};

/// Reads a column's value out of a row buffer.
Value readColumn(const SqlQuery::Column& column, const unsigned char* row, const QString& charset);

} // namespace sorvanti
