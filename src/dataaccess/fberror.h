#pragma once

#include "core/exceptions.h"

#include <QString>

#include <vector>

namespace sorvanti {

/// A failure reported by the database client or server, worded as the server
/// worded it (without trailing blanks and full stops).
class ESQLError : public EDatabaseError
{
public:
    ESQLError(QString message, std::vector<long> codes, QString sqlState);

    const char* className() const noexcept override { return "ESQLError"; }

    /// The ISC error codes of the status vector, outermost first.
    const std::vector<long>& codes() const noexcept { return m_codes; }
    long primaryCode() const noexcept { return m_codes.empty() ? 0 : m_codes.front(); }
    const QString& sqlState() const noexcept { return m_sqlState; }
    bool hasCode(long code) const noexcept;

    /// True when the error says that the link to the database is gone
    /// (network failure, server shut down, connection lost).
    bool isConnectionLoss() const noexcept;

private:
    std::vector<long> m_codes;
    QString m_sqlState;
};

/// Removes blanks, line breaks and full stops from the end of a message.
QString trimMessageEnd(QString message);

/// Text of client messages: UTF-8 when valid, WIN1252 otherwise.
QString clientText(const char* text, qsizetype length);

} // namespace sorvanti
