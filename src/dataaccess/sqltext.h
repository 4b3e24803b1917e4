#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace sorvanti {

/// Statement text with its parameter markers replaced by '?'.
struct PreparedText
{
    QString text;
    /// Names of the markers, in the order of the '?' that replaced them.
    QStringList parameterNames;
};

/// Outside quoted strings and comments, ':' followed by a name marks a
/// parameter and "::" stands for one ':'. Each marker becomes what markerFor
/// gives for its name ("?" when none is given).
PreparedText replaceParameterMarkers(const QString& sql,
                                     const std::function<QString(const QString& name)>& markerFor = {});

/// A text parameter as the statement takes it: the server would otherwise
/// fit the value to the column it is compared with and refuse a longer one.
QString textParameterMarker(const QString& charset);

} // namespace sorvanti
