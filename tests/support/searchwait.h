#pragma once

#include "ui/mainwindow.h"

#include <QTest>

namespace sorvanti::test {

/// Waits until the window's search has ended: rows in, error box answered
/// or stopped. False when it still runs after timeoutMs.
inline bool waitForSearch(const ui::MainWindow& window, int timeoutMs = 60000)
{
    return QTest::qWaitFor([&window] { return !window.isSearching(); }, timeoutMs);
}

} // namespace sorvanti::test
