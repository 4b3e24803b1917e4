#pragma once

#include <QString>
#include <QStringList>

namespace sorvanti {

/// Statement text with its parameter markers replaced by '?'.
struct PreparedText
{
    QString text;
    /// Names of the markers, in the order of the '?' that replaced them.
    QStringList parameterNames;
};

/// Outside quoted strings and comments, ':' followed by a name marks a
/// parameter and "::" stands for one ':'.
PreparedText replaceParameterMarkers(const QString& sql);

} // namespace sorvanti
