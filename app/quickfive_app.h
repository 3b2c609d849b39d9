#pragma once
// The quickfive program: reads the command line, checks everything it was
// given before touching the profile, then runs the first scene on the chosen
// back end. Returns the exit status (see options.h).
namespace qf {

int RunQuickFive(int argc, const char* const* argv);

}  // namespace qf
