#pragma once

#include "firebird/lockfolder.h"
#include "ui/shell/application.h"

#include <QTest>

/// Runs a Qt Test class inside the program's own application object, so
/// that errors reach the real error box.
#define SORVANTI_TEST_MAIN(TestClass)                                                  \
    int main(int argc, char** argv)                                                    \
    {                                                                                  \
        sorvanti::shell::Application app(argc, argv);                                  \
        /* A suite opens files and servers in any order; the client reads the */       \
        /* lock folder at the first attachment, as the program's one database does. */ \
        sorvanti::firebird::prepareEmbeddedLockFolder(QStringLiteral("local.fdb"));    \
        TestClass test;                                                                \
        QTEST_SET_MAIN_SOURCE_PATH                                                     \
        return QTest::qExec(&test, argc, argv);                                        \
    }
