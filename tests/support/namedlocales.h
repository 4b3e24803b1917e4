#pragma once

#include "regional/formatsettings.h"
#include "support/testenv.h"

#include <QByteArray>
#include <QTest>

#include <initializer_list>

namespace sorvanti::test {

/// For the initTestCase() of a suite whose rows name locales (these, and
/// more): says which of them the machine lacks, rather than letting the rows
/// fail obscurely.
inline void requireNamedLocales(std::initializer_list<const char*> more = {})
{
    requireLocales({"pt_BR.UTF-8", "en_US.UTF-8", "de_DE.UTF-8"});
    if (!QTest::currentTestFailed())
        requireLocales(more);
}

/// A locale's conventions, read by its name as the program reads them; or,
/// for a list of locale variables (see LocaleScope), from the environment
/// they make.
inline regional::FormatSettings localeSettings(const QByteArray& name)
{
    if (name.contains('=')) {
        const LocaleScope scope(name);
        return regional::FormatSettings::fromEnvironment();
    }
    return regional::FormatSettings::fromLocaleName(name.constData());
}

} // namespace sorvanti::test
