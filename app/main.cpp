/*
 * Hands the command line to RunQuickFive and returns its exit status.
 */
#include "app/quickfive_app.h"

int main(int argc, char** argv) { return qf::RunQuickFive(argc, argv); }
