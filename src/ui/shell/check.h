#pragma once

namespace sorvanti::shell {

/// "sorvanti --check": reads the settings file as the window would, connects,
/// runs the start-up query and counts the payments a search for everything
/// lists, printing each step on standard output (never the password).
/// Needs no display. Status 0 when the window would start without its
/// start-up error, 1 otherwise; a server that stops answering is given up
/// after the connect timeout.
int runCheck(int argc, char** argv);

} // namespace sorvanti::shell
