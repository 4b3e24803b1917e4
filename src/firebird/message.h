#pragma once

#include "firebird/api.h"
#include "firebird/sqlvalue.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace sorvanti::firebird {

/// The longest text a message can carry as one parameter.
inline constexpr qsizetype kMaxParameterBytes = 65535;

/// An input or output message: its layout and its buffer.
struct Message
{
    Ref<api::IMessageMetadata> metadata;
    std::vector<unsigned char> buffer;

    /// A zeroed buffer as long as the layout says.
    void allocate();
    unsigned char* data() noexcept { return buffer.data(); }
};

/// The input message of a prepared statement for values, laid out to fit
/// them: each text as long as it is, in the character set the statement
/// describes for it. Throws DatabaseError for a wrong count, ConversionError
/// for a character the connection's set cannot hold or a text longer than
/// kMaxParameterBytes, FbException.
Message inputMessage(api::IStatement* statement, const std::vector<SqlValue>& values, const QString& charset);

} // namespace sorvanti::firebird
