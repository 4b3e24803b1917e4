#pragma once

// Access-layer helpers shared by its sources; never included outside it.

#include "dataaccess/fbapi.h"
#include "dataaccess/fbclient.h"

#include <QByteArray>
#include <QDate>
#include <QString>

#include <vector>

namespace sorvanti::fb {

enum class TransactionKind {
    /// Reads committed data, takes no snapshot, never writes.
    ReadOnlyReadCommitted,
    /// For statements that change the database (fixtures, the demo database).
    ReadWrite,
};

/// A transaction that is rolled back when it goes unless it was committed.
class Transaction
{
public:
    Transaction() = default;
    Transaction(api::IAttachment* attachment, TransactionKind kind);
    ~Transaction() { rollback(); }
    Transaction(Transaction&&) noexcept = default;
    Transaction& operator=(Transaction&& other) noexcept
    {
        if (this != &other) {
            rollback();
            m_handle = std::move(other.m_handle);
        }
        return *this;
    }

    api::ITransaction* get() const noexcept { return m_handle.get(); }
    explicit operator bool() const noexcept { return bool(m_handle); }
    void commit();
    /// Ends the transaction; a failure (a lost link) is of no interest then.
    void rollback() noexcept;

private:
    Ref<api::ITransaction> m_handle;
};

/// The character set of binary text columns.
inline constexpr unsigned kCharsetOctets = 1;

/// Whether an integer column holds a fixed-point number (NUMERIC, DECIMAL).
inline bool isFixedPoint(int scale, int subType) noexcept
{
    return scale != 0 || subType == 1 || subType == 2;
}

/// Whether a character set takes more than one byte for a character.
bool isMultiByteCharset(const QString& charset);

/// Days between the client's date origin (1858-11-17) and QDate's.
inline constexpr qint64 kDateOriginJulianDay = 2400001;
inline QDate fromIscDate(ISC_DATE value) { return QDate::fromJulianDay(qint64(value) + kDateOriginJulianDay); }
inline ISC_DATE toIscDate(QDate date) { return ISC_DATE(date.toJulianDay() - kDateOriginJulianDay); }

/// Text in the connection's character set and back. Throws EConvertError for
/// a character the character set cannot hold.
QByteArray encodeText(const QString& text, const QString& charset);
QString decodeText(const char* bytes, qsizetype length, const QString& charset);

/// An input or output message: its layout and its buffer.
struct Message
{
    Ref<api::IMessageMetadata> metadata;
    std::vector<unsigned char> buffer;

    void allocate();
    unsigned char* at(unsigned offset) { return buffer.data() + offset; }
    const unsigned char* at(unsigned offset) const { return buffer.data() + offset; }
};

/// The input message for values, laid out to fit them (text as long as it is).
Message inputMessage(api::IStatement* statement, const std::vector<SqlValue>& values, const QString& charset);

/// The value of column index of an output message.
SqlValue readValue(api::IMessageMetadata* metadata, const unsigned char* buffer, unsigned index, const QString& charset);

/// Statement text in the connection's character set.
QByteArray statementText(const QString& sql, const QString& charset);

} // namespace sorvanti::fb
