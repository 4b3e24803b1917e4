#pragma once

#include "ui/shell/application.h"

#include <exception>
#include <utility>

namespace sorvanti::shell {

/// Runs a handler and keeps any error it raises from unwinding through Qt's
/// own frames: the error goes to the application's error box instead.
template <class F>
void guarded(F&& handler) noexcept
{
    try {
        std::forward<F>(handler)();
    } catch (...) {
        if (Application* app = Application::instance())
            app->relay(std::current_exception());
    }
}

} // namespace sorvanti::shell
