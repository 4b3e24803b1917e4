#pragma once

// Texts in the connection's character set (encodeText and decodeText are
// public, in firebird/cursor.h).

#include <QString>

namespace sorvanti::firebird {

/// Whether a character set takes more than one byte for a character.
bool isMultiByteCharset(const QString& charset) noexcept;

} // namespace sorvanti::firebird
