#pragma once

#include "ui/shell/application.h"

#include <QTest>

/// Runs a Qt Test class inside the program's own application object, so
/// that errors reach the real error box.
#define SORVANTI_TEST_MAIN(TestClass)                 \
    int main(int argc, char** argv)                   \
    {                                                 \
        sorvanti::shell::Application app(argc, argv); \
        TestClass test;                               \
        QTEST_SET_MAIN_SOURCE_PATH                    \
        return QTest::qExec(&test, argc, argv);       \
    }
