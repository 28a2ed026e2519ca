/*
 * Marks the start of main, then runs the application and returns its result.
 */
#include "platform/loader/StartupTimes.h"
#include "shell/QuillMarkDeskApp.h"

int main(int argc, char **argv)
{
    qmd::startup::mark("main");
    return qmd::runQuillMarkDesk(argc, argv);
}
